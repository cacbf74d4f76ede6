// The colour scale of the heat maps: bands between round values, each in
// its colour of viridis, a perceptually uniform map from dark blue through
// green to yellow that readers with the common forms of colour blindness see
// in the same order, and in grey print as well.
#pragma once

#include <string>
#include <vector>

#include "report/svg_parts.hpp"

namespace report {

// Viridis colour.
// Given:    share  0 to 1 along the scale (clamped; not a number gives 0)
// Returned: "#rrggbb", the tabulated entry nearest to share (256 entries)
std::string viridis(double share);

// The bands of a colour scale: between the ticks of nice_ticks.
struct ColourScale {
  svg::Ticks ticks;
  int bands;  // at least 1
  double edge(int k) const { return ticks.first + ticks.step * k; }
  // The band of a finite value; a value on an edge belongs to the band above.
  int band(double value) const;
  // The viridis colour at the middle of band b.
  std::string colour(int b) const { return viridis((b + 0.5) / bands); }
};

// The colour scale over the finite values, in at most `most_bands` bands.
// Notes:
//  1. One value alone gets a scale around it (from 0 when it is 0), no
//     finite value the scale of 0 to 1.
ColourScale colour_scale(const std::vector<double>& values, int most_bands);

}  // namespace report
