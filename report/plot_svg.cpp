#include "report/plot_svg.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <iterator>
#include <limits>
#include <numeric>
#include <system_error>

#include "console/numio.hpp"
#include "report/svg_parts.hpp"

namespace report {

namespace {

// The canvas and the plot area inside it, pixels.
constexpr int WIDTH = 800;
constexpr int HEIGHT = 500;
constexpr double AREA_LEFT = 80.0;
constexpr double AREA_TOP = 60.0;
constexpr double AREA_RIGHT = 620.0;
constexpr double AREA_BOTTOM = 430.0;
constexpr double LEGEND_LEFT = 645.0;
constexpr int MARKED_POINTS = 40;  // latitudes up to which each point gets a marker

using svg::Axis;
using svg::axis_over;
using svg::finite_range;
using svg::fixed;
using svg::place;
using svg::px;
using svg::Range;

// The survey's latitudes in ascending order as indices into it; a repeated
// latitude keeps its survey order; not-a-number sorts last.
std::vector<std::size_t> ascending(const std::vector<double>& latitudes) {
  std::vector<std::size_t> order(latitudes.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const bool a_nan = std::isnan(latitudes[a]), b_nan = std::isnan(latitudes[b]);
    if (a_nan || b_nan) return !a_nan && b_nan;
    return latitudes[a] < latitudes[b];
  });
  return order;
}

double cell(const PlotInput& in, std::size_t j, std::size_t i) {
  return j < in.values.size() && i < in.values[j].size() ? in.values[j][i] : std::nan("");
}

using svg::text;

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

Ticks nice_ticks(double low, double high, int parts) {
  // The step: the smallest of 1, 2 or 5 times a power of ten that divides
  // the range into at most `parts` parts.
  const double raw = (high - low) / static_cast<double>(parts < 1 ? 1 : parts);
  if (!(std::isfinite(low) && std::isfinite(high) && raw >= std::numeric_limits<double>::min() && std::isfinite(raw)))
    return nice_ticks(0.0, 1.0, parts);
  int power = static_cast<int>(std::floor(std::log10(raw)));
  double unit = std::pow(10.0, power);
  int multiple = 1;
  // (A step equal to raw but for the rounding of 10^power counts as equal.)
  while (multiple * unit < raw * (1.0 - 1e-12)) {
    if (multiple == 5) {
      multiple = 1;
      unit = std::pow(10.0, ++power);
    } else {
      multiple = multiple == 1 ? 2 : 5;
    }
  }
  const double step = multiple * unit;
  // Whole steps that enclose the range; the small allowance keeps a range
  // end that is a tick, such as 90 or 0.6, from widening the axis by the
  // rounding of its quotient (an end a billionth of a step beyond a tick
  // is drawn at that tick).
  const double first = std::floor(low / step + 1e-9);
  const double last = std::ceil(high / step - 1e-9);
  Ticks ticks;
  ticks.first = first * step;
  ticks.step = step;
  ticks.count = static_cast<int>(last - first) + 1;
  ticks.decimals = std::max(0, -power);
  return ticks;
}

std::string xml_escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        out += c;
    }
  return out;
}

void write_svg_plot(console::Output& out, const PlotInput& in) {
  const std::vector<std::size_t> order = ascending(in.latitudes);

  // Latitude axis: the surveyed range, or 10 degrees around one latitude,
  // widened to whole ticks but not past a pole that the survey stays within.
  const Range lat = finite_range(in.latitudes);
  double lat_low = lat.any ? lat.low : -90.0, lat_high = lat.any ? lat.high : 90.0;
  if (!(lat_low < lat_high)) {
    lat_low -= 5.0;
    lat_high += 5.0;
    if (lat_high > 90.0 && lat.high <= 90.0) {
      lat_low = 80.0;
      lat_high = 90.0;
    }
    if (lat_low < -90.0 && lat.low >= -90.0) {
      lat_low = -90.0;
      lat_high = -80.0;
    }
  }
  const Axis x_axis =
      axis_over(lat_low, lat_high, lat_low >= -90.0 ? -90.0 : lat_low, lat_high <= 90.0 ? 90.0 : lat_high);
  // Minutes axis: from 0 to the largest cell, widened to whole ticks.
  std::vector<double> all_minutes;
  for (const auto& row : in.values) all_minutes.insert(all_minutes.end(), row.begin(), row.end());
  const Range minutes = finite_range(all_minutes);
  const double top = minutes.any ? std::max(minutes.high, 0.0) : 0.0;
  const double bottom = minutes.any ? std::min(minutes.low, 0.0) : 0.0;
  const double infinity = std::numeric_limits<double>::infinity();
  const Axis y_axis = top > bottom ? axis_over(bottom, top, -infinity, infinity) : axis_over(0.0, 1.0, 0.0, 1.0);

  const auto x_of = [&](double latitude) { return place(latitude, x_axis, AREA_LEFT, AREA_RIGHT); };
  const auto y_of = [&](double value) { return place(value, y_axis, AREA_BOTTOM, AREA_TOP); };

  const FigureNames names = figure_names(in.figure);
  const std::string title = std::string(names.title) + " above each elevation: height " +
                            console::format_shortest(in.height_km) + " km, inclination " +
                            console::format_shortest(in.inclination_deg) + "\u00b0, step " +
                            console::format_shortest(in.step_deg) + "\u00b0";

  std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(WIDTH) + "\" height=\"" +
         std::to_string(HEIGHT) + "\" viewBox=\"0 0 " + std::to_string(WIDTH) + " " + std::to_string(HEIGHT) +
         "\" font-family=\"sans-serif\" font-size=\"12\">\n";
  svg += "<title>" + xml_escaped(title) + "</title>\n";
  svg += "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
  text(svg, WIDTH / 2.0, 30.0, "middle", title, " class=\"title\" font-size=\"15\"");

  // Grid lines and ticks with their labels.
  svg += "<g class=\"grid\" stroke=\"#dddddd\" stroke-width=\"1\">\n";
  for (const double value : x_axis.ticks) {
    const std::string x = px(x_of(value));
    svg += "<line x1=\"" + x + "\" y1=\"" + px(AREA_TOP) + "\" x2=\"" + x + "\" y2=\"" + px(AREA_BOTTOM) + "\"/>\n";
  }
  for (const double value : y_axis.ticks) {
    const std::string y = px(y_of(value));
    svg += "<line x1=\"" + px(AREA_LEFT) + "\" y1=\"" + y + "\" x2=\"" + px(AREA_RIGHT) + "\" y2=\"" + y + "\"/>\n";
  }
  svg += "</g>\n";
  svg += "<rect class=\"plot-area\" x=\"" + px(AREA_LEFT) + "\" y=\"" + px(AREA_TOP) + "\" width=\"" +
         px(AREA_RIGHT - AREA_LEFT) + "\" height=\"" + px(AREA_BOTTOM - AREA_TOP) +
         "\" fill=\"none\" stroke=\"#000000\"/>\n";
  for (const double value : x_axis.ticks) {
    const double x = x_of(value);
    svg += "<line x1=\"" + px(x) + "\" y1=\"" + px(AREA_BOTTOM) + "\" x2=\"" + px(x) + "\" y2=\"" +
           px(AREA_BOTTOM + 5.0) + "\" stroke=\"#000000\"/>\n";
    text(svg, x, AREA_BOTTOM + 19.0, "middle", fixed(value, x_axis.decimals) + "\u00b0", " class=\"x-tick\"");
  }
  for (const double value : y_axis.ticks) {
    const double y = y_of(value);
    svg += "<line x1=\"" + px(AREA_LEFT - 5.0) + "\" y1=\"" + px(y) + "\" x2=\"" + px(AREA_LEFT) + "\" y2=\"" + px(y) +
           "\" stroke=\"#000000\"/>\n";
    text(svg, AREA_LEFT - 8.0, y + 4.0, "end", fixed(value, y_axis.decimals), " class=\"y-tick\"");
  }
  text(svg, (AREA_LEFT + AREA_RIGHT) / 2.0, AREA_BOTTOM + 42.0, "middle", "observer latitude (degrees)",
       " class=\"x-label\"");
  const double y_label_middle = (AREA_TOP + AREA_BOTTOM) / 2.0;
  text(svg, 24.0, y_label_middle, "middle", names.axis,
       (" class=\"y-label\" transform=\"rotate(-90 24.00 " + px(y_label_middle) + ")\"").c_str());

  // The curves, then the legend.
  const bool marked = in.latitudes.size() <= static_cast<std::size_t>(MARKED_POINTS);
  for (std::size_t i = 0; i < in.elevations.size(); ++i) {
    const std::string colour = svg::curve_colour(i);
    const char* dashes = svg::curve_dashes(i);
    std::string path, markers;
    bool broken = true;  // the next point starts a piece of the curve
    for (const std::size_t j : order) {
      const double value = cell(in, j, i);
      if (names.may_be_none && std::isnan(value)) {
        broken = true;
        continue;
      }
      const std::string x = px(x_of(in.latitudes[j])), y = px(y_of(value));
      path += (path.empty() ? "" : " ") + std::string(broken ? "M" : "L") + x + "," + y;
      broken = false;
      if (marked) markers += "<circle class=\"point\" cx=\"" + x + "\" cy=\"" + y + "\" r=\"3\"/>\n";
    }
    svg += "<g class=\"elevation\" stroke=\"" + colour + "\" fill=\"" + colour + "\">\n";
    svg += "<path class=\"curve\" fill=\"none\" stroke-width=\"2\"";
    if (*dashes != '\0') svg += std::string(" stroke-dasharray=\"") + dashes + "\"";
    svg += " d=\"" + path + "\"/>\n" + markers + "</g>\n";
  }
  std::vector<std::string> labels;
  for (const double elevation : in.elevations) labels.push_back(console::format_shortest(elevation) + "\u00b0");
  svg::curve_legend(svg, LEGEND_LEFT, AREA_TOP, AREA_BOTTOM, labels);
  svg += "</svg>\n";
  out.write(svg);
}

}  // namespace report
