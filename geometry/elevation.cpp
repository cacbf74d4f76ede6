/*
 * Solves the Earth centre, observer, satellite triangle for ranges and circle radii.
 */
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

real slant_range(real height, real e) {
  real sine = sin(e);
  // As sine nears 1, the range nears height.
  return sqrt((height + REARTH) * (height + REARTH) - REARTH2 + REARTH2 * sine * sine) - REARTH * sine;
}

}  // namespace geometry
