#include "geometry/scan.hpp"

#include <cstddef>
#include <limits>
#include <vector>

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

// The band of a sound run (scan.hpp, node_passes note 2), measured against
// the model in high precision (docs/design.md):
// c. a Napier side whose two cosines are both below napier_zero divides two
//    numbers that the ten-digit half-turn (4.1e-10 from pi) decides;
constexpr double napier_zero = 0x1p-26;
// d. the ten-digit PI is half_turn_error above pi. A pass whose arc moves by
//    S per unit of the half-turn (its sensitivity, below) moves its cell by
//    half_turn_error S 1440 / (TWOPI nrsteps) minutes per day; the band
//    takes the passes for which that, times the weight W of the node
//    position, exceeds 3e-6 min/day: S W > band_sensitivity nrsteps, with
//    band_sensitivity = 3e-6 TWOPI / (1440 half_turn_error) = 32.
constexpr double half_turn_error = 4.102068570306623e-10;  // PI - pi
constexpr double band_sensitivity = 3e-6 * TWOPI.value() / (1440.0 * half_turn_error);
//    W counts the node positions that share a pass's sensitivity: 1, and
//    where the track heads within band_heading of the observer (the angle
//    ATNODE within band_heading of 0 or of a half-turn), 1 + the positions
//    over which ATNODE grows by itself, ATNODE / (|dATNODE/ddlon| scanstep).
//    Where ATNODE hardly changes from one node position to the next (the
//    observer at the track's highest latitude, and so the equator for an
//    equatorial orbit and the pole for a polar one) many passes share it.
constexpr double band_heading = 1e-2;
// pi in two parts, for the fold of a sound arc with the exact half-turn.
constexpr double pi_hi = 3.141592653589793116;
constexpr double pi_lo = 1.2246467991473532e-16;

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

// The sound forms and the band's tests, on doubles, for the batches and for
// node_passes alike, so that both give the same bits. Every argument is
// inside the domains of the functions called.

// cross_track_sine.
double cross_track(double sinlat, double coslat, double sinincl, double cosincl, double sindlon) {
  return bare::fabs(store_unchecked(extended(sinlat) * cosincl - extended(coslat) * sinincl * sindlon));
}

// sound_pass_arc: artest and whether it crosses; h the half-arc.
struct SoundArc {
  double test;
  bool crosses;
  double h, artest;
};
SoundArc sound_arc(double sind, double b, double sinb) {
  SoundArc arc{};
  arc.test = store_unchecked(extended(sind) / sinb);
  arc.crosses = arc.test < 1.0;
  if (!arc.crosses) return arc;
  const double d = bare::asin(sind);  // sind < sinb <= 1
  const double cosd = bare::cos(d);   // d < pi/2: above 0
  const double sum = bare::sin(store_unchecked((extended(b) + d) / 2.0));
  const double diff = bare::sin(store_unchecked((extended(b) - d) / 2.0));
  // sin(h/2), as a product of roots so that circles down to 1e-300 keep
  // their digits; rounding can leave it a hair outside [0, 1] at the circle's
  // edge (b - d of the order of the rounding) and for the widest circles.
  double root = diff > 0.0 ? store_unchecked(extended(bare::sqrt(sum)) * bare::sqrt(diff) / bare::sqrt(cosd)) : 0.0;
  if (root > 1.0) root = 1.0;
  arc.h = store_unchecked(2.0 * extended(bare::asin(root)));
  arc.artest = store_unchecked(2.0 * extended(arc.h));
  if (arc.artest > pi_hi) arc.artest = store_unchecked(2.0 * extended(pi_hi) - arc.artest + 2.0 * extended(pi_lo));
  return arc;
}

// The weight W of a node position in the band's test d.
double band_weight(double ATNODE, double sinlat, double coslat, double cosdlon, double sinc, double scanstep) {
  const double other = bare::fabs(store_unchecked(extended(PI.value()) - ATNODE));
  const double heading = other < ATNODE ? other : ATNODE;
  if (!(heading < band_heading)) return 1.0;
  // |dATNODE/ddlon| = |dA/ddlon| = |sin(lat) cos(lat) cos(dlon)| / sin^2(tonode)
  const double rate =
      store_unchecked(extended(bare::fabs(store_unchecked(extended(sinlat) * coslat * cosdlon))) * scanstep);
  if (rate == 0.0) return std::numeric_limits<double>::infinity();
  return store_unchecked(1.0 + extended(heading) * sinc * sinc / rate);
}

// One Napier side of the literal pass arc, as its two cosines and the
// arguments of its atan2: x = cos((A-B)/2), y = cos((A+B)/2) tan((a+b)/2).
struct NapierSide {
  double cosdiff, cossum, y;
};

// The band's tests c and d for a crossing whose Napier sides are los and aos.
bool in_band(const NapierSide& los, const NapierSide& aos, double tanhalf, double test, double sinB, double weight,
             double limit) {
  for (const NapierSide* side : {&los, &aos}) {
    if (bare::fabs(side->cosdiff) < napier_zero && bare::fabs(side->cossum) < napier_zero) return true;
  }
  // The sensitivity of the two sides to their angles: d/dA of
  // 2 atan2(cos((A+B)/2) t, cos((A-B)/2)) is -t sin(B) / (x^2 + y^2), d/dB is
  // -t sin(A) / (x^2 + y^2); sin(A) is test at either crossing.
  const extended r2los = extended(los.cosdiff) * los.cosdiff + extended(los.y) * los.y;
  const extended r2aos = extended(aos.cosdiff) * aos.cosdiff + extended(aos.y) * aos.y;
  const extended sensitivity =
      extended(bare::fabs(tanhalf)) * (extended(bare::fabs(test)) + bare::fabs(sinB)) * (1.0 / r2los + 1.0 / r2aos);
  if (weight == std::numeric_limits<double>::infinity()) return sensitivity > 0.0;
  return sensitivity * weight > limit;
}

// One node position solved on its own by node_passes: for the node positions
// that a batch cannot take. Writes arcs[l * stride] (and crossed[l * stride],
// when asked for) for each circle; passes holds one pass per circle.
void solve_node(std::int32_t k, const LatitudeTerms& row, const ScanTerms& run, real* arcs, std::uint8_t* crossed,
                std::int32_t stride, std::vector<PassArc>& passes) {
  passes.resize(static_cast<std::size_t>(run.circles()));
  node_passes(k, row, run, passes.data());
  for (int l = 0; l < run.circles(); ++l) {
    const PassArc& pass = passes[static_cast<std::size_t>(l)];
    const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(l) * stride;
    arcs[at] = pass.crosses ? pass.artest : real(0.0);
    if (crossed != nullptr) crossed[at] = pass.crosses ? 1 : 0;
  }
}

PassArc pass_of(const SoundArc& arc) {
  PassArc pass{};
  pass.test = arc.test;
  pass.crosses = arc.crosses;
  if (!arc.crosses) return pass;
  pass.los = -arc.h;
  pass.aos = arc.h;
  pass.artest = arc.artest;
  return pass;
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
  NapierSide los_side[batch_nodes];  // a sound run's, for the band's test
};

// The node triangles of positions first .. last-1 (see node_triangle).
void solve_node_triangles(const LatitudeTerms& row, const RunQuantities& q, bool sound, std::int32_t first,
                          std::int32_t last, NodeBatch& batch) {
  const int size = last - first;
  const double scanstep = q.scanstep.value();
  const double incl = q.incl.value();
  double* dlon = batch.dlon;  // the node positions' longitudes, kept for a sound run's passes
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
  if (!sound) return;
  // An ATNODE beyond the half-turn is in the band with all its passes
  // (node_passes).
  for (int i = 0; i < size; ++i) {
    if (batch.ATNODE[i] > pi_hi) batch.troubled[i] = true;
  }
  for (int i = 0; i < size; ++i) {
    batch.weight[i] = batch.troubled[i] ? 1.0
                                        : band_weight(batch.ATNODE[i], row.sinlat.value(), row.coslat.value(),
                                                      cosdlon[i], batch.sinc[i], scanstep);
    batch.sind[i] = -1.0;
  }
}

// The passes of the batch's node positions through circle l (see pass_arc):
// arcs[i] (and crossed[i], when asked for) for each node position i that is
// not troubled.
void solve_pass_arcs(const LatitudeTerms& row, const ScanTerms& run, int l, int size, NodeBatch& batch, real* arcs,
                     std::uint8_t* crossed) {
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
    if (run.sound) x.los_side[j] = {cosdiff[j], cossum[j], y};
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
    // A sound run: the band's passes take the sound form (node_passes).
    const int i = x.node[j];
    if (!run.sound || batch.troubled[i] ||
        !in_band(x.los_side[j], {cosdiff[j], cossum[j], y}, x.tanhalf[j], x.test[j], batch.sinB[i], batch.weight[i],
                 run.band_limit.value()))
      continue;
    if (batch.sind[i] < 0.0) {
      const bool east = batch.dlon[i] >= 0.0;
      batch.sind[i] =
          cross_track(row.sinlat.value(), row.coslat.value(), (east ? run.sinincl : run.sinincl_west).value(),
                      (east ? run.cosincl : run.cosincl_west).value(), bare::sin(batch.dlon[i]));
    }
    const SoundArc sound = sound_arc(batch.sind[i], b, sinb);
    arcs[i] = sound.crosses ? sound.artest : 0.0;
    if (crossed != nullptr) crossed[i] = sound.crosses ? 1 : 0;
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

PassArc sound_pass_arc(real sind, real b, real sinb) {
  return pass_of(sound_arc(sind.value(), b.value(), sinb.value()));
}

real node_inclination(real incl, real dlon) { return dlon >= 0.0 ? incl : real(incl - half_turn_error); }

real cross_track_sine(real lat, real incl, real dlon) {
  const real tilted = node_inclination(incl, dlon);
  return cross_track(sin(lat).value(), cos(lat).value(), sin(tilted).value(), cos(tilted).value(), sin(dlon).value());
}

void node_passes(std::int32_t k, const LatitudeTerms& row, const ScanTerms& run, PassArc* passes) {
  const RunQuantities& q = run.q;
  const real dlon = node_longitude(k, q);
  if (!(run.sound && row.steady && num::within_trig_domain(dlon.value()))) {
    const NodeTriangle node = node_triangle(k, row.lat, q);
    for (int l = 0; l < run.circles(); ++l) passes[l] = pass_arc(node.tonode, q.mindist[l], node.ATNODE);
    return;
  }
  // A sound run. The pass of circle l in the sound form, with the
  // cross-track sine of the node position formed once; a circle whose sine
  // is below steady_sinb is a point, which no track crosses.
  const auto point = [&](int l) { return !(bare::fabs(run.sinb[l].value()) >= steady_sinb); };
  double sind = -1.0;
  const auto sound = [&](int l) {
    if (sind < 0.0) {
      const bool east = dlon >= 0.0;
      sind = cross_track(row.sinlat.value(), row.coslat.value(), (east ? run.sinincl : run.sinincl_west).value(),
                         (east ? run.cosincl : run.cosincl_west).value(), sin(dlon).value());
    }
    passes[l] = point(l) ? PassArc{} : pass_of(sound_arc(sind, q.mindist[l].value(), run.sinb[l].value()));
  };
  // The literal node triangle (node_triangle), each argument shown inside
  // the domain of its function, or a division by zero ruled out, first.
  const real cosdlon = cos(dlon);
  const real c = acos(row.coslat * cosdlon);
  const real sinc = sin(c);
  bool solved = sinc != 0.0;
  const real ratio = solved ? real(row.sinlat / sinc) : real(0.0);
  solved = solved && num::within_arc_domain(ratio.value());
  real ATNODE = 0.0;
  if (solved) {
    const real A = asin(ratio);
    ATNODE = dlon >= 0.0 ? fabs(A - q.incl) : fabs(PI - (A + q.incl));
    solved = num::within_trig_domain(ATNODE.value()) && !(ATNODE > pi_hi);
  }
  if (!solved) {
    for (int l = 0; l < run.circles(); ++l) sound(l);
    return;
  }
  const double weight = band_weight(ATNODE.value(), row.sinlat.value(), row.coslat.value(), cosdlon.value(),
                                    sinc.value(), q.scanstep.value());
  const real sinB = sin(ATNODE);
  for (int l = 0; l < run.circles(); ++l) {
    // The literal pass arc (pass_arc), likewise.
    const real b = q.mindist[l];
    PassArc pass{};
    if (point(l)) {
      passes[l] = pass;
      continue;
    }
    pass.test = sinc * sinB / run.sinb[l];
    pass.crosses = pass.test < 1.0;
    if (pass.crosses && !num::within_arc_domain(pass.test.value())) {
      sound(l);
      continue;
    }
    if (!pass.crosses) {
      passes[l] = pass;
      continue;
    }
    real A = asin(pass.test);
    const real tanhalf = tan((c + b) / 2.0);
    NapierSide side[2];
    real arc[2];
    bool inside = true;
    for (int crossing = 0; crossing < 2 && inside; ++crossing) {
      if (crossing == 1) A = PI - A;  // the second crossing
      const real cosdiff = cos((A - ATNODE) / 2.0);
      const real cossum = cos((A + ATNODE) / 2.0);
      const real y = cossum * tanhalf;
      side[crossing] = {cosdiff.value(), cossum.value(), y.value()};
      inside = num::within_atan2_domain(y.value(), cosdiff.value());
      if (inside) arc[crossing] = 2.0 * atan2(y, cosdiff);
    }
    if (!inside ||
        in_band(side[0], side[1], tanhalf.value(), pass.test.value(), sinB.value(), weight, run.band_limit.value())) {
      sound(l);
      continue;
    }
    pass.los = arc[0];
    pass.aos = arc[1];
    pass.artest = fabs(pass.aos - pass.los);
    if (pass.artest > PI) pass.artest = TWOPI - pass.artest;
    passes[l] = pass;
  }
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
  run.sound = q.evaluation == Evaluation::sound && num::within_trig_domain(q.incl.value());
  if (run.sound) {
    run.sinincl = sin(q.incl);
    run.cosincl = cos(q.incl);
    const real west = node_inclination(q.incl, -1.0);
    run.sinincl_west = sin(west);
    run.cosincl_west = cos(west);
    run.band_limit = store_unchecked(extended(band_sensitivity) * q.nrsteps.value());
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
  // The passes of a node position solved on its own, kept by the thread
  // from call to call: a vector of its own at every call took the program's
  // one heap, and its lock, at every row of one node position.
  thread_local std::vector<PassArc> passes;
  if (!(row.steady && run.steady)) {
    for (std::int32_t k = k0; k < k1; ++k) solve_node(k, row, run, artest + at(0, k), crossed_at(0, k), count, passes);
    return;
  }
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

// An arc that does not cross adds 0.0: artest is never negative, so the sum
// stays what it was. The sums are independent; each takes its arcs in order
// of k, formed in the extended format and rounded to double on every
// addition, like arcrad[l] += artest. No addition can fault: every arc is
// finite and in [0, PI], so no sum of fewer than 2^31 of them overflows.
namespace {

// Where each circle's node positions lie: circle after circle, count apart
// (as scan_nodes leaves them), or packed as keep_what_counts leaves them.
// length(l): circle l's node positions; step(l): from the start of circle
// l's to the start of circle l + 1's.
struct Spread {
  std::int32_t count;
  std::int32_t length(int) const { return count; }
  std::ptrdiff_t step(int) const { return count; }
};
struct Packed {
  const std::int32_t* kept;
  std::int32_t length(int l) const { return kept[l]; }
  std::ptrdiff_t step(int l) const { return kept[l]; }
};

template <class Layout>
void add_arcs_of(const real* artest, int circles, real* arcrad, const Layout& layout) {
  // Each addition waits for the one before it in its sum, so the sums of up
  // to eight circles are formed side by side, node position by node
  // position: their additions overlap where one chain alone would stall.
  // Past the shortest of them, each goes on alone.
  constexpr int side_by_side = 8;
  std::ptrdiff_t at = 0;  // where circle l0 + i starts
  for (int l0 = 0; l0 < circles; l0 += side_by_side) {
    const int width = circles - l0 < side_by_side ? circles - l0 : side_by_side;
    double sum[side_by_side];
    const real* arcs[side_by_side];
    std::int32_t length[side_by_side];
    std::int32_t common = 0;
    for (int i = 0; i < width; ++i) {
      sum[i] = arcrad[l0 + i].value();
      arcs[i] = artest + at;
      at += layout.step(l0 + i);
      length[i] = layout.length(l0 + i);
      if (i == 0 || length[i] < common) common = length[i];
    }
    for (std::int32_t k = 0; k < common; ++k) {
      for (int i = 0; i < width; ++i) sum[i] = store_unchecked(extended(sum[i]) + arcs[i][k].value());
    }
    for (int i = 0; i < width; ++i) {
      for (std::int32_t k = common; k < length[i]; ++k) sum[i] = store_unchecked(extended(sum[i]) + arcs[i][k].value());
    }
    for (int i = 0; i < width; ++i) arcrad[l0 + i] = sum[i];
  }
}

template <class Layout>
void add_crossings_of(const real* artest, const std::uint8_t* crossed, int circles, std::int64_t* crossings,
                      real* longest, const Layout& layout) {
  std::ptrdiff_t row = 0;
  for (int l = 0; l < circles; row += layout.step(l), ++l) {
    std::int64_t passes = crossings[l];
    double widest = longest[l].value();
    for (std::int32_t k = 0; k < layout.length(l); ++k) {
      if (crossed[row + k] == 0) continue;
      ++passes;
      if (artest[row + k].value() > widest) widest = artest[row + k].value();
    }
    crossings[l] = passes;
    longest[l] = widest;
  }
}

}  // namespace

void add_arcs(const real* artest, std::int32_t count, int circles, real* arcrad) {
  add_arcs_of(artest, circles, arcrad, Spread{count});
}

void add_crossings(const real* artest, const std::uint8_t* crossed, std::int32_t count, int circles,
                   std::int64_t* crossings, real* longest) {
  add_crossings_of(artest, crossed, circles, crossings, longest, Spread{count});
}

void keep_what_counts(const real* artest, const std::uint8_t* crossed, std::int32_t count, int circles, real* kept_arcs,
                      std::uint8_t* kept_crossed, std::int32_t* kept) {
  std::ptrdiff_t n = 0;
  for (int l = 0; l < circles; ++l) {
    const std::ptrdiff_t row = static_cast<std::ptrdiff_t>(l) * count;
    const std::ptrdiff_t first = n;
    for (std::int32_t k = 0; k < count; ++k) {
      const bool crosses = crossed != nullptr && crossed[row + k] != 0;
      if (artest[row + k].value() == 0.0 && !crosses) continue;
      kept_arcs[n] = artest[row + k];
      if (crossed != nullptr) kept_crossed[n] = crossed[row + k];
      ++n;
    }
    kept[l] = static_cast<std::int32_t>(n - first);
  }
}

void add_arcs(const real* artest, const std::int32_t* kept, int circles, real* arcrad) {
  add_arcs_of(artest, circles, arcrad, Packed{kept});
}

void add_crossings(const real* artest, const std::uint8_t* crossed, const std::int32_t* kept, int circles,
                   std::int64_t* crossings, real* longest) {
  add_crossings_of(artest, crossed, circles, crossings, longest, Packed{kept});
}

real average_time(real arcrad, real nrsteps) { return arcrad / nrsteps / TWOPI * MINPERDAY; }

}  // namespace geometry
