// The batches of scan_nodes: node positions solved stage by stage.
#include "geometry/batch.hpp"

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <vector>

#include "geometry/band.hpp"
#include "geometry/literal.hpp"
#include "geometry/node_passes.hpp"
#include "geometry/scan.hpp"
#include "geometry/sound.hpp"

namespace geometry {

namespace {

// The batches form each value in the extended format and round it to double
// when it is stored, as real and ext do, but without the fault checks: every
// operand there is finite and bounded, and no divisor is zero. They call the
// library's functions directly, on arguments inside their domains.
using F = Unchecked;
namespace bare = num::bare;

// The math functions of a batch's stages over its arrays: the library's
// scalar functions, out[i] = f(in[i]) for i < n, called only where skip
// (when given) is not set, and 0.0 where it is.
struct M {
  template <class Function>
  static void each(Function f, const double* in, double* out, int n, const bool* skip) {
    for (int i = 0; i < n; ++i) out[i] = skip != nullptr && skip[i] ? 0.0 : f(in[i]);
  }
  static void cos(const double* in, double* out, int n, const bool* skip = nullptr) {
    each([](double x) { return bare::cos(x); }, in, out, n, skip);
  }
  static void sin(const double* in, double* out, int n, const bool* skip = nullptr) {
    each([](double x) { return bare::sin(x); }, in, out, n, skip);
  }
  static void tan(const double* in, double* out, int n, const bool* skip = nullptr) {
    each([](double x) { return bare::tan(x); }, in, out, n, skip);
  }
  static void asin(const double* in, double* out, int n, const bool* skip = nullptr) {
    each([](double x) { return bare::asin(x); }, in, out, n, skip);
  }
  static void acos(const double* in, double* out, int n, const bool* skip = nullptr) {
    each([](double x) { return bare::acos(x); }, in, out, n, skip);
  }
  static void atan2(const double* y, const double* x, double* out, int n, const bool* skip) {
    for (int i = 0; i < n; ++i) out[i] = skip[i] ? 0.0 : bare::atan2(y[i], x[i]);
  }
};

// A batch of node positions of a steady row in a steady run, solved stage by
// stage: each stage takes one step of the geometry for every node position
// (or crossing) of the batch before the next stage begins, so that the math
// functions are called on independent arguments one after another. The
// functions are called only on arguments inside their domains, where they
// report nothing; a node position with an argument outside (an asin of a
// ratio or test beyond [-1, 1], atan2(0, 0), ATNODE beyond 2^31) or a zero
// sin(c), whose division faults, is marked troubled and left to solve_node.
// The other node positions make no report and no fault, so solving them
// ahead of a troubled one moves nothing.
constexpr int batch_nodes = 32;

struct NodeBatch {
  double dlon[batch_nodes];
  double tonode[batch_nodes];
  double sinc[batch_nodes];  // sin(tonode)
  double ATNODE[batch_nodes];
  double sinB[batch_nodes];  // sin(ATNODE)
  bool troubled[batch_nodes];
  // A sound run's: the node position's weight in the band's test, and the
  // cross-track sine, -1 until a pass of the band asks for it.
  double weight[batch_nodes];
  double sind[batch_nodes];
};

// The crossings of one circle in a batch: the passes with test < 1.
struct Crossings {
  int count = 0;
  int node[batch_nodes];
  double test[batch_nodes];
  double A[batch_nodes];  // the angle at the crossing point; PI - A at the second crossing
  double tanhalf[batch_nodes];
  double los[batch_nodes];
  NapierSide los_side[batch_nodes];  // for a sound run's band
};

// The node triangles of positions first .. last-1 (see node_triangle).
void solve_node_triangles(const LatitudeTerms& row, const RunQuantities& q, bool sound, std::int32_t first,
                          std::int32_t last, NodeBatch& batch) {
  const int size = last - first;
  const double scanstep = q.scanstep.value();
  const double incl = q.incl.value();
  const double sinlat = row.sinlat.value();
  const double coslat = row.coslat.value();
  double* dlon = batch.dlon;  // the node positions' longitudes, kept for a sound run's passes
  double cosdlon[batch_nodes];
  double ratio[batch_nodes];  // sin(lat) / sin(c), the sine of the angle A at the node
  double A[batch_nodes];
  for (int i = 0; i < size; ++i) dlon[i] = node_offset<F>(first + i, scanstep);
  for (int i = 0; i < size; ++i) batch.troubled[i] = !num::within_trig_domain(dlon[i]);
  M::cos(dlon, cosdlon, size, batch.troubled);
  for (int i = 0; i < size; ++i) ratio[i] = node_arc_cosine<F>(coslat, cosdlon[i]);
  M::acos(ratio, batch.tonode, size);
  M::sin(batch.tonode, batch.sinc, size);
  for (int i = 0; i < size; ++i) {
    if (batch.sinc[i] == 0.0) batch.troubled[i] = true;
    ratio[i] = batch.troubled[i] ? 0.0 : node_ratio<F>(sinlat, batch.sinc[i]);
    if (!num::within_arc_domain(ratio[i])) batch.troubled[i] = true;
  }
  M::asin(ratio, A, size, batch.troubled);
  for (int i = 0; i < size; ++i) {
    batch.ATNODE[i] = node_angle<F>(A[i], incl, dlon[i] >= 0.0);
    if (!num::within_trig_domain(batch.ATNODE[i])) batch.troubled[i] = true;
  }
  M::sin(batch.ATNODE, batch.sinB, size, batch.troubled);
  if (!sound) return;
  // An ATNODE beyond the half-turn is in the band with all its passes
  // (node_passes).
  for (int i = 0; i < size; ++i) {
    if (beyond_half_turn(batch.ATNODE[i])) batch.troubled[i] = true;
  }
  for (int i = 0; i < size; ++i) {
    batch.weight[i] =
        batch.troubled[i] ? 1.0 : band_weight(batch.ATNODE[i], sinlat, coslat, cosdlon[i], batch.sinc[i], scanstep);
    batch.sind[i] = -1.0;
  }
}

// The crossings of circle l (sine sinb) by the batch's node positions that
// are not troubled: arcs[i] set to 0.0 and crossed[i] (when asked for) for
// each of them, and x the ones whose track crosses (see pass_arc).
void find_crossings(NodeBatch& batch, int size, double sinb, real* arcs, std::uint8_t* crossed, Crossings& x) {
  for (int i = 0; i < size; ++i) {
    if (batch.troubled[i]) continue;
    arcs[i] = 0.0;
    const double test = crossing_sine<F>(batch.sinc[i], batch.sinB[i], sinb);
    const bool crosses = test < 1.0;
    if (crossed != nullptr) crossed[i] = crosses ? 1 : 0;
    if (!crosses) continue;
    if (!num::within_arc_domain(test)) batch.troubled[i] = true;  // asin reports
    x.node[x.count] = i;
    x.test[x.count] = test;
    ++x.count;
  }
}

// The two crossings of each of x by Napier's analogy, stage by stage (the
// second with the supplementary angle, sharing the first one's
// tan((a+b)/2)), and the arcs between them: arcs[i] (and crossed[i] when
// asked for); a sound run's band passes take the sound form.
void solve_crossings(const LatitudeTerms& row, const ScanTerms& run, int l, NodeBatch& batch, Crossings& x, real* arcs,
                     std::uint8_t* crossed) {
  const double b = run.q.mindist[l].value();
  const int count = x.count;
  double halfdiff[batch_nodes];   // (A - B) / 2
  double halfsum[batch_nodes];    // (A + B) / 2
  double halfsides[batch_nodes];  // (a + b) / 2
  double cosdiff[batch_nodes];
  double cossum[batch_nodes];
  double y[batch_nodes];
  double half[batch_nodes];  // atan2(y, cosdiff)
  bool skip[batch_nodes];
  for (int j = 0; j < count; ++j) skip[j] = batch.troubled[x.node[j]];
  M::asin(x.test, x.A, count, skip);
  for (int j = 0; j < count; ++j) {
    const double B = batch.ATNODE[x.node[j]];
    halfdiff[j] = half_difference<F>(x.A[j], B);
    halfsum[j] = half_sum<F>(x.A[j], B);
    halfsides[j] = half_sum<F>(batch.tonode[x.node[j]], b);
  }
  M::cos(halfdiff, cosdiff, count);
  M::cos(halfsum, cossum, count);
  M::tan(halfsides, x.tanhalf, count);
  for (int j = 0; j < count; ++j) {
    y[j] = napier_product<F>(cossum[j], x.tanhalf[j]);
    skip[j] = !num::within_atan2_domain(y[j], cosdiff[j]);
    if (skip[j]) batch.troubled[x.node[j]] = true;  // atan2 reports
    if (run.sound) x.los_side[j] = {cosdiff[j], cossum[j], y[j]};
  }
  M::atan2(y, cosdiff, half, count, skip);
  for (int j = 0; j < count; ++j) {
    const double B = batch.ATNODE[x.node[j]];
    x.los[j] = skip[j] ? 0.0 : napier_doubling<F>(half[j]);
    x.A[j] = supplement<F>(x.A[j]);  // the second crossing
    halfdiff[j] = half_difference<F>(x.A[j], B);
    halfsum[j] = half_sum<F>(x.A[j], B);
  }
  M::cos(halfdiff, cosdiff, count);
  M::cos(halfsum, cossum, count);
  for (int j = 0; j < count; ++j) {
    y[j] = napier_product<F>(cossum[j], x.tanhalf[j]);
    skip[j] = !num::within_atan2_domain(y[j], cosdiff[j]);
    if (skip[j]) batch.troubled[x.node[j]] = true;  // atan2 reports
  }
  M::atan2(y, cosdiff, half, count, skip);
  for (int j = 0; j < count; ++j) {
    const int i = x.node[j];
    if (skip[j]) continue;
    arcs[i] = folded_arc<F>(x.los[j], napier_doubling<F>(half[j]));
    if (run.sound && !batch.troubled[i] &&
        in_band(x.los_side[j], {cosdiff[j], cossum[j], y[j]}, x.tanhalf[j], x.test[j], batch.sinB[i], batch.weight[i],
                run.band_limit.value()))
      take_sound_form(row, run, l, batch.dlon[i], batch.sind[i], arcs[i], crossed == nullptr ? nullptr : crossed + i);
  }
}

// The passes of the batch's node positions through circle l (see pass_arc):
// arcs[i] (and crossed[i], when asked for) for each node position i that is
// not troubled.
void solve_pass_arcs(const LatitudeTerms& row, const ScanTerms& run, int l, int size, NodeBatch& batch, real* arcs,
                     std::uint8_t* crossed) {
  Crossings x;
  find_crossings(batch, size, run.sinb[l].value(), arcs, crossed, x);
  solve_crossings(row, run, l, batch, x, arcs, crossed);
}

// The batches of node positions k0 .. k1-1 of a steady row in a steady run
// (see scan_nodes), with the library's scalar functions (M).
void scan_batches(const LatitudeTerms& row, const ScanTerms& run, std::int32_t k0, std::int32_t k1, real* artest,
                  std::uint8_t* crossed, PassArc* passes) {
  const std::int32_t count = k1 - k0;
  const auto at = [&](int l, std::int32_t k) { return static_cast<std::ptrdiff_t>(l) * count + (k - k0); };
  const auto crossed_at = [&](int l, std::int32_t k) { return crossed == nullptr ? nullptr : crossed + at(l, k); };
  for (std::int32_t first = k0; first < k1; first += batch_nodes) {
    const std::int32_t last = first + batch_nodes < k1 ? first + batch_nodes : k1;
    const int size = last - first;
    NodeBatch batch;
    solve_node_triangles(row, run.q, run.sound, first, last, batch);
    for (int l = 0; l < run.circles(); ++l) {
      solve_pass_arcs(row, run, l, size, batch, artest + at(l, first), crossed_at(l, first));
    }
    // A node with troubles is solved again on its own, in order of k, where
    // its reports and fault belong; it rewrites all its arcs.
    for (int i = 0; i < size; ++i) {
      if (batch.troubled[i])
        solve_node(first + i, row, run, artest + at(0, first + i), crossed_at(0, first + i), count, passes);
    }
  }
}

}  // namespace

void solve_node(std::int32_t k, const LatitudeTerms& row, const ScanTerms& run, real* arcs, std::uint8_t* crossed,
                std::int32_t stride, PassArc* passes) {
  node_passes(k, row, run, passes);
  for (int l = 0; l < run.circles(); ++l) {
    const PassArc& pass = passes[static_cast<std::size_t>(l)];
    const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(l) * stride;
    arcs[at] = pass.crosses ? pass.artest : real(0.0);
    if (crossed != nullptr) crossed[at] = pass.crosses ? 1 : 0;
  }
}

void take_sound_form(const LatitudeTerms& row, const ScanTerms& run, int l, double dlon, double& sind, real& arc,
                     std::uint8_t* crossed) {
  if (sind < 0.0) sind = cross_track_of(row, run, dlon);
  const SoundArc sound = sound_arc(sind, run.q.mindist[l].value(), run.sinb[l].value());
  arc = sound.crosses ? sound.artest : 0.0;
  if (crossed != nullptr) *crossed = sound.crosses ? 1 : 0;
}

namespace {

// The passes of a scratch: never destroyed, the memory is its caller's.
static_assert(std::is_trivially_destructible_v<PassArc>);
static_assert(alignof(PassArc) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
std::size_t passes_bytes(int circles) { return whole_lines(static_cast<std::size_t>(circles) * sizeof(PassArc)); }
PassArc* passes_in(std::byte* memory, int circles) {
  PassArc* passes = reinterpret_cast<PassArc*>(memory);
  std::uninitialized_default_construct_n(passes, circles);
  return passes;
}

}  // namespace

std::size_t ScanScratch::bytes(int circles) { return passes_bytes(circles) + vector_batch_bytes(circles); }

ScanScratch::ScanScratch(std::byte* memory, int circles)
    : circles_(circles), passes_(passes_in(memory, circles)), crossings_(memory + passes_bytes(circles)) {}

void scan_nodes(const LatitudeTerms& row, const ScanTerms& run, std::int32_t k0, std::int32_t k1,
                const ScanScratch& scratch, real* artest, std::uint8_t* crossed) {
  if (scratch.circles() < run.circles()) throw std::invalid_argument("scan_nodes: a scratch for fewer circles");
  const std::int32_t count = k1 - k0;
  PassArc* passes = scratch.passes();
  if (!(row.steady && run.steady)) {
    for (std::int32_t k = k0; k < k1; ++k)
      solve_node(k, row, run, artest + (k - k0), crossed == nullptr ? nullptr : crossed + (k - k0), count, passes);
    return;
  }
  if (run.vector)
    scan_vector_batches(row, run, k0, k1, scratch, artest, crossed);
  else
    scan_batches(row, run, k0, k1, artest, crossed, passes);
}

}  // namespace geometry
