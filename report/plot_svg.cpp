#include "report/plot_svg.hpp"

#include <cmath>
#include <cstddef>
#include <string>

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
  return j < in.values.size() && i < in.values[j].size() ? in.values[j][i] : std::nan("");
}

// The latitude axis: the surveyed range, or 10 degrees around one latitude,
// widened to whole ticks but not past a pole that the survey stays within.
svg::Axis latitude_axis(const std::vector<double>& latitudes) {
  const svg::Range lat = svg::finite_range(latitudes);
  double low = lat.any ? lat.low : -90.0, high = lat.any ? lat.high : 90.0;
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
  return svg::axis_over(low, high, low >= -90.0 ? -90.0 : low, high <= 90.0 ? 90.0 : high);
}

}  // namespace

FigureNames figure_names(PlotFigure figure) {
  switch (figure) {
    case PlotFigure::passes_per_day:
      return {"Passes per day", "passes per day", "passes/day", false};
    case PlotFigure::mean_pass_min:
      return {"Mean pass in minutes", "mean pass (minutes)", "min", true};
    case PlotFigure::longest_pass_min:
      return {"Longest pass in minutes", "longest pass (minutes)", "min", true};
    case PlotFigure::minutes_per_day:
      break;
  }
  return {"Minutes per day", "minutes per day", "min/day", false};
}

void write_svg_plot(console::Output& out, const PlotInput& in) {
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
    for (const std::size_t j : order) {
      curves[i].xs.push_back(in.latitudes[j]);
      curves[i].ys.push_back(cell(in, j, i));
    }
  }

  const FigureNames names = figure_names(in.figure);
  const std::string title = std::string(names.title) + " above each elevation: height " +
                            console::format_shortest(in.height_km) + " km, inclination " +
                            console::format_shortest(in.inclination_deg) + "\u00b0, step " +
                            console::format_shortest(in.step_deg) + "\u00b0";
  svg::Document svg(WIDTH, HEIGHT, title);
  svg.add("g").attr("class", "panel").open();
  svg::curve_panel(svg, panel, curves, names.may_be_none, "\u00b0");
  svg.close();
  svg::axis_labels(svg, AREA, "observer latitude (degrees)", names.axis);
  svg::curve_legend(svg, LEGEND_LEFT, AREA.top, AREA.bottom, labels);
  out.write(svg.finish());
}

}  // namespace report
