/*
 * Draws the result of a sweep as one SVG string and hands it to the output in a single write,
 * either as a heat map or as curves. Both drawings first work out the scales, the axes and the
 * layout, because the size of the document stands in its opening element. They then append the
 * panels one after another, and last the parts the panels share: the colour bar or the legend, and
 * the axis labels. Figures are looked up by orbit in sweep order, while the drawing runs through
 * sorted values, so positions in the given lists are carried along. SVG paints in the order of the
 * text, so what is appended later lies on top.
 */
#include "report/sweep_plot.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <string>

#include "console/numio.hpp"
#include "report/colour_map.hpp"
#include "report/svg_parts.hpp"

namespace report {

namespace {

using svg::Axis;
using svg::axis_over;
using svg::finite_range;
using svg::fixed;
using svg::place;
using svg::px;
using svg::Range;
using svg::text;

constexpr double LEFT = 80.0;        // left of the first column of panels
constexpr double TOP = 76.0;         // top of the first row of panels
constexpr double GAP_ACROSS = 64.0;  // between two columns: the next panel's tick labels
constexpr double GAP_DOWN = 78.0;    // between two rows: tick labels, then the next panels' titles
constexpr double BAR_WIDTH = 18.0;   // the colour bar
constexpr int MOST_BANDS = 16;       // of the colour scale
constexpr int MARKED_POINTS = 40;    // points of a curve up to which each gets a marker
// With more curves than this in a panel, the best marks stay but lose their text.
constexpr std::size_t LABELLED_CURVES = 6;
constexpr double TICK_SPACING_ACROSS = 45.0;  // pixels a tick label across needs at least
constexpr double TICK_SPACING_UP = 28.0;      // and up
// Stands for "no limit" where axis_over asks for a clip bound.
constexpr double infinity = std::numeric_limits<double>::infinity();

std::string shortest(double value) { return console::format_shortest(value); }

// The length of `count` pieces of `size` with `gap` between two of them.
double span(std::size_t count, double size, double gap) {
  // Three panels 260 wide with gaps of 64 span 3 * 260 + 2 * 64 = 908 pixels. Zero pieces are a
  // case of their own, since the formula would give minus one gap.
  const double pieces = static_cast<double>(count);
  return count == 0 ? 0.0 : pieces * size + (pieces - 1.0) * gap;
}

// Where piece k starts, the pieces `pitch` apart.
double offset(std::size_t k, double pitch) { return static_cast<double>(k) * pitch; }

// The most parts of an axis of this many pixels.
int tick_parts(double pixels, double spacing) { return std::clamp(static_cast<int>(pixels / spacing), 2, 10); }

// Opens the svg element and leaves it open: the caller appends the closing tag. The title must
// come in unescaped, since it is escaped here for the title element and by text() for the visible
// heading.
std::string svg_start(double width, double height, const std::string& title) {
  // Rounded up to whole pixels, so that a fraction of a pixel at the right or the bottom is not
  // cut off.
  const std::string w = fixed(std::ceil(width), 0), h = fixed(std::ceil(height), 0);
  std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + w + "\" height=\"" + h + "\" viewBox=\"0 0 " + w + " " +
         h + "\" font-family=\"sans-serif\" font-size=\"12\">\n";
  svg += "<title>" + xml_escaped(title) + "</title>\n";
  // The white ground has to come before everything else that is drawn, or it would cover it.
  svg += "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
  text(svg, width / 2.0, 30.0, "middle", title, " class=\"title\" font-size=\"15\"");
  return svg;
}

// The ticks of an axis along the bottom (x) or the left (y) of a plot area,
// with their labels.
void x_ticks(std::string& svg, const Axis& axis, double left, double right, double bottom, const char* unit) {
  for (const double value : axis.ticks) {
    const double x = place(value, axis, left, right);
    svg += "<line x1=\"" + px(x) + "\" y1=\"" + px(bottom) + "\" x2=\"" + px(x) + "\" y2=\"" + px(bottom + 5.0) +
           "\" stroke=\"#000000\"/>\n";
    text(svg, x, bottom + 18.0, "middle", fixed(value, axis.decimals) + unit, " class=\"x-tick\"");
  }
}

// Takes bottom before top, because place() puts the low end of the axis at its first pixel bound
// and y grows downwards in SVG. Swapping the two would turn the axis upside down.
void y_ticks(std::string& svg, const Axis& axis, double bottom, double top, double left) {
  for (const double value : axis.ticks) {
    const double y = place(value, axis, bottom, top);
    svg += "<line x1=\"" + px(left - 5.0) + "\" y1=\"" + px(y) + "\" x2=\"" + px(left) + "\" y2=\"" + px(y) +
           "\" stroke=\"#000000\"/>\n";
    // Text stands on its baseline, so 4 pixels further down brings the digits about level with the
    // tick.
    text(svg, left - 8.0, y + 4.0, "end", fixed(value, axis.decimals), " class=\"y-tick\"");
  }
}

// Without a fill, so that the frame can be drawn over a finished heat map without hiding its
// cells.
void plot_area(std::string& svg, double left, double top, double width, double height) {
  svg += "<rect class=\"plot-area\" x=\"" + px(left) + "\" y=\"" + px(top) + "\" width=\"" + px(width) +
         "\" height=\"" + px(height) + "\" fill=\"none\" stroke=\"#000000\"/>\n";
}

// Labels the whole grid of panels once: the callers pass the outer bounds of all panels, not those
// of one.
void axis_labels(std::string& svg, double left, double right, double top, double bottom, const std::string& x_label,
                 const std::string& y_label) {
  text(svg, (left + right) / 2.0, bottom + 44.0, "middle", x_label, " class=\"x-label\"");
  const double middle = (top + bottom) / 2.0;
  // The text turns about its own anchor point and so stays in place. The 24.00 in the rotation
  // must stay equal to the x given to text().
  text(svg, 24.0, middle, "middle", y_label, " class=\"y-label\" transform=\"rotate(-90 24.00 " + px(middle) + ")\"");
}

// The positions of a list in ascending order of value, equal values in the
// order given.
std::vector<std::size_t> ascending(const std::vector<double>& list) {
  // Sorts positions instead of values, so that the figures of each entry can still be found: 700,
  // 500, 700 gives 1, 0, 2. The list must hold no NaN, which would break the ordering that the
  // sort relies on.
  std::vector<std::size_t> order(list.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return list[a] < list[b]; });
  return order;
}

// The index of the largest finite value of values(0 .. count - 1), the first
// among equals; count when none is finite.
template <typename Value>
std::size_t best_of(std::size_t count, const Value& value) {
  // Count doubles as "none yet". The test for it comes before value(best) in the condition, so
  // value is not called with an index past the end.
  std::size_t best = count;
  for (std::size_t k = 0; k < count; ++k) {
    const double v = value(k);
    // The strict comparison keeps the earlier index among equals. NaN and infinities are passed
    // over.
    if (std::isfinite(v) && (best == count || v > value(best))) best = k;
  }
  return best;
}

// ---- The heat map

// One side of the heat map's grid: the distinct values of a list in
// ascending order, the first position in the list of each, and the edges of
// their cells.
struct GridSide {
  std::vector<double> values;
  // Leads from a sorted row or column back to the list as given, and from there to the orbit's
  // figures.
  std::vector<std::size_t> first;
  // Cell k lies between edges k and k + 1.
  std::vector<double> edges;  // values.size() + 1
};

// The list must not be empty. For 700, 500, 1000 the values become 500, 700, 1000, their first
// positions 1, 0, 2, and the edges 400, 600, 850, 1150.
GridSide grid_side(const std::vector<double>& list) {
  GridSide side;
  for (const std::size_t k : ascending(list)) {
    // Equal values are neighbours after the sort and still in the order given, so the position
    // kept is that of the first one. The figures of later repeats get no cell.
    if (!side.values.empty() && list[k] == side.values.back()) continue;
    side.values.push_back(list[k]);
    side.first.push_back(k);
  }
  const std::vector<double>& v = side.values;
  const std::size_t n = v.size();
  // A list with several entries still ends up here when they are all equal. One value has no
  // neighbour to take a distance from, so its cell is 1 wide.
  if (n == 1) {
    side.edges = {v[0] - 0.5, v[0] + 0.5};
    return side;
  }
  side.edges.push_back(v[0] - (v[1] - v[0]) / 2.0);
  for (std::size_t k = 1; k < n; ++k) side.edges.push_back((v[k - 1] + v[k]) / 2.0);
  side.edges.push_back(v[n - 1] + (v[n - 1] - v[n - 2]) / 2.0);
  return side;
}

// The bands of the colour scale: between the ticks of nice_ticks over the
// finite figures.
struct ColourScale {
  Ticks ticks;
  int bands;
  // Multiplies afresh for each k instead of adding up steps, so that the bands, the contours and
  // the labels all get the very same number for an edge.
  double edge(int k) const { return ticks.first + ticks.step * k; }
  // The band of a finite value; a value on an edge belongs to the band above.
  int band(double value) const {
    // Only a first guess, because the division can round to the wrong side of an edge. The two
    // loops below then move the band until the value agrees with edge() itself.
    int b = static_cast<int>(std::floor((value - ticks.first) / ticks.step));
    // Brings the top edge into the last band: with ticks from 0 to 100 by 20 there are 5 bands,
    // and the value 100 gives 5, held to 4.
    b = std::clamp(b, 0, bands - 1);
    while (b + 1 < bands && value >= edge(b + 1)) ++b;
    while (b > 0 && value < edge(b)) --b;
    return b;
  }
  // The middle of the band as a share of the whole scale: of 5 bands the first gets 0.1 and the
  // last 0.9.
  std::string colour(int b) const { return viridis((b + 0.5) / bands); }
};

ColourScale colour_scale(const std::vector<double>& values) {
  const Range range = finite_range(values);
  // With no finite figure at all the scale runs from 0 to 1, so that a colour bar can still be
  // drawn.
  double low = range.any ? range.low : 0.0, high = range.any ? range.high : 1.0;
  if (!(low < high)) {
    // One value alone: a scale around it (from 0 when it is 0).
    const double around = std::max(std::fabs(low) * 0.1, 0.5);
    // A lone 30 gives 27 to 33, a lone 2 gives 1.5 to 2.5, and a lone 0 gives 0 to 1.
    low = low == 0.0 ? 0.0 : low - around;
    high = high == 0.0 ? 1.0 : high + around;
  }
  ColourScale scale{nice_ticks(low, high, MOST_BANDS), 0};
  // A row of n ticks bounds n - 1 bands. There must be at least one, since band() clamps to bands
  // - 1 and colour() divides by bands.
  scale.bands = std::max(scale.ticks.count - 1, 1);
  return scale;
}

// How the panels stand: columns, rows and the size of each plot area.
struct Layout {
  std::size_t columns, rows;
  double width, height;
};

// Needs at least one latitude and one elevation, otherwise there would be no columns to divide by.
Layout heat_map_layout(std::size_t latitudes, std::size_t elevations) {
  const std::size_t panels = latitudes * elevations;
  Layout layout{};
  // With 2 to 6 elevations a row of panels is one latitude. Otherwise the panels simply fill rows:
  // 8 latitudes with one elevation take 6 columns and 2 rows.
  layout.columns = elevations >= 2 && elevations <= 6 ? elevations : std::min<std::size_t>(panels, 6);
  // Integer division rounded up, so that a last row that is only partly filled still counts.
  layout.rows = (panels + layout.columns - 1) / layout.columns;
  // The fewer the columns, the larger each panel can be.
  layout.width = layout.columns <= 2 ? 320.0 : layout.columns == 3 ? 260.0 : 200.0;
  layout.height = layout.columns <= 2 ? 240.0 : layout.columns == 3 ? 200.0 : 160.0;
  return layout;
}

// The segments of the contour at `level` through one square of four cell
// centres: corner 0 at (x0, y0), 1 at (x1, y0), 2 at (x1, y1), 3 at (x0, y1),
// with the values z[0..3]. Appends "Mx,y Lx,y" pieces to `d`.
void contour_square(std::string& d, double level, const double z[4], double x0, double x1, double y0, double y1) {
  // Bit k stands for corner k at or above the level. With z = 3, 1, 1, 1 and level 2 only bit 0 is
  // set, and the segment runs from the middle of the left edge to the middle of the bottom edge,
  // cutting off corner 0.
  int index = 0;
  for (int k = 0; k < 4; ++k)
    if (z[k] >= level) index |= 1 << k;
  // All corners lie on the same side of the level, so no contour passes through.
  if (index == 0 || index == 15) return;
  // The crossing on each edge: 0 bottom (corners 0-1), 1 right (1-2), 2 top
  // (3-2), 3 left (0-3), by linear interpolation.
  const auto share = [&](double a, double b) { return a == b ? 0.5 : (level - a) / (b - a); };
  // Opposite edges are interpolated in the same direction, left to right and corner 0 towards 3 or
  // 1 towards 2. Two squares that share an edge therefore compute the same crossing, and their
  // segments meet there exactly.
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
    // Every square adds to the same string, so a whole contour level becomes one path made of
    // separate short moves and lines.
    d += (d.empty() ? "M" : " M") + px(p.first) + "," + px(p.second) + " L" + px(q.first) + "," + px(q.second);
  };
  const bool centre_high = (z[0] + z[1] + z[2] + z[3]) / 4.0 >= level;
  switch (index) {
    // An index and its complement to 15 share a case: swapping high and low corners leaves the
    // crossed edges the same.
    case 1:
    case 14:
      return segment(3, 0);
    case 2:
    case 13:
      return segment(0, 1);
    case 3:
    case 12:
      return segment(3, 1);
    case 4:
    case 11:
      return segment(1, 2);
    case 6:
    case 9:
      return segment(0, 2);
    case 7:
    case 8:
      return segment(3, 2);
    case 5:  // corners 0 and 2 high
      // A high centre joins the high corners 0 and 2, so the segments cut off the low corners 1
      // and 3. For z = 4, 1, 4, 1 and level 2 the mean is 2.5, which counts as high.
      if (centre_high) {
        segment(0, 1);
        return segment(2, 3);
      }
      // A low centre keeps the high corners apart, and each is cut off by itself.
      segment(3, 0);
      return segment(1, 2);
    default:  // 10: corners 1 and 3 high
      // The mirror image of case 5: a high centre cuts off the low corners 0 and 2.
      if (centre_high) {
        segment(3, 0);
        return segment(1, 2);
      }
      segment(0, 1);
      return segment(2, 3);
  }
}

// Draws from three views of the same figures: sorted grid cells for the bands, squares between
// cell centres for the contours, and the orbits in sweep order for the best mark.
void write_heat_map(console::Output& out, const SweepPlotInput& in) {
  const FigureNames names = figure_names(in.figure);
  const GridSide across = grid_side(in.inclinations_deg), up = grid_side(in.heights_km);
  const std::size_t lats = in.latitudes_deg.size(), elevs = in.elevations_deg.size();
  const std::size_t inclinations = in.inclinations_deg.size();
  // Counts repeated heights and inclinations too, as the figures do.
  const std::size_t orbits = in.heights_km.size() * inclinations;
  // Elevations run fastest, then latitudes, then orbits. With 3 latitudes and 2 elevations, orbit
  // 4 at j = 1 and i = 0 is value (4 * 3 + 1) * 2 + 0 = 26.
  const auto value = [&](std::size_t orbit, std::size_t j, std::size_t i) {
    return in.values[(orbit * lats + j) * elevs + i];
  };
  // Made from the figures of all panels, so that a colour means the same in each of them.
  const ColourScale scale = colour_scale(in.values);
  const Layout layout = heat_map_layout(lats, elevs);
  // Clipped to the outer cell edges, which undoes the widening to whole ticks: the cells fill the
  // plot area without an empty margin.
  const Axis x_axis = axis_over(across.edges.front(), across.edges.back(), across.edges.front(), across.edges.back(),
                                tick_parts(layout.width, TICK_SPACING_ACROSS));
  const Axis y_axis = axis_over(up.edges.front(), up.edges.back(), up.edges.front(), up.edges.back(),
                                tick_parts(layout.height, TICK_SPACING_UP));
  const double grid_right = LEFT + span(layout.columns, layout.width, GAP_ACROSS);
  const double grid_bottom = TOP + span(layout.rows, layout.height, GAP_DOWN);
  const double bar_left = grid_right + 34.0;
  const double bar_height = std::min(grid_bottom - TOP, 360.0);
  // One decimal more than the colour ticks, so that a best figure can be told apart from the edges
  // of its band.
  const int value_decimals = scale.ticks.decimals + 1;
  // Set while the panels are drawn and read after them, when the key below the colour bar is due.
  bool any_none = false;

  const std::string title = std::string(names.title) + " above the elevation, by inclination and height: step " +
                            shortest(in.step_deg) + "\u00b0";
  std::string svg = svg_start(bar_left + BAR_WIDTH + 86.0, grid_bottom + 62.0, title);
  // A cell that is none: hatched grey on white.
  svg +=
      "<defs><pattern id=\"none\" width=\"6\" height=\"6\" patternUnits=\"userSpaceOnUse\">"
      "<rect width=\"6\" height=\"6\" fill=\"#ffffff\"/><path d=\"M0,6 L6,0\" stroke=\"#999999\"/>"
      "</pattern></defs>\n";

  for (std::size_t panel = 0; panel < lats * elevs; ++panel) {
    const std::size_t j = panel / elevs, i = panel % elevs;
    const double left = LEFT + offset(panel % layout.columns, layout.width + GAP_ACROSS);
    const double top = TOP + offset(panel / layout.columns, layout.height + GAP_DOWN);
    const double right = left + layout.width, bottom = top + layout.height;
    const auto x_of = [&](double v) { return place(v, x_axis, left, right); };
    const auto y_of = [&](double v) { return place(v, y_axis, bottom, top); };
    // Turns a place in the sorted grid into an orbit. For heights 700, 500 and three inclinations,
    // the lowest row is position 1 in the list, so with the inclination at position 2 the orbit is
    // 1 * 3 + 2 = 5.
    const auto cell = [&](std::size_t r, std::size_t c) {
      return value(up.first[r] * inclinations + across.first[c], j, i);
    };
    svg += "<g class=\"panel\" data-latitude=\"" + shortest(in.latitudes_deg[j]) + "\" data-elevation=\"" +
           shortest(in.elevations_deg[i]) + "\">\n";

    // The cells, a row of the grid at a time, as runs of one band.
    std::vector<std::string> bands(static_cast<std::size_t>(scale.bands) + 1);  // the last: none
    // NaN goes to the slot one past the real bands and must be caught here, since band() turns its
    // quotient into an int.
    const auto band_of = [&](double v) { return std::isnan(v) ? scale.bands : scale.band(v); };
    for (std::size_t r = 0; r < up.values.size(); ++r) {
      // The upper edge of a row has the smaller y, hence y0 from edge r + 1.
      const std::string y0 = px(y_of(up.edges[r + 1])), y1 = px(y_of(up.edges[r]));
      // The loop has no step of its own: c jumps to the end of the run that was just drawn.
      for (std::size_t c = 0; c < across.values.size();) {
        const int b = band_of(cell(r, c));
        std::size_t end = c + 1;
        while (end < across.values.size() && band_of(cell(r, end)) == b) ++end;
        const std::string x0 = px(x_of(across.edges[c])), x1 = px(x_of(across.edges[end]));
        // One closed rectangle for the whole run. Bands 2, 2, 3 in a row give a rectangle over two
        // cells for band 2 and one over a single cell for band 3.
        bands[static_cast<std::size_t>(b)] += "M" + x0 + "," + y0 + "H" + x1 + "V" + y1 + "H" + x0 + "Z";
        c = end;
      }
    }
    // Asks the renderer for hard edges, so that no pale seams show between neighbouring
    // rectangles.
    svg += "<g class=\"cells\" shape-rendering=\"crispEdges\">\n";
    for (int b = 0; b < scale.bands; ++b) {
      if (bands[static_cast<std::size_t>(b)].empty()) continue;
      svg += "<path class=\"band\" fill=\"" + scale.colour(b) + "\" data-low=\"" + shortest(scale.edge(b)) +
             "\" data-high=\"" + shortest(scale.edge(b + 1)) + "\" d=\"" + bands[static_cast<std::size_t>(b)] +
             "\"/>\n";
    }
    if (!bands.back().empty()) {
      any_none = true;
      svg += "<path class=\"none\" fill=\"url(#none)\" d=\"" + bands.back() + "\"/>\n";
    }
    svg += "</g>\n";

    // The contours at the inner band edges.
    svg += "<g class=\"contours\" fill=\"none\" stroke=\"#000000\" stroke-opacity=\"0.55\" stroke-width=\"0.8\">\n";
    for (int k = 1; k < scale.bands; ++k) {
      const double level = scale.edge(k);
      std::string d;
      // The squares span the centres of neighbouring cells, so there is one fewer each way than
      // cells. A grid with a single distinct height or inclination gets no contours.
      for (std::size_t r = 0; r + 1 < up.values.size(); ++r) {
        for (std::size_t c = 0; c + 1 < across.values.size(); ++c) {
          // The corners go round the square, as contour_square numbers them: along row r, then
          // back along row r + 1.
          const double z[4] = {cell(r, c), cell(r, c + 1), cell(r + 1, c + 1), cell(r + 1, c)};
          // NaN compares as below every level, so without this test a false contour would be drawn
          // around the cells that are none.
          if (std::isnan(z[0]) || std::isnan(z[1]) || std::isnan(z[2]) || std::isnan(z[3])) continue;
          contour_square(d, level, z, x_of(across.values[c]), x_of(across.values[c + 1]), y_of(up.values[r]),
                         y_of(up.values[r + 1]));
        }
      }
      if (!d.empty()) svg += "<path class=\"contour\" data-level=\"" + shortest(level) + "\" d=\"" + d + "\"/>\n";
    }
    svg += "</g>\n";

    plot_area(svg, left, top, layout.width, layout.height);
    x_ticks(svg, x_axis, left, right, bottom, "\u00b0");
    y_ticks(svg, y_axis, bottom, top, left);

    // The panel's title and its best orbit, marked.
    text(svg, left, top - 24.0, "start",
         "latitude " + shortest(in.latitudes_deg[j]) + "\u00b0, elevation " + shortest(in.elevations_deg[i]) + "\u00b0",
         " class=\"panel-title\" font-weight=\"bold\"");
    const std::size_t best = best_of(orbits, [&](std::size_t o) { return value(o, j, i); });
    // The index past the end is how best_of says that no figure is finite.
    if (best == orbits) {
      text(svg, left, top - 9.0, "start", "no orbit has a figure", " class=\"best-orbit\" font-size=\"11\"");
    } else {
      // Undoes the sweep order, heights outer: orbit 5 with 3 inclinations is height 1 and
      // inclination 2.
      const double height = in.heights_km[best / inclinations], inclination = in.inclinations_deg[best % inclinations];
      const std::string x = px(x_of(inclination)), y = px(y_of(height));
      svg += "<g class=\"best\" fill=\"none\" data-height=\"" + shortest(height) + "\" data-inclination=\"" +
             shortest(inclination) + "\">";
      // A wider white ring lies under the black one, so that the mark shows on dark and on light
      // bands.
      svg += "<circle cx=\"" + x + "\" cy=\"" + y + "\" r=\"6\" stroke=\"#ffffff\" stroke-width=\"3.5\"/>";
      svg += "<circle cx=\"" + x + "\" cy=\"" + y + "\" r=\"6\" stroke=\"#000000\" stroke-width=\"1.5\"/></g>\n";
      text(svg, left, top - 9.0, "start",
           "best " + shortest(height) + " km, " + shortest(inclination) +
               "\u00b0: " + fixed(value(best, j, i), value_decimals) + " " + names.unit,
           " class=\"best-orbit\" font-size=\"11\"");
    }
    svg += "</g>\n";
  }

  // The colour bar, shared by the panels: the bands, their edges as ticks,
  // the figure's name along it and its unit over it.
  const Axis bar_axis = {scale.edge(0), scale.edge(scale.bands), {}, scale.ticks.decimals};
  // The bar's axis has no ticks of its own and serves only place(). Bottom comes first again, so
  // the highest edge stands at the top.
  const auto bar_y = [&](double v) { return place(v, bar_axis, TOP + bar_height, TOP); };
  svg += "<g class=\"colour-bar\">\n";
  for (int b = 0; b < scale.bands; ++b) {
    const double y_top = bar_y(scale.edge(b + 1)), y_bottom = bar_y(scale.edge(b));
    svg += "<rect class=\"colour-step\" x=\"" + px(bar_left) + "\" y=\"" + px(y_top) + "\" width=\"" + px(BAR_WIDTH) +
           "\" height=\"" + px(y_bottom - y_top) + "\" fill=\"" + scale.colour(b) + "\" data-low=\"" +
           shortest(scale.edge(b)) + "\" data-high=\"" + shortest(scale.edge(b + 1)) + "\"/>\n";
  }
  svg += "<rect x=\"" + px(bar_left) + "\" y=\"" + px(TOP) + "\" width=\"" + px(BAR_WIDTH) + "\" height=\"" +
         px(bar_height) + "\" fill=\"none\" stroke=\"#000000\"/>\n";
  // Runs up to and including bands, as there is one more edge than there are bands.
  for (int k = 0; k <= scale.bands; ++k) {
    const double y = bar_y(scale.edge(k));
    svg += "<line x1=\"" + px(bar_left + BAR_WIDTH) + "\" y1=\"" + px(y) + "\" x2=\"" + px(bar_left + BAR_WIDTH + 5.0) +
           "\" y2=\"" + px(y) + "\" stroke=\"#000000\"/>\n";
    text(svg, bar_left + BAR_WIDTH + 8.0, y + 4.0, "start", fixed(scale.edge(k), scale.ticks.decimals),
         " class=\"colour-tick\"");
  }
  text(svg, bar_left, TOP - 10.0, "start", names.unit, " class=\"colour-unit\" font-weight=\"bold\"");
  const double label_x = bar_left + BAR_WIDTH + 70.0, label_y = TOP + bar_height / 2.0;
  text(svg, label_x, label_y, "middle", names.axis,
       " class=\"colour-label\" transform=\"rotate(-90 " + px(label_x) + " " + px(label_y) + ")\"");
  // The hatched key appears only when some panel used the pattern, and refers to it by the same
  // id.
  if (any_none) {
    const double y = TOP + bar_height + 14.0;
    svg += "<rect x=\"" + px(bar_left) + "\" y=\"" + px(y) + "\" width=\"" + px(BAR_WIDTH) +
           "\" height=\"12.00\" fill=\"url(#none)\" stroke=\"#000000\"/>\n";
    text(svg, bar_left + BAR_WIDTH + 8.0, y + 10.0, "start", "no pass", " class=\"none-label\"");
  }
  svg += "</g>\n";

  axis_labels(svg, LEFT, grid_right, TOP, grid_bottom, "inclination (degrees)", "height (km)");
  svg += "</svg>\n";
  out.write(svg);
}

// ---- The curves against the list that varies

void write_curves(console::Output& out, const SweepPlotInput& in) {
  const FigureNames names = figure_names(in.figure);
  // When neither list varies this is false, and the single orbit is drawn against its inclination.
  const bool by_height = in.heights_km.size() > 1;
  // The other list is expected to hold a single entry, so a position in xs is also the number of
  // the orbit. The lookups below depend on that.
  const std::vector<double>& xs = by_height ? in.heights_km : in.inclinations_deg;
  const std::size_t lats = in.latitudes_deg.size(), elevs = in.elevations_deg.size();
  const auto value = [&](std::size_t orbit, std::size_t j, std::size_t i) {
    return in.values[(orbit * lats + j) * elevs + i];
  };
  // The curves run from left to right whatever order the list was given in.
  const std::vector<std::size_t> order = ascending(xs);

  // The axis of the list: its range, or 10 units around a single value; an
  // inclination stays within 0 to 180, a height above 0.
  const Range x_range = finite_range(xs);
  double x_low = x_range.low, x_high = x_range.high;
  // Also true when all entries are equal. A single 700 gives 695 to 705 before the clipping.
  if (!(x_low < x_high)) {
    x_low -= 5.0;
    x_high += 5.0;
  }
  // Rows are rounded up: 4 latitudes stand in 3 columns and 2 rows. There must be at least one
  // latitude.
  const std::size_t columns = std::min<std::size_t>(lats, 3), rows = (lats + columns - 1) / columns;
  const double width = columns == 1 ? 540.0 : columns == 2 ? 340.0 : 260.0;
  const double height = rows == 1 ? 330.0 : 200.0;
  // Zero is a bound for inclinations only while none of them is negative. Otherwise the axis is
  // left open downwards, since place() would push such points onto its end.
  const double clip_low = by_height || x_range.low >= 0.0 ? 0.0 : -infinity;
  // In the same way 180 limits the axis only when every inclination lies within it.
  const double clip_high = !by_height && x_range.high <= 180.0 ? 180.0 : infinity;
  const Axis x_axis = axis_over(x_low, x_high, clip_low, clip_high, tick_parts(width, TICK_SPACING_ACROSS));
  // The figure's axis, shared by the panels: from 0 to the largest figure.
  const Range y_range = finite_range(in.values);
  // Zero is always taken into the range, so the heights of the curves can be compared with each
  // other. Negative figures, if there are some, extend the axis downwards.
  const double y_top = y_range.any ? std::max(y_range.high, 0.0) : 0.0;
  const double y_bottom = y_range.any ? std::min(y_range.low, 0.0) : 0.0;
  const int y_parts = tick_parts(height, TICK_SPACING_UP);
  // When every finite figure is 0, or there is none, the range is empty, and an axis from 0 to 1
  // takes its place.
  const Axis y_axis = y_top > y_bottom ? axis_over(y_bottom, y_top, -infinity, infinity, y_parts)
                                       : axis_over(0.0, 1.0, 0.0, 1.0, y_parts);

  const double grid_right = LEFT + span(columns, width, GAP_ACROSS);
  const double grid_bottom = TOP + span(rows, height, GAP_DOWN);
  const double legend_left = grid_right + 28.0;
  const char* unit = by_height ? " km" : "\u00b0";

  const std::string against = by_height ? "height: inclination " + shortest(in.inclinations_deg[0]) + "\u00b0"
                                        : "inclination: height " + shortest(in.heights_km[0]) + " km";
  const std::string title = std::string(names.title) + " above each elevation against " + against + ", step " +
                            shortest(in.step_deg) + "\u00b0";
  std::string svg = svg_start(legend_left + 110.0, grid_bottom + 62.0, title);

  const bool marked = xs.size() <= static_cast<std::size_t>(MARKED_POINTS);
  for (std::size_t j = 0; j < lats; ++j) {
    const double left = LEFT + offset(j % columns, width + GAP_ACROSS);
    const double top = TOP + offset(j / columns, height + GAP_DOWN);
    const double right = left + width, bottom = top + height;
    const auto x_of = [&](double v) { return place(v, x_axis, left, right); };
    const auto y_of = [&](double v) { return place(v, y_axis, bottom, top); };
    svg += "<g class=\"panel\" data-latitude=\"" + shortest(in.latitudes_deg[j]) + "\">\n";
    svg += "<g class=\"grid\" stroke=\"#dddddd\" stroke-width=\"1\">\n";
    // The grid lines come first, so that the frame and the curves lie over them.
    for (const double v : x_axis.ticks)
      svg += "<line x1=\"" + px(x_of(v)) + "\" y1=\"" + px(top) + "\" x2=\"" + px(x_of(v)) + "\" y2=\"" + px(bottom) +
             "\"/>\n";
    for (const double v : y_axis.ticks)
      svg += "<line x1=\"" + px(left) + "\" y1=\"" + px(y_of(v)) + "\" x2=\"" + px(right) + "\" y2=\"" + px(y_of(v)) +
             "\"/>\n";
    svg += "</g>\n";
    plot_area(svg, left, top, width, height);

    for (std::size_t i = 0; i < elevs; ++i) {
      const std::string colour = svg::curve_colour(i);
      const char* dashes = svg::curve_dashes(i);
      std::string path, markers;
      // Says that the next point starts a new piece. It is true at first, because a path has to
      // begin with a move.
      bool broken = true;
      for (const std::size_t o : order) {
        const double v = value(o, j, i);
        // Figures 5, 6, none, 7 give the commands M, L, M: no line crosses the gap.
        if (names.may_be_none && std::isnan(v)) {
          broken = true;
          continue;
        }
        const std::string x = px(x_of(xs[o])), y = px(y_of(v));
        path += (path.empty() ? "" : " ") + std::string(broken ? "M" : "L") + x + "," + y;
        broken = false;
        // Gathered apart from the path, so that the markers follow the curve and are painted over
        // it.
        if (marked) markers += "<circle class=\"point\" cx=\"" + x + "\" cy=\"" + y + "\" r=\"3\"/>\n";
      }
      // Colour is set on the group and inherited by the curve, its markers and the best mark,
      // which override only what differs.
      svg += "<g class=\"elevation\" data-elevation=\"" + shortest(in.elevations_deg[i]) + "\" stroke=\"" + colour +
             "\" fill=\"" + colour + "\">\n";
      svg += "<path class=\"curve\" fill=\"none\" stroke-width=\"2\"";
      if (*dashes != '\0') svg += std::string(" stroke-dasharray=\"") + dashes + "\"";
      svg += " d=\"" + path + "\"/>\n" + markers;
      // Searches in sweep order and not in the sorted order, so among equal figures the orbit
      // given first wins.
      const std::size_t best = best_of(xs.size(), [&](std::size_t o) { return value(o, j, i); });
      if (best < xs.size()) {
        const double x = x_of(xs[best]), y = y_of(value(best, j, i));
        // A diamond reaching 6 pixels each way from the point, filled white so that the curve does
        // not show through.
        svg += "<path class=\"best\" data-x=\"" + shortest(xs[best]) + "\" d=\"M" + px(x) + "," + px(y - 6.0) + " L" +
               px(x + 6.0) + "," + px(y) + " L" + px(x) + "," + px(y + 6.0) + " L" + px(x - 6.0) + "," + px(y) +
               " Z\" fill=\"#ffffff\" stroke-width=\"2\"/>\n";
        // The label switches off the stroke inherited from the group, which would thicken its
        // letters.
        if (elevs <= LABELLED_CURVES)
          text(svg, x, y - 10.0, "middle", shortest(xs[best]) + unit,
               " class=\"best-label\" font-size=\"10\" stroke=\"none\"");
      }
      svg += "</g>\n";
    }
    x_ticks(svg, x_axis, left, right, bottom, by_height ? "" : "\u00b0");
    y_ticks(svg, y_axis, bottom, top, left);
    text(svg, left, top - 10.0, "start", "latitude " + shortest(in.latitudes_deg[j]) + "\u00b0",
         " class=\"panel-title\" font-weight=\"bold\"");
    svg += "</g>\n";
  }

  std::vector<std::string> labels;
  // Labels are in the order of the elevations, because the legend picks colours and dashes by
  // position just as the curves do.
  for (std::size_t i = 0; i < elevs; ++i) labels.push_back(shortest(in.elevations_deg[i]) + "\u00b0");
  svg::curve_legend(svg, legend_left, TOP, grid_bottom, labels);
  axis_labels(svg, LEFT, grid_right, TOP, grid_bottom, by_height ? "height (km)" : "inclination (degrees)", names.axis);
  svg += "</svg>\n";
  out.write(svg);
}

}  // namespace

void write_svg_sweep_plot(console::Output& out, const SweepPlotInput& in) {
  // The counts are the lengths of the lists, repeats included, so two equal heights still count as
  // more than one.
  if (is_heat_map(in.heights_km.size(), in.inclinations_deg.size())) {
    write_heat_map(out, in);
  } else {
    write_curves(out, in);
  }
}

}  // namespace report
