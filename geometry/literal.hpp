// The literal model of one node position: the node triangle and the pass arc
// through a visibility circle, and each of their formulas once, over either
// arithmetic (geometry/arithmetic.hpp), for every path that evaluates them:
// the literal functions below (Checked, every math function called anew in
// the model's order), the sound run's node positions solved on their own
// (node_passes, Checked) and the batches (scan_nodes, Unchecked, stage by
// stage). The scan needs none of this from outside geometry/; the tests hold
// the scan against it.
// The model's names (mindist, nrsteps, tonode, ATNODE, los, aos, artest,
// mslr, ...) are explained once in docs/design.md, "The model's names".
#pragma once

#include <cstdint>

#include "geometry/arithmetic.hpp"
#include "geometry/constants.hpp"
#include "geometry/run.hpp"

namespace geometry {

// Node offset: the longitude of node position k east of the observer.
// Given:    k  node position;  scanstep  rad
// Returned: dlon = (k scanstep) + (scanstep / 2) - PI, rad
// Notes:
//  1. The midpoints of n steps starting at -PI: the ten-digit half-turn, so
//     the last midpoint lies 4.1e-10 short of pi beyond the observer.
//  2. Where it comes from: the scan's equal spacing of the node around the
//     observer.
template <class F>
SKYCOV_FORMULA Value<F> node_offset(std::int32_t k, Value<F> scanstep) {
  using W = typename F::wide;
  return F::store(W(k) * scanstep + W(scanstep) / 2.0 - PI.value());
}

// Node arc: the great-circle arc from the observer to the node.
// Given:    coslat = cos(lat);  cosdlon = cos(dlon)
// Returned: tonode = acos(cos(lat) cos(dlon)), rad, in [0, pi]
// Notes:
//  1. The product of two cosines lies in [-1, 1]: acos never reports.
//  2. 0 where the node lies on the observer (lat = 0, dlon = 0).
//  3. Where it comes from: the right spherical triangle observer, node, foot
//     of the observer's meridian on the equator, with the legs lat and dlon
//     (Napier's rule for the hypotenuse: cos c = cos a cos b).
template <class F>
SKYCOV_FORMULA Value<F> node_arc_cosine(Value<F> coslat, Value<F> cosdlon) {
  using W = typename F::wide;
  return F::store(W(coslat) * cosdlon);
}
template <class F>
SKYCOV_FORMULA Value<F> node_arc(Value<F> coslat, Value<F> cosdlon) {
  return F::acos(node_arc_cosine<F>(coslat, cosdlon));
}

// Node ratio: the sine of the angle A at the node between the equator and
// the arc to the observer.
// Given:    sinlat = sin(lat);  sinc = sin(tonode)
// Returned: sin(lat) / sin(tonode)
// Notes:
//  1. sinc = 0, the node on the observer: the quotient faults (Checked; 0/0
//     at the equator), as the literal model does.
//  2. On the observer's meridian it is 1 within rounding and can round above
//     1: the asin that takes it then reports a domain error (Checked).
//  3. Where it comes from: the law of sines in the right triangle of
//     node_arc, sin A / sin(lat) = sin(90 degrees) / sin(tonode).
template <class F>
SKYCOV_FORMULA Value<F> node_ratio(Value<F> sinlat, Value<F> sinc) {
  using W = typename F::wide;
  return F::store(W(sinlat) / sinc);
}

// Node angle: ATNODE, the angle at the node between the track and the arc
// to the observer.
// Given:    A  the angle at the node between the equator and that arc, rad;
//           incl  rad;  east  the observer east of the node's meridian
//           (dlon >= 0)
// Returned: |A - incl| east, |PI - (A + incl)| west, rad
// Notes:
//  1. West of the observer the arc leaves the node at PI - A from the
//     equator: the ten-digit half-turn, 4.1e-10 beyond pi, which tilts the
//     western tracks by that much (node_inclination).
//  2. Inclinations outside 0 to 180 degrees can carry it beyond 2^31: the
//     sin that takes it then reports a total loss of precision (Checked).
//  3. Beyond a half-turn (an inclination of RAD 180 = PI seen west of an
//     observer on the equator) the crossings change sides of the node.
//  4. Where it comes from: the angles at the node of the track (incl from the
//     equator) and of the arc to the observer, on the same side.
template <class F>
SKYCOV_FORMULA Value<F> node_angle(Value<F> A, Value<F> incl, bool east) {
  using W = typename F::wide;
  return east ? F::fabs(F::store(W(A) - incl)) : F::fabs(F::store(W(PI.value()) - (W(A) + incl)));
}

// Crossing sine: test, the sine of the angle at the crossing point of the
// track and the visibility circle.
// Given:    sina = sin(tonode);  sinB = sin(ATNODE);  sinb = sin(mindist)
// Returned: test = sin(a) sin(B) / sin(b)
// Notes:
//  1. test < 1: the track crosses the circle; 1 or more: it touches it or
//     misses it.
//  2. Below -1 (inclinations outside 0 to 180 degrees): the asin that takes
//     it reports a domain error (Checked).
//  3. sinb = 0 faults (Checked).
//  4. Where it comes from: the law of sines in the triangle node, observer,
//     crossing point, sin A / sin a = sin B / sin b.
template <class F>
SKYCOV_FORMULA Value<F> crossing_sine(Value<F> sina, Value<F> sinB, Value<F> sinb) {
  using W = typename F::wide;
  return F::store(W(sina) * sinB / sinb);
}

// Half sum and half difference: (x + y) / 2 and (x - y) / 2, the half-angles
// and half-sides of Napier's analogies.
// Given:    x, y  rad
// Returned: rad
// Notes:
//  1. The halving is exact; only the store rounds. Nothing faults for the
//     finite angles and sides of the scan.
//  2. Where it comes from: Napier's analogies relate the half sums and half
//     differences of two angles and of the sides opposite them.
template <class F>
SKYCOV_FORMULA Value<F> half_sum(Value<F> x, Value<F> y) {
  using W = typename F::wide;
  return F::store((W(x) + y) / 2.0);
}
template <class F>
SKYCOV_FORMULA Value<F> half_difference(Value<F> x, Value<F> y) {
  using W = typename F::wide;
  return F::store((W(x) - y) / 2.0);
}

// Napier product: the ordinate of a Napier side's atan2.
// Given:    cossum = cos((A+B)/2);  tanhalf = tan((a+b)/2)
// Returned: y = cos((A+B)/2) tan((a+b)/2)
// Notes:
//  1. Where it comes from: Napier's analogy, below.
template <class F>
SKYCOV_FORMULA Value<F> napier_product(Value<F> cossum, Value<F> tanhalf) {
  using W = typename F::wide;
  return F::store(W(cossum) * tanhalf);
}

// Napier arc: the third side c of the spherical triangle with sides a, b and
// the angles A, B opposite them.
// Given:    y = napier_product;  cosdiff = cos((A-B)/2)
// Returned: c = 2 atan2(y, cosdiff), rad, in [-2 pi, 2 pi]
// Notes:
//  1. atan2(0, 0) reports a domain error and yields 0.0 (Checked).
//  2. Where it comes from: Napier's analogy tan(c/2) = tan((a+b)/2)
//     cos((A+B)/2) / cos((A-B)/2), with the quadrant of the two signs.
template <class F>
SKYCOV_FORMULA Value<F> napier_doubling(Value<F> half) {
  using W = typename F::wide;
  return F::store(2.0 * W(half));
}
template <class F>
SKYCOV_FORMULA Value<F> napier_arc(Value<F> y, Value<F> cosdiff) {
  return napier_doubling<F>(F::atan2(y, cosdiff));
}

// Supplement: the angle at the second crossing point.
// Given:    A  the angle at the first one, rad
// Returned: PI - A, rad
// Notes:
//  1. The ten-digit half-turn: the two crossings' angles add up to PI, not
//     pi, which decides the arc where the track passes near the observer
//     (the sound run's band takes those passes).
//  2. Where it comes from: the ambiguous case of the law of sines, sin A =
//     sin(pi - A): the track meets the circle at both angles.
template <class F>
SKYCOV_FORMULA Value<F> supplement(Value<F> A) {
  using W = typename F::wide;
  return F::store(W(PI.value()) - A);
}

// Folded arc: the visible arc between the two crossings.
// Given:    los, aos  the arcs along the track from the node to them, rad
// Returned: |aos - los|, folded to TWOPI - |aos - los| beyond PI, rad
// Notes:
//  1. The fold is at the ten-digit half-turn PI.
//  2. Where the crossings changed sides of the node (ATNODE beyond a
//     half-turn) the folded arc can come out below 0.
//  3. Where it comes from: the two crossings split the track's great circle
//     into two arcs; the visible one is the shorter.
template <class F>
SKYCOV_FORMULA Value<F> folded_arc(Value<F> los, Value<F> aos) {
  using W = typename F::wide;
  Value<F> artest = F::fabs(F::store(W(aos) - los));
  if (artest > PI.value()) artest = F::store(W(TWOPI.value()) - artest);
  return artest;
}

// One node position k as seen from the observer at latitude lat.
struct NodeTriangle {
  real dlon;    // longitude offset of the node from the observer, rad
  real tonode;  // great-circle arc from the observer to the node, rad
  real sinc;    // sin(tonode), as the triangle found it
  real A;       // angle at the node between the equator and the arc to the observer, rad
  real ATNODE;  // angle at the node between the track and the arc to the observer, rad
};

// Node triangle: the right spherical triangle observer-node, with the legs lat
// (along the observer's meridian) and dlon (along the equator).
// Given:    k  node position;  lat  rad;  q  the run's quantities
// Returned: the node triangle of position k
// Notes:
//  1. dlon = node_offset: the midpoints of n steps starting at -PI.
//  2. The calls are cos(lat), cos(dlon), acos, sin(lat), sin(c), asin, as
//     the model orders them: the literal form, which the scan takes where
//     the latitude is beyond the domain of sin and cos.
//  3. On the observer's meridian sin(lat) / sin(tonode) is 1 within rounding;
//     should rounding carry it above 1, asin reports a domain error, yields 0.0.
NodeTriangle node_triangle(std::int32_t k, real lat, const RunQuantities& q);

// The pass of the track through one visibility circle.
struct PassArc {
  real test;      // sine of the angle at the crossing point
  bool crosses;   // test < 1 (strictly): a track that only touches counts as none
  real los, aos;  // arcs along the track from the node to the two crossings, rad
  real artest;    // the visible arc, folded into [0, PI], rad
};

// Pass arc: solves the triangle node-observer-crossing point.
// Given:    a = tonode, rad;  b = mindist of the elevation, rad;  B = ATNODE, rad
// Returned: the pass; los, aos and artest only when it crosses
// Notes:
//  1. test = sin(a) sin(B) / sin(b), the law of sines for the angle A at the
//     crossing point; the second crossing has the supplementary angle.
//  2. Inclinations outside 0 to 180 degrees can make test < -1: asin then
//     reports a domain error, yields 0.0, and the pass is still counted.
//  3. The calls are sin(a), sin(B), sin(b), asin, then for los and for aos
//     each cos((A-B)/2), cos((A+B)/2), tan((a+b)/2), atan2: the literal form,
//     which the scan takes for the node positions a batch cannot take.
PassArc pass_arc(real a, real b, real B);

}  // namespace geometry
