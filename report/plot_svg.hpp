// The coverage plot: a figure of the cells (minutes per day unless asked for
// another) against the observer's latitude, one curve per elevation, as a
// self-contained SVG document; and the figures that a plot may draw.
#pragma once

#include <limits>
#include <vector>

#include "console/streams.hpp"
#include "request/request.hpp"

namespace report {

// The figure of the cells that a plot draws, as the request's front end
// chose it.
using request::PlotFigure;

// How a plot names its figure.
struct FigureNames {
  const char* title;  // the start of a plot's title: "Minutes per day"
  const char* axis;   // the label of its axis: "minutes per day"
  const char* unit;   // "min/day"
  // A duration: a cell without a pass has none (not a number), which a
  // plot leaves out rather than draws.
  bool may_be_none;
  // A wait: the best orbit has the least figure, not the largest.
  bool least_is_best = false;
  // What a figure of 0 says of the station, as a heat map names its grey.
  const char* zero = "0 (never)";
};
FigureNames figure_names(PlotFigure figure);

// What the plot shows, in plain numbers.
struct PlotInput {
  double height_km;                         // for the title
  double inclination_deg;                   // for the title
  double step_deg;                          // for the title
  std::vector<double> latitudes;            // degrees, in the order surveyed (any order, repeats allowed)
  std::vector<double> elevations;           // degrees, one curve each
  std::vector<std::vector<double>> values;  // [latitude][elevation], the figure of each cell
  PlotFigure figure = PlotFigure::minutes_per_day;
  // The station's latitude, marked on the latitude axis when it is a number.
  double station_latitude_deg = std::numeric_limits<double>::quiet_NaN();
};

// Writes the plot, 800 by 500 pixels, with one write to `out`: the figure
// against latitude, or for a single latitude a bar chart of the figure per
// elevation.
// Notes:
//  1. Each curve is one <path class="curve"> with a point per latitude, in
//     ascending latitude (repeated latitudes keep their survey order). With
//     40 latitudes or fewer each point also gets a marker, so that a single
//     latitude still shows.
//  2. The plot is one panel of curves drawn as a sweep's curves are
//     (svg::curve_panel). The plot area is its <rect class="plot-area">.
//     The axes run over the data widened to whole ticks (svg::nice_ticks):
//     latitude over the surveyed range (10 degrees around a single
//     latitude), not widened past a pole that the survey stays within, so
//     that -90 to 90 stays -90 to 90 with ticks at -80, -60, ..., 80;
//     minutes from 0 to the largest cell (0 to 1 when every cell is 0).
//     Ticks and grid lines stand at the ticks that fall within the axis.
//  3. Every point lies inside the plot area: a value that is not finite is
//     drawn at the nearer edge (not a number at the low one), except that a
//     figure that may be none leaves a not-a-number out: its curve breaks
//     there (a new "M" in the path) and it has no marker.
//  4. The title holds the height, inclination and the scan's step in their
//     shortest round-trip form; coordinates have two decimals. The same
//     input always gives the same bytes.
//  5. A station's latitude within the axis is a dashed upright line named
//     "station" and its latitude.
//  6. The bar chart: a <rect class="bar"> per elevation centred on it, from
//     0 up to its figure, labelled over it with the figure (a figure that is
//     none has no bar and says "no pass"); the elevation axis spans the
//     elevations and half the least distance between two of them either
//     side (5 degrees around a single one), the figure's axis from 0 as the
//     curves'; the title says it is the figure per elevation at the
//     latitude.
void write_svg_plot(console::Output& out, const PlotInput& in);

}  // namespace report
