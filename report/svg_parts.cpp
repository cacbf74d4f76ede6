/*
 * Turns ranges of data into axes with round ticks, places values on them as pixels, and paints
 * frames, curves, legends and colour bars into a document. The tick search is the base: the axis
 * functions call it, then limit its outcome to what the caller allows. A single mapping clamps
 * values to their axis, so an outlier ends on an edge. The painting functions keep no state of
 * their own; they append to the document, so their order decides what covers what. A curve and its
 * legend entry match only because both derive colour and dashes from the same index.
 */
#include "report/svg_parts.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "console/numio.hpp"
#include "report/colour_map.hpp"

namespace report::svg {

// ---- Ticks and axes

Ticks nice_ticks(double low, double high, int parts) {
  // The step: the smallest of 1, 2 or 5 times a power of ten that divides
  // the range into at most `parts` parts.
  const double raw = (high - low) / static_cast<double>(parts < 1 ? 1 : parts);
  // Written as a negation so that not a number fails as well. An empty, reversed, infinite or
  // overflowing range falls back to 0 to 1, which passes this test, so the call nests only once.
  if (!(std::isfinite(low) && std::isfinite(high) && raw >= std::numeric_limits<double>::min() && std::isfinite(raw)))
    return nice_ticks(0.0, 1.0, parts);
  int power = static_cast<int>(std::floor(std::log10(raw)));
  double unit = std::pow(10.0, power);
  int multiple = 1;
  // (A step equal to raw but for the rounding of 10^power counts as equal.)
  while (multiple * unit < raw * (1.0 - 1e-12)) {
    // The multiples run 1, 2, 5 and then 1 of the next power. For 0 to 37 in 5 parts raw is 7.4:
    // the steps 1, 2 and 5 are too small and 10 is taken, which gives ticks from 0 to 40.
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
  // Both ends are ticks, hence the added one: 0 to 40 by 10 counts 5.
  ticks.count = static_cast<int>(last - first) + 1;
  // The power was raised along with the unit, so it still fits the step: 0.05 is 5 times 10^-2 and
  // needs 2 decimals, while steps of 1 or more need none.
  ticks.decimals = std::max(0, -power);
  return ticks;
}

// Widens the range to whole ticks, then cuts it back to the limits and drops the ticks outside
// them. With 25 to 35 in 5 parts the step is 2 and the ticks run from 24 to 36; limits of 25 and
// 35 leave an axis of 25 to 35 with ticks at 26 to 34. Infinite limits cut nothing.
Axis axis_over(double low, double high, double clip_low, double clip_high, int parts) {
  const Ticks t = nice_ticks(low, high, parts);
  Axis axis = {std::max(t.first, clip_low), std::min(t.last(), clip_high), {}, t.decimals};
  for (int k = 0; k < t.count; ++k) {
    const double value = t.first + k * t.step;
    if (value >= axis.low && value <= axis.high) axis.ticks.push_back(value);
  }
  return axis;
}

// Prefers steps that divide a circle evenly over the 20, 50 or 100 that the general search would
// take. A range that is unusable, or fine enough for a step under 10, is left to axis_over.
Axis degree_axis(double low, double high, double clip_low, double clip_high, int parts) {
  static constexpr double STEPS[] = {10.0, 15.0, 30.0, 45.0, 90.0};
  if (!(std::isfinite(low) && std::isfinite(high) && low < high) || nice_ticks(low, high, parts).step < 10.0)
    return axis_over(low, high, clip_low, clip_high, parts);
  const int most = std::max(parts, 6);
  // The widest step stands when even it needs more parts than wanted, so the axis can then have
  // more.
  double step = STEPS[4];
  for (const double s : STEPS) {
    // Counts the parts after widening to whole steps. For -90 to 90 and at most 6 parts, 10 needs
    // 18 and 15 needs 12, but 30 needs exactly 6 and is chosen.
    if (std::ceil(high / s - 1e-9) - std::floor(low / s + 1e-9) <= most) {
      step = s;
      break;
    }
  }
  const double first = std::floor(low / step + 1e-9), last = std::ceil(high / step - 1e-9);
  Axis axis = {std::max(first * step, clip_low), std::min(last * step, clip_high), {}, 0};
  for (double k = first; k <= last; ++k)
    if (k * step >= axis.low && k * step <= axis.high) axis.ticks.push_back(k * step);
  return axis;
}

// The axis includes 0 whatever the values are, so that lengths drawn from 0 can be compared.
// Values of 3 and 17 in 5 parts give 0 to 20. When nothing is finite, or all is 0, there is no
// range to divide and 0 to 1 is used.
Axis figure_axis(const std::vector<double>& values, int parts) {
  const Range range = finite_range(values);
  const double top = range.any ? std::max(range.high, 0.0) : 0.0;
  const double bottom = range.any ? std::min(range.low, 0.0) : 0.0;
  const double infinity = std::numeric_limits<double>::infinity();
  return top > bottom ? axis_over(bottom, top, -infinity, infinity, parts) : axis_over(0.0, 1.0, 0.0, 1.0, parts);
}

double place(double value, const Axis& axis, double from, double to) {
  // Tested first because clamp would let not a number through into the coordinate.
  if (std::isnan(value)) return from;
  const double share = (value - axis.low) / (axis.high - axis.low);
  // The pixel ends may run either way, which is how upward axes are made. On an axis of 0 to 20
  // drawn from 430 up to 60, the value 5 has a share of 0.25 and lands at 430 - 370 * 0.25 =
  // 337.5.
  return from + (to - from) * std::clamp(share, 0.0, 1.0);
}

Range finite_range(const std::vector<double>& values) {
  // With no finite value low and high stay 0, so callers must check any before they trust them.
  Range range = {0.0, 0.0, false};
  for (const double v : values) {
    if (!std::isfinite(v)) continue;
    range.low = range.any ? std::min(range.low, v) : v;
    range.high = range.any ? std::max(range.high, v) : v;
    range.any = true;
  }
  return range;
}

std::vector<std::size_t> ascending(const std::vector<double>& list) {
  std::vector<std::size_t> order(list.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const bool a_nan = std::isnan(list[a]), b_nan = std::isnan(list[b]);
    // Not a number compares false with everything, which would break the ordering the sort
    // requires. Here such entries count as equal to one another and greater than any number: 30,
    // nan, 10 gives the indices 2, 0, 1.
    if (a_nan || b_nan) return !a_nan && b_nan;
    return list[a] < list[b];
  });
  return order;
}

// ---- A panel's frame

namespace {

constexpr const char* BLACK = "#000000";
constexpr double TICK_LENGTH = 5.0;
constexpr double X_TICK_LABEL_BELOW = 18.0;  // the baseline of an x tick's label below the axis
constexpr double Y_TICK_LABEL_LEFT = 8.0;    // the end of a y tick's label left of the axis
constexpr double LABEL_DROP = 4.0;           // a label's baseline below the middle of its line
constexpr int MARKED_POINTS = 40;
constexpr double COLOUR_LABEL_SPACING = 14.0;  // pixels at least between two labels of a colour bar            //
                                               // points of a curve up to which each gets a marker

// A <text> at (x, y) with the anchor, to be given its class and ended.
Element text_at(Document& svg, double x, double y, const char* anchor) {
  Element text = svg.add("text");
  text.attr("x", x).attr("y", y).attr("text-anchor", anchor);
  // Handed back with its tag still unfinished; the caller must end it before adding another
  // element.
  return text;
}

void line(Document& svg, double x1, double y1, double x2, double y2, const char* stroke) {
  Element element = svg.add("line");
  element.attr("x1", x1).attr("y1", y1).attr("x2", x2).attr("y2", y2);
  // Without a stroke of its own the line inherits that of the group around it, as the grid lines
  // do. The tag is ended when the element goes out of scope.
  if (stroke != nullptr) element.attr("stroke", stroke);
}

// Text turned upright, centred on (x, y).
void upright(Document& svg, double x, double y, const char* cls, std::string_view content) {
  text_at(svg, x, y, "middle")
      .attr("class", cls)
      .attr("transform", "rotate(-90 " + px(x) + " " + px(y) + ")")
      .text(content);
}

}  // namespace

void grid(Document& svg, const Panel& panel) {
  const Box& a = panel.area;
  svg.add("g").attr("class", "grid").attr("stroke", "#dddddd").attr("stroke-width", 1).open();
  for (const double v : panel.x.ticks) line(svg, panel.x_of(v), a.top, panel.x_of(v), a.bottom, nullptr);
  for (const double v : panel.y.ticks) line(svg, a.left, panel.y_of(v), a.right, panel.y_of(v), nullptr);
  svg.close();
}

void plot_area(Document& svg, const Panel& panel) {
  const Box& a = panel.area;
  svg.add("rect")
      .attr("class", "plot-area")
      .attr("x", a.left)
      .attr("y", a.top)
      .attr("width", a.right - a.left)
      .attr("height", a.bottom - a.top)
      .attr("fill", "none")
      .attr("stroke", BLACK);
}

void ticks(Document& svg, const Panel& panel, std::string_view x_unit) {
  const Box& a = panel.area;
  for (const double value : panel.x.ticks) {
    const double x = panel.x_of(value);
    line(svg, x, a.bottom, x, a.bottom + TICK_LENGTH, BLACK);
    text_at(svg, x, a.bottom + X_TICK_LABEL_BELOW, "middle")
        .attr("class", "x-tick")
        .text(fixed(value, panel.x.decimals) + std::string(x_unit));
  }
  for (const double value : panel.y.ticks) {
    const double y = panel.y_of(value);
    line(svg, a.left - TICK_LENGTH, y, a.left, y, BLACK);
    text_at(svg, a.left - Y_TICK_LABEL_LEFT, y + LABEL_DROP, "end")
        .attr("class", "y-tick")
        .text(fixed(value, panel.y.decimals));
  }
}

void panel_title(Document& svg, double left, double y, std::string_view title) {
  text_at(svg, left, y, "start").attr("class", "panel-title").attr("font-weight", "bold").text(title);
}

void axis_labels(Document& svg, const Box& grid, std::string_view x_label, std::string_view y_label) {
  text_at(svg, (grid.left + grid.right) / 2.0, grid.bottom + 44.0, "middle").attr("class", "x-label").text(x_label);
  // The upright label keeps a fixed distance from the canvas's left edge, not from the grid, so
  // the grid's left margin must leave room for it and the tick labels.
  upright(svg, 24.0, (grid.top + grid.bottom) / 2.0, "y-label", y_label);
}

// ---- Curves

namespace {

constexpr const char* COLOURS[] = {"#1f77b4", "#ff7f0e", "#2ca02c", "#d62728", "#9467bd", "#8c564b",
                                   "#e377c2", "#7f7f7f", "#bcbd22", "#17becf", "#000080", "#808000",
                                   "#008080", "#800000", "#ff00ff", "#000000"};
constexpr std::size_t COLOUR_COUNT = sizeof COLOURS / sizeof COLOURS[0];
constexpr const char* DASHES[] = {"", "8,4", "2,3", "8,3,2,3"};
constexpr std::size_t DASH_COUNT = sizeof DASHES / sizeof DASHES[0];

// The best point of a curve: a white diamond in the curve's colour, and its
// label over it.
void best_mark(Document& svg, double x, double y, const Curve& curve) {
  // Drawn while the curve's group is open, since the outline and the label take their colour from
  // that group.
  Path diamond;
  diamond.move(x, y - 6.0).line(x + 6.0, y).line(x, y + 6.0).line(x - 6.0, y).close();
  svg.add("path")
      .attr("class", "best")
      .attr("data-x", curve.best_x)
      .attr("d", diamond.data())
      .attr("fill", "#ffffff")
      .attr("stroke-width", 2);
  if (curve.best_label.empty()) return;
  text_at(svg, x, y - 10.0, "middle")
      .attr("class", "best-label")
      .attr("font-size", 10)
      .attr("stroke", "none")
      .text(curve.best_label);
}

// Draws one curve as a group holding the path, its markers and its best point. With may_be_none,
// figures of 5, nan, 7, 8 become a move, a gap, a move and a line. A point alone between two gaps
// is a move without a line, so only its marker can show it.
void curve(Document& svg, const Panel& panel, std::size_t i, const Curve& c, bool may_be_none) {
  Path path;
  std::vector<std::pair<double, double>> points;
  bool broken = true;  // the next point starts a piece of the curve
  for (std::size_t k = 0; k < c.xs.size() && k < c.ys.size(); ++k) {
    if (may_be_none && std::isnan(c.ys[k])) {
      broken = true;
      continue;
    }
    const double x = panel.x_of(c.xs[k]), y = panel.y_of(c.ys[k]);
    broken ? path.move(x, y) : path.line(x, y);
    broken = false;
    points.emplace_back(x, y);
  }
  const char* colour = curve_colour(i);
  const char* dashes = curve_dashes(i);
  svg.add("g")
      .attr("class", "elevation")
      .attr("data-elevation", c.elevation)
      .attr("stroke", colour)
      .attr("fill", colour)
      .open();
  {
    // The block ends the path element before the circles are added; if it lived on, their tags
    // would be written inside its own.
    Element drawn = svg.add("path");
    drawn.attr("class", "curve").attr("fill", "none").attr("stroke-width", 2);
    if (*dashes != '\0') drawn.attr("stroke-dasharray", dashes);
    drawn.attr("d", path.data());
  }
  // The limit looks at the full length of the curve, including points that were left out, so a
  // curve with gaps gets no markers merely because few points remain.
  if (c.xs.size() <= static_cast<std::size_t>(MARKED_POINTS))
    for (const auto& [x, y] : points) svg.add("circle").attr("class", "point").attr("cx", x).attr("cy", y).attr("r", 3);
  // An index beyond either list means no best point.
  if (c.best < c.xs.size() && c.best < c.ys.size())
    best_mark(svg, panel.x_of(c.xs[c.best]), panel.y_of(c.ys[c.best]), c);
  svg.close();
}

}  // namespace

const char* curve_colour(std::size_t i) { return COLOURS[i % COLOUR_COUNT]; }
// The dashes change only after all 16 colours are used, so 64 curves can be told apart: curve 16
// has the first colour again, now with the dashes 8,4. Curve 64 looks like curve 0.
const char* curve_dashes(std::size_t i) { return DASHES[(i / COLOUR_COUNT) % DASH_COUNT]; }

void curve_panel(Document& svg, const Panel& panel, const std::vector<Curve>& curves, bool may_be_none,
                 std::string_view x_unit) {
  // The grid goes first so that the curves cover it; the ticks lie outside the plot area.
  grid(svg, panel);
  plot_area(svg, panel);
  for (std::size_t i = 0; i < curves.size(); ++i) curve(svg, panel, i, curves[i], may_be_none);
  ticks(svg, panel, x_unit);
}

void curve_legend(Document& svg, double left, double top, double bottom, const std::vector<std::string>& labels) {
  // Entries stand 22 pixels apart until they would overrun the bottom, then move closer. A height
  // of 370 leaves 346 below the heading: 15 entries keep 22, while 20 entries get 17.3.
  const double spacing =
      labels.empty() ? 0.0 : std::min(22.0, (bottom - top - 24.0) / static_cast<double>(labels.size()));
  svg.add("g").attr("class", "legend").open();
  text_at(svg, left, top + 4.0, "start").attr("font-weight", "bold").text("elevation");
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const double y = top + 24.0 + spacing * static_cast<double>(i);
    // The labels must come in the order of the curves, as the index alone ties a sample to its
    // curve.
    const char* dashes = curve_dashes(i);
    {
      Element sample = svg.add("line");
      sample.attr("x1", left).attr("y1", y).attr("x2", left + 30.0).attr("y2", y);
      sample.attr("stroke", curve_colour(i)).attr("stroke-width", 2);
      if (*dashes != '\0') sample.attr("stroke-dasharray", dashes);
    }
    text_at(svg, left + 38.0, y + LABEL_DROP, "start").attr("class", "legend-entry").text(labels[i]);
  }
  svg.close();
}

// ---- The colour bar

void none_pattern(Document& svg) {
  // Definitions paint nothing by themselves; a shape shows the hatching when its fill refers to
  // the id. An id has to be unique, so one call per document is enough.
  svg.add("defs").open();
  svg.add("pattern")
      .attr("id", "none")
      .attr("width", 6)
      .attr("height", 6)
      .attr("patternUnits", "userSpaceOnUse")
      .open();
  svg.add("rect").attr("width", 6).attr("height", 6).attr("fill", "#ffffff");
  svg.add("path").attr("d", "M0,6 L6,0").attr("stroke", "#999999");
  svg.close();
  svg.close();
}

void colour_bar(Document& svg, const ColourScale& scale, const ColourBar& bar) {
  const Axis axis = {scale.edge(0), scale.edge(scale.bands), {}, scale.ticks.decimals};
  // The lowest edge maps to the bottom of the bar and the highest to its top.
  const auto y_of = [&](double v) { return place(v, axis, bar.top + bar.height, bar.top); };
  const double right = bar.left + colour_bar_width;
  svg.add("g").attr("class", "colour-bar").open();
  for (int b = 0; b < scale.bands; ++b) {
    // The upper edge has the smaller pixel value, so the height is bottom minus top; this relies
    // on edges that ascend with the band.
    const double y_top = y_of(scale.edge(b + 1)), y_bottom = y_of(scale.edge(b));
    svg.add("rect")
        .attr("class", "colour-step")
        .attr("x", bar.left)
        .attr("y", y_top)
        .attr("width", colour_bar_width)
        .attr("height", y_bottom - y_top)
        .attr("fill", scale.colour(b))
        .attr("data-low", console::format_shortest(scale.edge(b)))
        .attr("data-high", console::format_shortest(scale.edge(b + 1)));
  }
  svg.add("rect")
      .attr("x", bar.left)
      .attr("y", bar.top)
      .attr("width", colour_bar_width)
      .attr("height", bar.height)
      .attr("fill", "none")
      .attr("stroke", BLACK);
  // Every edge has its tick; its label every so many edges, counted from
  // the top, that the labels stand apart by a line of text.
  const double spacing = bar.height / scale.bands;
  // A bar 300 high with 40 bands has edges 7.5 apart; 14 / 7.5 rounds up to 2, so every second
  // edge is labelled. The small allowance keeps an exact quotient from being rounded up by its
  // error.
  const int every = std::max(1, static_cast<int>(std::ceil(COLOUR_LABEL_SPACING / spacing - 1e-9)));
  for (int k = 0; k <= scale.bands; ++k) {
    const double y = y_of(scale.edge(k));
    line(svg, right, y, right + TICK_LENGTH, y, BLACK);
    // Counting from the top keeps the label of the highest edge, which carries the unit. With 40
    // bands and every third edge the labels fall on 40, 37 and so on down to 1, and the lowest
    // edge has only its tick.
    if ((scale.bands - k) % every != 0) continue;
    std::string label = fixed(scale.edge(k), scale.ticks.decimals);
    if (k == scale.bands && !bar.top_unit.empty()) label += " " + std::string(bar.top_unit);
    text_at(svg, right + Y_TICK_LABEL_LEFT, y + LABEL_DROP, "start").attr("class", "colour-tick").text(label);
  }
  if (!bar.name.empty()) upright(svg, right + 70.0, bar.top + bar.height / 2.0, "colour-label", bar.name);
  double y = bar.top + bar.height + 6.0;
  const auto entry = [&](const char* fill, const char* sample, const char* cls, std::string_view named) {
    svg.add("rect")
        .attr("class", sample)
        .attr("x", bar.left)
        .attr("y", y)
        .attr("width", colour_bar_width)
        .attr("height", 12.0)
        .attr("fill", fill)
        .attr("stroke", BLACK);
    text_at(svg, right + Y_TICK_LABEL_LEFT, y + 10.0, "start").attr("class", cls).text(named);
    // Shared by both calls below: 12 for the box and 6 of space. If the zero sample is left out,
    // the other one moves up into its place.
    y += 18.0;
  };
  if (bar.zero) entry(zero_fill, "zero-sample", "zero-label", bar.zero_label);
  if (bar.none) entry(none_fill, "none-sample", "none-label", "no pass");
  svg.close();
}

}  // namespace report::svg
