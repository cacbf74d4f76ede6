// The command line's cells against the model evaluated in MPFR with 256 bits
// (tests/precise_model): every cell within 1e-6 of the model's value, or
// 1e-6 min/day where that is larger, at the singular geometries and next to
// them; the limit where every track passes over the observer; and the
// reference itself checked against the program where both are sure.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "accepted_rows.hpp"
#include "csv_reader.hpp"
#include "engine/row_scans.hpp"
#include "geometry/constants.hpp"
#include "geometry/elevation.hpp"
#include "geometry/passes.hpp"
#include "geometry/run.hpp"
#include "geometry/scan.hpp"
#include "geometry/sound.hpp"
#include "precise_model.hpp"
#include "program_runner.hpp"
#include "reference_scan.hpp"

namespace {

using geometry::real;

// The target: 1e-6 of the model's cell, or 1e-6 min/day.
double tolerance(double cell) { return 1e-6 * std::max(std::fabs(cell), 1.0); }

// The slow build (SKYCOV_PRECISE_ROWS) has only the sweep at the end, under
// a name of its own, so that its label stays its own.
#ifndef SKYCOV_PRECISE_ROWS
double number(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

std::vector<double> numbers(const std::string& list) {
  std::vector<double> values;
  for (std::size_t start = 0; start <= list.size();) {
    const std::size_t comma = std::min(list.find(',', start), list.size());
    values.push_back(number(list.substr(start, comma - start)));
    start = comma + 1;
  }
  return values;
}

// Command lines of the singular geometries, where the literal formulas gave
// wrong figures or math-function reports, and of their neighbourhoods. The
// `limit` ones have every track pass over the observer: each revolution's
// arc is the circle's diameter, so a cell is 1440 mindist / PI, and every
// pass is a zenith pass.
struct Case {
  const char *height, *inclination, *step, *latitudes, *elevations;
  bool limit;
  const char* why;
};

const Case cases[] = {
    {"550", "0", "0.1", "0", "0,10", true, "an equatorial orbit seen from the equator gave -44.95 and -39.88"},
    {"550", "180", "0.1", "0", "0,70", true, "a retrograde equatorial orbit (RAD 180 = PI, beyond pi) gave -44.9"},
    {"550", "90", "0.1", "90,-90", "0", true, "a polar orbit seen from the pole gave 636.06"},
    {"35786", "0", "0.1", "0", "0,30", true, "the geostationary orbit gave 262.3, 167.6 and 35.0"},
    {"550", "0", "1", "1e-9,-1e-9,1e-300", "0,70", true, "the equator within 1e-9 gave negative cells"},
    {"800", "98", "8", "0,-0", "0,10,30,70", false, "a node position on the observer, refused before"},
    {"550", "90", "360", "42", "0,30", false, "one node position, on the meridian, under a polar track"},
    {"550", "1e-6", "0.1", "1e-6", "0", false, "194.25 next to 183.88"},
    {"550", "1e-6", "1", "1e-4", "0,30", false, "an equatorial orbit near the equator"},
    {"550", "89.999999", "0.1", "89.999999", "0", false, "188.09 next to 183.96"},
    {"550", "0.001", "1", "0,0.001,-0.0005", "0,30", false,
     "an inclination of 0.001: the half-turn moved cells by 4e-6"},
    {"550", "179.9999999766", "1", "0,1e-9", "0,70", false,
     "ATNODE just beyond the half-turn, the fold turned negative"},
    {"0.00691002754831223", "0", "7", "1e-300", "76.841835833271276", true, "a circle of 0.25 urad, a negative cell"},
    {"800", "98", "8", "0.15", "0,5,10,30,70", false, "asin: DOMAIN error on the meridian, off by 8e-4"},
    {"550", "53", "1", "53,52.9999,53.0001", "0,10,70", false, "the track's highest latitude: 1.6e-6 off"},
    {"35786", "0.1", "1", "0.1", "0,30,70", false, "near the geostationary orbit: 2e-4 off"},
    {"550", "90", "1", "89.99,-89.999999", "0,30", false, "a polar orbit next to the pole: 4e-6 off"},
};

TEST(PreciseModel, SingularAndNearSingularCommandLinesGiveTheModelsValue) {
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.why) + ": --height " + c.height + " --inclination " + c.inclination + " --step " +
                 c.step + " --latitudes " + c.latitudes + " --elevations " + c.elevations);
    testing_support::ProgramOptions options;
    options.arguments = {"--height",    c.height,    "--inclination", c.inclination, "--step",   c.step,
                         "--latitudes", c.latitudes, "--elevations",  c.elevations,  "--format", "csv"};
    if (c.limit) options.arguments.push_back("--passes");
    const testing_support::ProgramRun run = testing_support::run_program("", options);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::vector<std::vector<std::string>> records = testing_support::read_csv(run.out);
    const double height = number(c.height), inclination = number(c.inclination), step = number(c.step);
    const std::vector<double> latitudes = numbers(c.latitudes), elevations = numbers(c.elevations);
    ASSERT_EQ(records.size(), 1 + latitudes.size() * elevations.size());
    const geometry::RunQuantities q =
        reference::run_quantities(height, inclination, step, std::vector<real>(elevations.begin(), elevations.end()));
    const std::int32_t n = geometry::node_positions(q.nrsteps);
    const precise::Model model(height, inclination, step, elevations, n, precise::HalfTurns::exact);
    const double rate = geometry::relative_rate(height, geometry::RAD * inclination).value();
    for (std::size_t j = 0; j < latitudes.size(); ++j) {
      const precise::Row row = model.row(latitudes[j]);
      for (std::size_t i = 0; i < elevations.size(); ++i) {
        const std::vector<std::string>& record = records[1 + j * elevations.size() + i];
        const double cell = testing_support::read_back(record[5]);
        const double want = row.minutes_per_day[i];
        EXPECT_NEAR(cell, want, tolerance(want)) << "latitude " << latitudes[j] << " elevation " << elevations[i];
        if (!c.limit) continue;
        // The limit, of the run's own circle radius: n passes of 2 mindist
        // over nrsteps node positions, each a zenith pass of 2 mindist at
        // the rate over the ground; the tracks pass within 4.2e-10 of the
        // observer (the model's ten-digit constants tilt them that much),
        // which shortens a pass by (4.2e-10 / mindist)^2 of itself at most.
        const double b = q.mindist[i].value();
        const double off_centre = (4.2e-10 / b) * (4.2e-10 / b);
        const double limit = 1440.0 * b / geometry::PI.value() * n / q.nrsteps.value();
        EXPECT_NEAR(cell, limit, (1e-12 + off_centre) * limit)
            << "latitude " << latitudes[j] << " elevation " << elevations[i];
        const double zenith_pass = 2.0 * b / rate / 60.0;
        EXPECT_NEAR(testing_support::read_back(record[7]), zenith_pass, (1e-9 + off_centre) * zenith_pass)
            << "mean pass";
        EXPECT_NEAR(testing_support::read_back(record[8]), zenith_pass, (1e-9 + off_centre) * zenith_pass) << "longest";
      }
    }
  }
}

// The reference evaluates the program's model: with the ten-digit half-turn
// it gives the dialogue's cells where the literal formulas keep their
// digits, and with the exact half-turn those cells move by some 1e-9 only.
TEST(PreciseModel, TenDigitHalfTurnsGiveTheDialoguesCells) {
  const struct { double height, inclination, step; } runs[] = {{800.0, 98.0, 1.0}, {35786.0, 0.0, 2.0}};
  const std::vector<double> elevations = {0.0, 5.0, 10.0, 30.0, 70.0};
  for (const auto& r : runs) {
    const geometry::RunQuantities q =
        reference::run_quantities(r.height, r.inclination, r.step, {0.0, 5.0, 10.0, 30.0, 70.0});
    const std::int32_t n = geometry::node_positions(q.nrsteps);
    const precise::Model ten_digit(r.height, r.inclination, r.step, elevations, n, precise::HalfTurns::ten_digit);
    const precise::Model exact(r.height, r.inclination, r.step, elevations, n, precise::HalfTurns::exact);
    for (real latitude : geometry::obslat) {
      const std::vector<real> arcrad = reference::scan_latitude(geometry::RAD * latitude, q);
      const precise::Row literal = ten_digit.row(latitude.value());
      const precise::Row sound = exact.row(latitude.value());
      for (std::size_t i = 0; i < elevations.size(); ++i) {
        SCOPED_TRACE(std::to_string(r.height) + " " + std::to_string(r.inclination) + " at " +
                     std::to_string(latitude.value()) + ", elevation " + std::to_string(elevations[i]));
        const double cell = geometry::average_time(arcrad[i], q.nrsteps).value();
        EXPECT_NEAR(cell, literal.minutes_per_day[i], 1e-12 * std::max(cell, 1.0));
        EXPECT_NEAR(cell, sound.minutes_per_day[i], tolerance(cell));
      }
    }
  }
}

// The sound pass arc is the literal one with the exact half-turn in the
// second crossing: the chord of the circle at the cross-track distance
// (geometry) against Napier's analogy with the supplementary angle pi - A
// (the reference), at node positions of random orbits and circles.
TEST(PreciseModel, SoundPassArcIsTheLiteralOneWithTheExactHalfTurn) {
  std::mt19937_64 random(2);
  int compared = 0;
  for (int r = 0; r < 40; ++r) {
    const double height = std::exp(std::uniform_real_distribution<double>(std::log(150.0), std::log(40000.0))(random));
    const double inclination = std::uniform_real_distribution<double>(0.0, 180.0)(random);
    const double latitude = std::uniform_real_distribution<double>(-90.0, 90.0)(random);
    const std::vector<double> elevations = {0.0, std::uniform_real_distribution<double>(0.0, 89.0)(random)};
    const geometry::RunQuantities q =
        reference::run_quantities(height, inclination, 7.0, std::vector<real>(elevations.begin(), elevations.end()));
    const precise::Model model(height, inclination, 7.0, elevations, geometry::node_positions(q.nrsteps),
                               precise::HalfTurns::exact);
    const real lat = geometry::RAD * std::fabs(latitude);
    for (std::int32_t k = 0; k < model.node_positions(); ++k) {
      const precise::NodePasses want = model.node(k, latitude);
      const real sind = geometry::cross_track_sine(lat, q.incl, geometry::node_longitude(k, q));
      for (std::size_t l = 0; l < elevations.size(); ++l) {
        const geometry::PassArc got = geometry::sound_pass_arc(sind, q.mindist[l], sin(q.mindist[l]));
        // At the very edge of the circle the arc moves fast with d; the
        // crossing itself may go either way there.
        if (got.crosses && got.artest < 1e-4) continue;
        EXPECT_EQ(got.crosses, want.crosses[l]) << "k " << k << " circle " << l;
        EXPECT_NEAR(got.crosses ? got.artest.value() : 0.0, want.artest[l], 1e-11) << "k " << k << " circle " << l;
        ++compared;
      }
    }
  }
  EXPECT_GT(compared, 3000);
}

// The slant range near the ground and high in the sky, where the root and
// REARTH sin(e) nearly cancel, against the law of cosines in 256 bits: never
// below 0, and within 1e-12 of the model's range; 0 where the model's is
// below 0 (the satellite inside the sphere of square radius REARTH2). At
// elevation 0 it is the maximum slant range, whose digits are the extended
// square's: the heights there start at 2^-10 km.
TEST(PreciseModel, SlantRangesKeepTheirDigitsNearTheGround) {
  const double heights[] = {9.4e-14, 9.43e-14, 9.5e-14, 1e-13, 3e-12, 1e-9,  1e-6,
                            9e-4,    2e-3,     0.5,     30.0,  300.0, 800.0, 35786.0};
  const double elevations[] = {1e-3, 1.0, 5.0, 30.0, 70.0, 89.0, 89.99, 90.0};
  int compared = 0;
  for (double height : heights) {
    std::vector<double> at = {elevations, elevations + std::size(elevations)};
    if (height >= 0x1p-10) at.push_back(0.0);
    for (double elevation : at) {
      const double want = std::max(precise::slant_range(height, elevation), 0.0);
      const double got = geometry::slant_range(height, geometry::RAD * elevation).value();
      EXPECT_GE(got, 0.0) << height << " km at " << elevation;
      EXPECT_NEAR(got, want, 1e-12 * want) << height << " km at " << elevation;
      ++compared;
    }
  }
  EXPECT_EQ(compared, 14 * 8 + 6);
}

#define SKYCOV_PRECISE_ROWS 24
#endif

// Random accepted inputs, and the geometries where the band is widest, at
// several steps: the cells of the command line's evaluation (the sound scan
// on several threads, a southern latitude as its northern mirror) within
// the target of the model's. SKYCOV_PRECISE_ROWS rows (the slow build: more).
TEST(PreciseModel, AcceptedInputsAgreeWithTheModel) {
  std::mt19937_64 random(1616);
  double worst = 0.0;
  std::string worst_row;
  for (int r = 0; r < SKYCOV_PRECISE_ROWS; ++r) {
    const testing_support::AcceptedRow accepted = testing_support::accepted_row(r, random);
    const double height = accepted.height, inclination = accepted.inclination, latitude = accepted.latitude;
    const double step = accepted.step;
    const std::vector<double>& elevations = accepted.elevations;
    const std::string& row = accepted.text;
    SCOPED_TRACE(row);
    geometry::RunQuantities q =
        reference::run_quantities(height, inclination, step, std::vector<real>(elevations.begin(), elevations.end()));
    q.evaluation = geometry::Evaluation::sound;
    const precise::Model model(height, inclination, step, elevations, geometry::node_positions(q.nrsteps),
                               precise::HalfTurns::exact);
    const precise::Row want = model.row(latitude);
    const reference::ScanOutcome got =
        reference::scan_outcome(geometry::RAD * std::fabs(latitude), q, engine::FastScanner(3));
    EXPECT_EQ(got.reports, "");
    EXPECT_FALSE(got.fault.has_value());
    ASSERT_EQ(got.arcrad.size(), elevations.size());
    for (std::size_t i = 0; i < elevations.size(); ++i) {
      const double cell = geometry::average_time(got.arcrad[i], q.nrsteps).value();
      EXPECT_NEAR(cell, want.minutes_per_day[i], tolerance(want.minutes_per_day[i])) << "elevation " << elevations[i];
      const double error =
          std::fabs(cell - want.minutes_per_day[i]) / std::max(std::fabs(want.minutes_per_day[i]), 1.0);
      if (error > worst) {
        worst = error;
        worst_row = row;
      }
    }
  }
  std::printf("worst cell: %.2g of max(cell, 1 min/day), at %s\n", worst, worst_row.c_str());
}

}  // namespace
