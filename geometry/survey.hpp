// A survey: the observer latitudes (the rows) and the elevations (the
// columns) of one run, in degrees, in the order in which they are reported.
#pragma once

#include <vector>

#include "numeric/real.hpp"

namespace geometry {

using num::real;

struct Survey {
  std::vector<real> latitudes;   // degrees, north positive
  std::vector<real> elevations;  // degrees above the horizon
};

// The model's own survey: the tables obslat and el.
Survey model_survey();

}  // namespace geometry
