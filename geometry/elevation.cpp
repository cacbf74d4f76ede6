#include "geometry/elevation.hpp"

#include "geometry/constants.hpp"

namespace geometry {

real max_slant_range(real height) { return sqrt((height + REARTH) * (height + REARTH) - REARTH2); }

real elevation_circle(real height, real e) {
  real a = REARTH;
  real c = height + REARTH;
  real C = e + HALFPI;
  // Above height 0, a < c keeps A acute, matching asin's branch.
  real A = asin(sin(C) * a / c);
  real B = PI - (A + C);
  return B;
}

namespace {

// REARTH^2 - REARTH2, the rounding of the double square, exactly: the
// product of REARTH's two halves of 26 bits each (Dekker's product) is exact
// in doubles, and so is each partial sum here.
constexpr double rearth_split = REARTH.value() * 134217729.0;  // 2^27 + 1
constexpr double rearth_hi = rearth_split - (rearth_split - REARTH.value());
constexpr double rearth_lo = REARTH.value() - rearth_hi;
constexpr double rearth_square_residue =
    ((rearth_hi * rearth_hi - REARTH2.value()) + 2.0 * rearth_hi * rearth_lo) + rearth_lo * rearth_lo;

// The height below which the extended square (height + REARTH)^2 leaves the
// radicand m of the maximum slant range fewer digits than a range needs, km.
constexpr double digits_height = 0x1p-10;

}  // namespace

real slant_range(real height, real e) {
  real sine = sin(e);
  real root = sqrt((height + REARTH) * (height + REARTH) - REARTH2 + REARTH2 * sine * sine);
  real range = root - REARTH * sine;
  // The difference keeps all but four bits of the root (note 3).
  if (!(sine > 0.0) || (range * 16.0 >= root && height >= digits_height)) return range;
  // s (s + 2 REARTH sin(e)), the radicand less (REARTH sin(e))^2, and the
  // radicand itself, each with REARTH2 = REARTH^2 - rearth_square_residue.
  real above = height * (height + 2.0 * REARTH);
  real product = above + rearth_square_residue * (1.0 - sine * sine);
  if (product < 0.0) return 0.0;  // note 4
  return product / (sqrt(above + rearth_square_residue + REARTH2 * sine * sine) + REARTH * sine);
}

}  // namespace geometry
