#include "report/sweep_plot.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "console/numio.hpp"
#include "report/colour_map.hpp"
#include "report/svg_parts.hpp"

namespace report {

namespace {

using svg::Axis;
using svg::axis_over;
using svg::Box;
using svg::Document;
using svg::fixed;
using svg::Panel;

constexpr double LEFT = 80.0;        // left of the first column of panels
constexpr double TOP = 76.0;         // top of the first row of panels
constexpr double GAP_ACROSS = 64.0;  // between two columns: the next panel's tick labels
constexpr double GAP_DOWN = 78.0;    // between two rows: tick labels, then the next panels' titles
constexpr int MOST_BANDS = 16;       // of the colour scale
constexpr std::size_t LABELLED_CURVES = 6;
constexpr double TICK_SPACING_ACROSS = 45.0;  // pixels a tick label across needs at least
constexpr double TICK_SPACING_UP = 28.0;      // and up
constexpr const char* DEGREES = "\u00b0";

std::string shortest(double value) { return console::format_shortest(value); }

// The length of `count` pieces of `size` with `gap` between two of them.
double span(std::size_t count, double size, double gap) {
  const double pieces = static_cast<double>(count);
  return count == 0 ? 0.0 : pieces * size + (pieces - 1.0) * gap;
}

// The plot area of panel k of a grid of panels `columns` wide, each width by
// height.
Box panel_area(std::size_t k, std::size_t columns, double width, double height) {
  const double left = LEFT + static_cast<double>(k % columns) * (width + GAP_ACROSS);
  const double top = TOP + static_cast<double>(k / columns) * (height + GAP_DOWN);
  return {left, top, left + width, top + height};
}

// The box of a grid of panels.
Box panels_box(std::size_t columns, std::size_t rows, double width, double height) {
  return {LEFT, TOP, LEFT + span(columns, width, GAP_ACROSS), TOP + span(rows, height, GAP_DOWN)};
}

// The most parts of an axis of this many pixels.
int tick_parts(double pixels, double spacing) { return std::clamp(static_cast<int>(pixels / spacing), 2, 10); }

// The index of the largest finite value of values(0 .. count - 1), the first
// among equals; count when none is finite.
template <typename Value>
std::size_t best_of(std::size_t count, const Value& value) {
  std::size_t best = count;
  for (std::size_t k = 0; k < count; ++k) {
    const double v = value(k);
    if (std::isfinite(v) && (best == count || v > value(best))) best = k;
  }
  return best;
}

// The figure of orbit o (in sweep order), latitude j and elevation i.
double figure_of(const SweepPlotInput& in, std::size_t o, std::size_t j, std::size_t i) {
  return in.values[(o * in.latitudes_deg.size() + j) * in.elevations_deg.size() + i];
}

// ---- The heat map

// One side of the heat map's grid: the distinct values of a list in
// ascending order, the first position in the list of each, and the edges of
// their cells.
struct GridSide {
  std::vector<double> values;
  std::vector<std::size_t> first;
  std::vector<double> edges;  // values.size() + 1
};

GridSide grid_side(const std::vector<double>& list) {
  GridSide side;
  for (const std::size_t k : svg::ascending(list)) {
    if (!side.values.empty() && list[k] == side.values.back()) continue;
    side.values.push_back(list[k]);
    side.first.push_back(k);
  }
  const std::vector<double>& v = side.values;
  const std::size_t n = v.size();
  if (n == 1) {
    side.edges = {v[0] - 0.5, v[0] + 0.5};
    return side;
  }
  side.edges.push_back(v[0] - (v[1] - v[0]) / 2.0);
  for (std::size_t k = 1; k < n; ++k) side.edges.push_back((v[k - 1] + v[k]) / 2.0);
  side.edges.push_back(v[n - 1] + (v[n - 1] - v[n - 2]) / 2.0);
  return side;
}

// How the panels stand: columns, rows and the size of each plot area.
struct Layout {
  std::size_t columns, rows;
  double width, height;
};

Layout heat_map_layout(std::size_t latitudes, std::size_t elevations) {
  const std::size_t panels = latitudes * elevations;
  Layout layout{};
  layout.columns = elevations >= 2 && elevations <= 6 ? elevations : std::min<std::size_t>(panels, 6);
  layout.rows = (panels + layout.columns - 1) / layout.columns;
  layout.width = layout.columns <= 2 ? 320.0 : layout.columns == 3 ? 260.0 : 200.0;
  layout.height = layout.columns <= 2 ? 240.0 : layout.columns == 3 ? 200.0 : 160.0;
  return layout;
}

// The two edges of a square that the contour crosses, by which corners are
// at or above its level (bit k for corner k), where it crosses one piece.
constexpr int CROSSED[16][2] = {{0, 0}, {3, 0}, {0, 1}, {3, 1}, {1, 2}, {0, 0}, {0, 2}, {3, 2},
                                {3, 2}, {0, 2}, {0, 0}, {1, 2}, {3, 1}, {0, 1}, {3, 0}, {0, 0}};

// The segments of the contour at `level` through one square of four cell
// centres: corner 0 at (x0, y0), 1 at (x1, y0), 2 at (x1, y1), 3 at (x0, y1),
// with the values z[0..3]. Appends "Mx,y Lx,y" pieces to `d`.
void contour_square(svg::Path& d, double level, const double z[4], double x0, double x1, double y0, double y1) {
  int index = 0;
  for (int k = 0; k < 4; ++k)
    if (z[k] >= level) index |= 1 << k;
  if (index == 0 || index == 15) return;
  // The crossing on each edge: 0 bottom (corners 0-1), 1 right (1-2), 2 top
  // (3-2), 3 left (0-3), by linear interpolation.
  const auto share = [&](double a, double b) { return a == b ? 0.5 : (level - a) / (b - a); };
  const auto point = [&](int edge) -> std::pair<double, double> {
    switch (edge) {
      case 0:
        return {x0 + (x1 - x0) * share(z[0], z[1]), y0};
      case 1:
        return {x1, y0 + (y1 - y0) * share(z[1], z[2])};
      case 2:
        return {x0 + (x1 - x0) * share(z[3], z[2]), y1};
      default:
        return {x0, y0 + (y1 - y0) * share(z[0], z[3])};
    }
  };
  const auto segment = [&](int a, int b) {
    const auto p = point(a), q = point(b);
    d.move(p.first, p.second).line(q.first, q.second);
  };
  // A saddle (corners 0 and 2 high, or 1 and 3): the contour cuts off the
  // two low corners where the mean of the four is at or above the level,
  // else the two high ones.
  if (index == 5 || index == 10) {
    const bool centre_high = (z[0] + z[1] + z[2] + z[3]) / 4.0 >= level;
    if ((index == 5) == centre_high) {
      segment(0, 1);
      return segment(2, 3);
    }
    segment(3, 0);
    return segment(1, 2);
  }
  segment(CROSSED[index][0], CROSSED[index][1]);
}

// A heat map being drawn: the sweep, its grid of orbits, its colour scale
// and the axes that every panel shares.
struct HeatMap {
  const SweepPlotInput& in;
  FigureNames names;
  GridSide across, up;  // inclinations, heights
  ColourScale scale;
  Layout layout;
  Axis x, y;

  // The figure of the orbit in row r (height) and column c (inclination) of
  // the grid, at latitude j and elevation i.
  double cell(std::size_t r, std::size_t c, std::size_t j, std::size_t i) const {
    return figure_of(in, up.first[r] * in.inclinations_deg.size() + across.first[c], j, i);
  }
};

HeatMap heat_map(const SweepPlotInput& in) {
  HeatMap map = {in,
                 figure_names(in.figure),
                 grid_side(in.inclinations_deg),
                 grid_side(in.heights_km),
                 colour_scale(in.values, MOST_BANDS),
                 heat_map_layout(in.latitudes_deg.size(), in.elevations_deg.size()),
                 {},
                 {}};
  const std::vector<double>&across = map.across.edges, &up = map.up.edges;
  map.x = axis_over(across.front(), across.back(), across.front(), across.back(),
                    tick_parts(map.layout.width, TICK_SPACING_ACROSS));
  map.y = axis_over(up.front(), up.back(), up.front(), up.back(), tick_parts(map.layout.height, TICK_SPACING_UP));
  return map;
}

// The cells of a panel, a row of the grid at a time, as runs of one band:
// a path per band and one of the cells that have none. Returns whether any
// cell has none.
bool cells(Document& svg, const HeatMap& map, const Panel& panel, std::size_t j, std::size_t i) {
  const ColourScale& scale = map.scale;
  std::vector<svg::Path> bands(static_cast<std::size_t>(scale.bands) + 1);  // the last: none
  const auto band_of = [&](double v) { return static_cast<std::size_t>(std::isnan(v) ? scale.bands : scale.band(v)); };
  const std::size_t columns = map.across.values.size();
  for (std::size_t r = 0; r < map.up.values.size(); ++r) {
    const double y0 = panel.y_of(map.up.edges[r + 1]), y1 = panel.y_of(map.up.edges[r]);
    for (std::size_t c = 0; c < columns;) {
      const std::size_t b = band_of(map.cell(r, c, j, i));
      std::size_t end = c + 1;
      while (end < columns && band_of(map.cell(r, end, j, i)) == b) ++end;
      const double x0 = panel.x_of(map.across.edges[c]), x1 = panel.x_of(map.across.edges[end]);
      bands[b].move(x0, y0).across(x1).down(y1).across(x0).close();
      c = end;
    }
  }
  svg.add("g").attr("class", "cells").attr("shape-rendering", "crispEdges").open();
  for (int b = 0; b < scale.bands; ++b) {
    const svg::Path& band = bands[static_cast<std::size_t>(b)];
    if (band.empty()) continue;
    svg.add("path")
        .attr("class", "band")
        .attr("fill", scale.colour(b))
        .attr("data-low", shortest(scale.edge(b)))
        .attr("data-high", shortest(scale.edge(b + 1)))
        .attr("d", band.data());
  }
  const bool none = !bands.back().empty();
  if (none) svg.add("path").attr("class", "none").attr("fill", svg::none_fill).attr("d", bands.back().data());
  svg.close();
  return none;
}

// The contours of a panel at the inner band edges, traced between the
// cells' centres, left out of a square with a corner that has none.
void contours(Document& svg, const HeatMap& map, const Panel& panel, std::size_t j, std::size_t i) {
  const GridSide &across = map.across, &up = map.up;
  svg.add("g")
      .attr("class", "contours")
      .attr("fill", "none")
      .attr("stroke", "#000000")
      .attr("stroke-opacity", "0.55")
      .attr("stroke-width", "0.8")
      .open();
  for (int k = 1; k < map.scale.bands; ++k) {
    const double level = map.scale.edge(k);
    svg::Path d;
    for (std::size_t r = 0; r + 1 < up.values.size(); ++r) {
      for (std::size_t c = 0; c + 1 < across.values.size(); ++c) {
        const double z[4] = {map.cell(r, c, j, i), map.cell(r, c + 1, j, i), map.cell(r + 1, c + 1, j, i),
                             map.cell(r + 1, c, j, i)};
        if (std::isnan(z[0]) || std::isnan(z[1]) || std::isnan(z[2]) || std::isnan(z[3])) continue;
        contour_square(d, level, z, panel.x_of(across.values[c]), panel.x_of(across.values[c + 1]),
                       panel.y_of(up.values[r]), panel.y_of(up.values[r + 1]));
      }
    }
    if (!d.empty()) svg.add("path").attr("class", "contour").attr("data-level", shortest(level)).attr("d", d.data());
  }
  svg.close();
}

// The best orbit of a panel, marked with a ring, and named with its figure
// under the panel's title.
void best_orbit(Document& svg, const HeatMap& map, const Panel& panel, std::size_t j, std::size_t i) {
  const SweepPlotInput& in = map.in;
  const std::size_t inclinations = in.inclinations_deg.size(), orbits = in.heights_km.size() * inclinations;
  const std::size_t best = best_of(orbits, [&](std::size_t o) { return figure_of(in, o, j, i); });
  std::string named = "no orbit has a figure";
  if (best < orbits) {
    const double height = in.heights_km[best / inclinations], inclination = in.inclinations_deg[best % inclinations];
    const double x = panel.x_of(inclination), y = panel.y_of(height);
    svg.add("g")
        .attr("class", "best")
        .attr("fill", "none")
        .attr("data-height", shortest(height))
        .attr("data-inclination", shortest(inclination))
        .open();
    for (const auto& [colour, width] : {std::pair{"#ffffff", "3.5"}, std::pair{"#000000", "1.5"}})
      svg.add("circle").attr("cx", x).attr("cy", y).attr("r", 6).attr("stroke", colour).attr("stroke-width", width);
    svg.close();
    named = "best " + shortest(height) + " km, " + shortest(inclination) + DEGREES + ": " +
            fixed(figure_of(in, best, j, i), map.scale.ticks.decimals + 1) + " " + map.names.unit;
  }
  svg.add("text")
      .attr("x", panel.area.left)
      .attr("y", panel.area.top - 9.0)
      .attr("text-anchor", "start")
      .attr("class", "best-orbit")
      .attr("font-size", 11)
      .text(named);
}

void write_heat_map(console::Output& out, const SweepPlotInput& in) {
  const HeatMap map = heat_map(in);
  const std::size_t elevs = in.elevations_deg.size();
  const Layout& layout = map.layout;
  const Box grid = panels_box(layout.columns, layout.rows, layout.width, layout.height);
  const double bar_left = grid.right + 34.0;
  const std::string title = std::string(map.names.title) + " above the elevation, by inclination and height: step " +
                            shortest(in.step_deg) + DEGREES;
  Document svg(bar_left + svg::colour_bar_width + 86.0, grid.bottom + 62.0, title);
  svg::none_pattern(svg);
  bool any_none = false;
  for (std::size_t k = 0; k < in.latitudes_deg.size() * elevs; ++k) {
    const std::size_t j = k / elevs, i = k % elevs;
    const Panel panel = {panel_area(k, layout.columns, layout.width, layout.height), map.x, map.y};
    svg.add("g")
        .attr("class", "panel")
        .attr("data-latitude", shortest(in.latitudes_deg[j]))
        .attr("data-elevation", shortest(in.elevations_deg[i]))
        .open();
    any_none = cells(svg, map, panel, j, i) || any_none;
    contours(svg, map, panel, j, i);
    svg::plot_area(svg, panel);
    svg::ticks(svg, panel, DEGREES);
    svg::panel_title(svg, panel.area.left, panel.area.top - 24.0,
                     "latitude " + shortest(in.latitudes_deg[j]) + DEGREES + ", elevation " +
                         shortest(in.elevations_deg[i]) + DEGREES);
    best_orbit(svg, map, panel, j, i);
    svg.close();
  }
  const double bar_height = std::min(grid.bottom - TOP, 360.0);
  svg::colour_bar(svg, map.scale, {bar_left, TOP, bar_height, map.names.unit, map.names.axis, any_none});
  svg::axis_labels(svg, grid, "inclination (degrees)", "height (km)");
  out.write(svg.finish());
}

// ---- The curves against the list that varies

// The axis of the list: its range, or 10 units around a single value; an
// inclination stays within 0 to 180, a height above 0.
Axis list_axis(const std::vector<double>& xs, bool by_height, double pixels) {
  const svg::Range range = svg::finite_range(xs);
  double low = range.low, high = range.high;
  if (!(low < high)) {
    low -= 5.0;
    high += 5.0;
  }
  const double infinity = HUGE_VAL;
  const double clip_low = by_height || range.low >= 0.0 ? 0.0 : -infinity;
  const double clip_high = !by_height && range.high <= 180.0 ? 180.0 : infinity;
  return axis_over(low, high, clip_low, clip_high, tick_parts(pixels, TICK_SPACING_ACROSS));
}

// The curves of latitude j, a curve per elevation through the orbits in
// ascending order of xs, each with its best orbit.
std::vector<svg::Curve> curves_of(const SweepPlotInput& in, const std::vector<double>& xs, std::size_t j,
                                  const char* unit) {
  const std::vector<std::size_t> order = svg::ascending(xs);
  const std::size_t elevs = in.elevations_deg.size();
  std::vector<svg::Curve> curves(elevs);
  for (std::size_t i = 0; i < elevs; ++i) {
    svg::Curve& curve = curves[i];
    curve.elevation = shortest(in.elevations_deg[i]);
    for (const std::size_t o : order) {
      curve.xs.push_back(xs[o]);
      curve.ys.push_back(figure_of(in, o, j, i));
    }
    const std::size_t best = best_of(xs.size(), [&](std::size_t o) { return figure_of(in, o, j, i); });
    if (best == xs.size()) continue;
    curve.best = static_cast<std::size_t>(std::find(order.begin(), order.end(), best) - order.begin());
    curve.best_x = shortest(xs[best]);
    if (elevs <= LABELLED_CURVES) curve.best_label = curve.best_x + unit;
  }
  return curves;
}

void write_curves(console::Output& out, const SweepPlotInput& in) {
  const FigureNames names = figure_names(in.figure);
  const bool by_height = in.heights_km.size() > 1;
  const std::vector<double>& xs = by_height ? in.heights_km : in.inclinations_deg;
  const std::size_t lats = in.latitudes_deg.size();
  const std::size_t columns = std::min<std::size_t>(lats, 3), rows = (lats + columns - 1) / columns;
  const double width = columns == 1 ? 540.0 : columns == 2 ? 340.0 : 260.0;
  const double height = rows == 1 ? 330.0 : 200.0;
  // The figure's axis is shared by the panels.
  const Axis x_axis = list_axis(xs, by_height, width);
  const Axis y_axis = svg::figure_axis(in.values, tick_parts(height, TICK_SPACING_UP));
  const Box grid = panels_box(columns, rows, width, height);
  const double legend_left = grid.right + 28.0;

  const std::string against = by_height ? "height: inclination " + shortest(in.inclinations_deg[0]) + DEGREES
                                        : "inclination: height " + shortest(in.heights_km[0]) + " km";
  const std::string title = std::string(names.title) + " above each elevation against " + against + ", step " +
                            shortest(in.step_deg) + DEGREES;
  Document svg(legend_left + 110.0, grid.bottom + 62.0, title);
  for (std::size_t j = 0; j < lats; ++j) {
    const Panel panel = {panel_area(j, columns, width, height), x_axis, y_axis};
    svg.add("g").attr("class", "panel").attr("data-latitude", shortest(in.latitudes_deg[j])).open();
    svg::curve_panel(svg, panel, curves_of(in, xs, j, by_height ? " km" : DEGREES), names.may_be_none,
                     by_height ? "" : DEGREES);
    svg::panel_title(svg, panel.area.left, panel.area.top - 10.0,
                     "latitude " + shortest(in.latitudes_deg[j]) + DEGREES);
    svg.close();
  }
  std::vector<std::string> labels;
  for (const double elevation : in.elevations_deg) labels.push_back(shortest(elevation) + DEGREES);
  svg::curve_legend(svg, legend_left, TOP, grid.bottom, labels);
  svg::axis_labels(svg, grid, by_height ? "height (km)" : "inclination (degrees)", names.axis);
  out.write(svg.finish());
}

}  // namespace

void write_svg_sweep_plot(console::Output& out, const SweepPlotInput& in) {
  if (is_heat_map(in.heights_km.size(), in.inclinations_deg.size())) {
    write_heat_map(out, in);
  } else {
    write_curves(out, in);
  }
}

}  // namespace report
