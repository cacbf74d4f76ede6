/*
 * Turns one survey into a complete SVG document and hands it to the output in a single write. The
 * entry point looks up the wording of the figure, then takes one of two paths: exactly one
 * latitude gives bars per elevation, any other count gives a curve per elevation over latitude.
 * Both paths fix the axes first in a panel, because that panel turns data values into pixels for
 * what is drawn afterwards. Elements are then appended in painting order, so what comes later
 * covers what came before, and a group stays open until its close.
 */
#include "report/plot_svg.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "console/numio.hpp"
#include "report/svg_parts.hpp"

namespace report {

namespace {

// The canvas and the plot area inside it, pixels.
constexpr double WIDTH = 800.0;
constexpr double HEIGHT = 500.0;
constexpr svg::Box AREA = {80.0, 60.0, 620.0, 430.0};
constexpr double LEGEND_LEFT = 645.0;

double cell(const PlotInput& in, std::size_t j, std::size_t i) {
  // The first index is the latitude, the second the elevation. A short or absent row reads as not
  // a number, so rows of uneven length need no padding.
  return j < in.values.size() && i < in.values[j].size() ? in.values[j][i] : std::nan("");
}

// The latitude axis: the surveyed range, or 10 degrees around one latitude,
// widened to whole ticks but not past a pole that the survey stays within.
svg::Axis latitude_axis(const std::vector<double>& latitudes) {
  const svg::Range lat = svg::finite_range(latitudes);
  double low = lat.any ? lat.low : -90.0, high = lat.any ? lat.high : 90.0;
  // One latitude, or the same one repeated, leaves no width to draw over. Latitude 52 becomes 47
  // to 57; 88 would give 83 to 93, so the axis is set to 80 to 90 instead of crossing the pole.
  if (!(low < high)) {
    low -= 5.0;
    high += 5.0;
    if (high > 90.0 && lat.high <= 90.0) {
      low = 80.0;
      high = 90.0;
    }
    if (low < -90.0 && lat.low >= -90.0) {
      low = -90.0;
      high = -80.0;
    }
  }
  // Each limit is the pole while the range stays on its near side; a range that already passes a
  // pole is limited by its own end instead.
  return svg::axis_over(low, high, low >= -90.0 ? -90.0 : low, high <= 90.0 ? 90.0 : high);
}

std::string shortest(double value) { return console::format_shortest(value); }

// The station's latitude: a dashed upright line over the plot area with its
// name at the top.
void station(svg::Document& svg, const svg::Panel& panel, double latitude) {
  // The comparison is negated so that not a number, the default for no station, also returns here.
  if (!(latitude >= panel.x.low && latitude <= panel.x.high)) return;
  const double x = panel.x_of(latitude);
  svg.add("g").attr("class", "station").attr("data-latitude", shortest(latitude)).open();
  svg.add("line")
      .attr("x1", x)
      .attr("y1", panel.area.top)
      .attr("x2", x)
      .attr("y2", panel.area.bottom)
      .attr("stroke", "#444444")
      .attr("stroke-width", "1.2")
      .attr("stroke-dasharray", "6,4");
  svg.add("text")
      .attr("x", x + 4.0)
      .attr("y", panel.area.top + 14.0)
      .attr("text-anchor", "start")
      .attr("class", "station-label")
      .text("station " + shortest(latitude) + "\u00b0");
  svg.close();
}

// The bar chart of a single latitude: the figure per elevation.
void write_bar_chart(console::Output& out, const PlotInput& in, const FigureNames& names) {
  const std::vector<double>& e = in.elevations;
  const svg::Range range = svg::finite_range(e);
  double gap = 10.0;
  const std::vector<std::size_t> order = svg::ascending(e);
  for (std::size_t k = 1; k < order.size(); ++k) {
    const double d = e[order[k]] - e[order[k - 1]];
    // Only a positive distance counts, so repeated elevations do not shrink the gap to 0. The gap
    // starts at 10 and can only fall: 10, 20 and 25 give 5, and a lone elevation keeps 10.
    if (d > 0.0 && d < gap) gap = d;
  }
  const double low = range.any ? range.low - gap / 2.0 : 0.0, high = range.any ? range.high + gap / 2.0 : 1.0;
  std::vector<double> values;
  for (std::size_t i = 0; i < e.size(); ++i) values.push_back(cell(in, 0, i));
  // Passing the ends as the limits too keeps the elevation axis from being widened to whole ticks:
  // a lone 30 runs from exactly 25 to 35.
  const svg::Panel panel = {AREA, svg::axis_over(low, high, low, high), svg::figure_axis(values)};
  const double per_degree = (AREA.right - AREA.left) / (panel.x.high - panel.x.low);
  // Six tenths of the room per elevation, at most 60 pixels. Elevations 0 to 80 in tens span 90
  // degrees over 540 pixels, 6 per degree, so a bar is 10 * 6 * 0.6 = 36 wide.
  const double bar = std::min(60.0, gap * per_degree * 0.6);
  const std::string title = std::string(names.title) + " above each elevation at latitude " +
                            shortest(in.latitudes[0]) + "\u00b0: height " + shortest(in.height_km) +
                            " km, inclination " + shortest(in.inclination_deg) + "\u00b0, scan step " +
                            shortest(in.step_deg) + "\u00b0";
  svg::Document svg(WIDTH, HEIGHT, title);
  svg.add("g").attr("class", "panel").open();
  svg::grid(svg, panel);
  svg.add("g").attr("class", "bars").attr("fill", svg::curve_colour(0)).open();
  const int decimals = panel.y.decimals + 1;
  for (std::size_t i = 0; i < e.size(); ++i) {
    const double x = panel.x_of(e[i]), v = values[i];
    const bool none = names.may_be_none && std::isnan(v);
    const double top = none ? AREA.bottom : panel.y_of(v);
    if (!none)
      svg.add("rect")
          .attr("class", "bar")
          .attr("data-elevation", shortest(e[i]))
          .attr("x", x - bar / 2.0)
          .attr("y", top)
          .attr("width", bar)
          .attr("height", AREA.bottom - top);
    svg.add("text")
        .attr("x", x)
        .attr("y", top - 5.0)
        .attr("text-anchor", "middle")
        .attr("class", "bar-label")
        .attr("fill", "#000000")
        .text(none ? std::string("no pass") : svg::fixed(v, decimals));
  }
  svg.close();
  svg::plot_area(svg, panel);
  svg::ticks(svg, panel, "\u00b0");
  svg.close();
  svg::axis_labels(svg, AREA, "elevation (degrees)", names.axis);
  out.write(svg.finish());
}

}  // namespace

FigureNames figure_names(PlotFigure figure) {
  // No gap and no wait: the station sees a satellite all the time.
  static constexpr const char* ALWAYS = "0 (always seen)";
  if (request::is_revisit_figure(figure)) {
    const request::RevisitFigure& r = request::revisit_figure_of(figure);
    FigureNames names = {r.title, r.axis, r.unit, r.may_be_none, r.least_is_best};
    if (r.of_gaps) names.zero = ALWAYS;
    // A figure of the worst station longitude says so in its title and axis
    // (the least coverage, accesses and mean access, the most of a gap).
    if (request::is_worst_figure(figure)) {
      // Made once and never destroyed, since the names handed out point
      // into it.
      static const auto& worst = *[] {
        auto* made = new std::vector<std::pair<std::string, std::string>>;
        for (const request::RevisitFigure& f : request::revisit_figures) {
          std::string title = f.title;
          // The cast to unsigned char is needed because tolower is undefined for negative values
          // other than EOF.
          title[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(title[0])));
          made->emplace_back("Worst " + title, std::string("worst ") + f.axis);
        }
        return made;
      }();
      // The list was filled in table order, so the distance of r from the start of the table is
      // its index; this needs r to refer into that table, not to a copy.
      const auto& [title, axis] = worst[static_cast<std::size_t>(&r - request::revisit_figures)];
      names.title = title.c_str();
      names.axis = axis.c_str();
    }
    return names;
  }
  switch (figure) {
    case PlotFigure::passes_per_day:
      return {"Passes per day", "passes per day", "passes/day", false};
    case PlotFigure::mean_pass_min:
      return {"Mean pass in minutes", "mean pass (minutes)", "min", true};
    case PlotFigure::longest_pass_min:
      return {"Longest pass in minutes", "longest pass (minutes)", "min", true};
    // Minutes per day has no case of its own and takes the return after the switch.
    default:
      break;
  }
  return {"Minutes per day", "minutes per day", "min/day", false};
}

void write_svg_plot(console::Output& out, const PlotInput& in) {
  const FigureNames names = figure_names(in.figure);
  // The bar chart reads latitudes[0], which this test guarantees. An empty list goes on and draws
  // a panel without points.
  if (in.latitudes.size() == 1) return write_bar_chart(out, in, names);
  std::vector<double> all_values;
  for (const auto& row : in.values) all_values.insert(all_values.end(), row.begin(), row.end());
  const svg::Panel panel = {AREA, latitude_axis(in.latitudes), svg::figure_axis(all_values)};

  // A curve per elevation through the latitudes in ascending order.
  const std::vector<std::size_t> order = svg::ascending(in.latitudes);
  std::vector<svg::Curve> curves(in.elevations.size());
  std::vector<std::string> labels;
  for (std::size_t i = 0; i < in.elevations.size(); ++i) {
    curves[i].elevation = console::format_shortest(in.elevations[i]);
    labels.push_back(curves[i].elevation + "\u00b0");
    // xs and ys grow together, so a missing cell still takes its place as not a number and the
    // curve can break there.
    for (const std::size_t j : order) {
      curves[i].xs.push_back(in.latitudes[j]);
      curves[i].ys.push_back(cell(in, j, i));
    }
  }

  const std::string title = std::string(names.title) + " above each elevation: height " +
                            console::format_shortest(in.height_km) + " km, inclination " +
                            console::format_shortest(in.inclination_deg) + "\u00b0, scan step " +
                            console::format_shortest(in.step_deg) + "\u00b0";
  svg::Document svg(WIDTH, HEIGHT, title);
  svg.add("g").attr("class", "panel").open();
  svg::curve_panel(svg, panel, curves, names.may_be_none, "\u00b0");
  station(svg, panel, in.station_latitude_deg);
  svg.close();
  svg::axis_labels(svg, AREA, "observer latitude (degrees)", names.axis);
  svg::curve_legend(svg, LEGEND_LEFT, AREA.top, AREA.bottom, labels);
  out.write(svg.finish());
}

}  // namespace report
