// The pictures of a sweep of orbits, as self-contained SVG documents: a heat
// map of a figure over inclination and height when both vary, or the figure
// against the one of them that varies.
#pragma once

#include <cstddef>
#include <vector>

#include "console/streams.hpp"
#include "report/plot_svg.hpp"

namespace report {

// The most latitude and elevation pairs that a sweep's picture shows: the
// panels of a heat map, the curves of the sweep's curves.
inline constexpr std::size_t max_sweep_pairs = 36;

// What a sweep's picture shows, in plain numbers.
struct SweepPlotInput {
  // The orbits: every height with every inclination, heights outer, in the
  // order given (repeats allowed).
  std::vector<double> heights_km;
  std::vector<double> inclinations_deg;
  double step_deg = 0.0;  // for the title
  std::vector<double> latitudes_deg;
  std::vector<double> elevations_deg;
  PlotFigure figure = PlotFigure::minutes_per_day;
  // The figure of every orbit, latitude and elevation: of orbit o (in sweep
  // order), latitude j and elevation i at (o latitudes + j) elevations + i.
  // Not a number is none where the figure may be none (a duration without
  // a pass).
  std::vector<double> values;
};

// Whether a sweep of these counts of heights and inclinations is drawn as a
// heat map (both more than one) rather than as curves.
inline bool is_heat_map(std::size_t heights, std::size_t inclinations) { return heights > 1 && inclinations > 1; }

// Writes the sweep's picture with one write to `out`.
// Notes:
//  1. The heat map: inclination across, height up, a panel per latitude and
//     elevation (latitudes outer, a row of panels per latitude when there
//     are 2 to 6 elevations, else rows of 6). Each orbit is a cell centred
//     on its inclination and height, its edges halfway to the neighbouring
//     values (half the neighbour's distance beyond the first and the last);
//     a value given twice is one cell.
//  2. The heat map's colours are bands between round values, the ticks of
//     svg::nice_ticks over the finite figures of every panel (at most 16 bands),
//     each the viridis colour at the middle of its band; one colour bar,
//     shared by the panels, shows the bands with their edges as ticks, the
//     figure's name and its unit. A cell that is none is grey, named under
//     the bar. Contour lines stand at the inner band edges, traced between
//     the cells' centres by marching squares (a saddle decided by the mean of
//     its four corners) and left out where a corner is none.
//  3. The curves: the figure against the heights (or the inclinations), a
//     panel per latitude in rows of 3, a curve per elevation coloured as in
//     the latitude plot, the figure's axis shared by all panels from 0 to the
//     largest figure. A figure that may be none breaks its curve where it is
//     none.
//  4. The best orbit of each heat map panel and of each curve, the largest
//     finite figure (the first in sweep order among equals), is marked; a
//     heat map panel names it and its figure under the panel's title, a
//     curve labels its mark with its height or inclination while there are
//     at most 6 curves.
//  5. At most max_sweep_pairs latitude and elevation pairs, and a figure for
//     every orbit, latitude and elevation: the caller checks. Coordinates
//     have two decimals; the same input gives the same bytes.
void write_svg_sweep_plot(console::Output& out, const SweepPlotInput& in);

}  // namespace report
