// The pass list of the real binary (--pass-list): every pass against the
// brute-force propagation of tests/timeline_reference (the pattern's
// satellites placed by the test), each pass's highest elevation against the
// largest elevation that the reference's vectors give over the pass, the
// JSON against the CSV, and the refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <tuple>
#include <vector>

#include "command_text.hpp"
#include "csv_reader.hpp"
#include "program_runner.hpp"
#include "readme_example.hpp"
#include "timeline_reference.hpp"

namespace {

using testing_support::ProgramRun;

using testing_support::list_text;
using testing_support::number_text;
using testing_support::orbit_and_survey;

// One survey, used twice: arguments_of turns it into the command line, and the comparison builds
// the reference's satellites from the same numbers, so a new field must reach both. The total must
// be a multiple of planes, because the satellites per plane come from an integer division.
struct Case {
  double height_km, inclination_deg;
  bool j2;
  double node_longitude_deg;
  int total, planes, phasing;
  std::vector<double> latitudes, elevations, longitudes;
  double days;
  double step_s;  // of the reference
};

// Leaves out --format and --no-j2, which the callers append. A caller that passes a case with j2
// false must add --no-j2 itself, or the program and the reference propagate different orbits.
std::vector<std::string> arguments_of(const Case& c) {
  std::vector<std::string> arguments = orbit_and_survey(c.height_km, c.inclination_deg, c.latitudes, c.elevations);
  const std::vector<std::string> window = {
      "--station-longitude",
      list_text(c.longitudes),
      "--node-longitude",
      number_text(c.node_longitude_deg),
      "--walker",
      std::to_string(c.total) + "/" + std::to_string(c.planes) + "/" + std::to_string(c.phasing),
      "--days",
      number_text(c.days),
      "--pass-list"};
  arguments.insert(arguments.end(), window.begin(), window.end());
  return arguments;
}

// LEO to MEO, prograde and retrograde, near polar, with and without J2, a
// single satellite and patterns, a window shorter than a revolution that
// opens in a pass, a station at the pole's edge.
const Case cases[] = {
    {550.0, 53.0, true, 0.0, 1, 1, 0, {51.5, -20.0}, {0.0, 10.0, 30.0}, {-10.0, 100.0}, 1.5, 5.0},
    {800.0, 98.6, false, 33.0, 1, 1, 0, {89.9}, {5.0, 45.0}, {250.0}, 1.0, 5.0},
    {700.0, 140.0, true, 10.0, 4, 2, 1, {-34.0}, {0.0, 20.0}, {15.0}, 1.0, 5.0},
    {20200.0, 55.0, false, 0.0, 3, 3, 2, {34.0}, {10.0}, {0.0}, 2.0, 30.0},
    {550.0, 53.0, true, 0.0, 1, 1, 0, {0.0}, {10.0}, {0.0, 2.0}, 0.03, 1.0},
};

// The largest elevation of the reference's vectors over [a, b]: dense
// samples, then golden section about the best.
double highest_of_vectors(const timeline_reference::Satellite& s, double lat, double lon, double a, double b) {
  // The reference works in radians; only the value returned at the end is turned into degrees.
  const auto e = [&](double t) { return timeline_reference::elevation(s, lat, lon, t); };
  const int n = 2000;
  int best = 0;
  // Sampling first finds the right hump, since narrowing a bracket works only where the elevation
  // has a single peak. The strict comparison keeps the earliest of equal samples.
  for (int k = 1; k <= n; ++k)
    if (e(a + (b - a) * k / n) > e(a + (b - a) * best / n)) best = k;
  // The peak lies within one sample of the best one. The clamps keep the bracket inside the pass:
  // with best = 0 it runs from a to a + (b - a) / 2000.
  double lo = a + (b - a) * std::max(best - 1, 0) / n, hi = a + (b - a) * std::min(best + 1, n) / n;
  // Each round drops a third of the bracket, the one beside the lower of the two inner points.
  // After 100 rounds (2/3)^100, about 2e-18, of it is left, finer than a double resolves.
  for (int k = 0; k < 100; ++k) {
    const double m1 = lo + (hi - lo) / 3.0, m2 = hi - (hi - lo) / 3.0;
    if (e(m1) < e(m2)) {
      lo = m1;
    } else {
      hi = m2;
    }
  }
  // The ends count too: a pass cut off by the window's opening or close can be highest right at
  // the cut, where there is no peak inside.
  return std::max({e(a), e(b), e(0.5 * (lo + hi))}) * 180.0 / M_PI;
}

TEST(PassList, PassesAreThoseOfTheBruteForcePropagation) {
  std::size_t compared = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(number_text(c.height_km) + " km, " + number_text(c.inclination_deg) + " deg, " +
                 std::to_string(c.total) + " satellites, " + number_text(c.days) + " days");
    std::vector<std::string> args = arguments_of(c);
    if (!c.j2) args.push_back("--no-j2");
    args.insert(args.end(), {"--format", "csv"});
    const ProgramRun run = testing_support::run_arguments(args);
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(run.err, "");
    const auto records = testing_support::read_csv(run.out);
    ASSERT_FALSE(records.empty());
    // The indices used below rest on this layout: 0 to 2 are satellite, plane and slot, 5 to 7
    // latitude, longitude and elevation, 8 to 10 start, end and duration in minutes, 11 the
    // highest elevation.
    ASSERT_EQ(records[0].size(), 12u);
    // The listed passes by satellite, latitude, longitude and elevation, in
    // the order written.
    using Key = std::tuple<int, double, double, double>;
    std::map<Key, std::vector<std::vector<double>>> listed;
    for (std::size_t r = 1; r < records.size(); ++r) {
      std::vector<double> v;
      for (const std::string& f : records[r]) v.push_back(std::stod(f));
      // Satellites are numbered plane by plane: in a 4/2/1 pattern there are 2 per plane, so plane
      // 1, slot 1 is satellite 3.
      EXPECT_EQ(v[0], v[1] * (c.total / c.planes) + v[2]);
      EXPECT_EQ(v[3], c.height_km);
      EXPECT_EQ(v[4], c.inclination_deg);
      // The key holds doubles compared exactly, so a pass is found again only if its printed
      // latitude, longitude and elevation read back to the very values of the case.
      listed[{static_cast<int>(v[0]), v[5], v[6], v[7]}].push_back(v);
    }
    const int per_plane = c.total / c.planes;
    const double window = c.days * 86400.0;
    std::size_t keys = 0;
    for (int p = 0; p < c.planes; ++p)
      for (int s = 0; s < per_plane; ++s) {
        // Planes are spread evenly in node and shifted in phase by 360 F / T degrees each. For
        // 4/2/1, plane 1 has its node 180 degrees on and its satellites at phases 90 and 270
        // instead of 0 and 180.
        const timeline_reference::Satellite sat{c.height_km, c.inclination_deg,
                                                c.node_longitude_deg + 360.0 * p / c.planes,
                                                360.0 * s / per_plane + 360.0 * c.phasing * p / c.total, c.j2};
        for (double lat : c.latitudes)
          for (double lon : c.longitudes) {
            const auto reference = timeline_reference::passes(sat, lat, lon, c.elevations, window, c.step_s);
            for (std::size_t l = 0; l < c.elevations.size(); ++l) {
              const Key key{p * per_plane + s, lat, lon, c.elevations[l]};
              const auto found = listed.find(key);
              // Must outlive the reference below, which is bound to it when the program lists no
              // pass for this key. The reference may then still hold passes, and the size check
              // reports them.
              const std::vector<std::vector<double>> none;
              const auto& mine = found == listed.end() ? none : found->second;
              keys += found != listed.end();
              SCOPED_TRACE("satellite " + std::to_string(p * per_plane + s) + ", latitude " + number_text(lat) +
                           ", longitude " + number_text(lon) + ", elevation " + number_text(c.elevations[l]));
              // Has to stop the test, not just record a failure, because the loop below indexes
              // both lists with one k.
              ASSERT_EQ(mine.size(), reference[l].size());
              for (std::size_t k = 0; k < mine.size(); ++k) {
                const auto& ref = reference[l][k];
                // The list is in minutes and the reference in seconds. Start and end may each be
                // off by 0.01 s, so the duration is allowed the sum, 0.02 s.
                EXPECT_NEAR(mine[k][8] * 60.0, ref.start_s, 0.01);
                EXPECT_NEAR(mine[k][9] * 60.0, ref.end_s, 0.01);
                EXPECT_NEAR(mine[k][10] * 60.0, ref.end_s - ref.start_s, 0.02);
                EXPECT_NEAR(mine[k][11], highest_of_vectors(sat, lat, lon, ref.start_s, ref.end_s), 1e-4);
                EXPECT_GE(mine[k][11], c.elevations[l] - 1e-6);
                ++compared;
              }
            }
          }
      }
    // Each key asked for is looked up once and counted when present, so an extra key in the list
    // leaves the map larger than the count. This holds only while a case repeats no latitude,
    // longitude or elevation.
    EXPECT_EQ(keys, listed.size()) << "a pass listed for a satellite, station or elevation not asked for";
  }
  // Keeps the test from passing on empty lists that agree with each other.
  EXPECT_GT(compared, 100u);
}

TEST(PassList, JsonHoldsTheRecordsOfTheCsv) {
  // This case has J2 on, so the arguments need no --no-j2.
  std::vector<std::string> args = arguments_of(cases[2]);
  std::vector<std::string> csv_args = args, json_args = args;
  csv_args.insert(csv_args.end(), {"--format", "csv"});
  json_args.insert(json_args.end(), {"--format", "json"});
  const ProgramRun csv = testing_support::run_arguments(csv_args), json = testing_support::run_arguments(json_args);
  ASSERT_EQ(csv.status, 0) << csv.err;
  ASSERT_EQ(json.status, 0) << json.err;
  const auto records = testing_support::read_csv(csv.out);
  const nlohmann::json passes = nlohmann::json::parse(json.out).at("passes");
  // The CSV has one record more, its header, whose names serve below as the keys of the JSON
  // objects.
  ASSERT_EQ(passes.size() + 1, records.size());
  ASSERT_GT(passes.size(), 0u);
  for (std::size_t r = 0; r < passes.size(); ++r)
    for (std::size_t f = 0; f < records[0].size(); ++f)
      EXPECT_EQ(passes[r].at(records[0][f]).get<double>(), std::stod(records[r + 1][f])) << records[0][f];
}

TEST(PassList, StationOutOfReachHasAnEmptyList) {
  // At 550 km and elevation 0 the satellite is seen up to about 23 degrees from its ground point,
  // so a 20 degree orbit reaches latitude 43 at most, far short of 80.
  const ProgramRun csv =
      testing_support::run_arguments({"--height", "550", "--inclination", "20", "--latitudes", "80", "--elevations",
                                      "0", "--pass-list", "--format", "csv", "--days", "2", "--longitudes", "4"});
  ASSERT_EQ(csv.status, 0) << csv.err;
  EXPECT_EQ(csv.out,
            "satellite,plane,slot,height_km,inclination_deg,latitude_deg,station_longitude_deg,elevation_deg,"
            "start_min,end_min,duration_min,highest_elevation_deg\r\n");
  const ProgramRun json =
      testing_support::run_arguments({"--height", "550", "--inclination", "20", "--latitudes", "80", "--elevations",
                                      "0", "--pass-list", "--format", "json", "--days", "2"});
  ASSERT_EQ(json.status, 0) << json.err;
  EXPECT_EQ(json.out, "{\"passes\": []}\n");
}

// The README's example of --pass-list, its command run and its output shown
// line by line (the CSV's CR LF shown as line ends).
TEST(PassList, ReadmeExampleIsTheProgramsOutput) {
  const testing_support::ReadmeExample example = testing_support::readme_example(SKYCOV_README, "--pass-list");
  ASSERT_FALSE(example.arguments.empty()) << "README.md has no example with --pass-list";
  const ProgramRun run = testing_support::run_arguments(example.arguments);
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < run.out.size();) {
    const std::size_t end = run.out.find("\r\n", at);
    // Must end the test here: npos + 2 wraps round to 1, and the loop would start over from there
    // without end.
    ASSERT_NE(end, std::string::npos) << "a line without CR LF";
    lines.push_back(run.out.substr(at, end - at));
    at = end + 2;
  }
  EXPECT_EQ(lines, example.shown);
  EXPECT_GT(lines.size(), 2u);
}

TEST(PassList, Refusals) {
  const std::vector<std::string> orbit = {"--height", "550", "--inclination", "53", "--pass-list"};
  const struct {
    std::vector<std::string> more;
    // Empty where the wording is not pinned down; then only the status, the empty output and the
    // number of lines are checked.
    std::string message;
  } refusals[] = {
      {{}, "skycov: --pass-list writes CSV or JSON, not text: give --format csv or --format json"},
      {{"--format", "text"}, "skycov: --pass-list writes CSV or JSON, not text: give --format csv or --format json"},
      {{"--format", "csv", "--revisit"},
       "skycov: --pass-list writes the passes in place of the table; it is not taken with --revisit"},
      {{"--format", "csv", "--plot", "x.svg"},
       "skycov: --pass-list writes the passes in place of the table; it is not taken with --plot"},
      {{"--format", "json", "--passes"},
       "skycov: --pass-list writes the passes in place of the table; it is not taken with --passes"},
      {{"--format", "csv", "--days", "-1"}, ""},
      {{"--format", "csv", "--walker", "5/2/0"}, ""},
  };
  for (const auto& r : refusals) {
    std::vector<std::string> args = orbit;
    args.insert(args.end(), r.more.begin(), r.more.end());
    const ProgramRun run = testing_support::run_arguments(args);
    // Names the case by its last argument; the case that adds nothing shows as --pass-list.
    SCOPED_TRACE(args.back());
    EXPECT_EQ(run.status, 64);
    EXPECT_EQ(run.out, "");
    if (!r.message.empty()) {
      EXPECT_EQ(run.err, r.message + "\nTry 'skycov --help'.\n");
    } else {
      // Two line ends: one for the reason and one for the line that follows it, as in the messages
      // spelled out above.
      EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 2) << run.err;
    }
  }
}

}  // namespace
