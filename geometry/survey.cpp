/*
 * Copies the constant tables obslat and el, in order, into vectors the caller owns.
 */
#include "geometry/survey.hpp"

#include <iterator>

#include "geometry/constants.hpp"

namespace geometry {

Survey model_survey() {
  return {std::vector<real>(std::begin(obslat), std::end(obslat)), std::vector<real>(std::begin(el), std::end(el))};
}

}  // namespace geometry
