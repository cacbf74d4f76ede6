// Command lines at every geometry the options accept, run in the process:
// each gives its table without a single math-function report, or is refused
// up front with status 64 and a reason; every cell lies between 0 and 1440
// minutes per day, and is continuous with its neighbours 1e-4 degrees away.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "command_text.hpp"
#include "console/streams.hpp"
#include "csv_reader.hpp"
#include "engine/row_scans.hpp"
#include "skycov/command_line.hpp"

namespace {

struct Outcome {
  int status = -1;
  std::string out, err;
};

Outcome run(const std::vector<std::string>& arguments) {
  std::vector<std::string> storage = {"skycov"};
  storage.insert(storage.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& argument : storage) argv.push_back(argument.data());
  argv.push_back(nullptr);
  console::MemoryInput in("");
  console::MemoryOutput out;
  console::MemoryOutput err;
  skycov::Console io{in, out, err, false};
  Outcome outcome;
  outcome.status = skycov::run_command_line(static_cast<int>(storage.size()), argv.data(), io, engine::FastScanner(2));
  outcome.out = out.text();
  outcome.err = err.text();
  return outcome;
}

using testing_support::list_text;
using testing_support::number_text;

template <class T>
T pick(std::mt19937_64& random, const std::vector<T>& choices) {
  return choices[std::uniform_int_distribution<std::size_t>(0, choices.size() - 1)(random)];
}

double uniform(std::mt19937_64& random, double low, double high) {
  return std::uniform_real_distribution<double>(low, high)(random);
}

// The minutes per day of a CSV table, in the order of its records; each
// record's other figures checked on the way.
std::vector<double> minutes_of(const std::string& csv, bool passes) {
  std::vector<double> minutes;
  const std::vector<std::vector<std::string>> records = testing_support::read_csv(csv);
  for (std::size_t r = 1; r < records.size(); ++r) {
    const double cell = testing_support::read_back(records[r][5]);
    EXPECT_TRUE(cell >= 0.0 && cell <= 1440.0) << "record " << r << ": " << cell << " minutes per day";
    minutes.push_back(cell);
    if (!passes) continue;
    const double per_day = testing_support::read_back(records[r][6]);
    EXPECT_TRUE(per_day >= 0.0 && std::isfinite(per_day)) << "record " << r << ": " << per_day << " passes per day";
    for (std::size_t f = 7; f <= 8; ++f) {
      if (records[r][f].empty()) continue;
      const double duration = testing_support::read_back(records[r][f]);
      EXPECT_TRUE(duration >= 0.0 && std::isfinite(duration)) << "record " << r << ": a pass of " << duration;
    }
  }
  return minutes;
}

// Random command lines over the whole range of every option, with the
// geometries where the literal formulas break drawn often: inclinations at
// and near 0, 90 and 180, latitudes at and near the equator, the poles and
// the track's highest latitude, steps with an odd count of node positions
// (one on the observer's meridian) and steps that do not divide 360, the
// synchronous height, heights from the lowest the model takes to far beyond
// the Moon, elevations up to just below 90.
TEST(AcceptedInputs, GiveTheirTableWithoutAReportOrAreRefusedUpFront) {
  std::mt19937_64 random(16);
  int tables = 0;
  for (int i = 0; i < 700; ++i) {
    const double height =
        i % 3 == 0 ? pick(random, std::vector<double>{9.3e-14, 9.5e-14, 1e-12, 0.001, 200.0, 550.0, 35786.0,
                                                      35786.02446186186, 35786.024461861853, 384400.0, 1e9, 1e150})
                   : std::exp(uniform(random, std::log(1e-13), std::log(1e7)));
    const double inclination =
        i % 2 == 0 ? pick(random, std::vector<double>{0.0, 5e-324, 1e-300, 1e-9, 1e-6, 0.001, 0.5, 89.999999, 90.0,
                                                      90.000001, 97.6, 179.999999, 179.9999999766, 180.0})
                   : uniform(random, 0.0, 180.0);
    const int kind = std::uniform_int_distribution<int>(0, 3)(random);
    const double step = kind == 0   ? 360.0 / (2 * std::uniform_int_distribution<int>(0, 1800)(random) + 1)
                        : kind == 1 ? 360.0 / (2 * std::uniform_int_distribution<int>(1, 1800)(random))
                        : kind == 2 ? pick(random, std::vector<double>{7.0, 8.0, 0.7, 13.0, 0.1, 0.01})
                                    : uniform(random, 0.05, 40.0);
    const bool fine = step < 0.05;
    std::vector<double> latitudes;
    for (int n = std::uniform_int_distribution<int>(1, fine ? 2 : 8)(random); n > 0; --n) {
      const double sign = std::uniform_int_distribution<int>(0, 1)(random) == 0 ? 1.0 : -1.0;
      latitudes.push_back(
          std::uniform_int_distribution<int>(0, 2)(random) == 0
              ? uniform(random, -90.0, 90.0)
              : sign * pick(random, std::vector<double>{0.0, 5e-324, 1e-300, 1e-9, 0.15, 89.9999, 89.99999999, 90.0,
                                                        inclination, 180.0 - inclination, inclination + 1e-4}));
      latitudes.back() = std::clamp(latitudes.back(), -90.0, 90.0);
    }
    std::vector<double> elevations;
    for (int n = std::uniform_int_distribution<int>(1, fine ? 2 : 6)(random); n > 0; --n) {
      elevations.push_back(std::uniform_int_distribution<int>(0, 2)(random) == 0
                               ? pick(random, std::vector<double>{0.0, 89.9, 89.999999, 89.99999999999999})
                               : uniform(random, 0.0, 90.0));
    }
    const bool passes = i % 2 == 1;
    std::vector<std::string> arguments = {
        "--height",    number_text(height),  "--inclination", number_text(inclination), "--step",   number_text(step),
        "--latitudes", list_text(latitudes), "--elevations",  list_text(elevations),    "--format", "csv"};
    if (passes) arguments.push_back("--passes");
    std::string line;
    for (const std::string& argument : arguments) line += " " + argument;
    SCOPED_TRACE("skycov" + line);
    const Outcome outcome = run(arguments);
    if (outcome.status == 64) {
      EXPECT_EQ(outcome.out, "");
      EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 2) << outcome.err;
      EXPECT_EQ(outcome.err.rfind("skycov: ", 0), 0u) << outcome.err;
      continue;
    }
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(minutes_of(outcome.out, passes).size(), latitudes.size() * elevations.size());
    ++tables;
  }
  EXPECT_GT(tables, 600);  // nearly all of them are tables
}

// The cells of one command line's table, indexed [latitude][elevation].
std::vector<std::vector<double>> table(double height, double inclination, const std::vector<double>& latitudes,
                                       const std::vector<double>& elevations) {
  const Outcome outcome =
      run({"--height", number_text(height), "--inclination", number_text(inclination), "--step", "1", "--latitudes",
           list_text(latitudes), "--elevations", list_text(elevations), "--format", "csv"});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.err, "");
  const std::vector<double> minutes = minutes_of(outcome.out, false);
  std::vector<std::vector<double>> cells(latitudes.size());
  for (std::size_t j = 0; j < latitudes.size(); ++j) {
    for (std::size_t i = 0; i < elevations.size(); ++i) {
      const std::size_t at = j * elevations.size() + i;
      cells[j].push_back(at < minutes.size() ? minutes[at] : -1.0);
    }
  }
  return cells;
}

// A grid of heights from low Earth orbit to the geostationary one, of
// inclinations at and near 0, 90 and 180 degrees and between, and of
// latitudes at and near the equator, the poles and the track's highest
// latitude: every cell changes by less than 0.5 % of itself (or of 1 minute
// per day) when the latitude or the inclination moves by 1e-4 degrees. The
// largest change on this grid is 0.0023 min/day, near the pole; the singular
// geometries gave jumps of tens of minutes, and negative cells.
TEST(AcceptedInputs, CellsAreContinuousWithTheirNeighbours) {
  const double delta = 1e-4;
  const std::vector<double> elevations = {0.0, 10.0, 30.0, 70.0, 89.9};
  for (double height : {200.0, 550.0, 1200.0, 20200.0, 35786.0}) {
    for (double inclination :
         {0.0, 1e-7, 1e-4, 0.5, 28.5, 53.0, 89.9999, 90.0, 90.0001, 97.6, 135.0, 179.9999, 180.0}) {
      std::vector<double> centres = {-90.0,
                                     -89.9999,
                                     -60.0,
                                     -1e-4,
                                     0.0,
                                     1e-9,
                                     1e-4,
                                     28.5,
                                     53.0,
                                     89.9999,
                                     90.0,
                                     inclination,
                                     -inclination,
                                     180.0 - inclination,
                                     inclination - delta,
                                     inclination + delta};
      centres.erase(
          std::remove_if(centres.begin(), centres.end(), [](double lat) { return lat < -90.0 || lat > 90.0; }),
          centres.end());
      // Each latitude, then its neighbours to the north and the south.
      std::vector<double> latitudes;
      for (double lat : centres) {
        latitudes.insert(latitudes.end(), {lat, std::min(90.0, lat + delta), std::max(-90.0, lat - delta)});
      }
      const auto here = table(height, inclination, latitudes, elevations);
      const auto above = table(height, std::min(180.0, inclination + delta), latitudes, elevations);
      const auto below = table(height, std::max(0.0, inclination - delta), latitudes, elevations);
      for (std::size_t j = 0; j < latitudes.size(); j += 3) {
        for (std::size_t i = 0; i < elevations.size(); ++i) {
          const double cell = here[j][i];
          const double neighbours[] = {here[j + 1][i], here[j + 2][i], above[j][i], below[j][i]};
          for (double neighbour : neighbours) {
            EXPECT_LE(std::fabs(neighbour - cell), 0.005 * std::max(cell, 1.0))
                << "height " << height << " inclination " << inclination << " latitude " << latitudes[j]
                << " elevation " << elevations[i] << ": " << cell << " against a neighbour's " << neighbour;
          }
        }
      }
    }
  }
}

}  // namespace
