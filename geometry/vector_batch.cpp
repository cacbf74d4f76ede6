// The vector evaluation's batches: the node triangles of a batch of node
// positions, then the passes of all its circles' crossings at once, each
// stage one call of the vector math library over a whole array, in double
// precision. Every value is formed from its own arguments alone, by the same
// formulas (geometry/literal.hpp, the Plain arithmetic) and the same library
// functions whatever the batch, the cut of the node positions and the
// vector width, so its bits are the same whatever those are.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "geometry/band.hpp"
#include "geometry/batch.hpp"
#include "geometry/literal.hpp"
#include "geometry/scan.hpp"
#include "geometry/sound.hpp"
#include "geometry/vector_math.hpp"

namespace geometry {

namespace {

namespace vm = vector_math;
using F = Plain;

// Node positions per batch, a multiple of the widest lanes (8): the node
// stages' arrays are whole vectors.
constexpr int batch_nodes = 32;  // at most 32: a bit of a 32-bit mask each
constexpr int widest_lanes = 8;

// n rounded up to whole vectors of the widest lanes: the functions are
// called over whole vectors (the lanes past n hold arguments copied from an
// element before them, and their values are dropped), so that no element
// takes the one-at-a-time tail.
int whole_vectors(int n) { return (n + widest_lanes - 1) / widest_lanes * widest_lanes; }

// The node triangles of a batch (see node_triangle), and what the band's test
// needs of each node position.
struct Nodes {
  double dlon[batch_nodes];
  double cosdlon[batch_nodes];
  double ratio[batch_nodes];
  double tonode[batch_nodes];
  double sinc[batch_nodes];  // sin(tonode)
  double A[batch_nodes];
  double ATNODE[batch_nodes];
  double sinB[batch_nodes];    // sin(ATNODE)
  double cosB2[batch_nodes];   // cos(ATNODE / 2)
  double sinB2[batch_nodes];   // sin(ATNODE / 2)
  double weight[batch_nodes];  // band_weight
  double sind[batch_nodes];    // the cross-track sine, -1 until a pass of the band asks for it
  bool troubled[batch_nodes];  // left to solve_node, as in scan_nodes
};

// The crossings of all the circles of a batch: crossing j is node position
// node[j]'s pass through circle circle[j], with what its stages take of the
// node position gathered beside it, so that each stage runs over contiguous
// arrays. The arrays hold whole vectors past the last crossing.
class Crossings {
 public:
  std::int32_t *node, *circle;
  double *test, *cosB2, *sinB2, *sinB, *weight, *halfsides;  // gathered
  double *cos2, *sin2, *cosdiff, *cossum, *tanhalf, *y, *half, *los;
  double *cosdiff1, *cossum1, *y1;  // the first crossing's Napier side, for the band's test
  std::int32_t* candidate;          // in_the_band (the band's test in double cannot rule the pass out)
                                    // and sensitive_pass, a bit each

  // The arrays for the batches of runs of up to `circles` circles, one
  // after another in memory, each on whole cache lines: bytes(circles) from
  // `at`.
  Crossings(std::byte* at, int circles) {
    std::size_t offset = 0;
    each_array(capacity(circles), [&](auto*& array, std::size_t bytes) {
      array = reinterpret_cast<std::remove_reference_t<decltype(array)>>(at + offset);
      offset += bytes;
    });
  }
  static std::size_t bytes(int circles) {
    std::size_t total = 0;
    Crossings().each_array(capacity(circles), [&](auto*&, std::size_t bytes) { total += bytes; });
    return total;
  }

 private:
  Crossings() = default;
  // A batch's crossings, at most one per node position and circle, and whole
  // vectors past the last one.
  static std::size_t capacity(int circles) {
    return static_cast<std::size_t>(whole_vectors(batch_nodes * circles)) + 1;
  }
  // Each array with the bytes it takes for n crossings.
  template <class Each>
  void each_array(std::size_t n, Each each) {
    for (std::int32_t** array : {&node, &circle, &candidate}) each(*array, whole_lines(n * sizeof(std::int32_t)));
    for (double** array : {&test, &cosB2, &sinB2, &sinB, &weight, &halfsides, &cos2, &sin2, &cosdiff, &cossum, &tanhalf,
                           &y, &half, &los, &cosdiff1, &cossum1, &y1})
      each(*array, whole_lines(n * sizeof(double)));
  }
};

// The node triangles of node positions first .. first + size - 1, the node
// stages of solve_node_triangles in scan_nodes (geometry/batch.cpp), with
// the sound run's band weight.
SKYCOV_WIDEST void solve_node_triangles(const LatitudeTerms& row, const RunQuantities& q, std::int32_t first, int size,
                                        Nodes& n) {
  const double scanstep = q.scanstep.value();
  const double incl = q.incl.value();
  const double sinlat = row.sinlat.value();
  const double coslat = row.coslat.value();
  const int whole = whole_vectors(size);
  for (int i = 0; i < size; ++i) n.dlon[i] = node_offset<F>(first + i, scanstep);
  for (int i = size; i < whole; ++i) n.dlon[i] = n.dlon[0];
  for (int i = 0; i < whole; ++i) n.troubled[i] = !num::within_trig_domain(n.dlon[i]);
  vm::cos(n.dlon, n.cosdlon, whole);
  for (int i = 0; i < whole; ++i) n.ratio[i] = n.troubled[i] ? 0.0 : node_arc_cosine<F>(coslat, n.cosdlon[i]);
  vm::acos(n.ratio, n.tonode, whole);
  // sin(tonode) = sqrt(1 - cos^2), the factors exact where the cosine is
  // near 1 or -1 (a node on the observer or opposite gives 0: troubled).
  for (int i = 0; i < whole; ++i) n.sinc[i] = num::bare::sqrt((1.0 - n.ratio[i]) * (1.0 + n.ratio[i]));
  for (int i = 0; i < whole; ++i) {
    if (n.sinc[i] == 0.0) n.troubled[i] = true;
    n.ratio[i] = n.troubled[i] ? 0.0 : node_ratio<F>(sinlat, n.sinc[i]);
    if (!num::within_arc_domain(n.ratio[i])) n.troubled[i] = true, n.ratio[i] = 0.0;
  }
  vm::asin(n.ratio, n.A, whole);
  for (int i = 0; i < whole; ++i) {
    n.ATNODE[i] = node_angle<F>(n.A[i], incl, n.dlon[i] >= 0.0);
    // An ATNODE beyond the half-turn is in the band with all its passes
    // (node_passes).
    if (!num::within_trig_domain(n.ATNODE[i]) || beyond_half_turn(n.ATNODE[i])) n.troubled[i] = true;
  }
  vm::sin(n.ATNODE, n.sinB, whole);
  // The half-angles of ATNODE = B in [0, pi] from its cosine, by the
  // half-angle formula whose sum keeps its digits (1 + cos B for cos B >= 0,
  // 1 - cos B else), the other one as sin B / (2 that one), which is then
  // at least cos(pi/4).
  vm::cos(n.ATNODE, n.A, whole);
  for (int i = 0; i < whole; ++i) {
    const double cosB = n.A[i];
    const double big = num::bare::sqrt((1.0 + num::bare::fabs(cosB)) / 2.0);
    const double small = n.sinB[i] / (2.0 * big);
    n.cosB2[i] = cosB >= 0.0 ? big : small;
    n.sinB2[i] = cosB >= 0.0 ? small : big;
  }
  for (int i = 0; i < size; ++i) {
    n.weight[i] = n.troubled[i] ? 1.0 : band_weight(n.ATNODE[i], sinlat, coslat, n.cosdlon[i], n.sinc[i], scanstep);
    n.sind[i] = -1.0;
  }
}

// The crossings of every circle by the batch's node positions that are not
// troubled, gathered without a branch on whether each crosses; each arc set
// to 0.0 and each crossed (when asked for) set. Returns their count.
SKYCOV_WIDEST int find_crossings(const ScanTerms& run, int size, Nodes& n, real* arcs, std::uint8_t* crossed,
                                 std::int32_t stride, Crossings& x) {
  double product[batch_nodes];  // sin(a) sin(B), crossing_sine's first product
  std::uint32_t open = 0;       // a bit for each node position that is not troubled
  for (int i = 0; i < size; ++i) {
    product[i] = n.sinc[i] * n.sinB[i];
    open |= (n.troubled[i] ? 0u : 1u) << i;
  }
  int count = 0;
  for (int l = 0; l < run.circles(); ++l) {
    const double sinb = run.sinb[static_cast<std::size_t>(l)].value();
    const std::ptrdiff_t row = static_cast<std::ptrdiff_t>(l) * stride;
    // test = product / sinb rounds below 1 exactly where product < sinb,
    // for a normal sinb > 0 (a steady run's are normal): a product below
    // sinb is at most sinb (1 - 2^-53), whose quotient rounds to at most
    // 1 - 2^-53; one at or above it gives a quotient of at least 1. So the
    // quotient is formed only for the crossings.
    std::uint32_t crosses = 0;  // a bit for each node position whose track crosses
    if (sinb > 0.0) {
      for (int i = 0; i < size; ++i) crosses |= (product[i] < sinb ? 1u : 0u) << i;
    } else {
      for (int i = 0; i < size; ++i) crosses |= (product[i] / sinb < 1.0 ? 1u : 0u) << i;
    }
    for (int i = 0; i < size; ++i) arcs[row + i] = 0.0;
    if (crossed != nullptr) {
      for (int i = 0; i < size; ++i) crossed[row + i] = static_cast<std::uint8_t>((crosses >> i) & 1u);
    }
    // The crossings in order of the node positions, one bit after another.
    const double b = run.q.mindist[static_cast<std::size_t>(l)].value();
    for (std::uint32_t left = crosses & open; left != 0; left &= left - 1) {
      const int i = __builtin_ctz(left);
      const std::size_t j = static_cast<std::size_t>(count);
      x.node[j] = i;
      x.circle[j] = l;
      x.test[j] = product[i] / sinb;  // crossing_sine
      // A test below -1: asin reports.
      if (!num::within_arc_domain(x.test[j])) n.troubled[i] = true;
      x.cosB2[j] = n.cosB2[i];
      x.sinB2[j] = n.sinB2[i];
      x.sinB[j] = n.sinB[i];
      x.weight[j] = n.weight[i];
      x.halfsides[j] = half_sum<F>(n.tonode[i], b);
      ++count;
    }
  }
  for (std::size_t j = static_cast<std::size_t>(count); j < static_cast<std::size_t>(whole_vectors(count)); ++j) {
    x.node[j] = 0;
    x.circle[j] = 0;
    for (double* v : {x.test, x.cosB2, x.sinB2, x.sinB, x.weight, x.halfsides}) v[j] = 0.0;
  }
  return count;
}

// The half-angles of each crossing's angle A = asin(test) and of the second
// crossing's, PI - A, and from them the cosines cos((A -+ B)/2) of the first
// crossing's Napier sides (cosdiff, cossum) and the second's (cosdiff2,
// cossum2).
// Notes:
//  1. cos A = sqrt(1 - test^2), with 1 - test exact where test is near 1;
//     cos(A/2) = sqrt((1 + cos A) / 2) in [cos(pi/4), 1] and sin(A/2) =
//     test / (2 cos(A/2)); cos((A -+ B)/2) = cos(A/2) cos(B/2) +- sin(A/2)
//     sin(B/2).
//  2. PI = pi + eps: (PI - A)/2 = pi/2 - (A/2 - eps/2), whose cosine is
//     sin(A/2) - cos(A/2) eps/2 and whose sine cos(A/2) + sin(A/2) eps/2
//     (cos(eps/2) is 1 within 2e-20).
SKYCOV_WIDEST void half_angles(int n, const double* __restrict test, const double* __restrict cosB2,
                               const double* __restrict sinB2, double* __restrict cosdiff, double* __restrict cossum,
                               double* __restrict cos2, double* __restrict sin2) {
  constexpr double half_eps = half_turn_error / 2.0;
  for (int j = 0; j < n; ++j) {
    const double t = test[j];
    const double cosA = num::bare::sqrt((1.0 - t) * (1.0 + t));
    const double c = num::bare::sqrt((1.0 + cosA) / 2.0);
    const double s = t / (2.0 * c);
    cosdiff[j] = c * cosB2[j] + s * sinB2[j];
    cossum[j] = c * cosB2[j] - s * sinB2[j];
    cos2[j] = s - c * half_eps;
    sin2[j] = c + s * half_eps;
  }
}

// A pass outside the band whose arc the literal form's own roundings move
// by more than a small part of the bound on the vector evaluation's error:
// its sensitivity S (sensitivity_terms) above sensitive_limit. Each of
// the literal form's roundings of an angle near a quarter-turn (PI - A and
// its half-sums, the half-sum of the sides) errs by up to 2^-53 and moves
// the arc by up to about that times S, differently for each node position's
// bits, so that the double forms here, exact or not, cannot follow it; these
// passes are where the widest arcs are (the track passes near the
// observer), and their node positions are solved again in the literal form.
constexpr double sensitive_limit = 1000.0;
// What the band's test and the sensitivity make of a crossing: a bit each.
constexpr std::int32_t in_the_band = 1, sensitive_pass = 2;

SKYCOV_WIDEST void solve_crossings(const LatitudeTerms& row, const ScanTerms& run, int count, Nodes& n, Crossings& x,
                                   real* arcs, std::uint8_t* crossed, std::int32_t stride) {
  const int whole = whole_vectors(count);
  double* __restrict cosdiff = x.cosdiff;
  double* __restrict cossum = x.cossum;
  double* __restrict cos2 = x.cos2;  // cos and sin of the second crossing's half-angle (PI - A) / 2
  double* __restrict sin2 = x.sin2;
  double* __restrict tanhalf = x.tanhalf;
  double* __restrict y = x.y;
  double* __restrict half = x.half;
  double* __restrict los = x.los;
  double* __restrict cosdiff1 = x.cosdiff1;
  double* __restrict cossum1 = x.cossum1;
  double* __restrict y1 = x.y1;
  const double* __restrict cosB2 = x.cosB2;
  const double* __restrict sinB2 = x.sinB2;
  half_angles(whole, x.test, cosB2, sinB2, cosdiff1, cossum1, cos2, sin2);
  vm::tan(x.halfsides, tanhalf, whole);
  for (int j = 0; j < whole; ++j) y1[j] = napier_product<F>(cossum1[j], tanhalf[j]);
  vm::atan2(y1, cosdiff1, half, whole);
  for (int j = 0; j < whole; ++j) {
    los[j] = napier_doubling<F>(half[j]);
    cosdiff[j] = cos2[j] * cosB2[j] + sin2[j] * sinB2[j];  // the second crossing
    cossum[j] = cos2[j] * cosB2[j] - sin2[j] * sinB2[j];
    y[j] = napier_product<F>(cossum[j], tanhalf[j]);
  }
  vm::atan2(y, cosdiff, half, whole);
  const double limit = run.band_limit.value();
  const double* __restrict test = x.test;
  const double* __restrict sinB = x.sinB;
  const double* __restrict weight = x.weight;
  std::int32_t* __restrict candidate = x.candidate;
  for (int j = 0; j < count; ++j) los[j] = folded_arc<F>(los[j], napier_doubling<F>(half[j]));
  for (int j = 0; j < count; ++j) {
    const NapierSide first{cosdiff1[j], cossum1[j], y1[j]}, second{cosdiff[j], cossum[j], y[j]};
    const SensitivityInDouble t = sensitivity_terms(first, second, tanhalf[j], test[j], sinB[j]);
    candidate[j] = (may_be_in_band(first, second, t, weight[j], limit) ? in_the_band : 0) |
                   (t.s > sensitive_limit ? sensitive_pass : 0);
  }
  const std::int32_t* node = x.node;
  const std::int32_t* circle = x.circle;
  for (int j = 0; j < count; ++j) {
    arcs[static_cast<std::ptrdiff_t>(circle[j]) * stride + node[j]] = los[j];
    // atan2(0, 0) reports.
    if (!num::within_atan2_domain(y1[j], cosdiff1[j]) || !num::within_atan2_domain(y[j], cosdiff[j]))
      n.troubled[node[j]] = true;
  }
  for (int j = 0; j < count; ++j) {
    if (candidate[j] == 0) continue;
    const int i = node[j], l = circle[j];
    const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(l) * stride + i;
    const NapierSide first{cosdiff1[j], cossum1[j], y1[j]}, second{cosdiff[j], cossum[j], y[j]};
    if ((candidate[j] & in_the_band) != 0 && !n.troubled[i] &&
        in_band_exact(first, second, tanhalf[j], test[j], sinB[j], weight[j], limit))
      take_sound_form(row, run, l, n.dlon[i], n.sind[i], arcs[at], crossed == nullptr ? nullptr : crossed + at);
    else if ((candidate[j] & sensitive_pass) != 0)
      n.troubled[i] = true;
  }
}

}  // namespace

std::size_t vector_batch_bytes(int circles) { return Crossings::bytes(circles); }

void scan_vector_batches(const LatitudeTerms& row, const ScanTerms& run, std::int32_t k0, std::int32_t k1,
                         const ScanScratch& scratch, real* artest, std::uint8_t* crossed) {
  const std::int32_t count = k1 - k0;
  Crossings x(scratch.crossings(), scratch.circles());
  for (std::int32_t first = k0; first < k1; first += batch_nodes) {
    const int size = first + batch_nodes < k1 ? batch_nodes : k1 - first;
    real* arcs = artest + (first - k0);
    std::uint8_t* crosses = crossed == nullptr ? nullptr : crossed + (first - k0);
    Nodes n;
    solve_node_triangles(row, run.q, first, size, n);
    const int crossings = find_crossings(run, size, n, arcs, crosses, count, x);
    solve_crossings(row, run, crossings, n, x, arcs, crosses, count);
    // A node with troubles is solved again on its own, in order of k, where
    // its reports and fault belong; it rewrites all its arcs.
    for (int i = 0; i < size; ++i) {
      if (n.troubled[i])
        solve_node(first + i, row, run, arcs + i, crosses == nullptr ? nullptr : crosses + i, count, scratch.passes());
    }
  }
}

}  // namespace geometry
