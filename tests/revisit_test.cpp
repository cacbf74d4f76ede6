// The time-domain figures of the real binary (--revisit): against figures
// formed here from the brute-force propagation of tests/timeline_reference
// (the satellites of a Walker pattern placed by the test itself, the union,
// the gaps and the accesses counted by the test), a station beyond the
// orbit's reach and one that sees a geostationary satellite throughout end
// to end in every format, the long-run share of time visible against the
// cells of the same run, and a sweep, its shards and its threads byte for
// byte against the orbits run alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "command_text.hpp"
#include "csv_reader.hpp"
#include "program_runner.hpp"
#include "readme_example.hpp"
#include "timeline_reference.hpp"

namespace {

using testing_support::ProgramRun;

ProgramRun run_with(const std::vector<std::string>& arguments) { return testing_support::run_arguments(arguments); }

std::vector<std::string> with(std::vector<std::string> arguments, const std::vector<std::string>& more) {
  arguments.insert(arguments.end(), more.begin(), more.end());
  return arguments;
}

// The CSV records of a run as maps from the column's name to the field.
std::vector<std::map<std::string, std::string>> csv_rows(const std::string& csv) {
  const std::vector<std::vector<std::string>> records = testing_support::read_csv(csv);
  std::vector<std::map<std::string, std::string>> rows;
  for (std::size_t r = 1; r < records.size(); ++r) {
    std::map<std::string, std::string> row;
    for (std::size_t c = 0; c < records[0].size() && c < records[r].size(); ++c) row[records[0][c]] = records[r][c];
    rows.push_back(row);
  }
  return rows;
}

// The figure names of the columns, the means' then the worsts'.
const char* const figure_names[] = {"coverage_percent",     "gaps_per_day",      "mean_gap_min",     "max_gap_min",
                                    "time_average_gap_min", "mean_response_min", "accesses_per_day", "mean_access_min"};

// ---- The figures formed here from intervals of visibility

struct Figures {
  double values[8];  // in the order of figure_names; mean access NaN without one
  long accesses, gaps;
};

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// The union of the intervals over [0, W], its accesses and its gaps: an
// access or a gap cut by an end of the window counts whole with the length
// it has inside; a moment's wait ends at the end of its gap or of the window.
Figures window_figures(std::vector<timeline_reference::Interval> intervals, double window_s) {
  std::sort(intervals.begin(), intervals.end(), [](const auto& a, const auto& b) { return a.start_s < b.start_s; });
  std::vector<timeline_reference::Interval> accesses;
  for (const auto& i : intervals) {
    const double start = std::max(i.start_s, 0.0), end = std::min(i.end_s, window_s);
    if (!(end > start)) continue;
    if (!accesses.empty() && start <= accesses.back().end_s) {
      accesses.back().end_s = std::max(accesses.back().end_s, end);
    } else {
      accesses.push_back({start, end});
    }
  }
  std::vector<double> gaps;
  double from = 0.0, covered = 0.0;
  for (const auto& a : accesses) {
    if (a.start_s > from) gaps.push_back(a.start_s - from);
    covered += a.end_s - a.start_s;
    from = a.end_s;
  }
  if (window_s > from) gaps.push_back(window_s - from);
  double gap_sum = 0.0, gap_max = 0.0, squares = 0.0;
  for (double g : gaps) {
    gap_sum += g;
    gap_max = std::max(gap_max, g);
    squares += g * g;
  }
  const double days = window_s / 86400.0;
  const double n_gaps = static_cast<double>(gaps.size()), n_accesses = static_cast<double>(accesses.size());
  Figures f{{100.0 * covered / window_s, n_gaps / days, gaps.empty() ? 0.0 : gap_sum / n_gaps / 60.0, gap_max / 60.0,
             squares / window_s / 60.0, squares / window_s / 120.0, n_accesses / days,
             accesses.empty() ? nan : covered / n_accesses / 60.0},
            static_cast<long>(accesses.size()),
            static_cast<long>(gaps.size())};
  return f;
}

// The mean over the stations and the worst: the least coverage, accesses per
// day and mean access, the most of every gap figure; the mean access over
// the stations that have one.
void mean_and_worst(const std::vector<Figures>& stations, double mean[8], double worst[8]) {
  const bool least[8] = {true, false, false, false, false, false, true, true};
  for (int k = 0; k < 8; ++k) {
    double sum = 0.0, count = 0.0, extreme = nan;
    for (const Figures& f : stations) {
      const double v = f.values[k];
      if (std::isnan(v)) continue;
      sum += v;
      count += 1.0;
      extreme = std::isnan(extreme) ? v : least[k] ? std::min(extreme, v) : std::max(extreme, v);
    }
    mean[k] = count > 0 ? sum / count : nan;
    worst[k] = extreme;
  }
}

// ---- Against the brute-force propagation

struct Walker {
  int total, planes, phasing;
};

struct Case {
  double height_km, inclination_deg;
  bool j2;
  double node_longitude_deg;
  Walker walker;
  std::vector<double> latitudes, elevations, longitudes;
  double days;
  double step_s;  // of the reference
};

// The pattern's satellites as the test places them: satellite s of plane p
// at argument of latitude 360 s / S + 360 F p / T on the plane whose node is
// 360 p / P east of the first.
std::vector<timeline_reference::Satellite> satellites_of(const Case& c) {
  std::vector<timeline_reference::Satellite> satellites;
  const int per_plane = c.walker.total / c.walker.planes;
  for (int p = 0; p < c.walker.planes; ++p)
    for (int s = 0; s < per_plane; ++s)
      satellites.push_back({c.height_km, c.inclination_deg, c.node_longitude_deg + 360.0 * p / c.walker.planes,
                            360.0 * s / per_plane + 360.0 * c.walker.phasing * p / c.walker.total, c.j2});
  return satellites;
}

using testing_support::list_text;
using testing_support::number_text;
using testing_support::orbit_and_survey;

// LEO to MEO, prograde and retrograde, polar, with and without J2, single
// satellites and patterns, a window shorter than a revolution whose first
// moment is covered, stations north and south, listed longitudes.
const Case reference_cases[] = {
    {550.0, 53.0, true, 0.0, {1, 1, 0}, {51.5, -20.0}, {0.0, 10.0, 30.0}, {-10.0, 100.0}, 2.0, 5.0},
    {800.0, 98.6, false, 33.0, {1, 1, 0}, {42.0, 89.9}, {5.0, 45.0}, {0.0, 250.0}, 2.0, 5.0},
    {1200.0, 87.9, true, -40.0, {6, 3, 1}, {20.0}, {10.0}, {40.0, 300.0}, 1.5, 5.0},
    {700.0, 140.0, true, 10.0, {4, 2, 1}, {-34.0}, {0.0, 20.0}, {15.0}, 2.0, 5.0},
    {20200.0, 55.0, false, 0.0, {3, 3, 2}, {34.0}, {10.0}, {0.0, 180.0}, 2.0, 30.0},
    {550.0, 53.0, true, 0.0, {1, 1, 0}, {0.0}, {10.0}, {0.0, 2.0}, 0.03, 1.0},
};

TEST(Revisit, FiguresAreThoseOfTheBruteForcePropagation) {
  for (const Case& c : reference_cases) {
    SCOPED_TRACE(number_text(c.height_km) + " km, " + number_text(c.inclination_deg) + " deg, walker " +
                 std::to_string(c.walker.total) + "/" + std::to_string(c.walker.planes) + "/" +
                 std::to_string(c.walker.phasing));
    std::vector<std::string> args = orbit_and_survey(c.height_km, c.inclination_deg, c.latitudes, c.elevations);
    const std::vector<std::string> window_options = {
        "--revisit",
        "--days",
        number_text(c.days),
        "--station-longitude",
        list_text(c.longitudes),
        "--node-longitude",
        number_text(c.node_longitude_deg),
        "--walker",
        std::to_string(c.walker.total) + "/" + std::to_string(c.walker.planes) + "/" + std::to_string(c.walker.phasing),
        "--format",
        "csv"};
    args.insert(args.end(), window_options.begin(), window_options.end());
    if (!c.j2) args.push_back("--no-j2");
    const ProgramRun run = run_with(args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const auto rows = csv_rows(run.out);
    ASSERT_EQ(rows.size(), c.latitudes.size() * c.elevations.size());
    const std::vector<timeline_reference::Satellite> satellites = satellites_of(c);
    const double window = c.days * 86400.0;
    std::size_t r = 0;
    for (double latitude : c.latitudes) {
      // [elevation][station]
      std::vector<std::vector<Figures>> stations(c.elevations.size());
      for (double longitude : c.longitudes) {
        std::vector<std::vector<timeline_reference::Interval>> union_of(c.elevations.size());
        for (const auto& s : satellites) {
          const auto passes = timeline_reference::passes(s, latitude, longitude, c.elevations, window, c.step_s);
          for (std::size_t e = 0; e < c.elevations.size(); ++e)
            union_of[e].insert(union_of[e].end(), passes[e].begin(), passes[e].end());
        }
        for (std::size_t e = 0; e < c.elevations.size(); ++e)
          stations[e].push_back(window_figures(union_of[e], window));
      }
      for (std::size_t e = 0; e < c.elevations.size(); ++e, ++r) {
        SCOPED_TRACE("latitude " + number_text(latitude) + ", elevation " + number_text(c.elevations[e]));
        double mean[8], worst[8];
        mean_and_worst(stations[e], mean, worst);
        for (int k = 0; k < 8; ++k) {
          for (bool is_worst : {false, true}) {
            const std::string name = std::string(figure_names[k]) + (is_worst ? "_worst" : "");
            const double want = is_worst ? worst[k] : mean[k];
            const std::string& field = rows[r].at(name);
            if (std::isnan(want)) {
              EXPECT_EQ(field, "") << name;
              continue;
            }
            ASSERT_NE(field, "") << name;
            // Entries and exits within 1e-4 s: a minute figure within
            // 1e-5 min, coverage within 1e-7 of the window; counts exact.
            const double tolerance = k == 0 ? 1e-5 : (k == 1 || k == 6) ? 1e-9 : 1e-5;
            EXPECT_NEAR(std::stod(field), want, tolerance) << name;
          }
        }
      }
    }
  }
}

// ---- The edges, end to end

TEST(Revisit, StationBeyondReachWaitsTheWholeWindow) {
  // 550 km at 53 degrees never rises 10 degrees at 89 north.
  const std::vector<std::string> args = {
      "--height", "550",       "--inclination", "53",  "--latitudes",         "89",  "--elevations",
      "10",       "--revisit", "--days",        "2.5", "--station-longitude", "0,90"};
  const ProgramRun csv = run_with(with(args, {"--format", "csv"}));
  ASSERT_EQ(csv.status, 0) << csv.err;
  const auto rows = csv_rows(csv.out);
  ASSERT_EQ(rows.size(), 1u);
  const char* const want[8] = {"0", "0.4", "3600", "3600", "3600", "1800", "0", ""};
  for (int k = 0; k < 8; ++k) {
    EXPECT_EQ(rows[0].at(figure_names[k]), want[k]) << figure_names[k];
    EXPECT_EQ(rows[0].at(std::string(figure_names[k]) + "_worst"), want[k]) << figure_names[k];
  }
  EXPECT_EQ(rows[0].at("minutes_per_day"), "0");
  const ProgramRun json = run_with(with(args, {"--format", "json"}));
  ASSERT_EQ(json.status, 0) << json.err;
  const nlohmann::json cell = nlohmann::json::parse(json.out)["cells"][0];
  EXPECT_TRUE(cell["mean_access_min"].is_null());
  EXPECT_TRUE(cell["mean_access_min_worst"].is_null());
  EXPECT_EQ(cell["max_gap_min"], 3600);
  const ProgramRun text = run_with(args);
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_NE(text.out.find("\n  coverage %        0.00\n     worst          0.00\n"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("\n  max gap         3600.0\n"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("\n  mean acc             -\n     worst             -\n"), std::string::npos) << text.out;
}

TEST(Revisit, GeostationarySatelliteOverTheEquatorCoversThroughout) {
  // The geostationary height with the program's constants: (MU / OMEGA^2)^(1/3) - R.
  const double mu = 398600.4418, omega = 7.2921159e-5;
  const double height = std::cbrt(mu / (omega * omega)) - 6378.145;
  const ProgramRun run =
      run_with({"--height", number_text(height), "--inclination", "0", "--latitudes", "0", "--elevations", "0",
                "--revisit", "--days", "3", "--station-longitude", "0,30,-45", "--format", "csv"});
  ASSERT_EQ(run.status, 0) << run.err;
  const auto rows = csv_rows(run.out);
  ASSERT_EQ(rows.size(), 1u);
  const char* const want[8] = {"100", "0", "0", "0", "0", "0", nullptr, "4320"};
  for (int k = 0; k < 8; ++k) {
    if (want[k] == nullptr) continue;
    EXPECT_EQ(rows[0].at(figure_names[k]), want[k]) << figure_names[k];
    EXPECT_EQ(rows[0].at(std::string(figure_names[k]) + "_worst"), want[k]) << figure_names[k];
  }
  // One access the window long.
  EXPECT_NEAR(std::stod(rows[0].at("accesses_per_day")), 1.0 / 3.0, 1e-15);
}

// Over a long window and the evenly spaced longitudes, the share of time
// visible of a two-body satellite is the cell's minutes per day over 1440:
// 30 days and 36 longitudes come within 0.1 min/day of the cells at the
// default step for these orbits; the test allows 0.15.
TEST(Revisit, LongRunShareOfTimeIsTheCells) {
  for (const char* orbit : {"800/98", "500/51.6", "1200/53"}) {
    SCOPED_TRACE(orbit);
    const std::string text(orbit);
    const std::string height = text.substr(0, text.find('/')), inclination = text.substr(text.find('/') + 1);
    const ProgramRun run = run_with({"--height", height, "--inclination", inclination, "--latitudes", "0.1,34,64",
                                     "--elevations", "0,10,30", "--revisit", "--no-j2", "--format", "csv"});
    ASSERT_EQ(run.status, 0) << run.err;
    for (const auto& row : csv_rows(run.out))
      EXPECT_NEAR(std::stod(row.at("coverage_percent")) * 14.4, std::stod(row.at("minutes_per_day")), 0.15)
          << "latitude " << row.at("latitude_deg") << ", elevation " << row.at("elevation_deg");
  }
}

// The README's example of --revisit, its command run and its output shown
// whole (an indented block, empty lines included).
TEST(Revisit, ReadmeExampleIsWhatTheProgramWrites) {
  const testing_support::ReadmeExample example = testing_support::readme_example(SKYCOV_README, "--revisit");
  ASSERT_FALSE(example.arguments.empty()) << "README.md has no example with --revisit";
  EXPECT_FALSE(example.cut);
  std::string shown;
  for (const std::string& line : example.shown) shown += line + "\n";
  const ProgramRun run = run_with(example.arguments);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, shown);
}

// ---- Sweeps, shards and threads

// The CSV without its header line.
std::string csv_records(const std::string& csv) { return csv.substr(csv.find("\r\n") + 2); }

TEST(Revisit, SweepShardsAndThreadsAreTheOrbitsAloneByteForByte) {
  const std::vector<std::string> survey = {"--latitudes", "42,-64",   "--elevations", "0,10", "--revisit",
                                           "--days",      "1",        "--longitudes", "4",    "--walker",
                                           "3/3/1",       "--passes", "--format",     "csv"};
  const std::vector<std::string> heights = {"550", "1200", "800"}, inclinations = {"0", "53", "97.6"};
  const std::vector<std::string> sweep = with(survey, {"--height", "550,1200,800", "--inclination", "0,53,97.6"});
  const ProgramRun whole = run_with(with(sweep, {"--threads", "1"}));
  ASSERT_EQ(whole.status, 0) << whole.err;
  ASSERT_EQ(testing_support::read_csv(whole.out).size(), 1 + 9 * 4u);
  // On threads, the rows' figures made where they are scanned.
  for (const char* threads : {"2", "4"}) {
    const ProgramRun threaded = run_with(with(sweep, {"--threads", threads}));
    ASSERT_EQ(threaded.status, 0) << threaded.err;
    EXPECT_EQ(threaded.out, whole.out) << threads << " threads";
  }
  // One orbit's few rows, each a unit of the threads: the same text.
  const std::vector<std::string> one = {"--height", "550", "--inclination", "53", "--revisit", "--days", "2"};
  const ProgramRun one_thread = run_with(with(one, {"--threads", "1"}));
  ASSERT_EQ(one_thread.status, 0) << one_thread.err;
  EXPECT_EQ(run_with(with(one, {"--threads", "3"})).out, one_thread.out);
  std::string alone;
  for (const std::string& height : heights)
    for (const std::string& inclination : inclinations) {
      const ProgramRun run = run_with(with(survey, {"--height", height, "--inclination", inclination}));
      ASSERT_EQ(run.status, 0) << run.err;
      alone += csv_records(run.out);
    }
  EXPECT_EQ(csv_records(whole.out), alone);
  for (int shards : {2, 4, 9}) {
    std::string joined;
    for (int k = 1; k <= shards; ++k) {
      const ProgramRun part = run_with(with(sweep, {"--shard", std::to_string(k) + "/" + std::to_string(shards)}));
      ASSERT_EQ(part.status, 0) << part.err;
      joined += k == 1 ? part.out : csv_records(part.out);
    }
    EXPECT_EQ(joined, whole.out) << shards << " shards";
  }
}

}  // namespace
