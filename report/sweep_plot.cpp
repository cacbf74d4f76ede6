/*
 * Draws the picture of a sweep, either by handing it to the heat map writer or, when at most one
 * of heights and inclinations varies, as panels of curves. For the curves, the list that varies
 * gives the x axis and all the figures together give one y axis. Each latitude's panel then gets
 * its curves, built from the flat list of figures and marked with their best orbits. The finished
 * document goes out in a single write.
 */
#include "report/sweep_plot.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "console/numio.hpp"
#include "report/best_orbit.hpp"
#include "report/svg_parts.hpp"
#include "report/sweep_layout.hpp"

namespace report {

namespace {

using namespace sweep;

using svg::Axis;
using svg::axis_over;
using svg::Box;
using svg::Document;
using svg::fixed;
using svg::Panel;

constexpr std::size_t LABELLED_CURVES = 6;

// ---- The curves against the list that varies

// The axis of the list: its range, or 10 units around a single value; an
// inclination stays within 0 to 180, a height above 0.
Axis list_axis(const std::vector<double>& xs, bool by_height, double pixels) {
  const svg::Range range = svg::finite_range(xs);
  double low = range.low, high = range.high;
  // Also taken when the list repeats one value: a height of 550 alone gives 545 to 555.
  if (!(low < high)) {
    low -= 5.0;
    high += 5.0;
  }
  const double infinity = HUGE_VAL;
  // The clips test the list's own range, not the widened one: an inclination of 3 alone widens to
  // -2 to 8 and is then cut to 0 to 8.
  const double clip_low = by_height || range.low >= 0.0 ? 0.0 : -infinity;
  const double clip_high = !by_height && range.high <= 180.0 ? 180.0 : infinity;
  const int parts = tick_parts(pixels, TICK_SPACING_ACROSS);
  return by_height ? axis_over(low, high, clip_low, clip_high, parts)
                   : svg::degree_axis(low, high, clip_low, clip_high, parts);
}

// The curves of latitude j, a curve per elevation through the orbits in
// ascending order of xs, each with its best orbit.
std::vector<svg::Curve> curves_of(const SweepPlotInput& in, const std::vector<double>& xs, std::size_t j,
                                  bool by_height, int decimals) {
  const FigureNames names = figure_names(in.figure);
  const std::vector<std::size_t> order = svg::ascending(xs);
  const std::size_t elevs = in.survey.elevations_deg.size();
  std::vector<svg::Curve> curves(elevs);
  for (std::size_t i = 0; i < elevs; ++i) {
    svg::Curve& curve = curves[i];
    curve.elevation = shortest(in.survey.elevations_deg[i]);
    // Here o is both a position in xs and the orbit's number in sweep order, which holds only
    // because the other list has a single value.
    for (const std::size_t o : order) {
      curve.xs.push_back(xs[o]);
      curve.ys.push_back(figure_of(in, o, j, i));
    }
    std::vector<OrbitFigure> orbits;
    // Kept in sweep order, not ascending, so that best.index can index xs and orbits directly.
    for (std::size_t o = 0; o < xs.size(); ++o)
      orbits.push_back({in.orbits.heights_km[o / in.orbits.inclinations_deg.size()],
                        in.orbits.inclinations_deg[o % in.orbits.inclinations_deg.size()], figure_of(in, o, j, i)});
    const BestOrbit best = best_orbit(orbits, names.least_is_best ? Best::least : Best::largest);
    if (!best.found()) continue;
    // The curve's points are in ascending order, so the sweep index is turned into a position
    // there: for xs of 800, 500, 650 the order is 1, 2, 0, and best index 0 becomes point 2.
    curve.best = static_cast<std::size_t>(std::find(order.begin(), order.end(), best.index) - order.begin());
    curve.best_x = shortest(xs[best.index]);
    const std::string x = by_height ? curve.best_x + " km" : best_inclination(orbits, best);
    if (elevs <= LABELLED_CURVES)
      curve.best_label = x + ": " + fixed(orbits[best.index].figure, decimals) + " " + names.unit;
  }
  return curves;
}

void write_curves(console::Output& out, const SweepPlotInput& in) {
  const FigureNames names = figure_names(in.figure);
  const bool by_height = in.orbits.heights_km.size() > 1;
  const std::vector<double>& xs = by_height ? in.orbits.heights_km : in.orbits.inclinations_deg;
  const std::size_t lats = in.survey.latitudes_deg.size();
  // Rows round up: 7 latitudes make 3 columns and (7 + 2) / 3 = 3 rows. Needs at least one
  // latitude, as columns is a divisor.
  const std::size_t columns = std::min<std::size_t>(lats, 3), rows = (lats + columns - 1) / columns;
  const double width = columns == 1 ? 540.0 : columns == 2 ? 340.0 : 260.0;
  const double height = rows == 1 ? 330.0 : 200.0;
  // The figure's axis is shared by the panels.
  const Axis x_axis = list_axis(xs, by_height, width);
  const Axis y_axis = svg::figure_axis(in.values, tick_parts(height, TICK_SPACING_UP));
  const Box grid = panels_box(columns, rows, width, height);
  const double legend_left = grid.right + 28.0;

  const std::string against = by_height ? "height: inclination " + shortest(in.orbits.inclinations_deg[0]) + DEGREES
                                        : "inclination: height " + shortest(in.orbits.heights_km[0]) + " km";
  const std::string title = std::string(names.title) + " above each elevation against " + against + ", scan step " +
                            shortest(in.survey.step_deg) + DEGREES;
  Document svg(legend_left + 110.0, grid.bottom + 62.0, title);
  for (std::size_t j = 0; j < lats; ++j) {
    const Panel panel = {panel_area(j, columns, width, height), x_axis, y_axis};
    svg.add("g").attr("class", "panel").attr("data-latitude", shortest(in.survey.latitudes_deg[j])).open();
    // The best orbit's label gets one decimal more than the ticks of the y axis.
    svg::curve_panel(svg, panel, curves_of(in, xs, j, by_height, y_axis.decimals + 1), names.may_be_none,
                     by_height ? "" : DEGREES);
    svg::panel_title(svg, panel.area.left, panel.area.top - 10.0,
                     "latitude " + shortest(in.survey.latitudes_deg[j]) + DEGREES);
    svg.close();
  }
  std::vector<std::string> labels;
  // In the order of the curves, since the legend styles its entries by position.
  for (const double elevation : in.survey.elevations_deg) labels.push_back(shortest(elevation) + DEGREES);
  svg::curve_legend(svg, legend_left, TOP, grid.bottom, labels);
  svg::axis_labels(svg, grid, by_height ? "height (km)" : "inclination (degrees)", names.axis);
  out.write(svg.finish());
}

}  // namespace

void write_svg_sweep_plot(console::Output& out, const SweepPlotInput& in) {
  if (is_heat_map(in.orbits.heights_km.size(), in.orbits.inclinations_deg.size())) {
    sweep::write_heat_map(out, in);
  } else {
    write_curves(out, in);
  }
}

}  // namespace report
