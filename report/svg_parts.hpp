// The pieces that every SVG plot is made of: numbers as coordinates and
// labels, text elements, and axes with round ticks.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace report::svg {

// A value in fixed notation with the decimals given ("?" when it does not fit).
std::string fixed(double value, int decimals);

// A pixel coordinate: two decimals.
std::string px(double value);

// Appends a <text> element at (x, y) with the anchor ("start", "middle",
// "end"), the content escaped, and `extra` attributes (each with a leading
// blank) as they are.
void text(std::string& svg, double x, double y, const char* anchor, const std::string& content,
          const std::string& extra = "");

// An axis: the values from low to high, and the ticks that fall within.
struct Axis {
  double low, high;
  std::vector<double> ticks;
  int decimals;
};

// The axis over low to high widened to whole ticks (nice_ticks with at most
// `parts` parts), then held within clip_low to clip_high.
Axis axis_over(double low, double high, double clip_low, double clip_high, int parts = 10);

// Where value falls on an axis that maps onto the pixels from `from` to
// `to`, held within them; not a number falls at `from`.
double place(double value, const Axis& axis, double from, double to);

// The colour and the dashes of curve i: sixteen colours told apart on
// screen and in print, then the same colours again with dashes.
const char* curve_colour(std::size_t i);
const char* curve_dashes(std::size_t i);  // "" for a solid line

// Appends the legend of the curves, one per elevation: its heading at
// (left, top), then a line in each curve's colour and dashes with the
// elevation's label ("5°"), at most 22 pixels apart, within bottom.
void curve_legend(std::string& svg, double left, double top, double bottom, const std::vector<std::string>& labels);

// The range of the finite values, or nothing when none is finite.
struct Range {
  double low, high;
  bool any;
};
Range finite_range(const std::vector<double>& values);

}  // namespace report::svg
