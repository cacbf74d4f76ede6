// The timeline picture of the real binary (--plot-figure timeline): the SVG
// read back with expat, its bars held against the passes of the brute-force
// propagation of tests/timeline_reference (the pattern's satellites placed
// by the test) turned into the picture's x coordinates, its ticks, rows,
// lanes and title; the README's picture; and the command lines it refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "command_text.hpp"
#include "program_runner.hpp"
#include "readme_example.hpp"
#include "svg_reader.hpp"
#include "timeline_reference.hpp"

namespace {

using testing_support::Element;
using testing_support::list_text;
using testing_support::number;
using testing_support::number_text;
using testing_support::ProgramRun;

struct Case {
  double height_km, inclination_deg;
  bool j2;
  int total, planes, phasing;
  double latitude, longitude;
  std::vector<double> elevations;
  double days;       // of the window; the picture shows the first 3 at most
  double step_s;     // of the reference
  const char* unit;  // of the time axis's ticks
};

// LEO and GEO, prograde, retrograde and near polar, with and without J2, a
// single satellite, a pattern of a lane per satellite and one of a single
// lane, elevations unsorted and repeated, a span under 3 hours (minutes), a
// station out of reach and one that sees the satellite throughout.
const Case cases[] = {
    {550.0, 53.0, true, 1, 1, 0, 51.5, 0.0, {0.0, 10.0, 30.0}, 30.0, 5.0, " h"},
    {800.0, 98.6, false, 1, 1, 0, -34.0, 250.0, {5.0}, 0.1, 2.0, " min"},
    {700.0, 140.0, true, 4, 2, 1, 20.0, 15.0, {10.0, 0.0, 10.0}, 1.5, 5.0, " h"},
    {550.0, 53.0, true, 12, 3, 1, 51.5, 100.0, {10.0}, 1.0, 5.0, " h"},
    {35786.0, 0.0, true, 1, 1, 0, 0.0, 0.0, {10.0}, 2.0, 60.0, " h"},
    {550.0, 20.0, false, 1, 1, 0, 80.0, 0.0, {0.0}, 1.0, 10.0, " h"},
};

std::vector<std::string> arguments_of(const Case& c) {
  std::vector<std::string> arguments =
      testing_support::orbit_and_survey(c.height_km, c.inclination_deg, {c.latitude}, c.elevations);
  const std::vector<std::string> window = {
      "--station-longitude",
      number_text(c.longitude),
      "--walker",
      std::to_string(c.total) + "/" + std::to_string(c.planes) + "/" + std::to_string(c.phasing),
      "--days",
      number_text(c.days),
      "--plot-figure",
      "timeline",
      "--plot",
      "-"};
  arguments.insert(arguments.end(), window.begin(), window.end());
  if (!c.j2) arguments.push_back("--no-j2");
  return arguments;
}

const Element& svg_of(const testing_support::Parsed& parsed) { return parsed.root.children.at(0); }

// The plot area's left and right edges.
struct Area {
  double left, right, top, bottom;
};
Area area_of(const Element& svg) {
  const std::vector<const Element*> found = svg.all("rect", "plot-area");
  EXPECT_EQ(found.size(), 1u);
  if (found.empty()) return {0, 1, 0, 1};
  const Element& r = *found[0];
  return {number(r["x"]), number(r["x"]) + number(r["width"]), number(r["y"]), number(r["y"]) + number(r["height"])};
}

TEST(TimelinePlot, BarsAreThePassesOfTheBruteForcePropagation) {
  std::size_t compared = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(number_text(c.height_km) + " km, " + number_text(c.inclination_deg) + " deg, " +
                 std::to_string(c.total) + " satellites, latitude " + number_text(c.latitude) + ", " +
                 number_text(c.days) + " days");
    const ProgramRun run = testing_support::run_arguments(arguments_of(c));
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(run.err, "");
    const testing_support::Parsed parsed = testing_support::parse(run.out);
    ASSERT_TRUE(parsed.ok) << parsed.error;
    const Element& svg = svg_of(parsed);
    const Area area = area_of(svg);
    const double span = std::min(c.days, 3.0) * 86400.0;
    const auto x_of = [&](double t) { return area.left + (area.right - area.left) * t / span; };

    // A row per elevation, from the bottom up in ascending elevation.
    const std::vector<const Element*> rows = svg.all("g", "row");
    ASSERT_EQ(rows.size(), c.elevations.size());
    std::vector<double> sorted = c.elevations;
    std::sort(sorted.begin(), sorted.end());
    const int per_plane = c.total / c.planes;
    const bool lanes = c.total > 1 && c.total <= 10;
    double below = area.bottom;  // the top of the bars of the row below
    for (std::size_t k = 0; k < rows.size(); ++k) {
      const Element& row = *rows[k];
      ASSERT_EQ(number(row["data-elevation"]), sorted[k]);
      const double elevation = sorted[k];
      std::map<int, std::vector<const Element*>> bars;  // by satellite
      const std::vector<const Element*> drawn = row.all("rect", "pass");
      for (const Element* bar : drawn) bars[static_cast<int>(number((*bar)["data-satellite"]))].push_back(bar);
      std::size_t matched = 0;
      std::vector<double> lane_tops;  // of the satellites with a pass, in order
      double top = HUGE_VAL, bottom = -HUGE_VAL;
      for (int p = 0; p < c.planes; ++p)
        for (int s = 0; s < per_plane; ++s) {
          const int satellite = p * per_plane + s;
          SCOPED_TRACE("elevation " + number_text(elevation) + ", satellite " + std::to_string(satellite));
          const timeline_reference::Satellite sat{c.height_km, c.inclination_deg, 360.0 * p / c.planes,
                                                  360.0 * s / per_plane + 360.0 * c.phasing * p / c.total, c.j2};
          const auto reference =
              timeline_reference::passes(sat, c.latitude, c.longitude, {elevation}, span, c.step_s)[0];
          std::vector<const Element*> mine = bars[satellite];
          std::sort(mine.begin(), mine.end(),
                    [](const Element* a, const Element* b) { return number((*a)["x"]) < number((*b)["x"]); });
          ASSERT_EQ(mine.size(), reference.size());
          for (std::size_t j = 0; j < mine.size(); ++j) {
            const Element& bar = *mine[j];
            const double x = number(bar["x"]), right = x + number(bar["width"]), y = number(bar["y"]);
            // Two decimals each of x and width, and the reference's pass
            // times within a hundredth of a second.
            EXPECT_NEAR(x, x_of(reference[j].start_s), 0.011);
            EXPECT_NEAR(right, x_of(reference[j].end_s), 0.016);
            EXPECT_GE(x, area.left);
            EXPECT_LE(right, area.right + 0.005);
            // The satellite's bars in one lane.
            EXPECT_EQ(y, number((*mine[0])["y"]));
            top = std::min(top, y);
            bottom = std::max(bottom, y + number(bar["height"]));
            ++matched;
          }
          if (!mine.empty()) lane_tops.push_back(number((*mine[0])["y"]));
        }
      EXPECT_EQ(matched, drawn.size()) << "a bar of a satellite not in the pattern";
      compared += matched;
      // Lanes top down by satellite where each has its own, else one lane;
      // rows bottom up by elevation, inside the plot area.
      for (std::size_t j = 1; j < lane_tops.size(); ++j) {
        if (lanes) {
          EXPECT_GT(lane_tops[j], lane_tops[j - 1]);
        } else {
          EXPECT_EQ(lane_tops[j], lane_tops[0]);
        }
      }
      if (matched == 0) continue;
      EXPECT_LE(bottom, below);
      EXPECT_GE(top, area.top);
      below = top;
    }
  }
  EXPECT_GT(compared, 100u);
}

// The time axis's ticks stand where their values fall, in hours (minutes
// for a short span), every day has its name; the title names the span, the
// orbit, the station, the pattern and the motion; the legend the lanes'
// satellites.
TEST(TimelinePlot, TicksTitleAndLegendSayWhatIsDrawn) {
  const struct {
    const Case& run;
    const char* title;
    std::vector<std::string> days;
    std::vector<std::string> legend;
  } expected[] = {
      {cases[0],
       "Passes over the first 3 days: height 550 km, inclination 53\u00b0, latitude 51.5\u00b0, longitude 0\u00b0",
       {"day 1", "day 2", "day 3"},
       {}},
      {cases[1],
       "Passes over the first 0.1 days: height 800 km, inclination 98.6\u00b0, latitude -34\u00b0, longitude "
       "250\u00b0, two-body motion",
       {},
       {}},
      {cases[2],
       "Passes over the first 1.5 days: height 700 km, inclination 140\u00b0, latitude 20\u00b0, longitude "
       "15\u00b0, Walker 4/2/1",
       {"day 1", "day 2"},
       {"0: plane 0, slot 0", "1: plane 0, slot 1", "2: plane 1, slot 0", "3: plane 1, slot 1"}},
      {cases[3],
       "Passes over the first day: height 550 km, inclination 53\u00b0, latitude 51.5\u00b0, longitude 100\u00b0, "
       "Walker 12/3/1",
       {},
       {}},
  };
  for (const auto& e : expected) {
    const Case& c = e.run;
    SCOPED_TRACE(e.title);
    const ProgramRun run = testing_support::run_arguments(arguments_of(c));
    ASSERT_EQ(run.status, 0) << run.err;
    const testing_support::Parsed parsed = testing_support::parse(run.out);
    ASSERT_TRUE(parsed.ok) << parsed.error;
    const Element& svg = svg_of(parsed);
    const Area area = area_of(svg);
    const double span = std::min(c.days, 3.0) * 86400.0;
    const double unit_s = std::string(c.unit) == " h" ? 3600.0 : 60.0;
    const std::vector<const Element*> ticks = svg.all("text", "x-tick");
    ASSERT_GE(ticks.size(), 4u);
    EXPECT_LE(ticks.size(), 13u);
    for (const Element* t : ticks) {
      const std::string text = t->text;
      ASSERT_GT(text.size(), std::string(c.unit).size());
      EXPECT_EQ(text.substr(text.size() - std::string(c.unit).size()), c.unit) << text;
      EXPECT_NEAR(number((*t)["x"]), area.left + (area.right - area.left) * number(text) * unit_s / span, 0.006)
          << text;
    }
    EXPECT_EQ(number(ticks.front()->text), 0.0);
    std::vector<std::string> days, legend;
    for (const Element* d : svg.all("text", "day")) days.push_back(d->text);
    for (const Element* l : svg.all("text", "legend-entry")) legend.push_back(l->text);
    EXPECT_EQ(days, e.days);
    EXPECT_EQ(legend, e.legend);
    EXPECT_EQ(svg.all("title").at(0)->text, e.title);
    EXPECT_EQ(svg.all("text", "title").at(0)->text, e.title);
    // Each row named by its elevation.
    std::vector<std::string> labels;
    for (const Element* l : svg.all("text", "row-label")) labels.push_back(l->text);
    std::vector<double> sorted = c.elevations;
    std::sort(sorted.begin(), sorted.end());
    std::vector<std::string> wanted;
    for (double v : sorted) wanted.push_back(number_text(v) + "\u00b0");
    EXPECT_EQ(labels, wanted);
  }
}

// The timeline needs one orbit, one latitude and one station longitude, at
// most 12 elevations, and passes rather than a CSV's cells: anything else is
// a usage error, one line and status 64, nothing computed or written.
TEST(TimelinePlot, WhatItCannotDrawIsAUsageError) {
  const std::string path = ::testing::TempDir() + "skycov-timeline-refused.svg";
  std::remove(path.c_str());
  const std::vector<std::string> one = {
      "--height", "550",           "--inclination", "53",     "--latitudes", "51.5", "--station-longitude",
      "0",        "--plot-figure", "timeline",      "--plot", path};
  const auto with = [&](std::vector<std::string> more) {
    std::vector<std::string> arguments = one;
    arguments.insert(arguments.end(), more.begin(), more.end());
    return arguments;
  };
  const std::string draws = "skycov: --plot-figure timeline draws ";
  const struct {
    std::vector<std::string> arguments;
    std::string message;
  } refused[] = {
      {with({"--height", "550,600"}), draws + "one orbit's passes: --height and --inclination make 2 orbits"},
      {with({"--inclination", "0:90:10"}), draws + "one orbit's passes: --height and --inclination make 10 orbits"},
      {with({"--latitudes", "10,20,30"}),
       draws + "one station's passes: give one latitude with --latitudes (the survey has 3)"},
      {{"--height", "550", "--inclination", "53", "--station-longitude", "0", "--plot-figure", "timeline", "--plot",
        path},
       draws + "one station's passes: give one latitude with --latitudes (the survey has 6)"},
      {{"--height", "550", "--inclination", "53", "--latitudes", "51.5", "--plot-figure", "timeline", "--plot", path},
       draws + "one station's passes: give its longitude with --station-longitude"},
      {with({"--longitudes", "4"}), draws + "one station's passes: give its longitude with --station-longitude"},
      {with({"--station-longitude", "0,90"}),
       draws + "one station's passes: give one longitude with --station-longitude (it has 2)"},
      {with({"--elevations", "0:12:1"}), draws + "a row per elevation: 13 elevations are more than the 12 that fit"},
      {with({"--plot-figure", "timelines"}),
       "skycov: --plot-figure: 'timelines' is not one of minutes_per_day, passes_per_day, mean_pass_min, "
       "longest_pass_min, coverage_percent, gaps_per_day, mean_gap_min, max_gap_min, time_average_gap_min, "
       "mean_response_min, accesses_per_day, mean_access_min, nor a time-domain one of them with _worst, nor "
       "timeline"},
      {with({"--shard", "1/1", "--pass-list", "--format", "csv"}),
       "skycov: --pass-list writes the passes in place of the table; it is not taken with --plot"},
      {{"--plot-from", "sweep.csv", "--plot", path, "--plot-figure", "timeline"},
       "skycov: --plot-from: the file holds the cells' figures, not the passes; --plot-figure timeline is not taken "
       "with it"},
      {{"--height", "550", "--inclination", "53", "--latitudes", "51.5", "--station-longitude", "0", "--plot-figure",
        "timeline"},
       "skycov: --plot-figure needs --plot"},
      {with({"--days", "-1"}), "skycov: --days: -1 is not above 0"},
  };
  for (const auto& r : refused) {
    const ProgramRun run = testing_support::run_arguments(r.arguments);
    EXPECT_EQ(run.status, 64) << r.message;
    EXPECT_EQ(run.err, r.message + "\nTry 'skycov --help'.\n");
    EXPECT_EQ(run.out, "") << r.message;
    std::ifstream written(path);
    EXPECT_FALSE(written.good()) << r.message << ": the picture was written";
  }
  // The window's options need --revisit but for the timeline (and the pass list).
  const ProgramRun taken = testing_support::run_arguments(
      with({"--elevations", "10", "--days", "0.5", "--walker", "2/1/0", "--node-longitude", "30", "--no-j2"}));
  EXPECT_EQ(taken.status, 0) << taken.err;
  std::ifstream written(path);
  EXPECT_TRUE(written.good());
  std::remove(path.c_str());
}

// The README's picture, docs/timeline.svg, is what its command draws; the
// table beside it is the run's without the picture.
TEST(TimelinePlot, ReadmePictureIsWhatTheProgramDraws) {
  const testing_support::ReadmeExample example = testing_support::readme_example(SKYCOV_README, "timeline");
  ASSERT_FALSE(example.arguments.empty()) << "README.md has no example with --plot-figure timeline";
  std::vector<std::string> arguments = example.arguments;
  const auto plot = std::find(arguments.begin(), arguments.end(), "--plot");
  ASSERT_NE(plot, arguments.end());
  ASSERT_NE(plot + 1, arguments.end());
  EXPECT_EQ(plot[1], "docs/timeline.svg");
  plot[1] = "-";
  const ProgramRun run = testing_support::run_arguments(arguments);
  ASSERT_EQ(run.status, 0) << run.err;
  std::ifstream pictured(std::string(SKYCOV_SOURCE_DIR) + "/docs/timeline.svg", std::ios::binary);
  const std::string picture((std::istreambuf_iterator<char>(pictured)), std::istreambuf_iterator<char>());
  EXPECT_EQ(run.out, picture) << "docs/timeline.svg is not what the README's command draws";
}

// Beside the picture in its file, the table is the run's without it: the
// options of the window draw the picture alone.
TEST(TimelinePlot, TheTableBesideIsThatOfTheRunWithoutThePicture) {
  const std::string path = ::testing::TempDir() + "skycov-timeline-beside.svg";
  const std::vector<std::string> survey = {"--height", "700",          "--inclination", "98",       "--latitudes",
                                           "64",       "--elevations", "0,10",          "--format", "csv"};
  std::vector<std::string> pictured = survey;
  pictured.insert(pictured.end(), {"--station-longitude", "20", "--days", "2", "--walker", "3/3/1", "--no-j2",
                                   "--plot-figure", "timeline", "--plot", path});
  const ProgramRun beside = testing_support::run_arguments(pictured), alone = testing_support::run_arguments(survey);
  ASSERT_EQ(beside.status, 0) << beside.err;
  ASSERT_EQ(alone.status, 0) << alone.err;
  EXPECT_EQ(beside.out, alone.out);
  std::ifstream file(path, std::ios::binary);
  const std::string svg((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::remove(path.c_str());
  EXPECT_TRUE(testing_support::parse(svg).ok);
  EXPECT_NE(svg.find("<g class=\"row\" data-elevation=\"10\">"), std::string::npos);
}

}  // namespace
