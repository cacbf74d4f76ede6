// The visibility geometry that depends on the height alone.
// The model's names (mindist, nrsteps, tonode, ATNODE, los, aos, artest,
// mslr, ...) are explained once in docs/design.md, "The model's names".
#pragma once

#include "numeric/real.hpp"

namespace geometry {

using num::real;

// Maximum slant range: the distance from an observer to the satellite standing
// on the observer's horizon.
// Given:    height  satellite mean height above the Earth, km
// Returned: mslr    km
// Notes:
//  1. The radicand is formed in the extended format, where the square of
//     REARTH falls below the double REARTH2: at height 0 it is -1.2e-9, so
//     sqrt reports a domain error and yields 0.0; so do negative heights.
//  2. |height + REARTH| above about 1.34e154 overflows the radicand when it is
//     passed to sqrt (fault).
real max_slant_range(real height);

// Elevation circle: the Earth-central angle between the observer and the
// sub-satellite point of a satellite that stands at elevation e.
// Given:    height  km;  e  elevation, rad
// Returned: B, the angular radius of the visibility circle (mindist), rad
// Notes:
//  1. Plane triangle Earth centre O, observer P, satellite S: sides a = O-P,
//     c = O-S; angle C at P is e + HALFPI, A at S follows from the law of
//     sines, B at O from the angle sum.
//  2. HALFPI and PI are ten-digit values while asin is full precision, so B
//     is not exactly 0 where the geometry gives 0 (about 2e-10 at height 0).
//  3. Heights below 0 can carry the sine of A above 1: asin reports a domain
//     error and yields 0.0, so B becomes a quarter circle. height = -REARTH
//     divides by zero (fault).
real elevation_circle(real height, real e);

// Slant range: the distance from an observer to the satellite standing at
// elevation e, the longest line of sight of the elevation's circle.
// Given:    height  km;  e  elevation, rad, 0 <= e < HALFPI
// Returned: km, the side P-S of the plane triangle of elevation_circle, >= 0
// Notes:
//  1. The law of cosines in that triangle, c^2 = a^2 + s^2 + 2 a s sin(e),
//     solved for s: s = sqrt(m + REARTH2 sin^2(e)) - REARTH sin(e), with
//     m = c^2 - REARTH2 the radicand of the maximum slant range.
//  2. At e = 0 every added term is exactly 0, so the range is the maximum
//     slant range, bit for bit.
//  3. Near the ground and high in the sky the two terms of the difference
//     nearly cancel, and their rounding is all that is left of it (at a
//     height of 9.4e-14 km and 89 degrees it came out -3.8e-13). Where the
//     difference keeps less than all but four bits of the root, or the
//     height is below 2^-10 km (where the extended square c^2 leaves the
//     radicand fewer digits than a range needs), and sin(e) > 0, the same
//     range is taken as the quotient s = p / (sqrt(radicand) + REARTH
//     sin(e)), p = s (s + 2 REARTH sin(e)) = height (height + 2 REARTH) +
//     (REARTH^2 - REARTH2) cos^2(e), the radicand height (height + 2
//     REARTH) + (REARTH^2 - REARTH2) + REARTH2 sin^2(e), with REARTH^2 -
//     REARTH2 exact (rearth_square_residue): no digit is lost.
//  4. At heights below 9.42e-14 cos^2(e) km, p is below 0 (the double
//     REARTH2 is the square of a radius 9.42e-14 km beyond REARTH): the
//     model's range is below 0 by at most 2e-11 km, the satellite lies on
//     its Earth, and the range is 0. The command line accepts heights from
//     9.4e-14 km, and so meets them at low elevations.
real slant_range(real height, real e);

}  // namespace geometry
