// The pictures of a sweep of orbits, as self-contained SVG documents: a heat
// map of a figure over inclination and height when both vary, or the figure
// against the one of them that varies.
#pragma once

#include <cstddef>
#include <vector>

#include "console/streams.hpp"
#include "report/plot_svg.hpp"
#include "request/request.hpp"

namespace report {

// The most latitude and elevation pairs that a sweep's picture shows: the
// panels of a heat map, the curves of the sweep's curves.
inline constexpr std::size_t max_sweep_pairs = 36;

using request::PlotScale;

// What a sweep's picture shows, in plain numbers.
struct SweepPlotInput {
  // The orbits: every height with every inclination, heights outer, in the
  // order given (repeats allowed).
  request::Orbits orbits;
  // The latitudes and elevations of the panels or curves; the step for the
  // title.
  request::Survey survey;
  PlotFigure figure = PlotFigure::minutes_per_day;
  // The figure of every orbit, latitude and elevation: of orbit o (in sweep
  // order), latitude j and elevation i at (o latitudes + j) elevations + i.
  // Not a number is none where the figure may be none (a duration without
  // a pass).
  std::vector<double> values;
  PlotScale scale = PlotScale::panel;  // of a heat map
};

// Whether a sweep of these counts of heights and inclinations is drawn as a
// heat map (both more than one) rather than as curves.
inline bool is_heat_map(std::size_t heights, std::size_t inclinations) { return heights > 1 && inclinations > 1; }

// Writes the sweep's picture with one write to `out`.
// Notes:
//  1. The heat map: inclination across, height up, a panel per latitude and
//     elevation (latitudes outer, a row of panels per latitude when there
//     are 2 to 6 elevations, else rows of 6). The plot area spans the
//     distinct inclinations and heights (a value given twice is one; a list
//     of one value spans half a unit either side of it); an inclination
//     axis over 0 to 180 has its ticks every 30 degrees.
//  2. The heat map's colours are bands between round values, the ticks of
//     svg::nice_ticks over the finite figures (of the panel, or of every
//     panel when the scale is shared; at most 16 bands), each the viridis
//     colour at the middle of its band; where the lowest figure is 0, the
//     lowest band starts just above it and 0 has a grey of its own. The
//     bands are filled regions of marching squares between the orbits,
//     their edges on the contour lines (report/contour_bands.hpp); a square
//     with an orbit that has none is split into quarters, each its orbit's
//     colour or the hatching of none. The colour bar shows the bands, their
//     edges as ticks, the unit once, and the grey of 0 and the hatching of
//     none when drawn. Contour lines stand at the inner band edges, labelled
//     with their values where they are long enough.
//  3. The curves: the figure against the heights (or the inclinations), a
//     panel per latitude in rows of 3, a curve per elevation coloured as in
//     the latitude plot, the figure's axis shared by all panels from 0 to the
//     largest figure. A figure that may be none breaks its curve where it is
//     none.
//  4. The best orbit (report/best_orbit.hpp: the largest figure, the least
//     for a wait (FigureNames::least_is_best); ties to within a billionth go
//     to the prograde orbit, the mirror named when it ties) of each heat map
//     panel is marked and named under the panel's title, and a line over the
//     map joins the best inclination at each height (none where the best
//     does not stand out: no figure above 0, or for a wait every orbit's
//     alike). The best orbit of each curve is marked and, while there
//     are at most 6 curves, labelled with its height or inclination and its
//     figure.
//  5. At most max_sweep_pairs latitude and elevation pairs, and a figure for
//     every orbit, latitude and elevation: the caller checks. Coordinates
//     have two decimals; the same input gives the same bytes.
void write_svg_sweep_plot(console::Output& out, const SweepPlotInput& in);

}  // namespace report
