// The heat map of a sweep over both heights and inclinations.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "report/best_orbit.hpp"
#include "report/colour_map.hpp"
#include "report/contour_bands.hpp"
#include "report/contour_labels.hpp"
#include "report/sweep_layout.hpp"

namespace report::sweep {

namespace {

using svg::Axis;
using svg::Box;
using svg::Document;
using svg::fixed;
using svg::Panel;

constexpr int MOST_BANDS = 16;        // of a colour scale
constexpr double BAR_GAP = 14.0;      // between a panel and its own colour bar
constexpr double CHAR_WIDTH = 6.8;    // pixels a character of a tick label takes at the most
constexpr double ENTRY_ROOM = 18.0;   // down, for each entry under a panel's own colour bar
constexpr double LABEL_CHAR = 5.6;    // pixels a character of a contour label takes
constexpr std::size_t LINE_JUMP = 3;  // columns between two heights' best beyond which their line breaks

// One side of the heat map's grid: the distinct values of a list in
// ascending order and the first position in the list of each. A list of one
// value gives two nodes half a unit either side of it, both its own.
struct GridSide {
  std::vector<double> values;
  std::vector<std::size_t> first;
  std::size_t distinct;
};

GridSide grid_side(const std::vector<double>& list) {
  GridSide side;
  for (const std::size_t k : svg::ascending(list)) {
    if (!side.values.empty() && list[k] == side.values.back()) continue;
    side.values.push_back(list[k]);
    side.first.push_back(k);
  }
  side.distinct = side.values.size();
  if (side.distinct == 1) {
    const double v = side.values[0];
    side.values = {v - 0.5, v + 0.5};
    side.first.push_back(side.first[0]);
  }
  return side;
}

// How the panels stand: columns, rows, the size of each plot area and the
// gap between two columns.
struct Layout {
  std::size_t columns, rows;
  double width, height, gap;
};

// The room across that a panel's own colour bar takes: the gap, the bar,
// its ticks and their labels, the top one followed by the unit (or the
// names of the entries under the bar).
double bar_room(const FigureNames& names) {
  const double label = CHAR_WIDTH * std::max<double>(5.0 + static_cast<double>(std::strlen(names.unit)), 9.0);
  return BAR_GAP + svg::colour_bar_width + 8.0 + label;
}

Layout heat_map_layout(std::size_t latitudes, std::size_t elevations, PlotScale scale, const FigureNames& names) {
  const std::size_t panels = latitudes * elevations;
  Layout layout{};
  layout.columns = elevations >= 2 && elevations <= 6 ? elevations : std::min<std::size_t>(panels, 6);
  layout.rows = (panels + layout.columns - 1) / layout.columns;
  layout.width = layout.columns <= 2 ? 320.0 : layout.columns == 3 ? 260.0 : 200.0;
  layout.height = layout.columns <= 2 ? 240.0 : layout.columns == 3 ? 200.0 : 160.0;
  layout.gap = scale == PlotScale::panel ? GAP_ACROSS + bar_room(names) : GAP_ACROSS;
  return layout;
}

// The colours of a panel (or of all): the bands, whether the grey of 0 is
// among them, and the levels that part the regions drawn: just above 0 when
// it is, then the inner band edges.
struct Scale {
  ColourScale colours;
  bool zero;
  std::vector<double> levels;
  // The band of a region's state, -1 for the grey of 0.
  int band(int state) const { return zero ? state - 1 : state; }
};

Scale scale_of(const std::vector<double>& values) {
  Scale scale{colour_scale(values, MOST_BANDS), false, {}};
  const svg::Range range = svg::finite_range(values);
  scale.zero = range.any && range.low == 0.0;
  if (scale.zero) scale.levels.push_back(std::numeric_limits<double>::denorm_min());
  for (int k = 1; k < scale.colours.bands; ++k) scale.levels.push_back(scale.colours.edge(k));
  return scale;
}

// A heat map being drawn: the sweep, its grid of orbits and the axes that
// every panel shares.
struct HeatMap {
  const SweepPlotInput& in;
  FigureNames names;
  Best best;            // which end of the figures is the best orbit's
  GridSide across, up;  // inclinations, heights
  Layout layout;
  Axis x, y;

  std::size_t orbit(std::size_t r, std::size_t c) const {
    return up.first[r] * in.orbits.inclinations_deg.size() + across.first[c];
  }
  // The figures of latitude j and elevation i at the grid's nodes.
  contour::Grid grid(std::size_t j, std::size_t i) const {
    contour::Grid g{across.values, up.values, {}};
    for (std::size_t r = 0; r < up.values.size(); ++r)
      for (std::size_t c = 0; c < across.values.size(); ++c) g.z.push_back(figure_of(in, orbit(r, c), j, i));
    return g;
  }
  // Every orbit of the sweep with its figure at latitude j and elevation i.
  std::vector<OrbitFigure> orbits(std::size_t j, std::size_t i) const {
    std::vector<OrbitFigure> all;
    const std::size_t inclinations = in.orbits.inclinations_deg.size();
    for (std::size_t o = 0; o < in.orbits.heights_km.size() * inclinations; ++o)
      all.push_back({in.orbits.heights_km[o / inclinations], in.orbits.inclinations_deg[o % inclinations],
                     figure_of(in, o, j, i)});
    return all;
  }
};

HeatMap heat_map(const SweepPlotInput& in) {
  HeatMap map = {in,
                 figure_names(in.figure),
                 figure_names(in.figure).least_is_best ? Best::least : Best::largest,
                 grid_side(in.orbits.inclinations_deg),
                 grid_side(in.orbits.heights_km),
                 heat_map_layout(in.survey.latitudes_deg.size(), in.survey.elevations_deg.size(), in.scale,
                                 figure_names(in.figure)),
                 {},
                 {}};
  const std::vector<double>&across = map.across.values, &up = map.up.values;
  map.x = svg::degree_axis(across.front(), across.back(), across.front(), across.back(),
                           tick_parts(map.layout.width, TICK_SPACING_ACROSS));
  map.y = svg::axis_over(up.front(), up.back(), up.front(), up.back(), tick_parts(map.layout.height, TICK_SPACING_UP));
  return map;
}

// The path of polygons in the grid's values, in pixels.
svg::Path polygons_path(const Panel& panel, const std::vector<std::vector<contour::Point>>& polygons) {
  svg::Path d;
  for (const auto& polygon : polygons) {
    for (std::size_t k = 0; k < polygon.size(); ++k) {
      const double x = panel.x_of(polygon[k].x), y = panel.y_of(polygon[k].y);
      k == 0 ? d.move(x, y) : d.line(x, y);
    }
    d.close();
  }
  return d;
}

// The regions of a panel in the colours of their bands, the grey of 0 and
// the hatching of none. Returns whether any is none.
bool regions(Document& svg, const Scale& scale, const Panel& panel, const contour::Grid& grid) {
  const auto regions = contour::regions(grid, scale.levels);
  svg.add("g").attr("class", "bands").attr("stroke-width", "0.6").attr("stroke-linejoin", "round").open();
  for (std::size_t s = 0; s + 1 < regions.size(); ++s) {
    if (regions[s].empty()) continue;
    const int b = scale.band(static_cast<int>(s));
    const std::string colour = b < 0 ? svg::zero_fill : scale.colours.colour(b);
    // Each band also outlined in its colour, so that no seam of the
    // background shows between two polygons of one band.
    svg::Element path = svg.add("path");
    path.attr("class", b < 0 ? "zero" : "band").attr("fill", colour).attr("stroke", colour);
    path.attr("data-low", shortest(b < 0 ? 0.0 : scale.colours.edge(b)));
    path.attr("data-high", shortest(b < 0 ? 0.0 : scale.colours.edge(b + 1)));
    path.attr("d", polygons_path(panel, regions[s]).data());
  }
  const bool none = !regions.back().empty();
  if (none)
    svg.add("path")
        .attr("class", "none")
        .attr("fill", svg::none_fill)
        .attr("stroke", "none")
        .attr("d", polygons_path(panel, regions.back()).data());
  svg.close();
  return none;
}

// The contour lines of a panel at the inner band edges, each labelled with
// its level where it is long enough, the line broken under the label.
void contours(Document& svg, const Scale& scale, const Panel& panel, const contour::Grid& grid,
              std::vector<contour::Taken> taken) {
  const ColourScale& colours = scale.colours;
  svg.add("g")
      .attr("class", "contours")
      .attr("fill", "none")
      .attr("stroke", "#000000")
      .attr("stroke-opacity", "0.55")
      .attr("stroke-width", "0.8")
      .open();
  const Box& a = panel.area;
  for (int k = 1; k < colours.bands; ++k) {
    const double level = colours.edge(k);
    std::vector<std::vector<contour::Point>> lines = contour::lines(grid, level);
    for (auto& line : lines)
      for (contour::Point& p : line) p = {panel.x_of(p.x), panel.y_of(p.y)};
    const std::string text = fixed(level, colours.ticks.decimals);
    const double width = LABEL_CHAR * static_cast<double>(text.size()) + 6.0;
    const contour::Labelled labelled = contour::labelled(lines, width, a.left, a.top, a.right, a.bottom, 4.0, taken);
    svg::Path d;
    for (const auto& piece : labelled.pieces)
      for (std::size_t m = 0; m < piece.size(); ++m)
        m == 0 ? d.move(piece[m].x, piece[m].y) : d.line(piece[m].x, piece[m].y);
    if (!d.empty()) svg.add("path").attr("class", "contour").attr("data-level", shortest(level)).attr("d", d.data());
    // A label over the darker half of the map in white, else in black.
    const char* ink = 2 * k < colours.bands ? "#ffffff" : "#000000";
    for (const contour::Label& label : labelled.labels)
      svg.add("text")
          .attr("x", label.at.x)
          .attr("y", label.at.y + 3.0)
          .attr("text-anchor", "middle")
          .attr("class", "contour-label")
          .attr("data-level", shortest(level))
          .attr("font-size", 9)
          .attr("fill", ink)
          .attr("stroke", "none")
          .attr("transform",
                "rotate(" + fixed(label.angle, 1) + " " + svg::px(label.at.x) + " " + svg::px(label.at.y) + ")")
          .text(text);
  }
  svg.close();
}

// The line of the best inclination at each height (no point at a height
// whose best does not stand out), broken where it jumps across the map, and
// the places it takes from the contours' labels.
struct BestLine {
  svg::Path d;
  std::vector<contour::Taken> taken;
};

BestLine best_per_height(const HeatMap& map, const Panel& panel, std::size_t j, std::size_t i) {
  const SweepPlotInput& in = map.in;
  const std::size_t inclinations = in.orbits.inclinations_deg.size();
  BestLine line;
  svg::Path& d = line.d;
  std::size_t last_column = 0;
  bool broken = true;
  for (std::size_t r = 0; r < map.up.distinct; ++r) {
    std::vector<OrbitFigure> row;
    for (std::size_t c = 0; c < inclinations; ++c)
      row.push_back(
          {map.up.values[r], in.orbits.inclinations_deg[c], figure_of(in, map.up.first[r] * inclinations + c, j, i)});
    const BestOrbit best = best_orbit(row, map.best);
    if (!stands_out(row, best, map.best)) {
      broken = true;
      continue;
    }
    const double inclination = row[best.index].inclination_deg;
    const std::size_t column = static_cast<std::size_t>(
        std::lower_bound(map.across.values.begin(), map.across.values.end(), inclination) - map.across.values.begin());
    const double x = panel.x_of(inclination), y = panel.y_of(map.up.values[r]);
    if (!broken && (column > last_column + LINE_JUMP || last_column > column + LINE_JUMP)) broken = true;
    broken ? d.move(x, y) : d.line(x, y);
    line.taken.push_back({{x, y}, 2.0});
    broken = false;
    last_column = column;
  }
  return line;
}

void draw(Document& svg, const BestLine& line) {
  const svg::Path& d = line.d;
  if (d.empty()) return;
  svg.add("g").attr("class", "best-per-height").attr("fill", "none").open();
  svg.add("path").attr("stroke", "#ffffff").attr("stroke-width", "3").attr("d", d.data());
  svg.add("path")
      .attr("class", "best-line")
      .attr("stroke", "#000000")
      .attr("stroke-width", "1.4")
      .attr("stroke-dasharray", "5,3")
      .attr("d", d.data());
  svg.close();
}

// The ring of the best orbit: white under black.
void ring(Document& svg, double x, double y) {
  for (const auto& [colour, width] : {std::pair{"#ffffff", "3.5"}, std::pair{"#000000", "1.5"}})
    svg.add("circle").attr("cx", x).attr("cy", y).attr("r", 6).attr("stroke", colour).attr("stroke-width", width);
}

// The best orbit of a panel, marked with a ring, and named with its figure
// under the panel's title.
void best_orbit_of_panel(Document& svg, const HeatMap& map, const Scale& scale, const Panel& panel, std::size_t j,
                         std::size_t i) {
  const std::vector<OrbitFigure> orbits = map.orbits(j, i);
  const BestOrbit best = best_orbit(orbits, map.best);
  std::string named = "no orbit has a figure";
  if (best.found()) {
    const OrbitFigure& o = orbits[best.index];
    svg.add("g")
        .attr("class", "best")
        .attr("fill", "none")
        .attr("data-height", shortest(o.height_km))
        .attr("data-inclination", shortest(o.inclination_deg))
        .open();
    ring(svg, panel.x_of(o.inclination_deg), panel.y_of(o.height_km));
    svg.close();
    named = "best " + shortest(o.height_km) + " km, " + best_inclination(orbits, best) + ": " +
            fixed(o.figure, scale.colours.ticks.decimals + 1) + " " + map.names.unit;
  }
  svg.add("text")
      .attr("x", panel.area.left)
      .attr("y", panel.area.top - 9.0)
      .attr("text-anchor", "start")
      .attr("class", "best-orbit")
      .attr("font-size", 11)
      .text(named);
}

// What the marks over the map mean, in a line at (left, y).
void marks_legend(Document& svg, double left, double y) {
  svg.add("g").attr("class", "marks-legend").attr("fill", "none").open();
  ring(svg, left + 6.0, y - 4.0);
  svg.add("text").attr("x", left + 18.0).attr("y", y).attr("fill", "#000000").text("best orbit of the panel");
  const double line_left = left + 180.0;
  svg.add("line")
      .attr("x1", line_left)
      .attr("y1", y - 4.0)
      .attr("x2", line_left + 30.0)
      .attr("y2", y - 4.0)
      .attr("stroke", "#000000")
      .attr("stroke-width", "1.4")
      .attr("stroke-dasharray", "5,3");
  svg.add("text")
      .attr("x", line_left + 38.0)
      .attr("y", y)
      .attr("fill", "#000000")
      .text("best inclination at each height");
  svg.close();
}

std::string counted(std::size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

void write_heat_map(console::Output& out, const SweepPlotInput& in) {
  const HeatMap map = heat_map(in);
  const std::size_t elevs = in.survey.elevations_deg.size();
  const Layout& layout = map.layout;
  const bool shared = in.scale == PlotScale::shared;
  const Box grid = panels_box(layout.columns, layout.rows, layout.width, layout.height, layout.gap);
  const double bar_left = grid.right + 34.0;
  const double width = shared ? bar_left + svg::colour_bar_width + 86.0 : grid.right + bar_room(map.names) + 10.0;
  const std::string title = std::string(map.names.title) +
                            " above the elevation: " + counted(map.up.distinct, "height", "heights") + " \u00d7 " +
                            counted(map.across.distinct, "inclination", "inclinations") + ", scan step " +
                            shortest(in.survey.step_deg) + DEGREES;
  Document svg(std::max(width, LEFT + 440.0), grid.bottom + 82.0, title);
  svg::none_pattern(svg);
  const Scale all = shared ? scale_of(in.values) : Scale{};
  bool any_none = false;
  for (std::size_t k = 0; k < in.survey.latitudes_deg.size() * elevs; ++k) {
    const std::size_t j = k / elevs, i = k % elevs;
    const Panel panel = {panel_area(k, layout.columns, layout.width, layout.height, layout.gap), map.x, map.y};
    const contour::Grid figures = map.grid(j, i);
    const Scale scale = shared ? all : scale_of(figures.z);
    svg.add("g")
        .attr("class", "panel")
        .attr("data-latitude", shortest(in.survey.latitudes_deg[j]))
        .attr("data-elevation", shortest(in.survey.elevations_deg[i]))
        .open();
    const bool none = regions(svg, scale, panel, figures);
    any_none = any_none || none;
    const BestLine line = best_per_height(map, panel, j, i);
    contours(svg, scale, panel, figures, line.taken);
    svg::plot_area(svg, panel);
    svg::ticks(svg, panel, DEGREES);
    svg::panel_title(svg, panel.area.left, panel.area.top - 24.0,
                     "latitude " + shortest(in.survey.latitudes_deg[j]) + DEGREES + ", elevation " +
                         shortest(in.survey.elevations_deg[i]) + DEGREES);
    draw(svg, line);
    best_orbit_of_panel(svg, map, scale, panel, j, i);
    if (!shared) {
      const double entries = (scale.zero ? 1.0 : 0.0) + (none ? 1.0 : 0.0);
      const double height = layout.height - ENTRY_ROOM * entries;
      svg::colour_bar(
          svg, scale.colours,
          {panel.area.right + BAR_GAP, panel.area.top, height, "", map.names.unit, scale.zero, none, map.names.zero});
    }
    svg.close();
  }
  if (shared) {
    const double bar_height = std::min(grid.bottom - TOP, 360.0);
    svg::colour_bar(svg, all.colours,
                    {bar_left, TOP, bar_height, map.names.axis, "", all.zero, any_none, map.names.zero});
  }
  svg::axis_labels(svg, grid, "inclination (degrees)", "height (km)");
  marks_legend(svg, LEFT, grid.bottom + 70.0);
  out.write(svg.finish());
}

}  // namespace report::sweep
