/*
 * Draws the bars of passes over time as one SVG document, built in memory and sent to the output
 * with a single write at the end. The layout is settled first: the number of lanes fixes a row's
 * height, the rows fix the bottom of the plot area, and that together with the legend fixes the
 * canvas. Times arrive in seconds and are divided by the time axis's unit before the panel turns
 * them into pixels, while rows are placed directly in pixels. SVG paints in document order, so the
 * grid and day lines go in before the bars, and the plot area and ticks after them. Each group
 * opened must be closed in turn, or later elements would land inside it.
 */
#include "report/timeline_plot.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "console/numio.hpp"
#include "report/svg_parts.hpp"

namespace report {

namespace {

// The canvas, pixels: its width; the plot area's left and top edges, its
// right edge without a legend and with one; the legend's left edge and the
// spacing of its entries; a row's lanes (one lane alone is taller) between
// two paddings; below the plot area, the ticks' labels and the axis label.
constexpr double WIDTH = 1000.0, AREA_LEFT = 80.0, AREA_TOP = 80.0, AREA_RIGHT = 960.0;
constexpr double AREA_RIGHT_WITH_LEGEND = 830.0, LEGEND_LEFT = 850.0, LEGEND_SPACING = 20.0;
constexpr double SINGLE_LANE = 20.0, LANE = 10.0, ROW_PADDING = 6.0, BELOW_AREA = 70.0;
constexpr double HOUR_S = 3600.0, DAY_S = 86400.0;

std::string shortest(double value) { return console::format_shortest(value); }

// The time axis over 0 to span_s in the unit of `unit_s`: hours, or
// minutes for a span under 3 hours.
struct TimeAxis {
  svg::Axis axis;
  // Seconds in one unit of the axis. Every time must be divided by it before Panel::x_of: 5400 s
  // on a minutes axis is 5400 / 60 = 90.
  double unit_s;
  const char* unit;  // after a tick's value
  const char* label;
};

TimeAxis time_axis(double span_s) {
  // A span of exactly 3 hours already takes the hours axis, with ticks at 0, 1, 2 and 3.
  if (span_s < 3.0 * HOUR_S) {
    const double minutes = span_s / 60.0;
    return {svg::axis_over(0.0, minutes, 0.0, minutes, 12), 60.0, " min", "minutes from time 0"};
  }
  const double hours = span_s / HOUR_S;
  static constexpr double STEPS[] = {1.0, 2.0, 3.0, 6.0, 12.0, 24.0, 48.0};
  double step = STEPS[6];
  // The steps ascend, so the first that gives at most 12 parts is the finest that fits. For 36
  // hours, 1 gives 36 parts, 2 gives 18 and 3 gives 12, so ticks stand every 3 hours. The tiny
  // slack keeps a rounding error in the quotient from pushing an exact fit to the next step.
  for (const double s : STEPS)
    if (hours / s <= 12.0 * (1.0 + 1e-12)) {
      step = s;
      break;
    }
  svg::Axis axis = {0.0, hours, {}, 0};
  // Multiplying rather than adding up the step keeps rounding errors from accumulating; the slack
  // keeps the tick at the right edge.
  for (int k = 0; k * step <= hours * (1.0 + 1e-12); ++k) axis.ticks.push_back(k * step);
  return {axis, HOUR_S, " h", "hours from time 0"};
}

// The title: the span, the orbit, the station, the pattern and the motion.
std::string title_of(const TimelineInput& in) {
  // A span that is not a whole number of days shows as a fraction: 10800 s reads "0.125 days".
  const double days = in.span_s / DAY_S;
  const request::Constellation& c = in.constellation;
  std::string title = "Passes over the first " + (days == 1.0 ? std::string("day") : shortest(days) + " days") +
                      ": height " + shortest(in.height_km) + " km, inclination " + shortest(in.inclination_deg) +
                      "\u00b0, latitude " + shortest(in.latitude_deg) + "\u00b0, longitude " +
                      shortest(in.longitude_deg) + "\u00b0";
  if (c.total > 1)
    title += ", Walker " + std::to_string(c.total) + "/" + std::to_string(c.planes) + "/" + std::to_string(c.phasing);
  if (!in.j2) title += ", two-body motion";
  return title;
}

// Lanes imply several satellites, so they are tested first; the second case is then a pattern too
// large for lanes, and the last a single satellite.
std::string reading_of(const TimelineInput& in, bool lanes) {
  const std::string bar = "from its rise above the row's elevation to its fall below it";
  if (lanes) return "A lane per satellite, a bar per pass " + bar + "; white across a row: the station waits";
  if (in.constellation.total > 1)
    return "A bar per pass of any of the " + std::to_string(in.constellation.total) + " satellites, " + bar +
           "; white: the station waits";
  return "A bar per pass, " + bar + "; white: the station waits";
}

void line(svg::Document& svg, double x1, double y1, double x2, double y2) {
  svg.add("line").attr("x1", x1).attr("y1", y1).attr("x2", x2).attr("y2", y2);
}

// The whole days' dashed lines, and each day's name over its part of the
// axis (a part of at least a quarter of a day).
void days(svg::Document& svg, const svg::Panel& panel, double span_s, double unit_s) {
  // Past this point the span exceeds a day, so the axis is in hours.
  if (span_s <= DAY_S) return;
  const svg::Box& a = panel.area;
  svg.add("g").attr("class", "days").attr("stroke", "#888888").attr("stroke-dasharray", "4,3").open();
  // The strict comparison leaves out a day that ends with the span, where the line would fall on
  // the plot area's right edge.
  for (int d = 1; d * DAY_S < span_s; ++d)
    line(svg, panel.x_of(d * DAY_S / unit_s), a.top, panel.x_of(d * DAY_S / unit_s), a.bottom);
  svg.close();
  for (int d = 0; d * DAY_S < span_s; ++d) {
    const double from = d * DAY_S, to = std::min((d + 1) * DAY_S, span_s);
    // Only the last part can be this short. With a span of 190080 s (2.2 days) the third part is
    // 17280 s, under 21600 s, and goes unnamed, though its dashed line is drawn.
    if (to - from < DAY_S / 4.0) continue;
    svg.add("text")
        .attr("x", panel.x_of((from + to) / 2.0 / unit_s))
        .attr("y", a.top - 8.0)
        .attr("text-anchor", "middle")
        .attr("class", "day")
        .text("day " + std::to_string(d + 1));
  }
}

// The legend of the satellites' colours: plane and slot of each.
void legend(svg::Document& svg, const request::Constellation& c) {
  // Satellites are numbered plane by plane, so the quotient by this gives the plane and the
  // remainder the slot: with 6 satellites in 3 planes, satellite 5 is plane 2, slot 1. The planes
  // must divide the total, and neither may be zero.
  const int per_plane = c.total / c.planes;
  svg.add("g").attr("class", "legend").open();
  svg.add("text").attr("x", LEGEND_LEFT).attr("y", AREA_TOP + 4.0).attr("font-weight", "bold").text("satellite");
  for (int s = 0; s < c.total; ++s) {
    const double y = AREA_TOP + 24.0 + LEGEND_SPACING * s;
    svg.add("rect")
        .attr("x", LEGEND_LEFT)
        .attr("y", y - 5.0)
        .attr("width", 24.0)
        .attr("height", 10.0)
        .attr("fill", svg::curve_colour(static_cast<std::size_t>(s)));
    svg.add("text")
        .attr("x", LEGEND_LEFT + 32.0)
        .attr("y", y + 4.0)
        .attr("class", "legend-entry")
        .text(std::to_string(s) + ": plane " + std::to_string(s / per_plane) + ", slot " +
              std::to_string(s % per_plane));
  }
  svg.close();
}

}  // namespace

void write_svg_timeline(console::Output& out, const TimelineInput& in) {
  const int total = std::max(in.constellation.total, 1);
  const bool lanes = total > 1 && total <= timeline_coloured_satellites;
  const int lane_count = lanes ? total : 1;
  const double lane = lanes ? LANE : SINGLE_LANE;
  const double row = lane_count * lane + 2.0 * ROW_PADDING;
  const std::size_t rows = in.elevations_deg.size();
  const double bottom = AREA_TOP + row * static_cast<double>(rows);
  const double legend_bottom = lanes ? AREA_TOP + 24.0 + LEGEND_SPACING * total : 0.0;
  // The legend can reach lower than the rows. Ten satellites and one elevation put the bottom at
  // 80 + 112 = 192, which asks for 262, but the legend ends at 304, so the canvas is 324 high.
  const double height = std::max(bottom + BELOW_AREA, legend_bottom + 20.0);
  const TimeAxis time = time_axis(in.span_s);
  // The vertical axis is a placeholder without ticks, since rows are placed by pixel arithmetic.
  const svg::Panel panel = {
      {AREA_LEFT, AREA_TOP, lanes ? AREA_RIGHT_WITH_LEGEND : AREA_RIGHT, bottom}, time.axis, {0.0, 1.0, {}, 0}};

  svg::Document svg(WIDTH, height, title_of(in));
  svg.add("text")
      .attr("x", WIDTH / 2.0)
      .attr("y", 52.0)
      .attr("text-anchor", "middle")
      .attr("class", "subtitle")
      .text(reading_of(in, lanes));
  svg.add("g").attr("class", "panel").open();
  svg::grid(svg, panel);
  svg.add("g").attr("class", "row-lines").attr("stroke", "#bbbbbb").open();
  for (std::size_t k = 1; k < rows; ++k) {
    const double y = AREA_TOP + row * static_cast<double>(k);
    line(svg, panel.area.left, y, panel.area.right, y);
  }
  svg.close();
  days(svg, panel, in.span_s, time.unit_s);

  // The rows from the bottom up in ascending elevation.
  const std::vector<std::size_t> order = svg::ascending(in.elevations_deg);
  const char* one_colour = svg::curve_colour(0);
  svg.add("g").attr("class", "passes").attr("stroke-width", 1).open();
  for (std::size_t k = 0; k < order.size(); ++k) {
    const std::size_t l = order[k];
    // Row 0 of the ascending order touches the bottom. With two single-lane rows of 32 the bottom
    // is 144, and the tops are 112 and then 80.
    const double top = bottom - row * static_cast<double>(k + 1);
    svg.add("text")
        .attr("x", AREA_LEFT - 8.0)
        .attr("y", top + row / 2.0 + 4.0)
        .attr("text-anchor", "end")
        .attr("class", "row-label")
        .attr("stroke", "none")
        .attr("fill", "#000000")
        .text(shortest(in.elevations_deg[l]) + "\u00b0");
    {
      svg::Element group = svg.add("g");
      group.attr("class", "row").attr("data-elevation", shortest(in.elevations_deg[l]));
      // With one colour the bars inherit it from the group; with lanes each bar sets its own
      // below.
      if (!lanes) group.attr("fill", one_colour).attr("stroke", one_colour);
      group.open();
    }
    // Passes are indexed by the elevation's place in the input, not its sorted place. An elevation
    // without a list keeps its row, left empty.
    if (l < in.passes.size())
      for (const TimelinePass& p : in.passes[l]) {
        const double x0 = panel.x_of(p.start_s / time.unit_s), x1 = panel.x_of(p.end_s / time.unit_s);
        // A satellite number outside the pattern is drawn in the nearest end lane, so no bar
        // leaves its row or picks a colour the legend lacks; data-satellite keeps the number as
        // given.
        const int place = lanes ? std::clamp(p.satellite, 0, total - 1) : 0;
        svg::Element bar = svg.add("rect");
        bar.attr("class", "pass")
            .attr("data-satellite", p.satellite)
            .attr("x", x0)
            .attr("y", top + ROW_PADDING + lane * place + 1.0)
            .attr("width", x1 - x0)
            .attr("height", lane - 2.0);
        if (lanes) {
          const char* colour = svg::curve_colour(static_cast<std::size_t>(place));
          bar.attr("fill", colour).attr("stroke", colour);
        }
      }
    svg.close();
  }
  svg.close();
  svg::plot_area(svg, panel);
  svg::ticks(svg, panel, time.unit);
  svg.close();
  svg::axis_labels(svg, panel.area, time.label, "elevation");
  if (lanes) legend(svg, in.constellation);
  out.write(svg.finish());
}

}  // namespace report
