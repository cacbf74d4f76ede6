// The colour scale of the heat maps: viridis, a perceptually uniform map
// from dark blue through green to yellow that readers with the common forms
// of colour blindness see in the same order, and in grey print as well.
#pragma once

#include <string>

namespace report {

// Viridis colour.
// Given:    share  0 to 1 along the scale (clamped; not a number gives 0)
// Returned: "#rrggbb", the tabulated entry nearest to share (256 entries)
std::string viridis(double share);

}  // namespace report
