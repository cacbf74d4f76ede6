// What the pictures of a sweep share: where their panels stand, how many
// ticks an axis of so many pixels takes, and a figure of the sweep.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>

#include "console/numio.hpp"
#include "report/svg_parts.hpp"
#include "report/sweep_plot.hpp"

namespace report::sweep {

inline constexpr double LEFT = 80.0;                 // left of the first column of panels
inline constexpr double TOP = 76.0;                  // top of the first row of panels
inline constexpr double GAP_ACROSS = 64.0;           // between two columns: the next panel's tick labels
inline constexpr double GAP_DOWN = 78.0;             // between two rows: tick labels, then the next panels' titles
inline constexpr double TICK_SPACING_ACROSS = 45.0;  // pixels a tick label across needs at least
inline constexpr double TICK_SPACING_UP = 28.0;      // and up
inline constexpr const char* DEGREES = "\u00b0";

inline std::string shortest(double value) { return console::format_shortest(value); }

// The length of `count` pieces of `size` with `gap` between two of them.
inline double span(std::size_t count, double size, double gap) {
  const double pieces = static_cast<double>(count);
  return count == 0 ? 0.0 : pieces * size + (pieces - 1.0) * gap;
}

// The plot area of panel k of a grid of panels `columns` wide, each width by
// height, `gap` apart across.
inline svg::Box panel_area(std::size_t k, std::size_t columns, double width, double height, double gap = GAP_ACROSS) {
  const double left = LEFT + static_cast<double>(k % columns) * (width + gap);
  const double top = TOP + static_cast<double>(k / columns) * (height + GAP_DOWN);
  return {left, top, left + width, top + height};
}

// The box of a grid of panels.
inline svg::Box panels_box(std::size_t columns, std::size_t rows, double width, double height,
                           double gap = GAP_ACROSS) {
  return {LEFT, TOP, LEFT + span(columns, width, gap), TOP + span(rows, height, GAP_DOWN)};
}

// The most parts of an axis of this many pixels.
inline int tick_parts(double pixels, double spacing) { return std::clamp(static_cast<int>(pixels / spacing), 2, 10); }

// The figure of orbit o (in sweep order), latitude j and elevation i.
inline double figure_of(const SweepPlotInput& in, std::size_t o, std::size_t j, std::size_t i) {
  return in.values[(o * in.survey.latitudes_deg.size() + j) * in.survey.elevations_deg.size() + i];
}

// The picture's heat map: is_heat_map() holds.
void write_heat_map(console::Output& out, const SweepPlotInput& in);

}  // namespace report::sweep
