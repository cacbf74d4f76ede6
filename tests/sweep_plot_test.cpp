// The pictures of a sweep read back with an XML parser: every cell of a heat
// map lies in the band of its figure, where the tick labels say; the bands
// and the shared colour bar are viridis, from dark to light; the contours
// stand where the figure crosses their levels and never in a cell that has
// none; the best orbit is marked and named. The curves: a panel per
// latitude, a point per orbit where the labels say, broken where a duration
// is none, the best orbit marked. The same input gives the same bytes.
#include "report/sweep_plot.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "console/numio.hpp"
#include "report/colour_map.hpp"
#include "report/plot_svg.hpp"
#include "svg_reader.hpp"

namespace {

using report::PlotFigure;
using report::SweepPlotInput;
using testing_support::Element;
using testing_support::number;
using testing_support::parse;
using testing_support::Parsed;
using testing_support::Point;
using testing_support::Rect;
using testing_support::Tick;

using Figure = std::function<double(double height, double inclination, std::size_t latitude, std::size_t elevation)>;

SweepPlotInput sweep_of(std::vector<double> heights, std::vector<double> inclinations, std::vector<double> latitudes,
                        std::vector<double> elevations, const Figure& figure,
                        PlotFigure kind = PlotFigure::minutes_per_day) {
  SweepPlotInput in;
  in.heights_km = std::move(heights);
  in.inclinations_deg = std::move(inclinations);
  in.step_deg = 0.1;
  in.latitudes_deg = std::move(latitudes);
  in.elevations_deg = std::move(elevations);
  in.figure = kind;
  for (double h : in.heights_km)
    for (double i : in.inclinations_deg)
      for (std::size_t j = 0; j < in.latitudes_deg.size(); ++j)
        for (std::size_t e = 0; e < in.elevations_deg.size(); ++e) in.values.push_back(figure(h, i, j, e));
  return in;
}

double value(const SweepPlotInput& in, std::size_t orbit, std::size_t j, std::size_t e) {
  return in.values[(orbit * in.latitudes_deg.size() + j) * in.elevations_deg.size() + e];
}

std::string write(const SweepPlotInput& in) {
  console::MemoryOutput out;
  report::write_svg_sweep_plot(out, in);
  return out.text();
}

const Element& document(const Parsed& parsed) { return parsed.root.children.at(0); }

// The linear map from values to pixels through the first and the last tick
// label of an axis; y labels sit 4 pixels below their tick.
struct Scale {
  double value0, pixel0, per_unit;
  double operator()(double v) const { return pixel0 + (v - value0) * per_unit; }
};

Scale fitted(const std::vector<Tick>& ticks, bool across) {
  const Tick& a = ticks.front();
  const Tick& b = ticks.back();
  const double pa = across ? a.x : a.y - 4.0, pb = across ? b.x : b.y - 4.0;
  return {a.value, pa, (pb - pa) / (b.value - a.value)};
}

std::string shortest(double v) { return console::format_shortest(v); }

// A smooth made-up coverage, larger with height, peaked at one inclination,
// different in every panel.
double coverage(double height, double inclination, std::size_t j, std::size_t e) {
  const double shift = 10.0 * static_cast<double>(j), fall = 1.0 + static_cast<double>(e);
  return (height / 25.0) * (1.0 + std::cos((inclination - 40.0 - shift) * M_PI / 180.0)) / fall;
}

// Heights with a repeat, inclinations out of order and unevenly spaced.
SweepPlotInput heat_map() {
  return sweep_of({300.0, 500.0, 500.0, 700.0, 1000.0, 1500.0}, {90.0, 0.0, 45.0, 30.0, 180.0, 135.0, 60.0, 97.5},
                  {42.0, -20.0}, {0.0, 10.0, 30.0}, coverage);
}

TEST(HeatMap, EveryCellLiesInTheBandOfItsFigure) {
  for (const bool with_none : {false, true}) {
    SCOPED_TRACE(with_none ? "with cells that have none" : "every cell a figure");
    SweepPlotInput in = heat_map();
    if (with_none) {
      // A mean pass: none where the track never reaches the circle.
      in.figure = PlotFigure::mean_pass_min;
      for (std::size_t k = 0; k < in.values.size(); k += 3) in.values[k] = std::nan("");
    }
    const Parsed parsed = parse(write(in));
    ASSERT_TRUE(parsed.ok) << parsed.error;
    const Element& svg = document(parsed);
    const std::vector<const Element*> panels = svg.all("g", "panel");
    ASSERT_EQ(panels.size(), in.latitudes_deg.size() * in.elevations_deg.size());
    const std::size_t inclinations = in.inclinations_deg.size();
    for (std::size_t p = 0; p < panels.size(); ++p) {
      const Element& panel = *panels[p];
      const std::size_t j = p / in.elevations_deg.size(), e = p % in.elevations_deg.size();
      EXPECT_EQ(panel["data-latitude"], shortest(in.latitudes_deg[j]));
      EXPECT_EQ(panel["data-elevation"], shortest(in.elevations_deg[e]));
      const Scale x_of = fitted(testing_support::ticks(panel, "x-tick"), true);
      const Scale y_of = fitted(testing_support::ticks(panel, "y-tick"), false);
      struct Band {
        double low, high;
        std::vector<Rect> rects;
      };
      std::vector<Band> bands;
      for (const Element* band : panel.all("path", "band")) {
        bands.push_back(
            {number((*band)["data-low"]), number((*band)["data-high"]), testing_support::path_rects((*band)["d"])});
        ASSERT_FALSE(bands.back().rects.empty()) << (*band)["d"];
      }
      const std::vector<const Element*> none = panel.all("path", "none");
      const std::vector<Rect> none_rects =
          none.empty() ? std::vector<Rect>() : testing_support::path_rects((*none[0])["d"]);
      for (std::size_t o = 0; o < in.values.size() / (panels.size()); ++o) {
        const double h = in.heights_km[o / inclinations], i = in.inclinations_deg[o % inclinations];
        const double v = value(in, o, j, e), x = x_of(i), y = y_of(h);
        SCOPED_TRACE("panel " + std::to_string(p) + ", " + shortest(h) + " km, " + shortest(i) + " degrees");
        if (std::isnan(v)) {
          EXPECT_TRUE(std::any_of(none_rects.begin(), none_rects.end(), [&](const Rect& r) { return r.holds(x, y); }));
          continue;
        }
        int holding = 0;
        for (const Band& band : bands) {
          if (!std::any_of(band.rects.begin(), band.rects.end(), [&](const Rect& r) { return r.holds(x, y); }))
            continue;
          ++holding;
          EXPECT_TRUE(v >= band.low && v <= band.high) << v << " in the band " << band.low << " to " << band.high;
        }
        EXPECT_EQ(holding, 1) << "the centre " << x << "," << y << " of a cell of " << v;
      }
    }
    EXPECT_EQ(svg.all("text", "none-label").size(), with_none ? 1u : 0u);
  }
}

TEST(HeatMap, OneColourBarOfViridisBandsFromDarkToLight) {
  const SweepPlotInput in = heat_map();
  const Parsed parsed = parse(write(in));
  ASSERT_TRUE(parsed.ok) << parsed.error;
  const Element& svg = document(parsed);
  const std::vector<const Element*> bars = svg.all("g", "colour-bar");
  ASSERT_EQ(bars.size(), 1u);
  std::vector<const Element*> steps = bars[0]->all("rect", "colour-step");
  ASSERT_GE(steps.size(), 2u);
  ASSERT_LE(steps.size(), 16u);
  // From the bottom up: each band starts where the one below ends, in pixels
  // and in value, and is lighter (relative luminance of its sRGB colour).
  std::sort(steps.begin(), steps.end(),
            [](const Element* a, const Element* b) { return number((*a)["y"]) > number((*b)["y"]); });
  const auto luminance = [](const std::string& hex) {
    const auto channel = [&](int at) {
      const double c = std::stoi(hex.substr(static_cast<std::size_t>(at), 2), nullptr, 16) / 255.0;
      return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(1) + 0.7152 * channel(3) + 0.0722 * channel(5);
  };
  const double bands = static_cast<double>(steps.size());
  for (std::size_t b = 0; b < steps.size(); ++b) {
    const Element& step = *steps[b];
    EXPECT_EQ(step["fill"], report::viridis((static_cast<double>(b) + 0.5) / bands)) << b;
    if (b == 0) continue;
    const Element& below = *steps[b - 1];
    EXPECT_NEAR(number(step["y"]) + number(step["height"]), number(below["y"]), 0.011) << b;
    EXPECT_EQ(step["data-low"], below["data-high"]) << b;
    EXPECT_GT(luminance(step["fill"]), luminance(below["fill"])) << b;
  }
  // The bar covers every figure of every panel, with a tick at each band edge
  // and the unit over it.
  const auto [lowest, highest] = std::minmax_element(in.values.begin(), in.values.end());
  EXPECT_LE(number((*steps.front())["data-low"]), *lowest);
  EXPECT_GE(number((*steps.back())["data-high"]), *highest);
  EXPECT_EQ(bars[0]->all("text", "colour-tick").size(), steps.size() + 1);
  EXPECT_EQ(bars[0]->all("text", "colour-unit").at(0)->text, "min/day");
  EXPECT_EQ(bars[0]->all("text", "colour-label").at(0)->text, "minutes per day");
  // Every panel's bands are bands of the bar.
  for (const Element* band : svg.all("path", "band")) {
    const bool on_bar = std::any_of(steps.begin(), steps.end(), [&](const Element* s) {
      return (*s)["fill"] == (*band)["fill"] && (*s)["data-low"] == (*band)["data-low"];
    });
    EXPECT_TRUE(on_bar) << (*band)["fill"] << " from " << (*band)["data-low"];
  }
}

TEST(HeatMap, ContoursStandWhereTheFigureCrossesTheirLevel) {
  // A figure that is the inclination itself draws upright contours at their
  // levels' inclinations; one that is the height, level ones.
  for (const bool by_height : {false, true}) {
    SCOPED_TRACE(by_height ? "the height" : "the inclination");
    const SweepPlotInput in =
        sweep_of({300.0, 400.0, 650.0, 700.0, 1200.0}, {0.0, 20.0, 35.0, 90.0, 100.0, 180.0}, {42.0}, {10.0},
                 [&](double h, double i, std::size_t, std::size_t) { return by_height ? h : i; });
    const Parsed parsed = parse(write(in));
    ASSERT_TRUE(parsed.ok) << parsed.error;
    const Element& panel = *document(parsed).all("g", "panel").at(0);
    const Scale x_of = fitted(testing_support::ticks(panel, "x-tick"), true);
    const Scale y_of = fitted(testing_support::ticks(panel, "y-tick"), false);
    const std::vector<const Element*> contours = panel.all("path", "contour");
    ASSERT_GE(contours.size(), 3u);
    for (const Element* contour : contours) {
      const double level = number((*contour)["data-level"]);
      const auto pieces = testing_support::path_pieces((*contour)["d"]);
      ASSERT_FALSE(pieces.empty()) << (*contour)["d"];
      for (const auto& piece : pieces) {
        ASSERT_EQ(piece.size(), 2u);
        for (const Point& point : piece) {
          if (by_height) {
            EXPECT_NEAR(point.y, y_of(level), 0.03) << "level " << level;
          } else {
            EXPECT_NEAR(point.x, x_of(level), 0.03) << "level " << level;
          }
        }
      }
    }
  }
  // No contour point inside a cell that has none.
  SweepPlotInput in = heat_map();
  in.figure = PlotFigure::longest_pass_min;
  for (std::size_t k = 0; k < in.values.size(); k += 5) in.values[k] = std::nan("");
  const Parsed parsed = parse(write(in));
  ASSERT_TRUE(parsed.ok) << parsed.error;
  for (const Element* panel : document(parsed).all("g", "panel")) {
    const std::vector<const Element*> none = panel->all("path", "none");
    ASSERT_EQ(none.size(), 1u);
    for (const Rect& r : testing_support::path_rects((*none[0])["d"]))
      for (const Element* contour : panel->all("path", "contour"))
        for (const auto& piece : testing_support::path_pieces((*contour)["d"]))
          for (const Point& point : piece)
            EXPECT_FALSE(point.x > r.left + 0.01 && point.x < r.right - 0.01 && point.y > r.top + 0.01 &&
                         point.y < r.bottom - 0.01)
                << point.x << "," << point.y;
  }
}

// A square whose opposite corners are high (a saddle) is decided by the mean
// of its corners: at a level up to the mean the contour cuts off the two low
// corners, above it the two high ones.
TEST(HeatMap, ASaddleIsDecidedByTheMeanOfItsCorners) {
  for (const bool rising : {true, false}) {
    SCOPED_TRACE(rising ? "high at the lowest inclination and height"
                        : "high at the highest inclination, lowest height");
    // Corner figures 10 and 0 alternating; the mean is 5.
    const auto figure = [&](double h, double i, std::size_t, std::size_t) {
      return ((h > 350.0) == (i > 15.0)) == rising ? 10.0 : 0.0;
    };
    const SweepPlotInput in = sweep_of({300.0, 400.0}, {10.0, 20.0}, {42.0}, {0.0}, figure);
    const Parsed parsed = parse(write(in));
    ASSERT_TRUE(parsed.ok) << parsed.error;
    const Element& panel = *document(parsed).all("g", "panel").at(0);
    const Scale x_of = fitted(testing_support::ticks(panel, "x-tick"), true);
    const Scale y_of = fitted(testing_support::ticks(panel, "y-tick"), false);
    struct Corner {
      double x, y, figure;
    };
    std::vector<Corner> corners;
    for (const double h : {300.0, 400.0})
      for (const double i : {10.0, 20.0}) corners.push_back({x_of(i), y_of(h), figure(h, i, 0, 0)});
    const std::vector<const Element*> contours = panel.all("path", "contour");
    ASSERT_GE(contours.size(), 2u);
    std::size_t below = 0, above = 0;
    for (const Element* contour : contours) {
      const double level = number((*contour)["data-level"]);
      (level <= 5.0 ? below : above) += 1;
      const auto pieces = testing_support::path_pieces((*contour)["d"]);
      ASSERT_EQ(pieces.size(), 2u) << "level " << level << ": " << (*contour)["d"];
      for (const auto& piece : pieces) {
        ASSERT_EQ(piece.size(), 2u);
        // The corner a piece cuts off is the one nearest its middle.
        const double mx = (piece[0].x + piece[1].x) / 2.0, my = (piece[0].y + piece[1].y) / 2.0;
        const Corner* nearest = &corners[0];
        for (const Corner& corner : corners)
          if (std::hypot(corner.x - mx, corner.y - my) < std::hypot(nearest->x - mx, nearest->y - my))
            nearest = &corner;
        EXPECT_EQ(nearest->figure, level <= 5.0 ? 0.0 : 10.0) << "level " << level << " at " << mx << "," << my;
      }
    }
    EXPECT_GE(below, 1u);
    EXPECT_GE(above, 1u);
  }
}

TEST(HeatMap, TheBestOrbitOfEachPanelIsMarkedAndNamed) {
  SweepPlotInput in = heat_map();
  // Two orbits with the largest figure of the first panel: the first in
  // sweep order (heights outer) is the best.
  const std::size_t per_orbit = in.latitudes_deg.size() * in.elevations_deg.size();
  in.values[5 * per_orbit] = in.values[17 * per_orbit] = 1000.0;
  const Parsed parsed = parse(write(in));
  ASSERT_TRUE(parsed.ok) << parsed.error;
  const std::vector<const Element*> panels = document(parsed).all("g", "panel");
  const std::size_t inclinations = in.inclinations_deg.size(), orbits = in.values.size() / per_orbit;
  for (std::size_t p = 0; p < panels.size(); ++p) {
    const std::size_t j = p / in.elevations_deg.size(), e = p % in.elevations_deg.size();
    std::size_t best = 0;
    for (std::size_t o = 1; o < orbits; ++o)
      if (value(in, o, j, e) > value(in, best, j, e)) best = o;
    if (p == 0) {
      EXPECT_EQ(best, 5u);
    }
    const double h = in.heights_km[best / inclinations], i = in.inclinations_deg[best % inclinations];
    const Element& panel = *panels[p];
    const std::vector<const Element*> marks = panel.all("g", "best");
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ((*marks[0])["data-height"], shortest(h));
    EXPECT_EQ((*marks[0])["data-inclination"], shortest(i));
    const Scale x_of = fitted(testing_support::ticks(panel, "x-tick"), true);
    const Scale y_of = fitted(testing_support::ticks(panel, "y-tick"), false);
    for (const Element* circle : marks[0]->all("circle")) {
      EXPECT_NEAR(number((*circle)["cx"]), x_of(i), 0.011);
      EXPECT_NEAR(number((*circle)["cy"]), y_of(h), 0.011);
    }
    const std::string named = panel.all("text", "best-orbit").at(0)->text;
    EXPECT_EQ(named.rfind("best " + shortest(h) + " km, " + shortest(i) + "\u00b0: ", 0), 0u) << named;
    EXPECT_NE(named.find(" min/day"), std::string::npos) << named;
  }
}

TEST(HeatMap, PanelsStandInRowsOfLatitudesUnderOneTitle) {
  const struct {
    std::size_t latitudes, elevations, columns;
  } cases[] = {{1, 1, 1}, {1, 3, 3}, {6, 5, 5}, {2, 6, 6}, {36, 1, 6}, {3, 12, 6}, {4, 9, 6}, {1, 36, 6}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.latitudes) + " x " + std::to_string(c.elevations));
    std::vector<double> latitudes(c.latitudes), elevations(c.elevations);
    for (std::size_t j = 0; j < c.latitudes; ++j) latitudes[j] = static_cast<double>(j);
    for (std::size_t e = 0; e < c.elevations; ++e) elevations[e] = static_cast<double>(e);
    const SweepPlotInput in = sweep_of({500.0, 600.0}, {50.0, 60.0}, latitudes, elevations, coverage);
    const Parsed parsed = parse(write(in));
    ASSERT_TRUE(parsed.ok) << parsed.error;
    const Element& svg = document(parsed);
    const std::vector<const Element*> areas = svg.all("rect", "plot-area");
    ASSERT_EQ(areas.size(), c.latitudes * c.elevations);
    const double width = number(svg["width"]), height = number(svg["height"]);
    EXPECT_EQ(svg["viewBox"], "0 0 " + svg["width"] + " " + svg["height"]);
    for (std::size_t p = 0; p < areas.size(); ++p) {
      const Element& a = *areas[p];
      const double left = number(a["x"]), top = number(a["y"]);
      EXPECT_GT(left, 0.0);
      EXPECT_GT(top, 40.0);  // below the title
      EXPECT_LT(left + number(a["width"]), width);
      EXPECT_LT(top + number(a["height"]), height);
      if (p == 0) continue;
      // Reading order: along a row, then down to the next.
      const Element& before = *areas[p - 1];
      if (p % c.columns == 0) {
        EXPECT_GT(top, number(before["y"]) + number(before["height"]));
      } else {
        EXPECT_EQ(a["y"], before["y"]);
        EXPECT_GT(left, number(before["x"]) + number(before["width"]));
      }
    }
    EXPECT_EQ(svg.all("text", "title").size(), 1u);
    EXPECT_EQ(svg.all("g", "colour-bar").size(), 1u);
  }
}

// ---- Curves

TEST(SweepCurves, APanelPerLatitudeAPointPerOrbitWhereTheLabelsSay) {
  for (const bool by_height : {true, false}) {
    SCOPED_TRACE(by_height ? "against height" : "against inclination");
    const std::vector<double> list = {900.0, 300.0, 450.0, 1500.0, 300.5};  // out of order
    const std::vector<double> inclinations = {0.0, 170.0, 45.5, 97.6, 60.0};
    const SweepPlotInput in =
        by_height ? sweep_of(list, {53.0}, {0.1, 42.0, -64.0, 89.9}, {0.0, 10.0, 30.0}, coverage)
                  : sweep_of({550.0}, inclinations, {0.1, 42.0, -64.0, 89.9}, {0.0, 10.0, 30.0}, coverage);
    const std::vector<double>& xs = by_height ? list : inclinations;
    const Parsed parsed = parse(write(in));
    ASSERT_TRUE(parsed.ok) << parsed.error;
    const Element& svg = document(parsed);
    EXPECT_NE(
        svg.all("text", "title")
            .at(0)
            ->text.find(by_height ? "against height: inclination 53\u00b0" : "against inclination: height 550 km"),
        std::string::npos);
    const std::vector<const Element*> panels = svg.all("g", "panel");
    ASSERT_EQ(panels.size(), in.latitudes_deg.size());
    // The figure's axis is the same in every panel.
    const std::vector<Tick> first_y = testing_support::ticks(*panels[0], "y-tick");
    for (std::size_t j = 0; j < panels.size(); ++j) {
      const Element& panel = *panels[j];
      EXPECT_EQ(panel["data-latitude"], shortest(in.latitudes_deg[j]));
      const std::vector<Tick> y_ticks = testing_support::ticks(panel, "y-tick");
      ASSERT_EQ(y_ticks.size(), first_y.size());
      for (std::size_t t = 0; t < y_ticks.size(); ++t) EXPECT_EQ(y_ticks[t].value, first_y[t].value);
      const Scale x_of = fitted(testing_support::ticks(panel, "x-tick"), true);
      const Scale y_of = fitted(y_ticks, false);
      const std::vector<const Element*> curves = panel.all("g", "elevation");
      ASSERT_EQ(curves.size(), in.elevations_deg.size());
      for (std::size_t e = 0; e < curves.size(); ++e) {
        const std::vector<Point> points = testing_support::path_points((*curves[e]->all("path", "curve").at(0))["d"]);
        ASSERT_EQ(points.size(), xs.size());
        std::vector<std::size_t> order(xs.size());
        for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
        std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return xs[a] < xs[b]; });
        std::size_t best = 0;
        for (std::size_t k = 0; k < points.size(); ++k) {
          EXPECT_NEAR(points[k].x, x_of(xs[order[k]]), 0.011);
          EXPECT_NEAR(points[k].y, y_of(value(in, order[k], j, e)), 0.011);
          if (value(in, k, j, e) > value(in, best, j, e)) best = k;
        }
        const std::vector<const Element*> marks = curves[e]->all("path", "best");
        ASSERT_EQ(marks.size(), 1u);
        EXPECT_EQ((*marks[0])["data-x"], shortest(xs[best]));
        EXPECT_EQ(curves[e]->all("text", "best-label").at(0)->text,
                  shortest(xs[best]) + (by_height ? " km" : "\u00b0"));
      }
    }
  }
}

TEST(SweepCurves, ADurationWithoutAPassBreaksItsCurve) {
  SweepPlotInput in = sweep_of({300.0, 400.0, 500.0, 600.0, 700.0, 800.0}, {53.0}, {42.0}, {0.0, 30.0}, coverage,
                               PlotFigure::mean_pass_min);
  // Orbits 2 and 3 have no pass at 30 degrees, and no orbit at 0 degrees
  // has one but the last.
  in.values[2 * 2 + 1] = in.values[3 * 2 + 1] = std::nan("");
  for (std::size_t o = 0; o < 5; ++o) in.values[o * 2] = std::nan("");
  const Parsed parsed = parse(write(in));
  ASSERT_TRUE(parsed.ok) << parsed.error;
  const std::vector<const Element*> curves = document(parsed).all("g", "elevation");
  ASSERT_EQ(curves.size(), 2u);
  const auto pieces = [&](std::size_t e) {
    return testing_support::path_pieces((*curves[e]->all("path", "curve").at(0))["d"]);
  };
  ASSERT_EQ(pieces(0).size(), 1u);
  EXPECT_EQ(pieces(0)[0].size(), 1u);
  ASSERT_EQ(pieces(1).size(), 2u);
  EXPECT_EQ(pieces(1)[0].size(), 2u);
  EXPECT_EQ(pieces(1)[1].size(), 2u);
  EXPECT_EQ(curves[1]->all("circle", "point").size(), 4u);
  EXPECT_EQ(document(parsed).all("text", "y-label").at(0)->text, "mean pass (minutes)");
}

TEST(SweepPlot, SameInputSameBytes) {
  for (const SweepPlotInput& in :
       {heat_map(), sweep_of({300.0, 800.0}, {53.0}, {42.0}, {0.0, 10.0}, coverage),
        sweep_of({500.0, 600.0}, {10.0, 20.0}, {42.0}, {0.0}, [](double, double, std::size_t, std::size_t) {
          return 7.0;  // one value alone
        })}) {
    const std::string svg = write(in);
    EXPECT_EQ(write(in), svg);
    const Parsed parsed = parse(svg);
    ASSERT_TRUE(parsed.ok) << parsed.error;
    EXPECT_EQ(document(parsed).name, "svg");
  }
}

// ---- The one frame of every picture

// Every panel of every picture has the same frame: x tick labels centred 18
// pixels below its plot area on a 5-pixel tick, y tick labels ending 8 pixels
// left of it 4 pixels below their tick, and the axis labels 44 pixels below
// the lowest panel and upright at 24 pixels from the left, centred on the
// panels.
TEST(SweepPlot, EveryPictureHasTheOneFrame) {
  report::PlotInput latitude_plot{800.0, 98.0, 1.0, {-60.0, 0.5, 42.0, 89.9}, {0.0, 10.0}, {}};
  for (const double latitude : latitude_plot.latitudes)
    latitude_plot.values.push_back({coverage(800.0, 98.0 + latitude, 0, 0), coverage(800.0, 98.0 + latitude, 0, 1)});
  console::MemoryOutput plotted;
  report::write_svg_plot(plotted, latitude_plot);
  const struct {
    const char* what;
    std::string svg;
  } cases[] = {
      {"the latitude plot", plotted.text()},
      {"a heat map", write(heat_map())},
      {"curves against height",
       write(sweep_of({300.0, 800.0, 1200.0}, {53.0}, {0.1, 42.0, -64.0, 89.9}, {0.0, 10.0}, coverage))},
      {"curves against inclination",
       write(sweep_of({550.0}, {0.0, 97.5, 180.0}, {42.0, -20.0}, {0.0, 30.0}, coverage))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Parsed parsed = parse(c.svg);
    ASSERT_TRUE(parsed.ok) << parsed.error;
    const Element& svg = document(parsed);
    const std::vector<const Element*> panels = svg.all("g", "panel");
    ASSERT_FALSE(panels.empty());
    double lowest = 0.0, highest = HUGE_VAL, leftmost = HUGE_VAL, rightmost = 0.0;
    for (const Element* panel : panels) {
      const std::vector<const Element*> areas = panel->all("rect", "plot-area");
      ASSERT_EQ(areas.size(), 1u);
      const Element& area = *areas[0];
      const double left = number(area["x"]), top = number(area["y"]);
      const double right = left + number(area["width"]), bottom = top + number(area["height"]);
      lowest = std::max(lowest, bottom);
      highest = std::min(highest, top);
      leftmost = std::min(leftmost, left);
      rightmost = std::max(rightmost, right);
      // Each tick's line stands just before its label.
      std::vector<const Element*> lines, labels;
      for (const Element& child : panel->children) {
        if (child.name == "line") lines.push_back(&child);
        if (child.name == "text" && (child["class"] == "x-tick" || child["class"] == "y-tick")) {
          ASSERT_FALSE(lines.empty());
          const Element& label = child;
          const Element& tick = *lines.back();
          if (label["class"] == "x-tick") {
            EXPECT_EQ(label["text-anchor"], "middle");
            EXPECT_EQ(label["x"], tick["x1"]);
            EXPECT_EQ(tick["x1"], tick["x2"]);
            EXPECT_NEAR(number(tick["y1"]), bottom, 0.006);
            EXPECT_NEAR(number(tick["y2"]), bottom + 5.0, 0.006);
            EXPECT_NEAR(number(label["y"]), bottom + 18.0, 0.006) << label.text;
            EXPECT_TRUE(number(label["x"]) >= left - 0.006 && number(label["x"]) <= right + 0.006) << label.text;
          } else {
            EXPECT_EQ(label["text-anchor"], "end");
            EXPECT_EQ(tick["y1"], tick["y2"]);
            EXPECT_NEAR(number(tick["x1"]), left - 5.0, 0.006);
            EXPECT_NEAR(number(tick["x2"]), left, 0.006);
            EXPECT_NEAR(number(label["x"]), left - 8.0, 0.006) << label.text;
            EXPECT_NEAR(number(label["y"]), number(tick["y1"]) + 4.0, 0.006) << label.text;
            EXPECT_TRUE(number(tick["y1"]) >= top - 0.006 && number(tick["y1"]) <= bottom + 0.006) << label.text;
          }
          labels.push_back(&child);
        }
      }
      EXPECT_EQ(labels.size(),
                testing_support::ticks(*panel, "x-tick").size() + testing_support::ticks(*panel, "y-tick").size());
      EXPECT_GE(testing_support::ticks(*panel, "x-tick").size(), 2u);
      EXPECT_GE(testing_support::ticks(*panel, "y-tick").size(), 2u);
    }
    const std::vector<const Element*> x_label = svg.all("text", "x-label"), y_label = svg.all("text", "y-label");
    ASSERT_EQ(x_label.size(), 1u);
    ASSERT_EQ(y_label.size(), 1u);
    EXPECT_NEAR(number((*x_label[0])["y"]), lowest + 44.0, 0.006);
    EXPECT_NEAR(number((*x_label[0])["x"]), (leftmost + rightmost) / 2.0, 0.006);
    EXPECT_EQ((*y_label[0])["x"], "24.00");
    EXPECT_NEAR(number((*y_label[0])["y"]), (highest + lowest) / 2.0, 0.006);
    EXPECT_EQ((*y_label[0])["transform"], "rotate(-90 24.00 " + (*y_label[0])["y"] + ")");
  }
}

TEST(Viridis, ThePublishedEndsAndMiddle) {
  EXPECT_EQ(report::viridis(0.0), "#440154");
  EXPECT_EQ(report::viridis(0.5), "#21918c");
  EXPECT_EQ(report::viridis(1.0), "#fde725");
  EXPECT_EQ(report::viridis(-1.0), "#440154");
  EXPECT_EQ(report::viridis(2.0), "#fde725");
  EXPECT_EQ(report::viridis(std::nan("")), "#440154");
}

}  // namespace
