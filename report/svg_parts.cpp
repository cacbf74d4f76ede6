/*
 * Turns data into axes, pixel positions and SVG text for the plots. A range from finite_range goes
 * through axis_over to become an axis, place maps values onto it, and px writes the resulting
 * coordinates. The drawing functions append to the caller's string and keep no state.
 */
#include "report/svg_parts.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

#include "report/plot_svg.hpp"

namespace report::svg {

std::string fixed(double value, int decimals) {
  char text[400];  // room for any double in fixed notation with two decimals
  const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
  // to_chars writes no terminating zero, so the string ends at result.ptr; a number too long for
  // the buffer gives "?".
  return result.ec == std::errc() ? std::string(text, result.ptr) : std::string("?");
}

std::string px(double value) { return fixed(value, 2); }

// Only content is escaped; anchor and extra go in as they are, and extra needs its own leading
// space.
void text(std::string& svg, double x, double y, const char* anchor, const std::string& content,
          const std::string& extra) {
  svg += "<text x=\"" + px(x) + "\" y=\"" + px(y) + "\" text-anchor=\"" + anchor + "\"" + extra + ">" +
         xml_escaped(content) + "</text>\n";
}

Axis axis_over(double low, double high, double clip_low, double clip_high, int parts) {
  const Ticks t = nice_ticks(low, high, parts);
  // With -90 to 90 in ten parts the ticks run from -100 to 100 by 20; clipping to the poles leaves
  // the ends at -90 and 90 and the ticks -80 to 80.
  Axis axis = {std::max(t.first, clip_low), std::min(t.last(), clip_high), {}, t.decimals};
  for (int k = 0; k < t.count; ++k) {
    const double value = t.first + k * t.step;
    if (value >= axis.low && value <= axis.high) axis.ticks.push_back(value);
  }
  return axis;
}

double place(double value, const Axis& axis, double from, double to) {
  // Clamping would let not-a-number through, so it is caught first. An axis needs low < high; from
  // may exceed to, which makes larger values stand higher.
  if (std::isnan(value)) return from;
  const double share = (value - axis.low) / (axis.high - axis.low);
  return from + (to - from) * std::clamp(share, 0.0, 1.0);
}

namespace {

constexpr const char* COLOURS[] = {"#1f77b4", "#d62728", "#2ca02c", "#ff7f0e", "#9467bd", "#8c564b",
                                   "#e377c2", "#7f7f7f", "#bcbd22", "#17becf", "#000080", "#808000",
                                   "#008080", "#800000", "#ff00ff", "#000000"};
constexpr std::size_t COLOUR_COUNT = sizeof COLOURS / sizeof COLOURS[0];
constexpr const char* DASHES[] = {"", "8,4", "2,3", "8,3,2,3"};
constexpr std::size_t DASH_COUNT = sizeof DASHES / sizeof DASHES[0];

}  // namespace

const char* curve_colour(std::size_t i) { return COLOURS[i % COLOUR_COUNT]; }
// The dash pattern changes after each full round of 16 colours: index 16 has the first colour
// again, but with "8,4".
const char* curve_dashes(std::size_t i) { return DASHES[(i / COLOUR_COUNT) % DASH_COUNT]; }

void curve_legend(std::string& svg, double left, double top, double bottom, const std::vector<std::string>& labels) {
  // Rows close up to fit: over a height of 370, 15 labels stand 22 apart and 36 about 9.6.
  const double spacing =
      labels.empty() ? 0.0 : std::min(22.0, (bottom - top - 24.0) / static_cast<double>(labels.size()));
  svg += "<g class=\"legend\">\n";
  text(svg, left, top + 4.0, "start", "elevation", " font-weight=\"bold\"");
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const double y = top + 24.0 + spacing * static_cast<double>(i);
    const char* dashes = curve_dashes(i);
    svg += "<line x1=\"" + px(left) + "\" y1=\"" + px(y) + "\" x2=\"" + px(left + 30.0) + "\" y2=\"" + px(y) +
           "\" stroke=\"" + curve_colour(i) + "\" stroke-width=\"2\"";
    if (*dashes != '\0') svg += std::string(" stroke-dasharray=\"") + dashes + "\"";
    svg += "/>\n";
    text(svg, left + 38.0, y + 4.0, "start", labels[i], " class=\"legend-entry\"");
  }
  svg += "</g>\n";
}

Range finite_range(const std::vector<double>& values) {
  Range range = {0.0, 0.0, false};
  for (const double v : values) {
    if (!std::isfinite(v)) continue;
    // The first finite value replaces the zeros, which mean nothing while any is false.
    range.low = range.any ? std::min(range.low, v) : v;
    range.high = range.any ? std::max(range.high, v) : v;
    range.any = true;
  }
  return range;
}

}  // namespace report::svg
