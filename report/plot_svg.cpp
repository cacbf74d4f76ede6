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

// Colours told apart on screen and in print; past the 16th the colours come
// round again with dashes.
constexpr const char* COLOURS[] = {"#1f77b4", "#d62728", "#2ca02c", "#ff7f0e", "#9467bd", "#8c564b",
                                   "#e377c2", "#7f7f7f", "#bcbd22", "#17becf", "#000080", "#808000",
                                   "#008080", "#800000", "#ff00ff", "#000000"};
constexpr std::size_t COLOUR_COUNT = std::size(COLOURS);
constexpr const char* DASHES[] = {"", "8,4", "2,3", "8,3,2,3"};

std::string to_text(double value, std::chars_format format, int precision) {
  char text[400];  // room for any double in fixed notation with two decimals
  const auto result = std::to_chars(text, text + sizeof text, value, format, precision);
  return result.ec == std::errc() ? std::string(text, result.ptr) : std::string("?");
}

std::string fixed(double value, int decimals) { return to_text(value, std::chars_format::fixed, decimals); }

// A pixel coordinate: two decimals.
std::string px(double value) { return fixed(value, 2); }

// An axis: the values from low to high, and the ticks that fall within.
struct Axis {
  double low, high;
  std::vector<double> ticks;
  int decimals;
};

Axis axis_over(double low, double high, double clip_low, double clip_high) {
  const Ticks t = nice_ticks(low, high);
  Axis axis = {std::max(t.first, clip_low), std::min(t.last(), clip_high), {}, t.decimals};
  for (int k = 0; k < t.count; ++k) {
    const double value = t.first + k * t.step;
    if (value >= axis.low && value <= axis.high) axis.ticks.push_back(value);
  }
  return axis;
}

// Where value falls on an axis that maps onto the pixels from `from` to
// `to`, held within them (note 3 of write_svg_plot).
double place(double value, const Axis& axis, double from, double to) {
  if (std::isnan(value)) return from;
  const double share = (value - axis.low) / (axis.high - axis.low);
  return from + (to - from) * std::clamp(share, 0.0, 1.0);
}

// The range of the finite values, or nothing when none is finite.
struct Range {
  double low, high;
  bool any;
};

Range finite_range(const std::vector<double>& values) {
  Range range = {0.0, 0.0, false};
  for (const double v : values) {
    if (!std::isfinite(v)) continue;
    range.low = range.any ? std::min(range.low, v) : v;
    range.high = range.any ? std::max(range.high, v) : v;
    range.any = true;
  }
  return range;
}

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
  return j < in.minutes.size() && i < in.minutes[j].size() ? in.minutes[j][i] : std::nan("");
}

void text(std::string& svg, double x, double y, const char* anchor, const std::string& content,
          const char* extra = "") {
  svg += "<text x=\"" + px(x) + "\" y=\"" + px(y) + "\" text-anchor=\"" + anchor + "\"" + extra + ">" +
         xml_escaped(content) + "</text>\n";
}

}  // namespace

Ticks nice_ticks(double low, double high) {
  // The step: the smallest of 1, 2 or 5 times a power of ten that divides
  // the range into at most ten parts.
  const double raw = (high - low) / 10.0;
  if (!(std::isfinite(low) && std::isfinite(high) && raw >= std::numeric_limits<double>::min() && std::isfinite(raw)))
    return nice_ticks(0.0, 1.0);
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
  for (const auto& row : in.minutes) all_minutes.insert(all_minutes.end(), row.begin(), row.end());
  const Range minutes = finite_range(all_minutes);
  const double top = minutes.any ? std::max(minutes.high, 0.0) : 0.0;
  const double bottom = minutes.any ? std::min(minutes.low, 0.0) : 0.0;
  const double infinity = std::numeric_limits<double>::infinity();
  const Axis y_axis = top > bottom ? axis_over(bottom, top, -infinity, infinity) : axis_over(0.0, 1.0, 0.0, 1.0);

  const auto x_of = [&](double latitude) { return place(latitude, x_axis, AREA_LEFT, AREA_RIGHT); };
  const auto y_of = [&](double value) { return place(value, y_axis, AREA_BOTTOM, AREA_TOP); };

  const std::string title = "Minutes per day above each elevation: height " + console::format_shortest(in.height_km) +
                            " km, inclination " + console::format_shortest(in.inclination_deg) + "\u00b0, step " +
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
  text(svg, 24.0, y_label_middle, "middle", "minutes per day",
       (" class=\"y-label\" transform=\"rotate(-90 24.00 " + px(y_label_middle) + ")\"").c_str());

  // The curves, then the legend.
  const bool marked = in.latitudes.size() <= static_cast<std::size_t>(MARKED_POINTS);
  for (std::size_t i = 0; i < in.elevations.size(); ++i) {
    const std::string colour = COLOURS[i % COLOUR_COUNT];
    const char* dashes = DASHES[(i / COLOUR_COUNT) % std::size(DASHES)];
    std::string path, markers;
    for (const std::size_t j : order) {
      const std::string x = px(x_of(in.latitudes[j])), y = px(y_of(cell(in, j, i)));
      path += (path.empty() ? "M" : " L") + x + "," + y;
      if (marked) markers += "<circle class=\"point\" cx=\"" + x + "\" cy=\"" + y + "\" r=\"3\"/>\n";
    }
    svg += "<g class=\"elevation\" stroke=\"" + colour + "\" fill=\"" + colour + "\">\n";
    svg += "<path class=\"curve\" fill=\"none\" stroke-width=\"2\"";
    if (*dashes != '\0') svg += std::string(" stroke-dasharray=\"") + dashes + "\"";
    svg += " d=\"" + path + "\"/>\n" + markers + "</g>\n";
  }
  const double spacing =
      in.elevations.empty()
          ? 0.0
          : std::min(22.0, (AREA_BOTTOM - AREA_TOP - 24.0) / static_cast<double>(in.elevations.size()));
  svg += "<g class=\"legend\">\n";
  text(svg, LEGEND_LEFT, AREA_TOP + 4.0, "start", "elevation", " font-weight=\"bold\"");
  for (std::size_t i = 0; i < in.elevations.size(); ++i) {
    const double y = AREA_TOP + 24.0 + spacing * static_cast<double>(i);
    const char* dashes = DASHES[(i / COLOUR_COUNT) % std::size(DASHES)];
    svg += "<line x1=\"" + px(LEGEND_LEFT) + "\" y1=\"" + px(y) + "\" x2=\"" + px(LEGEND_LEFT + 30.0) + "\" y2=\"" +
           px(y) + "\" stroke=\"" + COLOURS[i % COLOUR_COUNT] + "\" stroke-width=\"2\"";
    if (*dashes != '\0') svg += std::string(" stroke-dasharray=\"") + dashes + "\"";
    svg += "/>\n";
    text(svg, LEGEND_LEFT + 38.0, y + 4.0, "start", console::format_shortest(in.elevations[i]) + "\u00b0",
         " class=\"legend-entry\"");
  }
  svg += "</g>\n</svg>\n";
  out.write(svg);
}

}  // namespace report
