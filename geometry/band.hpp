// The band of a sound run: the passes where the literal pass arc loses its
// digits, which take the sound form instead (geometry/sound.hpp). Measured
// against the model in high precision (docs/design.md); node_passes in
// geometry/node_passes.hpp lists its parts a to d.
#pragma once

#include <limits>

#include "geometry/constants.hpp"
#include "geometry/sound.hpp"

namespace geometry {

// c. A Napier side whose two cosines are both below napier_zero divides two
//    numbers that the ten-digit half-turn (4.1e-10 from pi) decides.
inline constexpr double napier_zero = 0x1p-26;
// d. A pass whose arc moves by S per unit of the half-turn (its sensitivity,
//    in_band) moves its cell by half_turn_error S 1440 / (TWOPI nrsteps)
//    minutes per day; the band takes the passes for which that, times the
//    weight W of the node position (band_weight), exceeds 3e-6 min/day:
//    S W > band_sensitivity nrsteps, with band_sensitivity = 3e-6 TWOPI /
//    (1440 half_turn_error) = 32.
inline constexpr double band_sensitivity = 3e-6 * TWOPI.value() / (1440.0 * half_turn_error);
//    W counts the node positions that share a pass's sensitivity: 1, and
//    where the track heads within band_heading of the observer (the angle
//    ATNODE within band_heading of 0 or of a half-turn), 1 + the positions
//    over which ATNODE grows by itself, ATNODE / (|dATNODE/ddlon| scanstep).
//    Where ATNODE hardly changes from one node position to the next (the
//    observer at the track's highest latitude, and so the equator for an
//    equatorial orbit and the pole for a polar one) many passes share it.
inline constexpr double band_heading = 1e-2;

// Beyond the half-turn: a literal node angle ATNODE (rad) beyond pi, where the
// crossings change sides of the node and the folded arc turns negative (a.):
// all the node position's passes are in the band.
inline bool beyond_half_turn(double ATNODE) { return ATNODE > pi_hi; }

// Band weight: W of a node position in the band's test d.
// Given:    ATNODE  rad;  sinlat, coslat  of the latitude;  cosdlon  of the
//           node offset;  sinc = sin(tonode) > 0;  scanstep  rad
// Returned: W >= 1; infinite where ATNODE does not change with dlon at all
// Notes:
//  1. |dATNODE/ddlon| = |dA/ddlon| = |sin(lat) cos(lat) cos(dlon)| /
//     sin^2(tonode), from differentiating the node triangle's sin A =
//     sin(lat) / sin(tonode) with cos(tonode) = cos(lat) cos(dlon).
inline double band_weight(double ATNODE, double sinlat, double coslat, double cosdlon, double sinc, double scanstep) {
  const double other = num::bare::fabs(num::store_unchecked(num::extended(PI.value()) - ATNODE));
  const double heading = other < ATNODE ? other : ATNODE;
  if (!(heading < band_heading)) return 1.0;
  const double rate = num::store_unchecked(
      num::extended(num::bare::fabs(num::store_unchecked(num::extended(sinlat) * coslat * cosdlon))) * scanstep);
  if (rate == 0.0) return std::numeric_limits<double>::infinity();
  return num::store_unchecked(1.0 + num::extended(heading) * sinc * sinc / rate);
}

// One Napier side of the literal pass arc, as its two cosines and the
// ordinate of its atan2: cosdiff = cos((A-B)/2), cossum = cos((A+B)/2),
// y = cossum tan((a+b)/2).
struct NapierSide {
  double cosdiff, cossum, y;
};

// A Napier side whose atan2 has both its arguments near zero (the band's
// test c).
inline bool napier_zero_side(const NapierSide& side) {
  return (num::bare::fabs(side.cosdiff) < napier_zero) & (num::bare::fabs(side.cossum) < napier_zero);
}

// The band's sensitivity S of a pass (in_band) in double: how far the pass's
// arc moves with the half-turn's error, and with any error of the literal
// form's angles near a quarter-turn, per unit of that error; with r2 of each
// side and the product p it is formed from.
struct SensitivityInDouble {
  double r2los, r2aos, p, s;
};
inline SensitivityInDouble sensitivity_terms(const NapierSide& los, const NapierSide& aos, double tanhalf, double test,
                                             double sinB) {
  const double r2los = los.cosdiff * los.cosdiff + los.y * los.y;
  const double r2aos = aos.cosdiff * aos.cosdiff + aos.y * aos.y;
  const double p = num::bare::fabs(tanhalf) * (num::bare::fabs(test) + num::bare::fabs(sinB));
  return {r2los, r2aos, p, p * (1.0 / r2los + 1.0 / r2aos)};
}

// Whether the band's test (in_band_exact) might take a pass: a superset of
// the passes it takes, in double, so that the test in the extended format
// runs only on the few passes near or in the band.
// Notes:
//  1. The Napier sides' test c is in_band_exact's (comparisons are exact).
//  2. Where every intermediate value is a normal double (r2 of each side,
//     the product p and the sensitivity s at least 2^-1000: a square below
//     that adds under 2^-75 of the side's r2 as a subnormal) and finite,
//     each of the at most 8 roundings on the path to s W errs by at most
//     u = 2^-53, so s W here is within (1 + u)^8 - 1 < 2^-49.9 of the exact
//     value, and in_band_exact's (64-bit significand) within 2^-60.9 of it:
//     the two differ by under 2^-49 of the exact value. s W <= limit (1 -
//     2^-40) here then means in_band_exact's is below limit: the pass is not in
//     the band. Anything else (an infinite weight, an overflow, a NaN, a
//     small intermediate) is left to in_band_exact.
//  3. t is sensitivity_terms of the pass (the vector batches form it once
//     for this test and their own).
inline bool may_be_in_band(const NapierSide& los, const NapierSide& aos, const SensitivityInDouble& t, double weight,
                           double limit) {
  constexpr double smallest = 0x1p-1000;
  const bool normal = (t.r2los >= smallest) & (t.r2aos >= smallest) & (t.p >= smallest) & (t.s >= smallest);
  // An infinite weight makes s W infinite, never below the limit.
  return napier_zero_side(los) | napier_zero_side(aos) | !normal | !(t.s * weight <= limit * (1.0 - 0x1p-40));
}

// In band, in the extended format: the band's tests c and d for a crossing
// whose Napier sides are los and aos.
// Given:    los, aos  the sides;  tanhalf = tan((a+b)/2);  test, sinB  of the
//           pass;  weight  band_weight;  limit = band_sensitivity nrsteps
// Returned: whether the pass is in the band
// Notes:
//  1. The sensitivity S of the two sides to their angles: d/dA of
//     2 atan2(cos((A+B)/2) t, cos((A-B)/2)) is -t sin(B) / (x^2 + y^2), d/dB
//     is -t sin(A) / (x^2 + y^2) (x, y the atan2's arguments); sin(A) is
//     test at either crossing.
//  2. An infinite weight puts every pass with a sensitivity above 0 in the
//     band.
inline bool in_band_exact(const NapierSide& los, const NapierSide& aos, double tanhalf, double test, double sinB,
                          double weight, double limit) {
  if (napier_zero_side(los) || napier_zero_side(aos)) return true;
  const num::extended r2los = num::extended(los.cosdiff) * los.cosdiff + num::extended(los.y) * los.y;
  const num::extended r2aos = num::extended(aos.cosdiff) * aos.cosdiff + num::extended(aos.y) * aos.y;
  const num::extended sensitivity = num::extended(num::bare::fabs(tanhalf)) *
                                    (num::extended(num::bare::fabs(test)) + num::bare::fabs(sinB)) *
                                    (1.0 / r2los + 1.0 / r2aos);
  if (weight == std::numeric_limits<double>::infinity()) return sensitivity > 0.0;
  return sensitivity * weight > limit;
}

// In band: the band's test, ruled out in double where it can be.
inline bool in_band(const NapierSide& los, const NapierSide& aos, double tanhalf, double test, double sinB,
                    double weight, double limit) {
  return may_be_in_band(los, aos, sensitivity_terms(los, aos, tanhalf, test, sinB), weight, limit) &&
         in_band_exact(los, aos, tanhalf, test, sinB, weight, limit);
}

}  // namespace geometry
