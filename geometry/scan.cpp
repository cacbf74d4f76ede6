#include "geometry/scan.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "console/numio.hpp"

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
// every operand there is finite and bounded, and no divisor is zero.
using wide = num::extended;
using num::store_unchecked;

// One node position solved on its own, in the literal order of the calls:
// for the node positions that a batch cannot take. Writes arcs[l * stride]
// for each circle.
void solve_node(std::int32_t k, const LatitudeTerms& row, const ScanTerms& run, real* arcs, std::int32_t stride) {
  const NodeTriangle node = node_triangle(k, row.lat, run.q);
  for (int l = 0; l < ELEVATIONS; ++l) {
    const PassArc pass = pass_arc(node.tonode, run.q.mindist[l], node.ATNODE);
    arcs[l * stride] = pass.crosses ? pass.artest : real(0.0);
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
  real artest[ELEVATIONS][batch_nodes];
};

// The crossings of a batch: the passes with test < 1.
struct Crossings {
  static constexpr int capacity = batch_nodes * ELEVATIONS;
  int count = 0;
  int node[capacity];
  int circle[capacity];
  double test[capacity];
  double A[capacity];  // the angle at the crossing point; PI - A at the second crossing
  double tanhalf[capacity];
  double los[capacity];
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
    dlon[i] = store_unchecked(wide(first + i) * scanstep + wide(scanstep) / 2.0L - PI.value());
  for (int i = 0; i < size; ++i) batch.troubled[i] = !num::within_trig_domain(dlon[i]);
  for (int i = 0; i < size; ++i) cosdlon[i] = batch.troubled[i] ? 0.0 : std::cos(dlon[i]);
  for (int i = 0; i < size; ++i) batch.tonode[i] = std::acos(store_unchecked(wide(row.coslat.value()) * cosdlon[i]));
  for (int i = 0; i < size; ++i) batch.sinc[i] = std::sin(batch.tonode[i]);
  for (int i = 0; i < size; ++i) {
    if (batch.sinc[i] == 0.0) batch.troubled[i] = true;
    ratio[i] = batch.troubled[i] ? 0.0 : store_unchecked(wide(row.sinlat.value()) / batch.sinc[i]);
    if (!(ratio[i] >= -1.0 && ratio[i] <= 1.0)) batch.troubled[i] = true;
  }
  for (int i = 0; i < size; ++i) A[i] = batch.troubled[i] ? 0.0 : std::asin(ratio[i]);
  for (int i = 0; i < size; ++i) {
    batch.ATNODE[i] = dlon[i] >= 0.0 ? std::fabs(store_unchecked(wide(A[i]) - incl))
                                     : std::fabs(store_unchecked(wide(PI.value()) - (wide(A[i]) + incl)));
    if (!num::within_trig_domain(batch.ATNODE[i])) batch.troubled[i] = true;
  }
  for (int i = 0; i < size; ++i) batch.sinB[i] = batch.troubled[i] ? 0.0 : std::sin(batch.ATNODE[i]);
}

// The crossings of the batch's passes (see pass_arc).
void solve_pass_arcs(const ScanTerms& run, int size, NodeBatch& batch, Crossings& x) {
  for (int l = 0; l < ELEVATIONS; ++l) {
    for (int i = 0; i < size; ++i) batch.artest[l][i] = 0.0;
  }
  for (int i = 0; i < size; ++i) {
    if (batch.troubled[i]) continue;
    for (int l = 0; l < ELEVATIONS; ++l) {
      const double test = store_unchecked(wide(batch.sinc[i]) * batch.sinB[i] / run.sinb[l].value());
      if (!(test < 1.0)) continue;
      if (test < -1.0) batch.troubled[i] = true;  // asin reports
      x.node[x.count] = i;
      x.circle[x.count] = l;
      x.test[x.count] = test;
      ++x.count;
    }
  }
  double halfdiff[Crossings::capacity];   // (A - B) / 2
  double halfsum[Crossings::capacity];    // (A + B) / 2
  double halfsides[Crossings::capacity];  // (a + b) / 2
  double cosdiff[Crossings::capacity];
  double cossum[Crossings::capacity];
  for (int j = 0; j < x.count; ++j) x.A[j] = batch.troubled[x.node[j]] ? 0.0 : std::asin(x.test[j]);
  for (int j = 0; j < x.count; ++j) {
    const double a = batch.tonode[x.node[j]];
    const double b = run.q.mindist[x.circle[j]].value();
    const double B = batch.ATNODE[x.node[j]];
    halfdiff[j] = store_unchecked((wide(x.A[j]) - B) / 2.0L);
    halfsum[j] = store_unchecked((wide(x.A[j]) + B) / 2.0L);
    halfsides[j] = store_unchecked((wide(a) + b) / 2.0L);
  }
  // los, by Napier's analogy; tan((a+b)/2) is kept for aos.
  for (int j = 0; j < x.count; ++j) cosdiff[j] = std::cos(halfdiff[j]);
  for (int j = 0; j < x.count; ++j) cossum[j] = std::cos(halfsum[j]);
  for (int j = 0; j < x.count; ++j) x.tanhalf[j] = std::tan(halfsides[j]);
  for (int j = 0; j < x.count; ++j) {
    const double y = store_unchecked(wide(cossum[j]) * x.tanhalf[j]);
    if (y == 0.0 && cosdiff[j] == 0.0) batch.troubled[x.node[j]] = true;  // atan2 reports
    x.los[j] = y == 0.0 && cosdiff[j] == 0.0 ? 0.0 : store_unchecked(2.0L * std::atan2(y, cosdiff[j]));
  }
  // aos: the second crossing, with the supplementary angle.
  for (int j = 0; j < x.count; ++j) {
    const double B = batch.ATNODE[x.node[j]];
    x.A[j] = store_unchecked(wide(PI.value()) - x.A[j]);
    halfdiff[j] = store_unchecked((wide(x.A[j]) - B) / 2.0L);
    halfsum[j] = store_unchecked((wide(x.A[j]) + B) / 2.0L);
  }
  for (int j = 0; j < x.count; ++j) cosdiff[j] = std::cos(halfdiff[j]);
  for (int j = 0; j < x.count; ++j) cossum[j] = std::cos(halfsum[j]);
  for (int j = 0; j < x.count; ++j) {
    const double y = store_unchecked(wide(cossum[j]) * x.tanhalf[j]);
    if (y == 0.0 && cosdiff[j] == 0.0) {
      batch.troubled[x.node[j]] = true;  // atan2 reports
      continue;
    }
    const double aos = store_unchecked(2.0L * std::atan2(y, cosdiff[j]));
    double artest = std::fabs(store_unchecked(wide(aos) - x.los[j]));
    if (artest > PI.value()) artest = store_unchecked(wide(TWOPI.value()) - artest);
    batch.artest[x.circle[j]][x.node[j]] = artest;
  }
}

void solve_batch(const LatitudeTerms& row, const ScanTerms& run, std::int32_t first, std::int32_t last,
                 NodeBatch& batch) {
  solve_node_triangles(row, run.q, first, last, batch);
  Crossings crossings;
  solve_pass_arcs(run, last - first, batch, crossings);
}

}  // namespace

RunQuantities run_quantities(real inclination, real step) {
  RunQuantities q;
  q.scanstep = RAD * step;
  q.incl = RAD * inclination;
  q.nrsteps = TWOPI / q.scanstep;
  return q;
}

std::int32_t node_positions(real nrsteps) { return static_cast<std::int32_t>(nrsteps.value()); }

NodeTriangle node_triangle(std::int32_t k, real lat, const RunQuantities& q) {
  real dlon = k * q.scanstep + q.scanstep / 2.0 - PI;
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
  for (int l = 0; l < ELEVATIONS; ++l) {
    const double b = q.mindist[l].value();
    if (!(b <= steady_mindist && b >= -steady_mindist)) run.steady = false;
  }
  if (!run.steady) return run;
  for (int l = 0; l < ELEVATIONS; ++l) {
    run.sinb[l] = sin(q.mindist[l]);
    if (!(std::fabs(run.sinb[l].value()) >= steady_sinb)) run.steady = false;
  }
  return run;
}

LatitudeTerms latitude_terms(real lat) {
  LatitudeTerms row{};
  row.lat = lat;
  row.steady = num::within_trig_domain(lat);
  if (row.steady) {
    row.coslat = cos(lat);
    row.sinlat = sin(lat);
  }
  return row;
}

void scan_nodes(const LatitudeTerms& row, const ScanTerms& run, std::int32_t k0, std::int32_t k1, real* artest) {
  const std::int32_t count = k1 - k0;
  if (row.steady && run.steady) {
    for (std::int32_t first = k0; first < k1; first += batch_nodes) {
      const std::int32_t last = first + batch_nodes < k1 ? first + batch_nodes : k1;
      NodeBatch batch;
      solve_batch(row, run, first, last, batch);
      // The arcs of the clean node positions; a node with troubles is solved
      // again on its own, in order of k, where its reports and fault belong.
      for (std::int32_t k = first; k < last; ++k) {
        const int i = k - first;
        real* arcs = artest + (k - k0);
        if (batch.troubled[i]) {
          solve_node(k, row, run, arcs, count);
        } else {
          for (int l = 0; l < ELEVATIONS; ++l) arcs[l * count] = batch.artest[l][i];
        }
      }
    }
    return;
  }
  for (std::int32_t k = k0; k < k1; ++k) solve_node(k, row, run, artest + (k - k0), count);
}

// An arc that does not cross adds 0.0: artest is never negative, so the sum
// stays what it was. The five sums are independent; each takes its arcs in
// order of k, formed in the extended format and rounded to double on every
// addition, like arcrad[l] += artest. No addition can fault: every arc is
// finite and in [0, PI], so no sum of fewer than 2^31 of them overflows.
void add_arcs(const real* artest, std::int32_t count, real arcrad[ELEVATIONS]) {
  double sum[ELEVATIONS];
  for (int l = 0; l < ELEVATIONS; ++l) sum[l] = arcrad[l].value();
  for (std::int32_t k = 0; k < count; ++k) {
    for (int l = 0; l < ELEVATIONS; ++l) sum[l] = store_unchecked(wide(sum[l]) + artest[l * count + k].value());
  }
  for (int l = 0; l < ELEVATIONS; ++l) arcrad[l] = sum[l];
}

// Blocks of at most 4096 node positions: five arcs each, 160 KiB.
void scan_latitude(real lat, const RunQuantities& q, real arcrad[ELEVATIONS]) {
  constexpr std::int32_t block = 4096;
  const LatitudeTerms row = latitude_terms(lat);
  const ScanTerms run = scan_terms(q);
  const std::int32_t n = node_positions(q.nrsteps);
  std::vector<real> artest(static_cast<std::size_t>(ELEVATIONS) * static_cast<std::size_t>(std::min(n, block)));
  for (int l = 0; l < ELEVATIONS; ++l) arcrad[l] = 0.0;
  for (std::int32_t k0 = 0; k0 < n; k0 += std::min(block, n - k0)) {
    const std::int32_t count = std::min(block, n - k0);
    scan_nodes(row, run, k0, k0 + count, artest.data());
    add_arcs(artest.data(), count, arcrad);
  }
}

void scan_latitude(real lat, const RunQuantities& q, real arcrad[ELEVATIONS], const Scanner& scanner) {
  const real rows[1] = {lat};
  scanner.start(q, rows, 1)->scan_row(0, arcrad);
}

real average_time(real arcrad, real nrsteps) { return arcrad / nrsteps / TWOPI * MINPERDAY; }

// The five averages of one row's sums, each "%12.1lf".
static void write_cells(const real arcrad[ELEVATIONS], const RunQuantities& q, console::Output& out) {
  for (int l = 0; l < ELEVATIONS; ++l) {
    real timeup = average_time(arcrad[l], q.nrsteps);
    out.write(console::format_fixed(timeup.value(), 12, 1));
  }
}

void fill_row(real lat, const RunQuantities& q, console::Output& out) {
  real arcrad[ELEVATIONS];
  scan_latitude(lat, q, arcrad);
  write_cells(arcrad, q, out);
}

void fill_row(RowScans& rows, int j, const RunQuantities& q, console::Output& out) {
  real arcrad[ELEVATIONS];
  rows.scan_row(j, arcrad);
  write_cells(arcrad, q, out);
}

}  // namespace geometry
