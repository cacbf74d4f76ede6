// The pieces that every SVG picture is made of, in one place for every
// picture: numbers and text as the document holds them, the builder of its
// elements and path data, round ticks and the axes they make, and a panel's
// frame (plot area, grid, ticks, axis labels), its curves with their legend,
// and the colour bar of a heat map.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace report {

struct ColourScale;  // colour_map.hpp

namespace svg {

// ---- Numbers and text

// A value in fixed notation with the decimals given ("?" when it does not fit).
std::string fixed(double value, int decimals);

// A pixel coordinate: two decimals.
std::string px(double value);

// The text with &, <, >, " and ' replaced by their XML entities.
std::string escaped(std::string_view text);

// ---- The builder

class Document;

// An element as it is written into its document: the start tag, then its
// attributes one by one, then ended with text, opened for the elements
// inside it (which Document::close ends), or, when it is left alone, ended
// empty ("/>") as it goes. One element is written at a time: an element is
// ended before the next is added.
// Notes:
//  1. The name is a literal: the element keeps the pointer until closed.
class Element {
 public:
  Element(Element&& other) noexcept;  // the other is then ended
  Element(const Element&) = delete;
  Element& operator=(const Element&) = delete;
  Element& operator=(Element&&) = delete;
  ~Element();

  Element& attr(const char* name, std::string_view value);  // the value escaped
  Element& attr(const char* name, double pixels);           // two decimals
  Element& attr(const char* name, int whole);
  // The content escaped, then the end tag and a new line.
  void text(std::string_view content);
  // The start tag ended and a new line; the document closes the element.
  void open();

 private:
  friend class Document;
  Element(Document& document, const char* name);
  Document& document_;
  const char* name_;
  bool ended_ = false;
};

// A self-contained SVG document being written: the XML declaration, the
// <svg> element width by height pixels (whole pixels, rounded up) with a
// sans-serif font of 12, its <title>, a white background and the title
// written centred at the top in 15.
class Document {
 public:
  Document(double width, double height, std::string_view title);
  Element add(const char* name);
  // Ends the innermost element left open.
  void close();
  // The whole document, every element left open closed.
  std::string finish();

 private:
  friend class Element;
  std::string text_;
  std::vector<const char*> open_;
};

// The data of a <path>: commands with pixel coordinates, a blank before each
// move and line after the first command ("M1.00,2.00 L3.00,4.00").
class Path {
 public:
  Path& move(double x, double y);
  Path& line(double x, double y);
  Path& across(double x);  // "H": a horizontal line to x
  Path& down(double y);    // "V": a vertical line to y
  Path& close();           // "Z"
  bool empty() const { return data_.empty(); }
  const std::string& data() const { return data_; }

 private:
  Path& point(char command, double x, double y);
  std::string data_;
};

// ---- Ticks and axes

// Axis ticks: first + i step for i = 0 .. count - 1.
struct Ticks {
  double first;  // the first tick, at or below the low end
  double step;   // 1, 2 or 5 times a power of ten
  int count;     // the last tick is at or above the high end
  int decimals;  // decimals that show the step exactly (0 for steps of 1 or more)
  double last() const { return first + step * (count - 1); }
};

// Ticks for the range low to high: the smallest step that divides it into at
// most `parts` parts, from the last tick at or below low to the first at or
// above high.
// Notes:
//  1. Needs low < high, both finite with a finite difference; any other
//     range gets the ticks of 0 to 1.
Ticks nice_ticks(double low, double high, int parts = 10);

// An axis: the values from low to high, and the ticks that fall within.
struct Axis {
  double low, high;
  std::vector<double> ticks;
  int decimals;
};

// The axis over low to high widened to whole ticks (nice_ticks with at most
// `parts` parts), then held within clip_low to clip_high.
Axis axis_over(double low, double high, double clip_low, double clip_high, int parts = 10);

// The axis of a figure from 0 to the largest finite value (down to the
// smallest when it is below 0), widened to whole ticks; 0 to 1 when no
// value is finite or every one is 0.
Axis figure_axis(const std::vector<double>& values, int parts = 10);

// Where value falls on an axis that maps onto the pixels from `from` to
// `to`, held within them; not a number falls at `from`.
double place(double value, const Axis& axis, double from, double to);

// The range of the finite values, or nothing when none is finite.
struct Range {
  double low, high;
  bool any;
};
Range finite_range(const std::vector<double>& values);

// The positions of a list in ascending order of value: equal values in the
// order given, not a number last.
std::vector<std::size_t> ascending(const std::vector<double>& list);

// ---- A panel's frame

// A rectangle of pixels.
struct Box {
  double left, top, right, bottom;
};

// A plot area and the axes that map values onto it: x from left to right, y
// from bottom to top.
struct Panel {
  Box area;
  Axis x, y;
  double x_of(double value) const { return place(value, x, area.left, area.right); }
  double y_of(double value) const { return place(value, y, area.bottom, area.top); }
};

// The light grid lines at the ticks of both axes.
void grid(Document& svg, const Panel& panel);

// The plot area's outline, <rect class="plot-area">.
void plot_area(Document& svg, const Panel& panel);

// The ticks of both axes, pointing out of the plot area, with their labels:
// those of x ("x-tick", each followed by x_unit) centred 18 pixels below the
// area, those of y ("y-tick") ending 8 pixels left of it, 4 pixels below
// their tick.
void ticks(Document& svg, const Panel& panel, std::string_view x_unit);

// A panel's title, bold, starting at (left, y).
void panel_title(Document& svg, double left, double y, std::string_view title);

// The labels of the axes of the panels within `grid`: x centred 44 pixels
// below it, y turned upright, centred on it at 24 pixels from the left edge.
void axis_labels(Document& svg, const Box& grid, std::string_view x_label, std::string_view y_label);

// ---- Curves

// One curve of a panel, one per elevation: its points in the order drawn.
struct Curve {
  std::string elevation;   // the elevation's label, in data-elevation
  std::vector<double> xs;  // values on the panel's axes
  std::vector<double> ys;
  // The point marked as the best (a diamond with data-x holding best_x),
  // if any; best_label, when not empty, over it.
  static constexpr std::size_t no_best = static_cast<std::size_t>(-1);
  std::size_t best = no_best;
  std::string best_x, best_label;
};

// The colour and the dashes of curve i: sixteen colours told apart on
// screen and in print, then the same colours again with dashes.
const char* curve_colour(std::size_t i);
const char* curve_dashes(std::size_t i);  // "" for a solid line

// Draws a panel of curves: the grid, the plot area, curve i in the style of
// curve i, then the ticks (x labels followed by x_unit).
// Notes:
//  1. A curve is a <g class="elevation"> with one <path class="curve">
//     through its points; with 40 points or fewer each point gets a marker
//     (<circle class="point">), so that a single point still shows.
//  2. Where `may_be_none`, a y that is not a number is left out and breaks
//     the curve (a new "M"); otherwise, like every other value, it is drawn
//     at the nearer edge of the plot area (not a number at the low one).
void curve_panel(Document& svg, const Panel& panel, const std::vector<Curve>& curves, bool may_be_none,
                 std::string_view x_unit);

// Appends the legend of the curves, one per elevation: its heading at
// (left, top), then a line in each curve's colour and dashes with the
// elevation's label ("5°"), at most 22 pixels apart, within bottom.
void curve_legend(Document& svg, double left, double top, double bottom, const std::vector<std::string>& labels);

// ---- The colour bar

// Where a heat map's colour bar stands and what it names.
struct ColourBar {
  double left, top, height;
  std::string_view unit;  // over the bar
  std::string_view name;  // along it, turned upright
  bool none;              // a sample of the cells that have none, named under the bar
};

// The width of the colour bar, pixels; its tick labels follow on the right.
inline constexpr double colour_bar_width = 18.0;

// The fill of a cell that has none, grey hatching on white, and the
// definition of its pattern (<defs>), which a document that uses it holds
// once.
inline constexpr const char* none_fill = "url(#none)";
void none_pattern(Document& svg);

// Draws the colour bar of the scale: each band a <rect class="colour-step">
// in its colour, its edges as ticks with their labels, bottom to top.
void colour_bar(Document& svg, const ColourScale& scale, const ColourBar& bar);

}  // namespace svg
}  // namespace report
