// The coverage plot read back with an XML parser: well-formed, a curve per
// elevation with a point per latitude, every point inside the plot area and
// where the axis labels say it is, the inputs in the title, the elevations in
// the legend.
#include "report/plot_svg.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <map>
#include <numeric>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/numio.hpp"
#include "report/svg_parts.hpp"
#include "request/request.hpp"
#include "svg_reader.hpp"

namespace {

using report::PlotInput;

using testing_support::Element;
using testing_support::number;
using testing_support::parse;
using testing_support::Parsed;
using testing_support::path_points;
using testing_support::Point;
using testing_support::Tick;
using testing_support::ticks;

// Renders into memory through the same writer that main uses for standard output, so a test can
// parse the whole document or compare it byte for byte. Each call starts from a new MemoryOutput,
// so two calls share no buffer.
std::string write(const PlotInput& in) {
  console::MemoryOutput out;
  report::write_svg_plot(out, in);
  return out.text();
}

// Cells from a smooth made-up coverage, different for each elevation.
PlotInput plot_of(std::vector<double> latitudes, std::vector<double> elevations) {
  // The height, inclination and step are placeholders that a test may overwrite afterwards. Both
  // parameters are moved from here, so the loops below have to read in.latitudes and
  // in.elevations. The members not listed keep their defaults.
  PlotInput in{800.0, 98.0, 1.0, std::move(latitudes), std::move(elevations), {}};
  for (const double lat : in.latitudes) {
    // One row per latitude in survey order, one column per elevation, which is the layout
    // values[j][i] that the tests index. The sine keeps the numerator between 20 and 100, so each
    // cell is positive and finite: at latitude 0 three elevations get 60, 30 and 20.
    std::vector<double>& row = in.values.emplace_back();
    for (std::size_t i = 0; i < in.elevations.size(); ++i)
      row.push_back((60.0 + 40.0 * std::sin(lat * 0.05)) / static_cast<double>(i + 1));
  }
  return in;
}

// Both ends are included: 0 to 75 by 5 gives 16 values. Multiplying k by the step, instead of
// adding it up, keeps rounding errors from piling up, and the slack of 1e-9 keeps the last value
// when rounding lands just above it. The step must be positive or the loop does not end as
// intended; a last below first gives an empty list.
std::vector<double> from_to(double first, double last, double by) {
  std::vector<double> values;
  for (int k = 0; first + k * by <= last + 1e-9; ++k) values.push_back(first + k * by);
  return values;
}

// One plot for the tests to draw; the text goes into SCOPED_TRACE, so a failure inside a shared
// loop names its case.
struct PlotCase {
  const char* what;
  PlotInput in;
};

std::vector<PlotCase> plot_cases() {
  // The cases sit on both sides of the writer's choices. Pole to pole has 181 latitudes and so no
  // markers, the others have few enough for them. A repeated single latitude has no width on the
  // axis but still counts as two points, so it stays a curve and not a bar chart. Sixteen
  // elevations are more than the ten colours, so the dashes have to tell curves apart.
  std::vector<PlotCase> cases = {
      {"the model's survey", plot_of({0.1, 20.0, 34.0, 42.0, 64.0, 89.9}, {0.0, 5.0, 10.0, 30.0, 70.0})},
      {"every degree from pole to pole", plot_of(from_to(-90.0, 90.0, 1.0), {0.0, 10.0, 30.0})},
      {"one latitude twice", plot_of({42.0, 42.0}, {0.0, 5.0, 10.0})},
      {"one latitude at the pole twice", plot_of({90.0, 90.0}, {0.0, 30.0})},
      {"southern latitudes out of order", plot_of({-10.0, -75.5, -33.0, -60.0, -0.5}, {0.0, 10.0})},
      {"latitudes repeated", plot_of({20.0, 10.0, 20.0, 30.0, 10.0}, {0.0, 10.0})},
      {"16 elevations", plot_of(from_to(0.0, 80.0, 10.0), from_to(0.0, 75.0, 5.0))},
      {"a tenth of a degree apart", plot_of(from_to(41.0, 41.5, 0.1), {0.0, 45.0})},
  };
  // With no cell above 0 the minutes axis has no range of its own, and still needs at least two
  // ticks for the scale to be fitted.
  PlotCase zero = {"every cell 0", plot_of({0.1, 20.0, 64.0}, {0.0, 10.0})};
  for (auto& row : zero.in.values) std::fill(row.begin(), row.end(), 0.0);
  cases.push_back(zero);
  // A day has 1440 minutes, so this is the largest minutes per day a cell can hold. The other
  // latitude keeps its made-up value of about 65.6, which leaves one high and one low point on the
  // same curve.
  PlotCase full = {"a cell of a whole day", plot_of({60.0, 89.9}, {0.0})};
  full.in.values[1][0] = 1440.0;
  cases.push_back(full);
  return cases;
}

// The latitudes' indices in the plot's order: ascending, repeats in survey order.
std::vector<std::size_t> ascending(const std::vector<double>& latitudes) {
  // Sorts indices rather than values, so that a drawn point can be traced back to its row of
  // cells. For latitudes 20, 10, 20, 30, 10 the result is 1, 4, 0, 2, 3: stability keeps row 1
  // before row 4 and row 0 before row 2. The latitudes must not be NaN, which has no place in this
  // ordering.
  std::vector<std::size_t> order(latitudes.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return latitudes[a] < latitudes[b]; });
  return order;
}

// A step of 1, 2 or 5 times a power of ten.
bool one_two_five(double step) {
  // The 1e-9 keeps an exact power of ten, whose logarithm may come out a hair low, from falling to
  // the power below. A step of 0.05 has the logarithm -1.3, so the power is 0.01 and the mantissa
  // 5. A step of 0 or less ends in NaN, which fails the three comparisons and gives false.
  const double power = std::pow(10.0, std::floor(std::log10(step) + 1e-9));
  const double mantissa = step / power;
  return std::fabs(mantissa - 1.0) < 1e-9 || std::fabs(mantissa - 2.0) < 1e-9 || std::fabs(mantissa - 5.0) < 1e-9;
}

// The linear map from a value to a pixel, fitted through the first and last
// tick labels.
struct Scale {
  // A value outside the ticks is extrapolated along the same line. With value0 0, pixel0 400 and
  // per_unit -2, the value 50 lands on pixel 300; the slope is negative on the y axis because SVG
  // pixels count downwards.
  double value0, pixel0, per_unit;
  double operator()(double value) const { return pixel0 + (value - value0) * per_unit; }
};

// The scale through the first and the last tick label of an axis; a y label
// sits 4 pixels below its tick.
Scale fitted(const std::vector<Tick>& t, bool across) {
  // Taking the outermost labels spreads the rounding of their two-decimal pixels over the longest
  // span. The axis needs two ticks with different values, since their difference is the divisor.
  const double pa = across ? t.front().x : t.front().y - 4.0, pb = across ? t.back().x : t.back().y - 4.0;
  return {t.front().value, pa, (pb - pa) / (t.back().value - t.front().value)};
}

// Checks the structure against the input's counts and the drawn frame only; whether a point has
// the right value is left to the next test.
TEST(PlotSvg, WellFormedWithACurvePerElevationAndAPointPerLatitude) {
  for (const PlotCase& c : plot_cases()) {
    SCOPED_TRACE(c.what);
    const std::string svg = write(c.in);
    const Parsed doc = parse(svg);
    ASSERT_TRUE(doc.ok) << doc.error;
    // The parser's root is a holder above the document element, so a well-formed plot has exactly
    // one child there, the svg element. The assertion also guards the index on the next line.
    ASSERT_EQ(doc.root.children.size(), 1u);
    const Element& root = doc.root.children[0];
    EXPECT_EQ(root.name, "svg");
    EXPECT_EQ(root["xmlns"], "http://www.w3.org/2000/svg");
    EXPECT_EQ(root["viewBox"], "0 0 " + root["width"] + " " + root["height"]);

    // The frame is read from the drawn rectangle instead of being copied from the writer, so the
    // layout can change without touching this test.
    const auto areas = root.all("rect", "plot-area");
    ASSERT_EQ(areas.size(), 1u);
    const double left = number((*areas[0])["x"]), top = number((*areas[0])["y"]);
    const double right = left + number((*areas[0])["width"]), bottom = top + number((*areas[0])["height"]);
    EXPECT_GE(left, 0.0);
    EXPECT_GE(top, 0.0);
    EXPECT_LE(right, number(root["width"]));
    EXPECT_LE(bottom, number(root["height"]));

    const auto curves = root.all("path", "curve");
    ASSERT_EQ(curves.size(), c.in.elevations.size());
    // Collects colour and dash pattern as one string per elevation. A set drops repeats, so two
    // curves with the same look leave it smaller than the number of elevations. The colour sits on
    // the group and the dashes on the path.
    std::set<std::string> styles;
    for (const Element* group : root.all("g", "elevation")) {
      const auto path = group->all("path", "curve");
      ASSERT_EQ(path.size(), 1u);
      styles.insert((*group)["stroke"] + " " + (*path[0])["stroke-dasharray"]);
      const std::vector<Point> points = path_points((*path[0])["d"]);
      EXPECT_EQ(points.size(), c.in.latitudes.size());
      for (std::size_t k = 0; k < points.size(); ++k) {
        // Written as comparisons that must hold, so a NaN coordinate fails as well.
        EXPECT_TRUE(points[k].x >= left && points[k].x <= right && points[k].y >= top && points[k].y <= bottom)
            << "point " << k << " at " << points[k].x << "," << points[k].y << " outside the plot area " << left << ".."
            << right << " x " << top << ".." << bottom;
        // Equal x is allowed, because a repeated latitude gives two points on the same upright
        // line.
        if (k > 0) {
          EXPECT_GE(points[k].x, points[k - 1].x) << "latitudes not ascending at point " << k;
        }
      }
      // Markers at the points while there are few.
      const auto markers = group->all("circle", "point");
      // Forty latitudes still get a marker each; from 41 on there are none.
      EXPECT_EQ(markers.size(), c.in.latitudes.size() <= 40 ? c.in.latitudes.size() : 0u);
      for (std::size_t k = 0; k < markers.size() && k < points.size(); ++k) {
        // Marker and curve print the same pixel with the same two decimals, so the numbers read
        // back must agree without a tolerance for rounding.
        EXPECT_DOUBLE_EQ(number((*markers[k])["cx"]), points[k].x);
        EXPECT_DOUBLE_EQ(number((*markers[k])["cy"]), points[k].y);
      }
    }
    EXPECT_EQ(styles.size(), c.in.elevations.size()) << "two curves drawn alike";
  }
}

// Reads the plot the way a person would: it recovers the scale from the printed tick labels alone,
// then checks that each point lies where its latitude and its cell belong on that scale.
TEST(PlotSvg, PointsSitWhereTheAxisLabelsSay) {
  for (const PlotCase& c : plot_cases()) {
    SCOPED_TRACE(c.what);
    const Parsed doc = parse(write(c.in));
    ASSERT_TRUE(doc.ok) << doc.error;
    const Element& root = doc.root.children[0];
    const std::vector<Tick> x_ticks = ticks(root, "x-tick"), y_ticks = ticks(root, "y-tick");
    // Two ticks are the least that give a step and a slope, so these must stop the test before the
    // second tick is read. Eleven is what a range split into at most ten steps can show.
    ASSERT_GE(x_ticks.size(), 2u);
    ASSERT_GE(y_ticks.size(), 2u);
    ASSERT_LE(x_ticks.size(), 11u);
    ASSERT_LE(y_ticks.size(), 11u);
    // Even steps of 1, 2 or 5 times a power of ten, left to right and
    // bottom to top.
    for (const std::vector<Tick>* axis : {&x_ticks, &y_ticks}) {
      // The first pair sets the step and the other pairs are compared with it, with a tolerance
      // relative to the step so that steps of 0.05 and 200 are held to the same standard.
      const double step = (*axis)[1].value - (*axis)[0].value;
      EXPECT_TRUE(one_two_five(step)) << "step " << step;
      for (std::size_t k = 1; k < axis->size(); ++k)
        EXPECT_NEAR((*axis)[k].value - (*axis)[k - 1].value, step, 1e-9 * step) << "tick " << k;
    }
    // The minutes axis starts at 0 and its ticks reach the largest cell.
    double largest = 0.0;
    // Starting from 0 also covers the case in which every cell is 0.
    for (const auto& row : c.in.values)
      for (const double m : row) largest = std::max(largest, m);
    EXPECT_EQ(y_ticks.front().value, 0.0);
    EXPECT_GE(y_ticks.back().value, largest);
    // The latitude ticks stay within the poles.
    EXPECT_GE(x_ticks.front().value, -90.0);
    // Ticks chosen for -90 to 90 alone would run from -100 to 100 by 20, so the outermost ones
    // must not reach the axis as labels.
    EXPECT_LE(x_ticks.back().value, 90.0);

    const Scale x_of = {x_ticks.front().value, x_ticks.front().x,
                        (x_ticks.back().x - x_ticks.front().x) / (x_ticks.back().value - x_ticks.front().value)};
    // y labels sit 4 pixels below the line they label.
    const Scale y_of = {y_ticks.front().value, y_ticks.front().y - 4.0,
                        (y_ticks.back().y - y_ticks.front().y) / (y_ticks.back().value - y_ticks.front().value)};
    // Pixels grow to the right and downwards, so latitude has a positive slope and minutes a
    // negative one. The label offset of 4 pixels matters for the starting pixel only; in the slope
    // it cancels.
    EXPECT_GT(x_of.per_unit, 0.0);
    EXPECT_LT(y_of.per_unit, 0.0);
    const std::vector<std::size_t> order = ascending(c.in.latitudes);
    const auto curves = root.all("path", "curve");
    ASSERT_EQ(curves.size(), c.in.elevations.size());
    for (std::size_t i = 0; i < curves.size(); ++i) {
      const std::vector<Point> points = path_points((*curves[i])["d"]);
      ASSERT_EQ(points.size(), order.size());
      for (std::size_t k = 0; k < points.size(); ++k) {
        // Points are drawn by ascending latitude while the cells stay in survey order, so point k
        // belongs to row j, not row k. For latitudes 20, 10, 20, 30, 10 point 0 is row 1.
        const std::size_t j = order[k];
        // Two decimals each: the fit and the point are both within 0.005.
        EXPECT_NEAR(points[k].x, x_of(c.in.latitudes[j]), 0.011) << "latitude " << c.in.latitudes[j];
        EXPECT_NEAR(points[k].y, y_of(c.in.values[j][i]), 0.011)
            << "latitude " << c.in.latitudes[j] << ", elevation " << c.in.elevations[i];
      }
    }
  }
}

// The numbers in the title and legend must be the shortest text that reads back as the same
// double, which is why the sum of 0.1 and 0.2 shows all its digits and 800.0 shows none after the
// point.
TEST(PlotSvg, TitleHoldsTheInputsAndTheLegendTheElevations) {
  const struct {
    double height, inclination, step;
    const char* want;
  } cases[] = {
      {800.0, 98.0, 1.0, "height 800 km, inclination 98\u00b0, scan step 1\u00b0"},
      {500.25, 51.6, 0.05, "height 500.25 km, inclination 51.6\u00b0, scan step 0.05\u00b0"},
      {1e200, -3.5, 1e-7, "height 1e+200 km, inclination -3.5\u00b0, scan step 1e-07\u00b0"},
      {0.1 + 0.2, 180.0, 360.0, "height 0.30000000000000004 km, inclination 180\u00b0, scan step 360\u00b0"},
  };
  for (const auto& c : cases) {
    // Two latitudes keep this a curve plot, which has a legend. The elevations are out of order
    // and one is negative, so a legend that sorted them would be noticed.
    PlotInput in = plot_of({0.1, 42.0}, {0.0, 2.5, -1.0, 70.0});
    in.height_km = c.height;
    in.inclination_deg = c.inclination;
    in.step_deg = c.step;
    const Parsed doc = parse(write(in));
    ASSERT_TRUE(doc.ok) << doc.error;
    const Element& root = doc.root.children[0];
    const auto heading = root.all("text", "title");
    ASSERT_EQ(heading.size(), 1u);
    // Searches instead of comparing the whole text, because the heading starts with the name of
    // the figure.
    EXPECT_NE(heading[0]->text.find(c.want), std::string::npos) << heading[0]->text;
    // This finds the title element of the document, which viewers use as its name, as opposed to
    // the visible text of class title; the two have to say the same.
    const auto title = root.all("title");
    ASSERT_EQ(title.size(), 1u);
    EXPECT_EQ(title[0]->text, heading[0]->text);

    std::vector<std::string> legend;
    for (const Element* entry : root.all("text", "legend-entry")) legend.push_back(entry->text);
    EXPECT_EQ(legend, (std::vector<std::string>{"0\u00b0", "2.5\u00b0", "-1\u00b0", "70\u00b0"}));
  }
}

// Guards against output that depends on anything but the input, such as state kept between calls,
// so that plots can be compared as files.
TEST(PlotSvg, SameInputSameBytes) {
  for (const PlotCase& c : plot_cases()) {
    SCOPED_TRACE(c.what);
    const std::string svg = write(c.in);
    EXPECT_EQ(write(c.in), svg);
    // Every coordinate of a curve with exactly two decimals.
    const Parsed doc = parse(svg);
    ASSERT_TRUE(doc.ok) << doc.error;
    for (const Element* curve : doc.root.all("path", "curve")) {
      // Starts out false, so the check passes only if path_points reports the format as good.
      bool well_formed = false;
      path_points((*curve)["d"], &well_formed);
      EXPECT_TRUE(well_formed) << (*curve)["d"];
    }
  }
}

// A cell or latitude that is no number must neither break the document nor push a point out of the
// frame.
TEST(PlotSvg, ValuesThatAreNotFiniteStayInsideThePlotArea) {
  PlotInput in = plot_of({-20.0, 0.0, 20.0, 40.0}, {0.0, 10.0});
  in.values[0][0] = std::nan("");
  in.values[1][0] = HUGE_VAL;
  in.values[2][1] = -HUGE_VAL;
  // Set after plot_of has filled the cells, so this row keeps finite values and only its x
  // position has to cope with NaN.
  in.latitudes[3] = std::nan("");
  const Parsed doc = parse(write(in));
  ASSERT_TRUE(doc.ok) << doc.error;
  const Element& root = doc.root.children[0];
  const Element& area = *root.all("rect", "plot-area").at(0);
  const double left = number(area["x"]), top = number(area["y"]);
  const double right = left + number(area["width"]), bottom = top + number(area["height"]);
  for (const Element* curve : root.all("path", "curve")) {
    const std::vector<Point> points = path_points((*curve)["d"]);
    // The figure is left at its default here, and each of the four latitudes still gives a point.
    // That differs from the durations in the next test, where NaN means no pass and drops the
    // point.
    EXPECT_EQ(points.size(), 4u);
    for (const Point& p : points) EXPECT_TRUE(p.x >= left && p.x <= right && p.y >= top && p.y <= bottom);
  }
}

// The figure drawn names the title and the axis; a duration that is none
// (no pass) breaks the curve instead of being drawn at the edge.
TEST(PlotSvg, TheFigureNamesTitleAndAxisAndADurationWithoutPassBreaksTheCurve) {
  const struct {
    report::PlotFigure figure;
    const char* title;
    const char* axis;
  } figures[] = {
      {report::PlotFigure::minutes_per_day, "Minutes per day above each elevation: ", "minutes per day"},
      {report::PlotFigure::passes_per_day, "Passes per day above each elevation: ", "passes per day"},
      {report::PlotFigure::mean_pass_min, "Mean pass in minutes above each elevation: ", "mean pass (minutes)"},
      {report::PlotFigure::longest_pass_min,
       "Longest pass in minutes above each elevation: ", "longest pass (minutes)"},
      {report::PlotFigure::max_gap_min, "Max gap in minutes above each elevation: ", "max gap (minutes)"},
      {report::PlotFigure::coverage_percent_worst,
       "Worst coverage in percent above each elevation: ", "worst coverage (percent)"},
      {report::PlotFigure::mean_access_min, "Mean access in minutes above each elevation: ", "mean access (minutes)"},
      {report::PlotFigure::mean_response_min_worst,
       "Worst mean response in minutes above each elevation: ", "worst mean response (minutes)"},
  };
  for (const auto& f : figures) {
    PlotInput in = plot_of({-60.0, -20.0, 0.5, 20.0, 60.0, 89.9}, {0.0, 30.0});
    in.figure = f.figure;
    in.values[0][1] = in.values[5][1] = in.values[5][0] = std::nan("");  // no pass
    const Parsed doc = parse(write(in));
    ASSERT_TRUE(doc.ok) << doc.error;
    const Element& root = doc.root.children[0];
    // A search that may only match at position 0 returns 0 exactly when the text starts with the
    // wanted title.
    EXPECT_EQ(root.all("text", "title").at(0)->text.rfind(f.title, 0), 0u) << root.all("text", "title")[0]->text;
    EXPECT_EQ(root.all("text", "y-label").at(0)->text, f.axis);
    const auto curves = root.all("path", "curve");
    ASSERT_EQ(curves.size(), 2u);
    // The expected counts follow the program's own flag here; the test over the figure keys below
    // checks that flag against the key names.
    const bool durations = report::figure_names(f.figure).may_be_none;
    // At 0 degrees the last latitude is none; at 30 the first and the last.
    const std::size_t points[] = {durations ? 5u : 6u, durations ? 4u : 6u};
    for (std::size_t i = 0; i < 2; ++i) {
      const auto pieces = testing_support::path_pieces((*curves[i])["d"]);
      // The missing values lie at the ends of the curve, so they shorten it without splitting it.
      // Figures that cannot be none keep all six points.
      ASSERT_EQ(pieces.size(), 1u) << (*curves[i])["d"];
      EXPECT_EQ(pieces[0].size(), points[i]);
    }
  }
  // A gap inside the curve makes two pieces.
  PlotInput in = plot_of({0.5, 20.0, 40.0, 60.0}, {10.0});
  in.figure = report::PlotFigure::longest_pass_min;
  in.values[1][0] = std::nan("");
  const Parsed doc = parse(write(in));
  ASSERT_TRUE(doc.ok) << doc.error;
  const auto pieces = testing_support::path_pieces((*doc.root.all("path", "curve").at(0))["d"]);
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(pieces[0].size(), 1u);
  EXPECT_EQ(pieces[1].size(), 2u);
  // Three of the four latitudes have a pass. The first is alone in its piece, with no line to
  // draw, so its marker is what makes it visible.
  EXPECT_EQ(doc.root.all("circle", "point").size(), 3u);
}

// Every figure by its key: a wait (a gap or the response) is best when
// least, the rest when largest; its unit follows the key's end; the worst
// longitude's figure says so; only the durations of a pass or an access may
// be none.
TEST(PlotSvg, EachFigureHasItsUnitAndItsBestEnd) {
  for (const request::PlotFigureKey& k : request::plot_figure_keys) {
    const std::string key = k.key;
    SCOPED_TRACE(key);
    const report::FigureNames names = report::figure_names(k.figure);
    const auto has = [&key](const char* part) { return key.find(part) != std::string::npos; };
    // The parts are chosen to tell similar keys apart: gap_min matches the gap durations but not
    // gaps_per_day, just as pass_min below does not match passes_per_day.
    EXPECT_EQ(names.least_is_best, has("gap_min") || has("response"));
    EXPECT_EQ(names.may_be_none, has("pass_min") || has("access_min"));
    // Tested from the most specific part down. The last branch cuts the key at _per_day, so
    // passes_per_day gives passes/day and gaps_per_day_worst gives gaps/day.
    const std::string unit = has("percent")       ? "%"
                             : has("_min")        ? "min"
                             : has("minutes_per") ? "min/day"
                                                  : key.substr(0, key.find("_per_day")) + "/day";
    EXPECT_EQ(names.unit, unit);
    // No gap at all is a station always in view; else 0 is never.
    EXPECT_EQ(std::string(names.zero), has("gap") || has("response") ? "0 (always seen)" : "0 (never)");
    EXPECT_EQ(std::string(names.title).rfind("Worst ", 0) == 0, has("_worst")) << names.title;
    EXPECT_EQ(std::string(names.axis).rfind("worst ", 0) == 0, has("_worst")) << names.axis;
    // Looks the key up again from the figure, so the table and the reverse lookup must agree in
    // both directions.
    EXPECT_EQ(request::plot_figure_key(k.figure), key);
  }
}

// Every figure by its key reads its own member of a cell, the mean's or
// the worst's, and a duration without a pass or an access is none.
TEST(PlotSvg, EachFigureReadsItsOwnMemberOfTheCell) {
  // Each member gets a number of its own, so a figure that reads the wrong one shows up: 11 to 18
  // are the mean's, 21 to 28 the worst longitude's. The slant range of 99 is expected by no
  // figure.
  request::Cell cell(1.0);
  cell.slant_range_km = 99.0;
  cell.passes_per_day = 2.0;
  cell.mean_pass_min = 3.0;
  cell.longest_pass_min = 4.0;
  cell.revisit_mean = {11.0, 12.0, 13.0, 14.0, 15.0, 16.0, 17.0, 18.0};
  cell.revisit_worst = {21.0, 22.0, 23.0, 24.0, 25.0, 26.0, 27.0, 28.0};
  const std::pair<const char*, double> expected[] = {
      {"minutes_per_day", 1.0},
      {"passes_per_day", 2.0},
      {"mean_pass_min", 3.0},
      {"longest_pass_min", 4.0},
      {"coverage_percent", 11.0},
      {"gaps_per_day", 12.0},
      {"mean_gap_min", 13.0},
      {"max_gap_min", 14.0},
      {"time_average_gap_min", 15.0},
      {"mean_response_min", 16.0},
      {"accesses_per_day", 17.0},
      {"mean_access_min", 18.0},
      {"coverage_percent_worst", 21.0},
      {"gaps_per_day_worst", 22.0},
      {"mean_gap_min_worst", 23.0},
      {"max_gap_min_worst", 24.0},
      {"time_average_gap_min_worst", 25.0},
      {"mean_response_min_worst", 26.0},
      {"accesses_per_day_worst", 27.0},
      {"mean_access_min_worst", 28.0},
  };
  // Guards the index into expected, and makes a figure added to the table fail here until it has a
  // row. The rows must also follow the table's order.
  ASSERT_EQ(std::size(expected), request::plot_figure_count);
  request::Cell unseen(0.0);  // no pass and no access
  for (std::size_t k = 0; k < request::plot_figure_count; ++k) {
    const request::PlotFigureKey& figure = request::plot_figure_keys[k];
    SCOPED_TRACE(figure.key);
    EXPECT_EQ(std::string(figure.key), expected[k].first);
    EXPECT_EQ(request::figure_value(cell, figure.figure), std::optional<double>(expected[k].second));
    const std::string key = figure.key;
    const bool may_be_none = key.find("pass_min") != std::string::npos || key.find("access_min") != std::string::npos;
    // Only pass and access durations lack a value for a cell never seen; gaps, responses and rates
    // still have one.
    EXPECT_EQ(request::figure_value(unseen, figure.figure).has_value(), !may_be_none);
  }
}

// A single latitude: a bar per elevation from 0 to its figure, centred on
// the elevation where the tick labels say, labelled with its figure; a
// duration that is none has no bar and says so.
TEST(PlotSvg, OneLatitudeIsABarChartOfTheFigurePerElevation) {
  const struct {
    const char* what;
    std::vector<double> elevations;
    std::vector<double> figures;
    report::PlotFigure figure;
  } cases[] = {
      {"two elevations", {10.0, 25.0}, {55.43, 18.96}, report::PlotFigure::minutes_per_day},
      {"one elevation", {5.0}, {112.0}, report::PlotFigure::minutes_per_day},
      {"out of order, unevenly apart",
       {30.0, 0.0, 5.0, 10.0, 80.0},
       {3.2, 70.1, 52.75, 40.0, 0.0},
       report::PlotFigure::minutes_per_day},
      {"a mean pass, one without a pass",
       {0.0, 10.0, 60.0},
       {6.5, 4.25, std::nan("")},
       report::PlotFigure::mean_pass_min},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // One latitude means one row, so the case's figures become the single inner vector of values.
    PlotInput in{700.0, 63.0, 0.1, {51.5}, c.elevations, {c.figures}, c.figure};
    const Parsed doc = parse(write(in));
    ASSERT_TRUE(doc.ok) << doc.error;
    const Element& root = doc.root.children[0];
    const std::string title = root.all("text", "title").at(0)->text;
    EXPECT_EQ(title.rfind(std::string(report::figure_names(c.figure).title) +
                              " above each elevation at latitude 51.5\u00b0: height 700 km, inclination 63\u00b0, "
                              "scan step 0.1\u00b0",
                          0),
              0u)
        << title;
    EXPECT_EQ(root.all("text", "x-label").at(0)->text, "elevation (degrees)");
    EXPECT_TRUE(root.all("path", "curve").empty());
    const Element& area = *root.all("rect", "plot-area").at(0);
    const double bottom = number(area["y"]) + number(area["height"]);
    const Scale x_of = fitted(ticks(root, "x-tick"), true), y_of = fitted(ticks(root, "y-tick"), false);
    const auto bars = root.all("rect", "bar");
    const auto labels = root.all("text", "bar-label");
    ASSERT_EQ(labels.size(), c.elevations.size());
    // Counts bars apart from elevations, because an elevation without a pass has a label but no
    // bar: the mean pass case has three labels and two bars. A figure of 0 still has its bar, with
    // no height.
    std::size_t b = 0;
    double last_right = -HUGE_VAL;
    std::vector<std::size_t> order(c.elevations.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    for (std::size_t i = 0; i < c.elevations.size(); ++i) {
      const double v = c.figures[i];
      SCOPED_TRACE("elevation " + std::to_string(c.elevations[i]));
      EXPECT_NEAR(number((*labels[i])["x"]), x_of(c.elevations[i]), 0.011);
      if (std::isnan(v)) {
        EXPECT_EQ(labels[i]->text, "no pass");
        continue;
      }
      ASSERT_LT(b, bars.size());
      const Element& bar = *bars[b++];
      EXPECT_EQ(bar["data-elevation"], console::format_shortest(c.elevations[i]));
      const double left = number(bar["x"]), width = number(bar["width"]), top = number(bar["y"]);
      EXPECT_GT(width, 4.0);
      EXPECT_NEAR(left + width / 2.0, x_of(c.elevations[i]), 0.011);
      EXPECT_NEAR(top, y_of(v), 0.011);
      EXPECT_NEAR(top + number(bar["height"]), bottom, 0.011);
      // The label holds the figure to its last decimal.
      const std::string& text = labels[i]->text;
      // Takes the precision from the label itself: 55.4 has one decimal, so it may be off by 0.05,
      // and it is 0.03 from 55.43. A label without a point may be off by 0.5.
      const std::size_t point = text.find('.');
      const double half_unit =
          0.5 * std::pow(10.0, -static_cast<double>(point == std::string::npos ? 0 : text.size() - point - 1));
      EXPECT_LE(std::fabs(number(text) - v), half_unit * (1.0 + 1e-9)) << text;
    }
    // A bar drawn for an elevation without a pass would be left over here.
    EXPECT_EQ(b, bars.size());
    // No two bars overlap.
    std::vector<std::pair<double, double>> spans;
    // Bars come in the order the elevations were given, so the spans are sorted from left to right
    // before neighbours are compared. The comparison is strict: bars that touch fail too.
    for (const Element* bar : bars)
      spans.emplace_back(number((*bar)["x"]), number((*bar)["x"]) + number((*bar)["width"]));
    std::sort(spans.begin(), spans.end());
    for (const auto& [l, r] : spans) {
      EXPECT_GT(l, last_right);
      last_right = r;
    }
  }
}

// A station's latitude is a dashed upright line where the axis says, named;
// none is drawn without one, or outside the axis.
TEST(PlotSvg, TheStationsLatitudeIsMarked) {
  const struct {
    double station;
    bool drawn;
  } cases[] = {{51.5, true}, {-33.25, true}, {std::nan(""), false}, {89.0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.station);
    PlotInput in = plot_of(from_to(-60.0, 60.0, 5.0), {0.0, 10.0});
    in.station_latitude_deg = c.station;
    const Parsed doc = parse(write(in));
    ASSERT_TRUE(doc.ok) << doc.error;
    const Element& root = doc.root.children[0];
    const auto marks = root.all("g", "station");
    // NaN stands for no station, and 89 lies beyond the axis of a survey from -60 to 60; both must
    // leave no group behind.
    ASSERT_EQ(marks.size(), c.drawn ? 1u : 0u);
    if (!c.drawn) continue;
    const Scale x_of = fitted(ticks(root, "x-tick"), true);
    const Element& line = *marks[0]->all("line").at(0);
    EXPECT_NEAR(number(line["x1"]), x_of(c.station), 0.011);
    EXPECT_EQ(line["x1"], line["x2"]);
    EXPECT_FALSE(line["stroke-dasharray"].empty());
    EXPECT_EQ(marks[0]->all("text", "station-label").at(0)->text,
              "station " + console::format_shortest(c.station) + "\u00b0");
  }
}

// The curves take the colours of the common plotting default cycle in its
// order.
TEST(PlotSvg, CurvesInTheDefaultColourCycleOrder) {
  // Ten elevations go through the cycle exactly once, so this fixes the order but not what follows
  // the tenth curve.
  const char* cycle[] = {"#1f77b4", "#ff7f0e", "#2ca02c", "#d62728", "#9467bd",
                         "#8c564b", "#e377c2", "#7f7f7f", "#bcbd22", "#17becf"};
  const Parsed doc = parse(write(plot_of({0.0, 30.0, 60.0}, from_to(0.0, 45.0, 5.0))));
  ASSERT_TRUE(doc.ok) << doc.error;
  const auto groups = doc.root.all("g", "elevation");
  ASSERT_EQ(groups.size(), 10u);
  for (std::size_t i = 0; i < groups.size(); ++i) EXPECT_EQ((*groups[i])["stroke"], cycle[i]) << i;
}

// The last case matters most: text that already looks escaped is taken literally, so its ampersand
// is escaped again and the parser returns what was put in.
TEST(PlotSvg, XmlSpecialCharactersEscaped) {
  const struct {
    const char* text;
    const char* want;
  } cases[] = {
      {"", ""},
      {"plain 42\u00b0", "plain 42\u00b0"},
      {"a < b > c", "a &lt; b &gt; c"},
      {"R&D", "R&amp;D"},
      {"\"quoted\" 'single'", "&quot;quoted&quot; &apos;single&apos;"},
      {"&amp;", "&amp;amp;"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(report::svg::escaped(c.text), c.want);
    // And the parser gives the text back.
    const Parsed doc = parse("<t>" + report::svg::escaped(c.text) + "</t>");
    ASSERT_TRUE(doc.ok) << doc.error;
    EXPECT_EQ(doc.root.children.at(0).text, c.text);
  }
}

// The builder writes the document's start, then each element as it is
// given: attributes escaped, pixels with two decimals, an element left alone
// ended empty, the open ones closed innermost first.
TEST(SvgBuilder, WritesElementsAsGivenIntoAWellFormedDocument) {
  using report::svg::Document;
  // The width of 300.2 is rounded up to 301 for the document's size, while the heading is centred
  // on the unrounded width, at 150.10. The title is escaped in both places it appears.
  const std::string start =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"301\" height=\"99\" viewBox=\"0 0 301 99\" "
      "font-family=\"sans-serif\" font-size=\"12\">\n"
      "<title>R&amp;D &lt;1&gt;</title>\n"
      "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n"
      "<text x=\"150.10\" y=\"30.00\" text-anchor=\"middle\" class=\"title\" font-size=\"15\">R&amp;D "
      "&lt;1&gt;</text>\n";
  // The first drawing shows how attributes depend on their type: the doubles 12.345678 and -0.5
  // become 12.35 and -0.50, the integer 3 stays 3. The drawings are plain function pointers, so
  // the lambdas cannot capture anything.
  const struct {
    const char* what;
    void (*draw)(Document&);
    const char* body;
  } cases[] = {
      {"nothing", [](Document&) {}, ""},
      {"an element left alone",
       [](Document& svg) { svg.add("line").attr("x1", 12.345678).attr("y1", -0.5).attr("r", 3); },
       "<line x1=\"12.35\" y1=\"-0.50\" r=\"3\"/>\n"},
      {"an attribute escaped", [](Document& svg) { svg.add("g").attr("data-x", "a\"b<c>&'d"); },
       "<g data-x=\"a&quot;b&lt;c&gt;&amp;&apos;d\"/>\n"},
      {"text", [](Document& svg) { svg.add("text").attr("class", "t").text("1 < 2 & 3"); },
       "<text class=\"t\">1 &lt; 2 &amp; 3</text>\n"},
      {"groups opened and closed",
       [](Document& svg) {
         svg.add("g").open();
         svg.add("g").attr("id", "inner").open();
         svg.add("circle");
         // Ends the inner group only, so the rect lands in the outer one. That one is left open on
         // purpose, for finish() to close.
         svg.close();
         svg.add("rect");
       },
       "<g>\n<g id=\"inner\">\n<circle/>\n</g>\n<rect/>\n</g>\n"},
      {"a path",
       [](Document& svg) {
         report::svg::Path d;
         // Across writes only an x and down only a y, as H and V commands. A move or line after
         // something else is set off by a space.
         d.move(1.0, 2.0).line(3.456, -4.0).across(5.0).down(6.0).close().move(7.0, 8.0);
         svg.add("path").attr("d", d.data());
       },
       "<path d=\"M1.00,2.00 L3.46,-4.00H5.00V6.00Z M7.00,8.00\"/>\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Document svg(300.2, 99.0, "R&D <1>");
    c.draw(svg);
    const std::string text = svg.finish();
    EXPECT_EQ(text, start + c.body + "</svg>\n");
    const Parsed doc = parse(text);
    ASSERT_TRUE(doc.ok) << doc.error;
    EXPECT_EQ(doc.root.children.at(0).all("title").at(0)->text, "R&D <1>");
  }
}

TEST(NiceTicks, StepsOfOneTwoOrFiveThatEncloseTheRange) {
  // The step is a tenth of the range raised to the next 1, 2 or 5 times a power of ten, and the
  // count includes both end ticks. For 0 to 209.6 a tenth is 20.96, so the step is 50 and the
  // ticks 0 to 250 number 6. The decimals are those the labels need: 2 for a step of 0.05.
  const struct {
    double low, high;
    double first, step;
    int count, decimals;
  } cases[] = {
      {0.0, 53.1, 0.0, 10.0, 7, 0},        // 5.31 a tenth: steps of 10
      {0.1, 89.9, 0.0, 10.0, 10, 0},       // the model's latitudes
      {-90.0, 90.0, -100.0, 20.0, 11, 0},  // ends on ticks beyond the poles (the plot clips them)
      {0.0, 209.6, 0.0, 50.0, 6, 0},      {0.0, 1440.0, 0.0, 200.0, 9, 0},
      {0.0, 1.0, 0.0, 0.1, 11, 1},                                         // the all-zero plot's axis
      {0.0, 0.6, 0.0, 0.1, 7, 1},                                          // 0.6 is a tick despite 0.6 / 0.1 = 5.999...
      {41.0, 41.5, 41.0, 0.05, 11, 2},    {37.0, 47.0, 37.0, 1.0, 11, 0},  // a single latitude's 10 degrees
      {-75.5, -0.5, -80.0, 10.0, 9, 0},                                    // southern
      {0.0, 1e-7, 0.0, 1e-8, 11, 8},      {0.0, 3e6, 0.0, 5e5, 7, 0},
      {5.0, 5.0, 0.0, 0.1, 11, 1},  // no range: the ticks of 0 to 1
      {6.0, 2.0, 0.0, 0.1, 11, 1},  // reversed: likewise
  };
  for (const auto& c : cases) {
    const report::svg::Ticks t = report::svg::nice_ticks(c.low, c.high);
    SCOPED_TRACE(std::to_string(c.low) + " to " + std::to_string(c.high));
    // The tolerance is scaled by the step because the first tick is often 0 and the steps run from
    // 1e-8 to 5e5.
    EXPECT_NEAR(t.first, c.first, 1e-9 * c.step);
    EXPECT_NEAR(t.step, c.step, 1e-12 * c.step);
    EXPECT_EQ(t.count, c.count);
    EXPECT_EQ(t.decimals, c.decimals);
  }
  EXPECT_EQ(report::svg::nice_ticks(std::nan(""), 1.0).count, 11);
  EXPECT_EQ(report::svg::nice_ticks(-HUGE_VAL, HUGE_VAL).count, 11);
  // Both ends are finite, but their difference is beyond the largest double and becomes infinite;
  // the count must still be a usable 11.
  EXPECT_EQ(report::svg::nice_ticks(-1e308, 1e308).count, 11);
}

}  // namespace
