// The sound forms of a pass: the arc of the track inside a visibility circle
// from the observer's distance to the track, which a sound run takes in the
// band where the literal pass arc loses its digits (geometry/band.hpp), and
// the exact half-turn they fold with. Each is one function for the batches
// and for the node positions solved on their own; the functions on `real`
// at the end are the tests' view of them.
#pragma once

#include "geometry/literal.hpp"
#include "geometry/scan.hpp"
#include "numeric/real.hpp"

namespace geometry {

// The ten-digit PI is half_turn_error above pi.
inline constexpr double half_turn_error = 4.102068570306623e-10;  // PI - pi
// pi in two parts, for the fold of a sound arc with the exact half-turn.
inline constexpr double pi_hi = 3.141592653589793116;
inline constexpr double pi_lo = 1.2246467991473532e-16;

// Cross track: sin d, the sine of the observer's distance d from the track's
// great circle.
// Given:    sinlat, coslat  of the observer's latitude;  sinincl, cosincl  of
//           the track's inclination;  sindlon  of the node's offset dlon
// Returned: |sin(lat) cos(i) - cos(lat) sin(i) sin(dlon)|, in [0, 1]
// Notes:
//  1. 0 where the track runs through the observer; it keeps its digits
//     there, where the literal node angle ATNODE is near 0 or a half-turn.
//  2. It needs neither tonode nor the angle at the node, which have no value
//     where the node lies on the observer.
//  3. Where it comes from: the component of the observer's unit vector along
//     the pole of the track's plane, in the frame of the node (the sine of
//     the distance to a great circle); by the law of sines in the node
//     triangle it is sin(tonode) sin(ATNODE).
inline double cross_track(double sinlat, double coslat, double sinincl, double cosincl, double sindlon) {
  return num::bare::fabs(
      num::store_unchecked(num::extended(sinlat) * cosincl - num::extended(coslat) * sinincl * sindlon));
}

// Cross track of a node: cross_track of node offset dlon (rad, inside the
// domain of sin), with the inclination the node triangle gives its track:
// the run's east of the observer (dlon >= 0), node_inclination's west of it.
// Given:    row, run  the terms of a steady row and a sound run
// Returned: sin d, in [0, 1]
// Notes:
//  1. dlon = 0 counts as east, as in the node angle (node_angle).
//  2. Where it comes from: cross_track, with the node triangle's own tilt of
//     the western tracks, so that the sound arc is the literal one with the
//     exact half-turn east and west alike.
inline double cross_track_of(const LatitudeTerms& row, const ScanTerms& run, double dlon) {
  const bool east = dlon >= 0.0;
  return cross_track(row.sinlat.value(), row.coslat.value(), (east ? run.sinincl : run.sinincl_west).value(),
                     (east ? run.cosincl : run.cosincl_west).value(), num::bare::sin(dlon));
}

// A sound pass: whether it crosses, the half-arc h and the arc 2h.
struct SoundArc {
  double test;   // sind / sinb
  bool crosses;  // test < 1
  double h, artest;
};

// Sound arc: the arc of the track inside a visibility circle.
// Given:    sind  cross_track, in [0, 1];  b = mindist of the elevation, rad,
//           |b| <= 2^30;  sinb = sin(b), |sinb| >= 2^-1000
// Returned: the pass; h and artest only when it crosses (test < 1, d < b)
// Notes:
//  1. The chord of the track inside the circle is 2h, with cos b = cos d
//     cos h (the right triangle observer, nearest point of the track,
//     crossing); it is evaluated in the half-angle form
//     sin^2(h/2) = sin((b + d)/2) sin((b - d)/2) / cos d, which keeps its
//     digits at d = 0 and at the edge of the circle.
//  2. At the circle's edge (b - d of the order of the rounding) and for the
//     widest circles rounding can carry sin(h/2) a hair outside [0, 1]; it
//     is held inside.
//  3. The arc folds into [0, pi] with the exact half-turn; it exceeds pi
//     only for a circle wider than a hemisphere.
//  4. Where it comes from: the literal pass arc with the exact half-turn in
//     the second crossing. The law of sines gives sin d = sin(tonode)
//     sin(ATNODE), and Napier's analogy with the supplementary angle pi - A
//     the two crossings at the nearest point's arc from the node plus and
//     minus h.
inline SoundArc sound_arc(double sind, double b, double sinb) {
  SoundArc arc{};
  arc.test = num::store_unchecked(num::extended(sind) / sinb);
  arc.crosses = arc.test < 1.0;
  if (!arc.crosses) return arc;
  const double d = num::bare::asin(sind);  // sind < sinb <= 1
  const double cosd = num::bare::cos(d);   // d < pi/2: above 0
  const double sum = num::bare::sin(num::store_unchecked((num::extended(b) + d) / 2.0));
  const double diff = num::bare::sin(num::store_unchecked((num::extended(b) - d) / 2.0));
  // sin(h/2), as a product of roots so that circles down to 1e-300 keep
  // their digits (note 2).
  double root =
      diff > 0.0
          ? num::store_unchecked(num::extended(num::bare::sqrt(sum)) * num::bare::sqrt(diff) / num::bare::sqrt(cosd))
          : 0.0;
  if (root > 1.0) root = 1.0;
  arc.h = num::store_unchecked(2.0 * num::extended(num::bare::asin(root)));
  arc.artest = num::store_unchecked(2.0 * num::extended(arc.h));
  if (arc.artest > pi_hi)
    arc.artest = num::store_unchecked(2.0 * num::extended(pi_hi) - arc.artest + 2.0 * num::extended(pi_lo));
  return arc;
}

// The sound pass as a pass arc: los and aos are -h and h, the crossings'
// arcs from the point of the track nearest the observer.
PassArc pass_of(const SoundArc& arc);

// The sound forms on the run's quantities, for the tests.

// Sound pass arc: sound_arc of the doubles.
// Given:    sind  the sine of the observer's distance d to the track, in
//           [0, 1];  b = mindist of the elevation, rad;  sinb = sin(b)
// Returned: the pass; test = sind / sinb, and los, aos, artest only when it
//           crosses
// Notes:
//  1. The limit: where every track passes over the observer (inclination 0
//     or 180 degrees seen from the equator, 90 from a pole, a node position
//     on the observer) d = 0 and each pass is the circle's diameter, 2b, so
//     a cell is 1440 b / PI minutes per day (the mean over nrsteps node
//     positions of TWOPI each). The model's ten-digit constants keep d
//     within 4.2e-10 of 0 there (node_inclination; RAD 90 is 2e-10 beyond a
//     quarter-turn), which shortens a pass by (4.2e-10 / b)^2 of itself.
PassArc sound_pass_arc(real sind, real b, real sinb);

// Node inclination: the inclination that the node triangle gives the track
// of a node position at dlon (rad): incl east of the observer (dlon >= 0);
// west of it incl - (PI - pi), since the literal node angle there,
// |PI - (A + incl)|, takes the ten-digit PI for both crossings alike, which
// tilts the track by 4.1e-10.
real node_inclination(real incl, real dlon);

// Cross-track sine: cross_track of the track of the node position at dlon
// (rad), seen from latitude lat, for an orbit of inclination incl (rad),
// with the node inclination.
// Notes:
//  1. It is sin(tonode) sin(ATNODE) of the node triangle, east and west of
//     the observer alike.
real cross_track_sine(real lat, real incl, real dlon);

}  // namespace geometry
