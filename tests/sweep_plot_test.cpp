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
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "console/numio.hpp"
#include "csv_reader.hpp"
#include "program_runner.hpp"
#include "report/best_orbit.hpp"
#include "report/colour_map.hpp"
#include "report/contour_bands.hpp"
#include "report/plot_svg.hpp"
#include "svg_reader.hpp"

namespace {

constexpr std::size_t kNone = report::BestOrbit::none;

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
  in.orbits.heights_km = std::move(heights);
  in.orbits.inclinations_deg = std::move(inclinations);
  in.survey.step_deg = 0.1;
  in.survey.latitudes_deg = std::move(latitudes);
  in.survey.elevations_deg = std::move(elevations);
  in.figure = kind;
  for (double h : in.orbits.heights_km)
    for (double i : in.orbits.inclinations_deg)
      for (std::size_t j = 0; j < in.survey.latitudes_deg.size(); ++j)
        for (std::size_t e = 0; e < in.survey.elevations_deg.size(); ++e) in.values.push_back(figure(h, i, j, e));
  return in;
}

double value(const SweepPlotInput& in, std::size_t orbit, std::size_t j, std::size_t e) {
  return in.values[(orbit * in.survey.latitudes_deg.size() + j) * in.survey.elevations_deg.size() + e];
}

std::string write(const SweepPlotInput& in) {
  console::MemoryOutput out;
  report::write_svg_sweep_plot(out, in);
  return out.text();
}

// Steps past the pseudo-element that parse() puts at the root. The reference points into the
// parsed document, as do the pointers later found through it, so the Parsed must outlive them;
// at() throws if there is no document element.
const Element& document(const Parsed& parsed) { return parsed.root.children.at(0); }

// The linear map from values to pixels through the first and the last tick
// label of an axis; y labels sit 4 pixels below their tick.
struct Scale {
  // The first label's value, its pixel, and the pixels per unit of value. The last one carries the
  // sign of the axis, so one formula serves axes that run either way.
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
  // The peak moves by 10 degrees per latitude and the figure is divided by 1, 2, 3 and so on per
  // elevation, so a panel drawn with another panel's values shows up.
  const double shift = 10.0 * static_cast<double>(j), fall = 1.0 + static_cast<double>(e);
  // The cosine term runs from 0 to 2, so the figure is never negative. At 500 km, 40 degrees and
  // the first latitude and elevation it is 20 * 2 / 1 = 40; at 1500 km it can reach 120 at most.
  return (height / 25.0) * (1.0 + std::cos((inclination - 40.0 - shift) * M_PI / 180.0)) / fall;
}

// Heights with a repeat, inclinations out of order and unevenly spaced.
SweepPlotInput heat_map() {
  // Gives 48 orbits in 6 panels. The repeated 500 km makes orbits 8 to 15 and 16 to 23 share their
  // places and their figures, and the unsorted inclinations mean that a cell's place cannot be
  // told from its index.
  return sweep_of({300.0, 500.0, 500.0, 700.0, 1000.0, 1500.0}, {90.0, 0.0, 45.0, 30.0, 180.0, 135.0, 60.0, 97.5},
                  {42.0, -20.0}, {0.0, 10.0, 30.0}, coverage);
}

// The colours of a colour bar: each band's range and fill, the grey of 0
// and the hatching of none.
struct Bar {
  struct Step {
    double low, high;
    std::string fill;
  };
  std::vector<Step> steps;  // bottom up
  std::string zero_fill;    // "" when there is none
  // The fill that the bar gives a figure: a value on an edge belongs to the
  // band above, the top edge to the top band; 0 to the grey of 0 when the
  // bar has it.
  std::string fill_of(double v) const {
    if (v == 0.0 && !zero_fill.empty()) return zero_fill;
    for (std::size_t b = 0; b < steps.size(); ++b)
      if (v >= steps[b].low && (v < steps[b].high || b + 1 == steps.size())) return steps[b].fill;
    return "outside the bar";
  }
};

Bar bar_of(const Element& bar) {
  Bar read;
  std::vector<const Element*> steps = bar.all("rect", "colour-step");
  std::sort(steps.begin(), steps.end(),
            [](const Element* a, const Element* b) { return number((*a)["y"]) > number((*b)["y"]); });
  for (const Element* step : steps)
    read.steps.push_back({number((*step)["data-low"]), number((*step)["data-high"]), (*step)["fill"]});
  for (const Element* sample : bar.all("rect", "zero-sample")) read.zero_fill = (*sample)["fill"];
  return read;
}

// The filled regions of a panel: each path's fill and polygons.
struct Region {
  std::string cls, fill;
  std::vector<std::vector<Point>> polygons;
};

std::vector<Region> regions_of(const Element& panel) {
  std::vector<Region> regions;
  for (const Element* g : panel.all("g", "bands"))
    for (const Element* path : g->all("path")) {
      regions.push_back({(*path)["class"], (*path)["fill"], testing_support::path_polygons((*path)["d"])});
      EXPECT_FALSE(regions.back().polygons.empty()) << (*path)["d"];
    }
  return regions;
}

// The regions of a panel that hold a point.
std::vector<const Region*> holding(const std::vector<Region>& regions, Point p) {
  std::vector<const Region*> found;
  for (const Region& r : regions)
    if (testing_support::winding(r.polygons, p) != 0) found.push_back(&r);
  return found;
}

// Next to each orbit of the grid of heights hs and inclinations is, 2 % of
// the way into each square of orbits around it, the panel has the colour
// that its bar gives the orbit's figure (the hatching of none where it has
// none), wherever no level crosses the square's edges from the orbit
// within a tenth of their length (there a contour may pass); a square with
// an orbit that has none is split into quarters, each its orbit's. The
// panel's regions tile its plot area. Returns the count of places checked.
std::size_t colours_next_to_orbits(const Element& panel, const Bar& bar, const std::vector<double>& hs,
                                   const std::vector<double>& is,
                                   const std::function<double(std::size_t, std::size_t)>& figure) {
  const Scale x_of = fitted(testing_support::ticks(panel, "x-tick"), true);
  const Scale y_of = fitted(testing_support::ticks(panel, "y-tick"), false);
  const std::vector<Region> regions = regions_of(panel);
  // The regions tile the plot area.
  const Element& area = *panel.all("rect", "plot-area").at(0);
  double covered = 0.0;
  for (const Region& r : regions) covered += testing_support::area(r.polygons);
  EXPECT_NEAR(covered, number(area["width"]) * number(area["height"]), 0.5);
  std::size_t checked = 0;
  for (std::size_t r = 0; r < hs.size(); ++r)
    for (std::size_t c = 0; c < is.size(); ++c) {
      const double v = figure(r, c);
      for (const int dr : {-1, 1})
        for (const int dc : {-1, 1}) {
          const std::size_t r2 = r + static_cast<std::size_t>(dr), c2 = c + static_cast<std::size_t>(dc);
          if (r2 >= hs.size() || c2 >= is.size()) continue;
          const double across = figure(r, c2), up = figure(r2, c), diagonal = figure(r2, c2);
          const bool none_square = std::isnan(v) || std::isnan(across) || std::isnan(up) || std::isnan(diagonal);
          // A level between the orbit's figure and a neighbour's, near
          // the orbit, may bring a contour close to it.
          const auto near_crossing = [&](double other) {
            const std::string here = bar.fill_of(v);
            for (int k = 1; k <= 10; ++k) {
              const double t = v + (other - v) * 0.1 * k / 10.0;
              if (bar.fill_of(t) != here) return true;
            }
            return false;
          };
          if (!none_square && (near_crossing(across) || near_crossing(up))) continue;
          const Point at = {x_of(is[c] + 0.02 * (is[c2] - is[c])), y_of(hs[r] + 0.02 * (hs[r2] - hs[r]))};
          const std::vector<const Region*> found = holding(regions, at);
          SCOPED_TRACE(shortest(hs[r]) + " km, " + shortest(is[c]) + " degrees: " + shortest(v));
          EXPECT_EQ(found.size(), 1u) << at.x << "," << at.y;
          if (found.size() != 1) continue;
          if (std::isnan(v)) {
            EXPECT_EQ(found[0]->cls, "none");
          } else {
            EXPECT_EQ(found[0]->fill, bar.fill_of(v));
            EXPECT_EQ(found[0]->cls, v == 0.0 ? "zero" : "band");
          }
          ++checked;
        }
    }
  return checked;
}

// Next to each orbit, within each square of orbits around it, the map has
// the colour that the colour bar gives the orbit's figure, wherever no
// level crosses the square's edges from the orbit within a tenth of their
// length (there a contour may pass); a square with an orbit that has none
// is split into quarters, each its orbit's. The regions tile the plot area.
TEST(HeatMap, NextToEachOrbitTheColourOfItsFigure) {
  for (const bool with_none : {false, true})
    for (const report::PlotScale scale : {report::PlotScale::panel, report::PlotScale::shared}) {
      SCOPED_TRACE(std::string(with_none ? "with cells that have none" : "every cell a figure") +
                   (scale == report::PlotScale::panel ? ", a scale per panel" : ", one scale"));
      SweepPlotInput in = heat_map();
      in.scale = scale;
      if (with_none) {
        // A mean pass: none where the track never reaches the circle.
        in.figure = PlotFigure::mean_pass_min;
        for (std::size_t k = 0; k < in.values.size(); k += 3) in.values[k] = std::nan("");
      } else {
        // Some figures of 0: never above the elevation.
        for (std::size_t k = 0; k < in.values.size(); k += 7) in.values[k] = 0.0;
      }
      const Parsed parsed = parse(write(in));
      ASSERT_TRUE(parsed.ok) << parsed.error;
      const Element& svg = document(parsed);
      const std::vector<const Element*> panels = svg.all("g", "panel");
      ASSERT_EQ(panels.size(), in.survey.latitudes_deg.size() * in.survey.elevations_deg.size());
      const std::vector<const Element*> bars = svg.all("g", "colour-bar");
      ASSERT_EQ(bars.size(), scale == report::PlotScale::panel ? panels.size() : 1u);
      // The grid: distinct heights and inclinations ascending, the first
      // orbit of each.
      std::vector<double> hs = in.orbits.heights_km, is = in.orbits.inclinations_deg;
      std::sort(hs.begin(), hs.end());
      hs.erase(std::unique(hs.begin(), hs.end()), hs.end());
      std::sort(is.begin(), is.end());
      const auto orbit_of = [&](double h, double i) {
        const std::size_t r = static_cast<std::size_t>(
            std::find(in.orbits.heights_km.begin(), in.orbits.heights_km.end(), h) - in.orbits.heights_km.begin());
        const std::size_t c = static_cast<std::size_t>(
            std::find(in.orbits.inclinations_deg.begin(), in.orbits.inclinations_deg.end(), i) -
            in.orbits.inclinations_deg.begin());
        return r * in.orbits.inclinations_deg.size() + c;
      };
      for (std::size_t p = 0; p < panels.size(); ++p) {
        const Element& panel = *panels[p];
        const std::size_t j = p / in.survey.elevations_deg.size(), e = p % in.survey.elevations_deg.size();
        SCOPED_TRACE("panel " + std::to_string(p));
        EXPECT_EQ(panel["data-latitude"], shortest(in.survey.latitudes_deg[j]));
        EXPECT_EQ(panel["data-elevation"], shortest(in.survey.elevations_deg[e]));
        const Bar bar = bar_of(*bars[scale == report::PlotScale::panel ? p : 0]);
        ASSERT_FALSE(bar.steps.empty());
        const auto figure = [&](std::size_t r, std::size_t c) { return value(in, orbit_of(hs[r], is[c]), j, e); };
        const std::size_t checked = colours_next_to_orbits(panel, bar, hs, is, figure);
        EXPECT_GT(checked, hs.size() * is.size());
      }
      EXPECT_EQ(svg.all("text", "none-label").empty(), !with_none);
      EXPECT_EQ(svg.all("text", "zero-label").empty(), with_none);
    }
}

// The colour bars: viridis bands from dark to light that cover the figures
// of their panel (or of every panel when shared), a tick at each band edge,
// and the unit once: along the one bar, or after the top tick of each
// panel's own.
TEST(HeatMap, ColourBarsOfViridisBandsFromDarkToLight) {
  for (const bool crowded : {false, true})
    for (const report::PlotScale scale : {report::PlotScale::shared, report::PlotScale::panel}) {
      const bool shared = scale == report::PlotScale::shared;
      SCOPED_TRACE(std::string(shared ? "one scale" : "a scale per panel") + (crowded ? ", small panels" : ""));
      // Small panels: a row of 6, 160 pixels high, too low for a label at
      // each of many band edges.
      SweepPlotInput in = crowded ? sweep_of({300.0, 700.0, 1100.0, 1500.0}, {0.0, 30.0, 60.0, 90.0, 120.0}, {42.0},
                                             {0.0, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0},
                                             [](double h, double i, std::size_t, std::size_t e) {
                                               return (h - 300.0) / 80.0 + i / 120.0 + 0.1 * static_cast<double>(e);
                                             })
                                  : heat_map();
      in.scale = scale;
      std::size_t fewer_labels = 0;
      const Parsed parsed = parse(write(in));
      ASSERT_TRUE(parsed.ok) << parsed.error;
      const Element& svg = document(parsed);
      const std::vector<const Element*> bars = svg.all("g", "colour-bar");
      const std::vector<const Element*> panels = svg.all("g", "panel");
      ASSERT_EQ(bars.size(), shared ? 1u : panels.size());
      const std::size_t pairs = in.survey.latitudes_deg.size() * in.survey.elevations_deg.size();
      for (std::size_t k = 0; k < bars.size(); ++k) {
        SCOPED_TRACE("bar " + std::to_string(k));
        std::vector<const Element*> steps = bars[k]->all("rect", "colour-step");
        ASSERT_GE(steps.size(), 2u);
        ASSERT_LE(steps.size(), 16u);
        // From the bottom up: each band starts where the one below ends, in
        // pixels and in value, and is lighter (relative luminance of its sRGB
        // colour).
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
        // The bar covers the figures it colours.
        double lowest = HUGE_VAL, highest = -HUGE_VAL;
        for (std::size_t o = 0; o < in.values.size() / pairs; ++o)
          for (std::size_t q = 0; q < pairs; ++q) {
            if (!shared && q != k) continue;
            const double v = in.values[o * pairs + q];
            lowest = std::min(lowest, v);
            highest = std::max(highest, v);
          }
        EXPECT_LE(number((*steps.front())["data-low"]), lowest);
        EXPECT_GE(number((*steps.back())["data-high"]), highest);
        // The labels stand at band edges, the top one among them, a line of
        // text apart.
        const std::vector<const Element*> ticks = bars[k]->all("text", "colour-tick");
        ASSERT_GE(ticks.size(), 2u);
        for (std::size_t t = 0; t < ticks.size(); ++t) {
          const bool at_an_edge = std::any_of(steps.begin(), steps.end(), [&](const Element* s) {
            return std::fabs(number((*s)["y"]) + 4.0 - number((*ticks[t])["y"])) < 0.011 ||
                   std::fabs(number((*s)["y"]) + number((*s)["height"]) + 4.0 - number((*ticks[t])["y"])) < 0.011;
          });
          EXPECT_TRUE(at_an_edge) << ticks[t]->text;
          if (t > 0) {
            EXPECT_GE(number((*ticks[t - 1])["y"]) - number((*ticks[t])["y"]), 14.0 - 0.011);
          }
        }
        EXPECT_NEAR(number((*ticks.back())["y"]), number((*steps.back())["y"]) + 4.0, 0.011);
        if (ticks.size() < steps.size() + 1) ++fewer_labels;
        EXPECT_TRUE(bars[k]->all("text", "colour-unit").empty());
        if (shared) {
          EXPECT_EQ(bars[k]->all("text", "colour-label").at(0)->text, "minutes per day");
          for (const Element* t : ticks) EXPECT_EQ(t->text.find("min"), std::string::npos) << t->text;
        } else {
          EXPECT_TRUE(bars[k]->all("text", "colour-label").empty());
          EXPECT_EQ(ticks.back()->text, (*steps.back())["data-high"] + " min/day");
          // The bar stands right of its panel, clear of the next.
          const Element& area = *panels[k]->all("rect", "plot-area").at(0);
          EXPECT_GT(number((*steps[0])["x"]), number(area["x"]) + number(area["width"]));
        }
        // Every band drawn in a panel is a band of its bar.
        for (std::size_t p = 0; p < panels.size(); ++p) {
          if (!shared && p != k) continue;
          for (const Element* band : panels[p]->all("path", "band")) {
            const bool on_bar = std::any_of(steps.begin(), steps.end(), [&](const Element* s) {
              return (*s)["fill"] == (*band)["fill"] && (*s)["data-low"] == (*band)["data-low"];
            });
            EXPECT_TRUE(on_bar) << (*band)["fill"] << " from " << (*band)["data-low"];
          }
        }
      }
      // (The one bar beside the panels is tall enough for every label.)
      EXPECT_EQ(fewer_labels > 0, crowded && !shared) << "bars with a label at only some edges";
    }
}

// Where the lowest figure is 0 it has a grey of its own, named under the
// bar, and the lowest band starts just above it; where none is 0 the bar
// has no such entry.
TEST(HeatMap, ZeroHasAGreyOfItsOwn) {
  for (const bool zeros : {true, false}) {
    SCOPED_TRACE(zeros ? "some figures 0" : "no figure 0");
    const SweepPlotInput in =
        sweep_of({300.0, 500.0, 700.0}, {0.0, 30.0, 60.0, 90.0}, {42.0}, {10.0},
                 [&](double h, double i, std::size_t, std::size_t) { return i < 40.0 && zeros ? 0.0 : h / 10.0 + i; });
    const Parsed parsed = parse(write(in));
    ASSERT_TRUE(parsed.ok) << parsed.error;
    const Element& svg = document(parsed);
    const Element& bar = *svg.all("g", "colour-bar").at(0);
    const std::vector<const Element*> zero = svg.all("path", "zero");
    EXPECT_EQ(bar.all("text", "zero-label").size(), zeros ? 1u : 0u);
    ASSERT_EQ(zero.size(), zeros ? 1u : 0u);
    if (!zeros) continue;
    EXPECT_EQ(bar.all("text", "zero-label").at(0)->text, "0 (never)");
    const std::string grey = (*zero[0])["fill"];
    EXPECT_EQ(grey.size(), 7u);
    EXPECT_EQ(grey.substr(1, 2), grey.substr(3, 2));  // neutral: red, green and blue alike
    EXPECT_EQ(grey.substr(3, 2), grey.substr(5, 2));
    for (const Element* step : bar.all("rect", "colour-step")) EXPECT_NE((*step)["fill"], grey);
    // The grey covers the orbits at 0 and stops at them: here the strip
    // from inclination 0 to 30, all the way up.
    const Scale x_of = fitted(testing_support::ticks(svg, "x-tick"), true);
    const auto polygons = testing_support::path_polygons((*zero[0])["d"]);
    for (const auto& polygon : polygons)
      for (const Point& p : polygon) EXPECT_TRUE(p.x > x_of(0.0) - 0.011 && p.x < x_of(30.0) + 0.011) << p.x;
    const Element& area = *svg.all("rect", "plot-area").at(0);
    EXPECT_NEAR(testing_support::area(polygons), (x_of(30.0) - x_of(0.0)) * number(area["height"]),
                0.011 * number(area["height"]));
  }
}

TEST(HeatMap, ContoursStandWhereTheFigureCrossesTheirLevel) {
  // A figure that is the inclination itself draws upright contours at their
  // levels' inclinations; one that is the height, level ones. The bands'
  // edges inside the map lie on the contours, and each label sits on its
  // line in a gap of it, reading along it.
  for (const bool by_height : {false, true}) {
    SCOPED_TRACE(by_height ? "the height" : "the inclination");
    const SweepPlotInput in =
        sweep_of({300.0, 400.0, 650.0, 700.0, 1200.0}, {0.0, 20.0, 35.0, 90.0, 100.0, 180.0}, {42.0}, {10.0},
                 [&](double h, double i, std::size_t, std::size_t) { return by_height ? h : i + 1.0; });
    const Parsed parsed = parse(write(in));
    ASSERT_TRUE(parsed.ok) << parsed.error;
    const Element& panel = *document(parsed).all("g", "panel").at(0);
    const Scale x_of = fitted(testing_support::ticks(panel, "x-tick"), true);
    const Scale y_of = fitted(testing_support::ticks(panel, "y-tick"), false);
    const auto at_level = [&](const Point& p, double level) {
      return by_height ? std::fabs(p.y - y_of(level)) < 0.03 : std::fabs(p.x - x_of(level - 1.0)) < 0.03;
    };
    const std::vector<const Element*> contours = panel.all("path", "contour");
    ASSERT_GE(contours.size(), 3u);
    std::vector<double> levels;
    for (const Element* contour : contours) {
      const double level = number((*contour)["data-level"]);
      levels.push_back(level);
      const auto pieces = testing_support::path_pieces((*contour)["d"]);
      ASSERT_FALSE(pieces.empty()) << (*contour)["d"];
      for (const auto& piece : pieces) {
        ASSERT_GE(piece.size(), 2u);
        for (const Point& point : piece) EXPECT_TRUE(at_level(point, level)) << "level " << level;
      }
      for (const Element* label : panel.all("text", "contour-label")) {
        if ((*label)["data-level"] != (*contour)["data-level"]) continue;
        EXPECT_EQ(number(label->text), level);
        double angle = 0.0, cx = 0.0, cy = 0.0;
        ASSERT_EQ(std::sscanf((*label)["transform"].c_str(), "rotate(%lf %lf %lf)", &angle, &cx, &cy), 3)
            << (*label)["transform"];
        EXPECT_TRUE(at_level({cx, cy}, level));
        EXPECT_NEAR(std::fabs(angle), by_height ? 0.0 : 90.0, 0.05);
        // The gap: no point of the line nearer the label's centre than half
        // the width its digits take at the least.
        const double half = 2.5 * static_cast<double>(label->text.size());
        for (const auto& piece : pieces)
          for (const Point& point : piece) EXPECT_GE(std::hypot(point.x - cx, point.y - cy), half - 0.02);
      }
    }
    EXPECT_FALSE(panel.all("text", "contour-label").empty());
    // Every corner of a band's outline lies on a contour or on the border of
    // the plot area: no cell pokes across a line.
    const Element& area = *panel.all("rect", "plot-area").at(0);
    const double left = number(area["x"]), top = number(area["y"]);
    const double right = left + number(area["width"]), bottom = top + number(area["height"]);
    for (const Region& region : regions_of(panel))
      for (const auto& polygon : region.polygons)
        for (const Point& p : polygon) {
          const bool border = by_height ? std::fabs(p.y - top) < 0.011 || std::fabs(p.y - bottom) < 0.011
                                        : std::fabs(p.x - left) < 0.011 || std::fabs(p.x - right) < 0.011;
          const bool on_a_contour =
              std::any_of(levels.begin(), levels.end(), [&](double level) { return at_level(p, level); });
          EXPECT_TRUE(border || on_a_contour) << p.x << "," << p.y;
        }
  }
  // No contour point inside a region that has none.
  SweepPlotInput in = heat_map();
  in.figure = PlotFigure::longest_pass_min;
  for (std::size_t k = 0; k < in.values.size(); k += 5) in.values[k] = std::nan("");
  const Parsed parsed = parse(write(in));
  ASSERT_TRUE(parsed.ok) << parsed.error;
  for (const Element* panel : document(parsed).all("g", "panel")) {
    const std::vector<const Element*> none = panel->all("path", "none");
    ASSERT_EQ(none.size(), 1u);
    const auto polygons = testing_support::path_polygons((*none[0])["d"]);
    ASSERT_FALSE(polygons.empty());
    for (const Element* contour : panel->all("path", "contour"))
      for (const auto& piece : testing_support::path_pieces((*contour)["d"]))
        for (const Point& point : piece)
          for (const double dx : {-0.02, 0.02})
            for (const double dy : {-0.02, 0.02})
              EXPECT_TRUE(testing_support::winding(polygons, {point.x + dx, point.y + dy}) == 0 ||
                          testing_support::winding(polygons, {point.x - dx, point.y - dy}) == 0)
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
      // Two pieces, each maybe broken under its label, each cutting off a
      // corner.
      ASSERT_GE(pieces.size(), 2u) << "level " << level << ": " << (*contour)["d"];
      std::vector<const Corner*> cut;
      for (const auto& piece : pieces) {
        ASSERT_EQ(piece.size(), 2u);
        // The corner a piece cuts off is the one nearest its middle.
        const double mx = (piece[0].x + piece[1].x) / 2.0, my = (piece[0].y + piece[1].y) / 2.0;
        const Corner* nearest = &corners[0];
        for (const Corner& corner : corners)
          if (std::hypot(corner.x - mx, corner.y - my) < std::hypot(nearest->x - mx, nearest->y - my))
            nearest = &corner;
        EXPECT_EQ(nearest->figure, level <= 5.0 ? 0.0 : 10.0) << "level " << level << " at " << mx << "," << my;
        if (std::find(cut.begin(), cut.end(), nearest) == cut.end()) cut.push_back(nearest);
      }
      EXPECT_EQ(cut.size(), 2u) << "level " << level;
    }
    EXPECT_GE(below, 1u);
    EXPECT_GE(above, 1u);
  }
}

// The best of figures by the rule, written out for the tests: of those
// within a billionth of the largest (with `least`, the least) finite figure,
// the first prograde one (inclination at most 90), else the first;
// figures.size() when none is finite.
std::size_t reference_best(const std::vector<double>& figures, const std::vector<double>& inclinations,
                           bool least = false) {
  const double sign = least ? -1.0 : 1.0;
  double largest = -HUGE_VAL;
  for (const double f : figures)
    if (std::isfinite(f)) largest = std::max(largest, sign * f);
  std::size_t first = figures.size();
  for (std::size_t k = 0; k < figures.size(); ++k) {
    if (!std::isfinite(figures[k]) || largest - sign * figures[k] > 1e-9 * std::fabs(largest)) continue;
    if (inclinations[k] <= 90.0) return k;
    if (first == figures.size()) first = k;
  }
  return first;
}

TEST(BestOrbit, TiesGoToTheProgradeOrbitAndNameTheirMirror) {
  using report::OrbitFigure;
  const double nan = std::nan("");
  const struct {
    const char* what;
    std::vector<OrbitFigure> orbits;
    std::size_t best, mirror;  // kNone for none
    const char* named;
    report::Best end = report::Best::largest;
  } cases[] = {
      {"mirrors that differ by rounding, the retrograde larger",
       {{700, 63, 55.43}, {700, 117, 55.43 * (1 + 1e-12)}},
       0,
       1,
       "63\u00b0 (117\u00b0 ties)"},
      {"the retrograde first", {{700, 117, 55.43}, {700, 63, 55.43 * (1 - 1e-12)}}, 1, 0, "63\u00b0 (117\u00b0 ties)"},
      {"mirrors a real difference apart", {{700, 117, 55.43}, {700, 63, 55.43 * (1 - 2e-9)}}, 0, kNone, "117\u00b0"},
      {"a prograde orbit within a billionth", {{500, 30, 10.0}, {500, 40, 10.0 * (1 + 0.9e-9)}}, 0, kNone, "30\u00b0"},
      {"two retrograde ties, no mirror in the set", {{500, 120, 5.0}, {500, 130, 5.0}}, 0, kNone, "120\u00b0"},
      {"the mirror at another height", {{500, 117, 9.0}, {600, 63, 9.0}}, 1, kNone, "63\u00b0"},
      {"the mirror of a decimal", {{500, 116.8, 9.0}, {500, 63.2, 9.0}}, 1, 0, "63.2\u00b0 (116.8\u00b0 ties)"},
      {"90 is its own mirror", {{500, 90, 9.0}, {500, 80, 1.0}}, 0, kNone, "90\u00b0"},
      {"none finite", {{500, 10, nan}, {500, 20, nan}}, kNone, kNone, ""},
      {"not a number left out", {{500, 10, nan}, {500, 120, 3.0}, {500, 60, 3.0}}, 2, 1, "60\u00b0 (120\u00b0 ties)"},
      // A wait: the least figure is the best.
      {"the shortest wait",
       {{500, 30, 90.0}, {500, 53, 41.5}, {500, 70, 60.0}},
       1,
       kNone,
       "53\u00b0",
       report::Best::least},
      {"a wait of 0 is the best",
       {{500, 30, 12.0}, {500, 100, 0.0}, {500, 80, 3.0}},
       1,
       kNone,
       "100\u00b0",
       report::Best::least},
      {"waits that tie go to the prograde orbit and name the mirror",
       {{700, 117, 41.5}, {700, 63, 41.5 * (1 + 1e-12)}, {700, 40, 80.0}},
       1,
       0,
       "63\u00b0 (117\u00b0 ties)",
       report::Best::least},
      {"a wait a real difference above the least is not a tie",
       {{700, 63, 41.5 * (1 + 2e-9)}, {700, 117, 41.5}},
       1,
       kNone,
       "117\u00b0",
       report::Best::least},
      {"no wait finite", {{500, 10, nan}, {500, 20, nan}}, kNone, kNone, "", report::Best::least},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const report::BestOrbit best = report::best_orbit(c.orbits, c.end);
    EXPECT_EQ(best.index, c.best);
    EXPECT_EQ(best.mirror, c.mirror);
    EXPECT_EQ(report::best_inclination(c.orbits, best), c.named);
    std::vector<double> figures, inclinations;
    for (const OrbitFigure& o : c.orbits) {
      figures.push_back(o.figure);
      inclinations.push_back(o.inclination_deg);
    }
    EXPECT_EQ(reference_best(figures, inclinations, c.end == report::Best::least),
              c.best == kNone ? c.orbits.size() : c.best);
  }
  // Whether a best stands out, which the line of the best at each height
  // asks: a figure above 0 for the largest, one that is not every orbit's
  // alike for the least.
  const struct {
    const char* what;
    std::vector<OrbitFigure> orbits;
    report::Best end;
    bool stands_out;
  } standing[] = {
      {"a figure above 0", {{500, 10, 0.0}, {500, 20, 2.0}}, report::Best::largest, true},
      {"every figure 0", {{500, 10, 0.0}, {500, 20, 0.0}}, report::Best::largest, false},
      {"a shorter wait", {{500, 10, 90.0}, {500, 20, 30.0}, {500, 30, nan}}, report::Best::least, true},
      {"a wait of 0 among longer ones", {{500, 10, 0.0}, {500, 20, 30.0}}, report::Best::least, true},
      {"every wait alike but for rounding",
       {{500, 10, 1440.0}, {500, 20, 1440.0 * (1 + 1e-12)}},
       report::Best::least,
       false},
      {"one wait, the others none", {{500, 10, nan}, {500, 20, 7.0}}, report::Best::least, false},
      {"none finite", {{500, 10, nan}}, report::Best::least, false},
  };
  for (const auto& c : standing) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(report::stands_out(c.orbits, report::best_orbit(c.orbits, c.end), c.end), c.stands_out);
  }
  EXPECT_TRUE(report::ties(1.0, 1.0 + 0.9e-9));
  EXPECT_FALSE(report::ties(1.0, 1.0 + 1.1e-9));
}

// A figure the same at i and 180 - i but for a part in 1e12 that favours the
// retrograde side: every best orbit is prograde and names its mirror.
double mirrored(double height, double inclination, std::size_t j, std::size_t e) {
  const double peak = 48.0 + 6.0 * static_cast<double>(j) + 0.01 * height;
  const double f = (std::exp(-std::pow((inclination - peak) / 20.0, 2)) +
                    std::exp(-std::pow((180.0 - inclination - peak) / 20.0, 2))) *
                   height / (10.0 + 10.0 * static_cast<double>(e));
  return inclination > 90.0 ? f * (1.0 + 1e-12) : f;
}

// The best orbit is the largest figure's, or for a wait (the gaps, the
// response) the least figure's.
TEST(HeatMap, TheBestOrbitOfEachPanelIsMarkedAndNamed) {
  const struct {
    PlotFigure figure;
    bool least;
    const char* unit;
  } figures[] = {{PlotFigure::minutes_per_day, false, " min/day"},
                 {PlotFigure::max_gap_min, true, " min"},
                 {PlotFigure::mean_response_min_worst, true, " min"},
                 {PlotFigure::coverage_percent_worst, false, " %"}};
  for (const auto& f : figures)
    for (const bool symmetric : {false, true}) {
      SCOPED_TRACE(std::string(request::plot_figure_key(f.figure)) +
                   (symmetric ? ", mirror orbits alike" : ", one peak"));
      SweepPlotInput in = symmetric ? sweep_of({300.0, 500.0, 900.0}, {0.0, 30.0, 63.0, 90.0, 117.0, 150.0, 180.0},
                                               {42.0, -20.0}, {0.0, 10.0, 30.0}, mirrored)
                                    : heat_map();
      in.figure = f.figure;
      const std::size_t per_orbit = in.survey.latitudes_deg.size() * in.survey.elevations_deg.size();
      if (!symmetric) {
        // Two orbits with the best figure of the first panel: the retrograde
        // first in sweep order, the prograde one the best.
        in.values[5 * per_orbit] = in.values[17 * per_orbit] = f.least ? 0.5 : 1000.0;
      }
      const Parsed parsed = parse(write(in));
      ASSERT_TRUE(parsed.ok) << parsed.error;
      const std::vector<const Element*> panels = document(parsed).all("g", "panel");
      const std::size_t inclinations = in.orbits.inclinations_deg.size(), orbits = in.values.size() / per_orbit;
      for (std::size_t p = 0; p < panels.size(); ++p) {
        const std::size_t j = p / in.survey.elevations_deg.size(), e = p % in.survey.elevations_deg.size();
        std::vector<double> panel_figures, incl;
        for (std::size_t o = 0; o < orbits; ++o) {
          panel_figures.push_back(value(in, o, j, e));
          incl.push_back(in.orbits.inclinations_deg[o % inclinations]);
        }
        const std::size_t best = reference_best(panel_figures, incl, f.least);
        if (p == 0 && !symmetric) {
          EXPECT_EQ(best, 17u);
        }
        const double h = in.orbits.heights_km[best / inclinations], i = in.orbits.inclinations_deg[best % inclinations];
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
        const std::string mirror = symmetric ? " (" + shortest(180.0 - i) + "\u00b0 ties)" : "";
        EXPECT_EQ(named.rfind("best " + shortest(h) + " km, " + shortest(i) + "\u00b0" + mirror + ": ", 0), 0u)
            << named;
        EXPECT_EQ(named.substr(named.size() - std::strlen(f.unit)), f.unit) << named;
        if (symmetric) {
          EXPECT_LE(i, 90.0);
        }
      }
    }
}

// Over each heat map a line joins the best inclination at each height,
// prograde where mirror orbits tie.
TEST(HeatMap, ALineJoinsTheBestInclinationAtEachHeight) {
  for (const PlotFigure figure : {PlotFigure::minutes_per_day, PlotFigure::time_average_gap_min})
    for (const bool symmetric : {false, true}) {
      const bool least = figure != PlotFigure::minutes_per_day;
      SCOPED_TRACE(std::string(least ? "a wait, " : "") + (symmetric ? "mirror orbits alike" : "one peak"));
      const std::vector<double> heights = {300.0, 400.0, 500.0, 700.0, 900.0, 1200.0};
      std::vector<double> inclinations;
      for (int k = 0; k <= 36; ++k) inclinations.push_back(5.0 * k);
      const SweepPlotInput in =
          sweep_of(heights, inclinations, {42.0}, {0.0, 10.0}, symmetric ? mirrored : Figure(coverage), figure);
      const Parsed parsed = parse(write(in));
      ASSERT_TRUE(parsed.ok) << parsed.error;
      const std::vector<const Element*> panels = document(parsed).all("g", "panel");
      ASSERT_EQ(panels.size(), 2u);
      for (std::size_t e = 0; e < 2; ++e) {
        const Element& panel = *panels[e];
        const Scale x_of = fitted(testing_support::ticks(panel, "x-tick"), true);
        const Scale y_of = fitted(testing_support::ticks(panel, "y-tick"), false);
        const std::vector<const Element*> lines = panel.all("path", "best-line");
        ASSERT_EQ(lines.size(), 1u);
        std::vector<Point> drawn;
        for (const auto& piece : testing_support::path_pieces((*lines[0])["d"]))
          drawn.insert(drawn.end(), piece.begin(), piece.end());
        ASSERT_EQ(drawn.size(), heights.size());
        for (std::size_t r = 0; r < heights.size(); ++r) {
          std::vector<double> figures;
          for (std::size_t c = 0; c < inclinations.size(); ++c)
            figures.push_back(value(in, r * inclinations.size() + c, 0, e));
          const double best = inclinations[reference_best(figures, inclinations, least)];
          if (symmetric) {
            EXPECT_LE(best, 90.0);
          }
          EXPECT_NEAR(drawn[r].x, x_of(best), 0.011) << heights[r] << " km";
          EXPECT_NEAR(drawn[r].y, y_of(heights[r]), 0.011) << heights[r] << " km";
        }
      }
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
    // A colour bar beside each panel, clear of the next one in its row.
    const std::vector<const Element*> bars = svg.all("g", "colour-bar");
    ASSERT_EQ(bars.size(), areas.size());
    for (std::size_t p = 0; p + 1 < areas.size(); ++p) {
      if ((p + 1) % c.columns == 0) continue;
      double rightmost = 0.0;
      for (const Element* t : bars[p]->all("text", "colour-tick"))
        rightmost = std::max(rightmost, number((*t)["x"]) + 6.5 * static_cast<double>(t->text.size()));
      EXPECT_LT(rightmost, number((*areas[p + 1])["x"]) - 40.0) << p;  // the next panel's tick labels
    }
  }
}

// The title says what the grid is; the inclination's ticks stand every 30
// degrees over 0 to 180 and at round steps otherwise, the heights' at round
// kilometres, each tick a whole number of steps.
TEST(HeatMap, TheTitleSaysTheGridAndTheTicksAreRound) {
  const struct {
    std::vector<double> heights, inclinations;
    std::vector<double> inclination_ticks;
    const char* grid;
  } cases[] = {
      {{300.0, 500.0, 500.0, 1500.0},
       {0.0, 90.0, 180.0},
       {0, 30, 60, 90, 120, 150, 180},
       "3 heights \u00d7 3 inclinations"},
      {{300.0, 1500.0}, {0.0, 45.0, 90.0}, {0, 15, 30, 45, 60, 75, 90}, "2 heights \u00d7 3 inclinations"},
      {{400.0, 420.0, 440.0}, {30.0, 150.0}, {30, 60, 90, 120, 150}, "3 heights \u00d7 2 inclinations"},
      {{550.0, 560.0}, {40.0, 60.0}, {40, 45, 50, 55, 60}, "2 heights \u00d7 2 inclinations"},
      {{550.0, 550.0},
       {97.0, 97.6, 98.2},
       {97.0, 97.2, 97.4, 97.6, 97.8, 98.0, 98.2},
       "1 height \u00d7 3 inclinations"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.grid);
    SweepPlotInput in = sweep_of(c.heights, c.inclinations, {42.0}, {10.0}, coverage);
    in.survey.step_deg = 0.25;
    const Parsed parsed = parse(write(in));
    ASSERT_TRUE(parsed.ok) << parsed.error;
    const Element& svg = document(parsed);
    EXPECT_EQ(svg.all("text", "title").at(0)->text,
              std::string("Minutes per day above the elevation: ") + c.grid + ", scan step 0.25\u00b0");
    std::vector<double> across;
    for (const Tick& t : testing_support::ticks(svg, "x-tick")) across.push_back(t.value);
    EXPECT_EQ(across, c.inclination_ticks);
    const std::vector<Tick> up = testing_support::ticks(svg, "y-tick");
    ASSERT_GE(up.size(), 2u);
    const double step = up[1].value - up[0].value;
    const double power = std::pow(10.0, std::floor(std::log10(step) + 1e-9));
    const double mantissa = step / power;
    EXPECT_TRUE(std::fabs(mantissa - 1.0) < 1e-9 || std::fabs(mantissa - 2.0) < 1e-9 ||
                std::fabs(mantissa - 5.0) < 1e-9)
        << step;
    for (const Tick& t : up) EXPECT_NEAR(std::remainder(t.value, step), 0.0, 1e-9 * step) << t.value;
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
    ASSERT_EQ(panels.size(), in.survey.latitudes_deg.size());
    // The figure's axis is the same in every panel.
    const std::vector<Tick> first_y = testing_support::ticks(*panels[0], "y-tick");
    for (std::size_t j = 0; j < panels.size(); ++j) {
      const Element& panel = *panels[j];
      EXPECT_EQ(panel["data-latitude"], shortest(in.survey.latitudes_deg[j]));
      const std::vector<Tick> y_ticks = testing_support::ticks(panel, "y-tick");
      ASSERT_EQ(y_ticks.size(), first_y.size());
      for (std::size_t t = 0; t < y_ticks.size(); ++t) EXPECT_EQ(y_ticks[t].value, first_y[t].value);
      const Scale x_of = fitted(testing_support::ticks(panel, "x-tick"), true);
      const Scale y_of = fitted(y_ticks, false);
      const std::vector<const Element*> curves = panel.all("g", "elevation");
      ASSERT_EQ(curves.size(), in.survey.elevations_deg.size());
      for (std::size_t e = 0; e < curves.size(); ++e) {
        const std::vector<Point> points = testing_support::path_points((*curves[e]->all("path", "curve").at(0))["d"]);
        ASSERT_EQ(points.size(), xs.size());
        std::vector<std::size_t> order(xs.size());
        for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
        std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return xs[a] < xs[b]; });
        std::vector<double> figures, incl;
        for (std::size_t k = 0; k < points.size(); ++k) {
          EXPECT_NEAR(points[k].x, x_of(xs[order[k]]), 0.011);
          EXPECT_NEAR(points[k].y, y_of(value(in, order[k], j, e)), 0.011);
          figures.push_back(value(in, k, j, e));
          incl.push_back(in.orbits.inclinations_deg[by_height ? 0 : k]);
        }
        const std::size_t best = reference_best(figures, incl);
        const std::vector<const Element*> marks = curves[e]->all("path", "best");
        ASSERT_EQ(marks.size(), 1u);
        EXPECT_EQ((*marks[0])["data-x"], shortest(xs[best]));
        // The label names the orbit and its figure, to its last decimal.
        const std::string label = curves[e]->all("text", "best-label").at(0)->text;
        const std::string named = shortest(xs[best]) + (by_height ? " km: " : "\u00b0: ");
        ASSERT_EQ(label.rfind(named, 0), 0u) << label;
        ASSERT_GE(label.size(), named.size() + 8);
        EXPECT_EQ(label.substr(label.size() - 8), " min/day") << label;
        const std::string figure = label.substr(named.size(), label.size() - named.size() - 8);
        const std::size_t point = figure.find('.');
        ASSERT_NE(point, std::string::npos) << label;
        EXPECT_LE(std::fabs(number(figure) - figures[best]),
                  0.5 * std::pow(10.0, -static_cast<double>(figure.size() - point - 1)) * (1.0 + 1e-9))
            << label;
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
  // A malformed path gives no pieces at all, so the counts below also catch a path of the wrong
  // form.
  const auto pieces = [&](std::size_t e) {
    return testing_support::path_pieces((*curves[e]->all("path", "curve").at(0))["d"]);
  };
  // The only orbit left is a piece of one point: a move with no line after it. It must still be in
  // the path, although nothing is stroked between two points.
  ASSERT_EQ(pieces(0).size(), 1u);
  EXPECT_EQ(pieces(0)[0].size(), 1u);
  // At 30 degrees orbits 0 and 1 form one piece and orbits 4 and 5 the other. A line across the
  // gap would join them into one piece, and would suggest durations where there are none. The four
  // circles counted below are these same orbits.
  ASSERT_EQ(pieces(1).size(), 2u);
  EXPECT_EQ(pieces(1)[0].size(), 2u);
  EXPECT_EQ(pieces(1)[1].size(), 2u);
  EXPECT_EQ(curves[1]->all("circle", "point").size(), 4u);
  EXPECT_EQ(document(parsed).all("text", "y-label").at(0)->text, "mean pass (minutes)");
}

TEST(SweepPlot, SameInputSameBytes) {
  // Covers a heat map, curves, and a heat map of equal figures. In the last one the highest figure
  // minus the lowest is 0, so a scale that divided by this range would have nothing to divide by;
  // the result must still parse.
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

// The program's own heat map against its own CSV of the same sweep: next
// to each orbit the colour that the panel's bar gives the orbit's figure in
// the CSV, and the best orbit named is the best of the CSV's figures (for a
// wait, the least).
TEST(HeatMap, TheProgramsPictureAgreesWithItsCsv) {
  const struct {
    std::vector<std::string> arguments;
    const char* column;
    bool least;
  } cases[] = {
      {{}, "minutes_per_day", false},
      {{"--plot-figure", "max_gap_min_worst", "--revisit", "--days", "2", "--longitudes", "4"},
       "max_gap_min_worst",
       true},
      {{"--plot-figure", "mean_response_min", "--days", "1.5", "--longitudes", "3"}, "mean_response_min", true},
      {{"--plot-figure", "coverage_percent", "--days", "1", "--longitudes", "3"}, "coverage_percent", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.column);
    const std::string path = ::testing::TempDir() + "skycov-heat-map-test.svg";
    testing_support::ProgramOptions options;
    options.arguments = {"--height", "400:1000:100", "--inclination", "0:180:15", "--latitudes",
                         "42,60",    "--elevations", "5,30",          "--step",   "1",
                         "--plot",   path,           "--format",      "csv"};
    options.arguments.insert(options.arguments.end(), c.arguments.begin(), c.arguments.end());
    const testing_support::ProgramRun run = testing_support::run_program("", options);
    ASSERT_EQ(run.status, 0) << run.err;
    std::ifstream file(path, std::ios::binary);
    const std::string svg_text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::remove(path.c_str());
    const auto records = testing_support::read_csv(run.out);
    ASSERT_EQ(records.size(), 1 + 7 * 13 * 2 * 2u);
    const std::size_t column =
        static_cast<std::size_t>(std::find(records[0].begin(), records[0].end(), c.column) - records[0].begin());
    ASSERT_LT(column, records[0].size());
    // The figures by latitude and elevation, height and inclination.
    std::map<std::pair<std::string, std::string>, std::map<std::pair<double, double>, double>> figures;
    for (std::size_t k = 1; k < records.size(); ++k) {
      const auto& r = records[k];
      figures[{r[3], r[4]}][{number(r[0]), number(r[1])}] = number(r[column]);
    }
    const Parsed parsed = parse(svg_text);
    ASSERT_TRUE(parsed.ok) << parsed.error;
    const Element& svg = document(parsed);
    const std::vector<const Element*> panels = svg.all("g", "panel");
    ASSERT_EQ(panels.size(), 4u);
    std::vector<double> hs, is;
    for (int h = 400; h <= 1000; h += 100) hs.push_back(h);
    for (int i = 0; i <= 180; i += 15) is.push_back(i);
    for (const Element* panel : panels) {
      SCOPED_TRACE("latitude " + (*panel)["data-latitude"] + ", elevation " + (*panel)["data-elevation"]);
      const auto& of = figures.at({(*panel)["data-latitude"], (*panel)["data-elevation"]});
      const auto figure = [&](std::size_t row, std::size_t col) { return of.at({hs[row], is[col]}); };
      const std::vector<const Element*> bars = panel->all("g", "colour-bar");
      ASSERT_EQ(bars.size(), 1u);
      EXPECT_GT(colours_next_to_orbits(*panel, bar_of(*bars[0]), hs, is, figure), hs.size() * is.size());
      std::vector<double> listed, inclinations;
      for (const double h : hs)
        for (const double i : is) {
          listed.push_back(of.at({h, i}));
          inclinations.push_back(i);
        }
      const std::size_t best = reference_best(listed, inclinations, c.least);
      const std::string named = panel->all("text", "best-orbit").at(0)->text;
      EXPECT_EQ(named.rfind(
                    "best " + shortest(hs[best / is.size()]) + " km, " + shortest(is[best % is.size()]) + "\u00b0", 0),
                0u)
          << named;
    }
  }
}

// The regions of marching squares tile the grid: on grids of random
// figures (saddles, figures on a level, orbits without a figure) every point
// lies in the region of exactly one state, their areas add up to the grid's,
// and away from the lines a point lies in the state of the figure that the
// bilinear surface gives it where the four corners of its square share
// their state.
TEST(ContourRegions, TileTheGridOnRandomFigures) {
  std::mt19937 random(20270102);
  std::uniform_int_distribution<int> digit(0, 9);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    report::contour::Grid grid;
    for (int c = 0; c < 7; ++c) grid.xs.push_back(c * 10.0 + (c % 2) * 3.0);
    for (int r = 0; r < 6; ++r) grid.ys.push_back(100.0 + r * 25.0);
    const bool with_none = round % 3 == 2;
    for (std::size_t k = 0; k < grid.xs.size() * grid.ys.size(); ++k)
      grid.z.push_back(with_none && digit(random) == 0 ? std::nan("") : static_cast<double>(digit(random)));
    const std::vector<double> levels =
        round % 2 == 0 ? std::vector<double>{2.5, 5.0, 7.5} : std::vector<double>{3.0, 6.0};
    const auto regions = report::contour::regions(grid, levels);
    ASSERT_EQ(regions.size(), levels.size() + 2);
    // The areas, with y up: counterclockwise outlines count positive.
    double total = 0.0;
    for (const auto& polygons : regions)
      for (const auto& polygon : polygons)
        for (std::size_t k = 0; k < polygon.size(); ++k) {
          const auto a = polygon[k], b = polygon[(k + 1) % polygon.size()];
          total += (a.x * b.y - b.x * a.y) / 2.0;
        }
    const double width = grid.xs.back() - grid.xs.front(), height = grid.ys.back() - grid.ys.front();
    EXPECT_NEAR(total, width * height, 1e-6 * width * height);
    for (int n = 0; n < 300; ++n) {
      const Point p = {grid.xs.front() + width * unit(random), grid.ys.front() + height * unit(random)};
      std::vector<std::size_t> in;
      for (std::size_t st = 0; st < regions.size(); ++st) {
        std::vector<std::vector<Point>> polygons;
        for (const auto& polygon : regions[st]) {
          polygons.emplace_back();
          for (const auto& q : polygon) polygons.back().push_back({q.x, q.y});
        }
        if (testing_support::winding(polygons, p) != 0) in.push_back(st);
      }
      ASSERT_EQ(in.size(), 1u) << p.x << "," << p.y;
      // The square that holds the point and its corners' states.
      std::size_t c = 0, r = 0;
      while (c + 2 < grid.xs.size() && p.x > grid.xs[c + 1]) ++c;
      while (r + 2 < grid.ys.size() && p.y > grid.ys[r + 1]) ++r;
      const double z[4] = {grid.at(r, c), grid.at(r, c + 1), grid.at(r + 1, c), grid.at(r + 1, c + 1)};
      const auto state = [&](double v) {
        if (std::isnan(v)) return levels.size() + 1;
        std::size_t st = 0;
        while (st < levels.size() && v >= levels[st]) ++st;
        return st;
      };
      const bool alike = state(z[0]) == state(z[1]) && state(z[0]) == state(z[2]) && state(z[0]) == state(z[3]);
      if (alike) {
        EXPECT_EQ(in[0], state(z[0])) << p.x << "," << p.y;
      }
    }
  }
}

TEST(Viridis, ThePublishedEndsAndMiddle) {
  EXPECT_EQ(report::viridis(0.0), "#440154");
  EXPECT_EQ(report::viridis(0.5), "#21918c");
  EXPECT_EQ(report::viridis(1.0), "#fde725");
  // Positions outside 0 to 1 take the colour of the nearer end, and NaN takes the dark end. NaN
  // needs its own care when the limits are changed, as it compares false with both of them and
  // passes through a plain clamp.
  EXPECT_EQ(report::viridis(-1.0), "#440154");
  EXPECT_EQ(report::viridis(2.0), "#fde725");
  EXPECT_EQ(report::viridis(std::nan("")), "#440154");
}

}  // namespace
