#include "geometry/scan.hpp"

#include <cstddef>

#include "geometry/constants.hpp"

namespace geometry {

namespace {

// The largest visibility circle radius for which neither sin(b) nor
// tan((a+b)/2), with a = tonode in [0, PI], can leave the trigonometric
// domain.
constexpr double steady_mindist = 1073741824.0;  // 2^30
// The smallest sin(mindist) that keeps test = sin(a) sin(B) / sin(b) far from
// overflowing.
constexpr double steady_sinb = 0x1p-1000;

// Napier's analogy: in the spherical triangle with sides a, b and the angles
// A, B opposite them, the third side c = 2 atan2(cos((A+B)/2) tan((a+b)/2),
// cos((A-B)/2)). The math functions are called in the model's fixed order.
real napier_side(real a, real b, real A, real B) {
  real cosdiff = cos((A - B) / 2.0);
  real cossum = cos((A + B) / 2.0);
  real tanhalf = tan((a + b) / 2.0);
  return 2.0 * atan2(cossum * tanhalf, cosdiff);
}

// The batches below form each value in the extended format and round it to
// double when it is stored, as real and ext do, but without the fault checks:
// every operand there is finite and bounded, and no divisor is zero. They
// call the library's functions directly, on arguments inside their domains.
using num::extended;
using num::store_unchecked;
namespace bare = num::bare;

// One node position solved on its own, in the literal order of the calls:
// for the node positions that a batch cannot take. Writes arcs[l * stride]
// (and crossed[l * stride], when asked for) for each circle.
void solve_node(std::int32_t k, const LatitudeTerms& row, const ScanTerms& run, real* arcs, std::uint8_t* crossed,
                std::int32_t stride) {
  const NodeTriangle node = node_triangle(k, row.lat, run.q);
  for (int l = 0; l < run.circles(); ++l) {
    const PassArc pass = pass_arc(node.tonode, run.q.mindist[l], node.ATNODE);
    const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(l) * stride;
    arcs[at] = pass.crosses ? pass.artest : real(0.0);
    if (crossed != nullptr) crossed[at] = pass.crosses ? 1 : 0;
  }
}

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
  double tonode[batch_nodes];
  double sinc[batch_nodes];  // sin(tonode)
  double ATNODE[batch_nodes];
  double sinB[batch_nodes];  // sin(ATNODE)
  bool troubled[batch_nodes];
};

// The crossings of one circle in a batch: the passes with test < 1.
struct Crossings {
  int count = 0;
  int node[batch_nodes];
  double test[batch_nodes];
  double A[batch_nodes];  // the angle at the crossing point; PI - A at the second crossing
  double tanhalf[batch_nodes];
  double los[batch_nodes];
};

// The node triangles of positions first .. last-1 (see node_triangle).
void solve_node_triangles(const LatitudeTerms& row, const RunQuantities& q, std::int32_t first, std::int32_t last,
                          NodeBatch& batch) {
  const int size = last - first;
  const double scanstep = q.scanstep.value();
  const double incl = q.incl.value();
  double dlon[batch_nodes];
  double cosdlon[batch_nodes];
  double ratio[batch_nodes];  // sin(lat) / sin(c), the sine of the angle A at the node
  double A[batch_nodes];
  for (int i = 0; i < size; ++i)
    dlon[i] = store_unchecked(extended(first + i) * scanstep + extended(scanstep) / 2.0 - PI.value());
  for (int i = 0; i < size; ++i) batch.troubled[i] = !num::within_trig_domain(dlon[i]);
  for (int i = 0; i < size; ++i) cosdlon[i] = batch.troubled[i] ? 0.0 : bare::cos(dlon[i]);
  for (int i = 0; i < size; ++i)
    batch.tonode[i] = bare::acos(store_unchecked(extended(row.coslat.value()) * cosdlon[i]));
  for (int i = 0; i < size; ++i) batch.sinc[i] = bare::sin(batch.tonode[i]);
  for (int i = 0; i < size; ++i) {
    if (batch.sinc[i] == 0.0) batch.troubled[i] = true;
    ratio[i] = batch.troubled[i] ? 0.0 : store_unchecked(extended(row.sinlat.value()) / batch.sinc[i]);
    if (!num::within_arc_domain(ratio[i])) batch.troubled[i] = true;
  }
  for (int i = 0; i < size; ++i) A[i] = batch.troubled[i] ? 0.0 : bare::asin(ratio[i]);
  for (int i = 0; i < size; ++i) {
    batch.ATNODE[i] = dlon[i] >= 0.0 ? bare::fabs(store_unchecked(extended(A[i]) - incl))
                                     : bare::fabs(store_unchecked(extended(PI.value()) - (extended(A[i]) + incl)));
    if (!num::within_trig_domain(batch.ATNODE[i])) batch.troubled[i] = true;
  }
  for (int i = 0; i < size; ++i) batch.sinB[i] = batch.troubled[i] ? 0.0 : bare::sin(batch.ATNODE[i]);
}

// The passes of the batch's node positions through circle l (see pass_arc):
// arcs[i] (and crossed[i], when asked for) for each node position i that is
// not troubled.
void solve_pass_arcs(const ScanTerms& run, int l, int size, NodeBatch& batch, real* arcs, std::uint8_t* crossed) {
  const double b = run.q.mindist[l].value();
  const double sinb = run.sinb[l].value();
  Crossings x;
  for (int i = 0; i < size; ++i) {
    if (batch.troubled[i]) continue;
    arcs[i] = 0.0;
    const double test = store_unchecked(extended(batch.sinc[i]) * batch.sinB[i] / sinb);
    const bool crosses = test < 1.0;
    if (crossed != nullptr) crossed[i] = crosses ? 1 : 0;
    if (!crosses) continue;
    if (!num::within_arc_domain(test)) batch.troubled[i] = true;  // asin reports
    x.node[x.count] = i;
    x.test[x.count] = test;
    ++x.count;
  }
  double halfdiff[batch_nodes];   // (A - B) / 2
  double halfsum[batch_nodes];    // (A + B) / 2
  double halfsides[batch_nodes];  // (a + b) / 2
  double cosdiff[batch_nodes];
  double cossum[batch_nodes];
  for (int j = 0; j < x.count; ++j) x.A[j] = batch.troubled[x.node[j]] ? 0.0 : bare::asin(x.test[j]);
  for (int j = 0; j < x.count; ++j) {
    const double a = batch.tonode[x.node[j]];
    const double B = batch.ATNODE[x.node[j]];
    halfdiff[j] = store_unchecked((extended(x.A[j]) - B) / 2.0);
    halfsum[j] = store_unchecked((extended(x.A[j]) + B) / 2.0);
    halfsides[j] = store_unchecked((extended(a) + b) / 2.0);
  }
  // los, by Napier's analogy; tan((a+b)/2) is kept for aos.
  for (int j = 0; j < x.count; ++j) cosdiff[j] = bare::cos(halfdiff[j]);
  for (int j = 0; j < x.count; ++j) cossum[j] = bare::cos(halfsum[j]);
  for (int j = 0; j < x.count; ++j) x.tanhalf[j] = bare::tan(halfsides[j]);
  for (int j = 0; j < x.count; ++j) {
    const double y = store_unchecked(extended(cossum[j]) * x.tanhalf[j]);
    const bool inside = num::within_atan2_domain(y, cosdiff[j]);
    if (!inside) batch.troubled[x.node[j]] = true;  // atan2 reports
    x.los[j] = inside ? store_unchecked(2.0 * extended(bare::atan2(y, cosdiff[j]))) : 0.0;
  }
  // aos: the second crossing, with the supplementary angle.
  for (int j = 0; j < x.count; ++j) {
    const double B = batch.ATNODE[x.node[j]];
    x.A[j] = store_unchecked(extended(PI.value()) - x.A[j]);
    halfdiff[j] = store_unchecked((extended(x.A[j]) - B) / 2.0);
    halfsum[j] = store_unchecked((extended(x.A[j]) + B) / 2.0);
  }
  for (int j = 0; j < x.count; ++j) cosdiff[j] = bare::cos(halfdiff[j]);
  for (int j = 0; j < x.count; ++j) cossum[j] = bare::cos(halfsum[j]);
  for (int j = 0; j < x.count; ++j) {
    const double y = store_unchecked(extended(cossum[j]) * x.tanhalf[j]);
    if (!num::within_atan2_domain(y, cosdiff[j])) {
      batch.troubled[x.node[j]] = true;  // atan2 reports
      continue;
    }
    const double aos = store_unchecked(2.0 * extended(bare::atan2(y, cosdiff[j])));
    double artest = bare::fabs(store_unchecked(extended(aos) - x.los[j]));
    if (artest > PI.value()) artest = store_unchecked(extended(TWOPI.value()) - artest);
    arcs[x.node[j]] = artest;
  }
}

}  // namespace

NodeTriangle node_triangle(std::int32_t k, real lat, const RunQuantities& q) {
  real dlon = node_longitude(k, q);
  real coslat = cos(lat);
  real cosdlon = cos(dlon);
  real c = acos(coslat * cosdlon);
  real sinlat = sin(lat);
  real sinc = sin(c);
  real A = asin(sinlat / sinc);
  real tonode = c;
  real ATNODE = dlon >= 0.0 ? fabs(A - q.incl) : fabs(PI - (A + q.incl));
  return {dlon, tonode, sinc, A, ATNODE};
}

PassArc pass_arc(real a, real b, real B) {
  real sina = sin(a);
  real sinB = sin(B);
  real sinb = sin(b);
  PassArc pass{};
  pass.test = sina * sinB / sinb;
  pass.crosses = pass.test < 1.0;
  if (!pass.crosses) return pass;
  real A = asin(pass.test);
  pass.los = napier_side(a, b, A, B);
  A = PI - A;  // the second crossing
  pass.aos = napier_side(a, b, A, B);
  pass.artest = fabs(pass.aos - pass.los);
  if (pass.artest > PI) pass.artest = TWOPI - pass.artest;
  return pass;
}

ScanTerms scan_terms(const RunQuantities& q) {
  ScanTerms run{};
  run.q = q;
  run.steady = true;
  for (real b : q.mindist) {
    if (!(b <= steady_mindist && b >= -steady_mindist)) run.steady = false;
  }
  if (!run.steady) return run;
  for (real b : q.mindist) {
    run.sinb.push_back(sin(b));
    if (!(bare::fabs(run.sinb.back().value()) >= steady_sinb)) run.steady = false;
  }
  return run;
}

LatitudeTerms latitude_terms(real lat) {
  LatitudeTerms row{};
  row.lat = lat;
  row.steady = num::within_trig_domain(lat.value());
  if (row.steady) {
    row.coslat = cos(lat);
    row.sinlat = sin(lat);
  }
  return row;
}

void scan_nodes(const LatitudeTerms& row, const ScanTerms& run, std::int32_t k0, std::int32_t k1, real* artest,
                std::uint8_t* crossed) {
  const std::int32_t count = k1 - k0;
  // Node position k of circle l in the results.
  const auto at = [&](int l, std::int32_t k) { return static_cast<std::ptrdiff_t>(l) * count + (k - k0); };
  const auto crossed_at = [&](int l, std::int32_t k) { return crossed == nullptr ? nullptr : crossed + at(l, k); };
  if (!(row.steady && run.steady)) {
    for (std::int32_t k = k0; k < k1; ++k) solve_node(k, row, run, artest + at(0, k), crossed_at(0, k), count);
    return;
  }
  for (std::int32_t first = k0; first < k1; first += batch_nodes) {
    const std::int32_t last = first + batch_nodes < k1 ? first + batch_nodes : k1;
    const int size = last - first;
    NodeBatch batch;
    solve_node_triangles(row, run.q, first, last, batch);
    for (int l = 0; l < run.circles(); ++l) {
      solve_pass_arcs(run, l, size, batch, artest + at(l, first), crossed_at(l, first));
    }
    // A node with troubles is solved again on its own, in order of k, where
    // its reports and fault belong; it rewrites all its arcs.
    for (int i = 0; i < size; ++i) {
      if (batch.troubled[i])
        solve_node(first + i, row, run, artest + at(0, first + i), crossed_at(0, first + i), count);
    }
  }
}

// An arc that does not cross adds 0.0: artest is never negative, so the sum
// stays what it was. The sums are independent; each takes its arcs in order
// of k, formed in the extended format and rounded to double on every
// addition, like arcrad[l] += artest. No addition can fault: every arc is
// finite and in [0, PI], so no sum of fewer than 2^31 of them overflows.
void add_arcs(const real* artest, std::int32_t count, int circles, real* arcrad) {
  // Each addition waits for the one before it in its sum, so the sums of up
  // to eight circles are formed side by side, node position by node
  // position: their additions overlap where one chain alone would stall.
  constexpr int side_by_side = 8;
  for (int l0 = 0; l0 < circles; l0 += side_by_side) {
    const int width = circles - l0 < side_by_side ? circles - l0 : side_by_side;
    double sum[side_by_side];
    const real* arcs[side_by_side];
    for (int i = 0; i < width; ++i) {
      sum[i] = arcrad[l0 + i].value();
      arcs[i] = artest + static_cast<std::ptrdiff_t>(l0 + i) * count;
    }
    for (std::int32_t k = 0; k < count; ++k) {
      for (int i = 0; i < width; ++i) sum[i] = store_unchecked(extended(sum[i]) + arcs[i][k].value());
    }
    for (int i = 0; i < width; ++i) arcrad[l0 + i] = sum[i];
  }
}

void add_crossings(const real* artest, const std::uint8_t* crossed, std::int32_t count, int circles,
                   std::int64_t* crossings, real* longest) {
  for (int l = 0; l < circles; ++l) {
    const std::ptrdiff_t row = static_cast<std::ptrdiff_t>(l) * count;
    std::int64_t passes = crossings[l];
    double widest = longest[l].value();
    for (std::int32_t k = 0; k < count; ++k) {
      if (crossed[row + k] == 0) continue;
      ++passes;
      if (artest[row + k].value() > widest) widest = artest[row + k].value();
    }
    crossings[l] = passes;
    longest[l] = widest;
  }
}

real average_time(real arcrad, real nrsteps) { return arcrad / nrsteps / TWOPI * MINPERDAY; }

}  // namespace geometry
