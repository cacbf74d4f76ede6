// The pieces that every SVG picture is made of, in one place for every
// picture (written with the builder of svg_builder.hpp): round ticks and the
// axes they make, and a panel's frame (plot area, grid, ticks, axis labels),
// its curves with their legend, and the colour bar of a heat map.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "report/svg_builder.hpp"

namespace report {

struct ColourScale;  // colour_map.hpp

namespace svg {

// ---- Ticks and axes

// Axis ticks: first + i step for i = 0 .. count - 1.
struct Ticks {
  double first;  // the first tick, at or below the low end
  double step;   // 1, 2 or 5 times a power of ten
  int count;     // the last tick is at or above the high end
  int decimals;  // decimals that show the step exactly (0 for steps of 1 or more)
  double last() const { return first + step * (count - 1); }
};

// Ticks for the range low to high: the smallest step that divides it into at
// most `parts` parts, from the last tick at or below low to the first at or
// above high.
// Notes:
//  1. Needs low < high, both finite with a finite difference; any other
//     range gets the ticks of 0 to 1.
Ticks nice_ticks(double low, double high, int parts = 10);

// An axis: the values from low to high, and the ticks that fall within.
struct Axis {
  double low, high;
  std::vector<double> ticks;
  int decimals;
};

// The axis over low to high widened to whole ticks (nice_ticks with at most
// `parts` parts), then held within clip_low to clip_high.
Axis axis_over(double low, double high, double clip_low, double clip_high, int parts = 10);

// The axis of an angle over low to high, in degrees: where the ticks of
// nice_ticks would be 10 degrees or more apart, at most max(parts, 6) parts
// of 10, 15, 30, 45 or 90 degrees (0 to 180 every 30, 0 to 90 every 15),
// else as axis_over; held within clip_low to clip_high.
Axis degree_axis(double low, double high, double clip_low, double clip_high, int parts = 10);

// The axis of a figure from 0 to the largest finite value (down to the
// smallest when it is below 0), widened to whole ticks; 0 to 1 when no
// value is finite or every one is 0.
Axis figure_axis(const std::vector<double>& values, int parts = 10);

// Where value falls on an axis that maps onto the pixels from `from` to
// `to`, held within them; not a number falls at `from`.
double place(double value, const Axis& axis, double from, double to);

// The range of the finite values, or nothing when none is finite.
struct Range {
  double low, high;
  bool any;
};
Range finite_range(const std::vector<double>& values);

// The positions of a list in ascending order of value: equal values in the
// order given, not a number last.
std::vector<std::size_t> ascending(const std::vector<double>& list);

// ---- A panel's frame

// A rectangle of pixels.
struct Box {
  double left, top, right, bottom;
};

// A plot area and the axes that map values onto it: x from left to right, y
// from bottom to top.
struct Panel {
  Box area;
  Axis x, y;
  double x_of(double value) const { return place(value, x, area.left, area.right); }
  double y_of(double value) const { return place(value, y, area.bottom, area.top); }
};

// The light grid lines at the ticks of both axes.
void grid(Document& svg, const Panel& panel);

// The plot area's outline, <rect class="plot-area">.
void plot_area(Document& svg, const Panel& panel);

// The ticks of both axes, pointing out of the plot area, with their labels:
// those of x ("x-tick", each followed by x_unit) centred 18 pixels below the
// area, those of y ("y-tick") ending 8 pixels left of it, 4 pixels below
// their tick.
void ticks(Document& svg, const Panel& panel, std::string_view x_unit);

// A panel's title, bold, starting at (left, y).
void panel_title(Document& svg, double left, double y, std::string_view title);

// The labels of the axes of the panels within `grid`: x centred 44 pixels
// below it, y turned upright, centred on it at 24 pixels from the left edge.
void axis_labels(Document& svg, const Box& grid, std::string_view x_label, std::string_view y_label);

// ---- Curves

// One curve of a panel, one per elevation: its points in the order drawn.
struct Curve {
  std::string elevation;   // the elevation's label, in data-elevation
  std::vector<double> xs;  // values on the panel's axes
  std::vector<double> ys;
  // The point marked as the best (a diamond with data-x holding best_x),
  // if any; best_label, when not empty, over it.
  static constexpr std::size_t no_best = static_cast<std::size_t>(-1);
  std::size_t best = no_best;
  std::string best_x, best_label;
};

// The colour and the dashes of curve i: the ten colours of the common
// plotting default cycle in its order (blue, orange, green, red, purple,
// brown, pink, grey, olive, cyan), six darker ones, then the same colours
// again with dashes.
const char* curve_colour(std::size_t i);
const char* curve_dashes(std::size_t i);  // "" for a solid line

// Draws a panel of curves: the grid, the plot area, curve i in the style of
// curve i, then the ticks (x labels followed by x_unit).
// Notes:
//  1. A curve is a <g class="elevation"> with one <path class="curve">
//     through its points; with 40 points or fewer each point gets a marker
//     (<circle class="point">), so that a single point still shows.
//  2. Where `may_be_none`, a y that is not a number is left out and breaks
//     the curve (a new "M"); otherwise, like every other value, it is drawn
//     at the nearer edge of the plot area (not a number at the low one).
void curve_panel(Document& svg, const Panel& panel, const std::vector<Curve>& curves, bool may_be_none,
                 std::string_view x_unit);

// Appends the legend of the curves, one per elevation: its heading at
// (left, top), then a line in each curve's colour and dashes with the
// elevation's label ("5°"), at most 22 pixels apart, within bottom.
void curve_legend(Document& svg, double left, double top, double bottom, const std::vector<std::string>& labels);

// ---- The colour bar

// Where a heat map's colour bar stands and what it names: its unit once,
// either along it or after its top tick.
struct ColourBar {
  double left, top, height;
  std::string_view name;        // along it, turned upright; "" for none
  std::string_view top_unit;    // after the top tick's value; "" for none
  bool zero;                    // a sample of the grey of 0, named under the bar
  bool none;                    // a sample of the cells that have none, named under the bar
  std::string_view zero_label;  // the name of the grey of 0 (the figure's, FigureNames::zero)
};

// The width of the colour bar, pixels; its tick labels follow on the right.
inline constexpr double colour_bar_width = 18.0;

// The fill of a cell that has none, grey hatching on white, and the
// definition of its pattern (<defs>), which a document that uses it holds
// once.
inline constexpr const char* none_fill = "url(#none)";

// The fill of a figure of 0 (never above the elevation, or no wait): a neutral grey,
// apart from every colour of the scale.
inline constexpr const char* zero_fill = "#c8c8c8";
void none_pattern(Document& svg);

// Draws the colour bar of the scale: each band a <rect class="colour-step">
// in its colour, its edges as ticks, bottom to top, labelled (from the top
// edge down) so that two labels stand at least 14 pixels apart; under
// it the grey of 0 (its zero_label) and the hatching of none ("no pass") where
// asked for, 18 pixels apart.
void colour_bar(Document& svg, const ColourScale& scale, const ColourBar& bar);

}  // namespace svg
}  // namespace report
