// The program's scan against the straightforward one, sum by sum: every
// arcrad sum bit for bit, the crossings and the widest arc of each circle,
// the reports in order and the fault, for the fixed differential answers,
// in the literal and the sound evaluation, on one thread and on several. The printed report rounds the sums to a tenth
// of a minute, which hides a changed crossing test, a changed branch of the node angle or another order of summation;
// the sums show them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "console/streams.hpp"
#include "differential_cases.hpp"
#include "engine/row_scans.hpp"
#include "geometry/constants.hpp"
#include "geometry/run.hpp"
#include "geometry/scan.hpp"
#include "geometry/survey.hpp"
#include "numeric/extended.hpp"
#include "reference_scan.hpp"

namespace {

using geometry::real;

// The fixed answers at the model's latitudes, and at latitudes where a sound
// run's band is busy (the equator, the pole, 1e-300), in both evaluations.
TEST(ScanSums, FixedAnswersGiveTheReferenceSumsBitForBit) {
  const geometry::Survey survey = geometry::model_survey();
  std::vector<real> latitudes = survey.latitudes;
  latitudes.insert(latitudes.end(), {0.0, 90.0, 1e-300, 89.999999});
  int compared = 0;
  for (const differential::Case& c : differential::fixed_cases) {
    const double height = std::strtod(c.height, nullptr);
    const double inclination = std::strtod(c.inclination, nullptr);
    const double step = std::strtod(c.step, nullptr);
    for (const auto evaluation : {geometry::Evaluation::literal, geometry::Evaluation::sound}) {
      const geometry::FormedRun run = geometry::form_run(height, inclination, step, survey.elevations, evaluation);
      // Answers whose forming faults never reach the scan.
      if (run.steps.faulted() || run.slant_range.faulted() || run.circles.size() != survey.elevations.size() ||
          run.circles.back().faulted())
        continue;
      for (real latitude : latitudes) {
        SCOPED_TRACE(std::string(c.height) + " " + c.inclination + " " + c.step + " at latitude " +
                     std::to_string(latitude.value()) +
                     (evaluation == geometry::Evaluation::sound ? ", sound" : ", literal"));
        const real lat = geometry::RAD * latitude;
        const reference::ScanOutcome expected = reference::scan_outcome(lat, run.q, reference::ReferenceScanner());
        for (int threads : {1, 7}) {
          const reference::ScanOutcome got = reference::scan_outcome(lat, run.q, engine::FastScanner(threads));
          ASSERT_EQ(got.arcrad.size(), expected.arcrad.size());
          for (std::size_t l = 0; l < got.arcrad.size(); ++l) {
            EXPECT_EQ(std::memcmp(&got.arcrad[l], &expected.arcrad[l], sizeof(double)), 0)
                << "threads " << threads << " arcrad[" << l << "]: want " << expected.arcrad[l] << ", got "
                << got.arcrad[l];
          }
          EXPECT_EQ(got.crossings, expected.crossings) << "threads " << threads;
          ASSERT_EQ(got.longest.size(), expected.longest.size());
          for (std::size_t l = 0; l < got.longest.size(); ++l)
            EXPECT_EQ(std::memcmp(&got.longest[l], &expected.longest[l], sizeof(double)), 0) << "longest[" << l << "]";
          EXPECT_EQ(got.reports, expected.reports) << "threads " << threads;
          EXPECT_EQ(got.fault, expected.fault) << "threads " << threads;
        }
        ++compared;
      }
    }
  }
  EXPECT_GT(compared, 500);  // most answers reach the scan
}

// The node positions that a block keeps give the sums of all of its node
// positions, bit for bit: circles with no arc, with every arc, with -0,
// with a crossing whose arc is 0, of unequal lengths side by side (11
// circles: a group of eight and one of three), and sums that do not start
// at 0.
TEST(ScanSums, WhatABlockKeepsGivesTheSumsOfTheWholeBlock) {
  constexpr std::int32_t count = 7;
  constexpr int circles = 11;
  std::vector<real> arcs(count * circles, real(0.0));
  std::vector<std::uint8_t> crossed(arcs.size(), 0);
  for (int l = 0; l < circles; ++l) {
    for (std::int32_t k = 0; k < count; ++k) {
      const std::size_t at = static_cast<std::size_t>(l * count + k);
      if ((k * 3 + l) % (l % 4 + 1) == 0) {  // circle 0: every arc; others fewer
        arcs[at] = real(0.1 * (k + 1) + 1e-17 * l);
        crossed[at] = 1;
      }
    }
  }
  for (std::int32_t k = 0; k < count; ++k) {  // circle 5: none
    arcs[5 * count + k] = real(0.0);
    crossed[5 * count + k] = 0;
  }
  arcs[2 * count + 1] = real(-0.0);  // a negative zero, not crossing
  crossed[3 * count + 2] = 1;        // a crossing whose arc is 0
  arcs[3 * count + 2] = real(0.0);
  for (const bool passes : {false, true}) {
    SCOPED_TRACE(passes ? "with crossings" : "arcs only");
    std::vector<real> all(circles), kept_sums(circles);
    for (int l = 0; l < circles; ++l) all[l] = kept_sums[l] = real(l == 4 ? 3.25 : 0.0);
    std::vector<std::int64_t> all_crossings(circles, 2), kept_crossings(circles, 2);
    std::vector<real> all_longest(circles, real(0.05)), kept_longest(circles, real(0.05));
    std::vector<real> kept_arcs(arcs.size());
    std::vector<std::uint8_t> kept_crossed(arcs.size());
    std::vector<std::int32_t> kept(circles);
    geometry::keep_what_counts(arcs.data(), passes ? crossed.data() : nullptr, count, circles, kept_arcs.data(),
                               kept_crossed.data(), kept.data());
    EXPECT_EQ(kept[0], count);
    EXPECT_EQ(kept[5], 0);
    geometry::add_arcs(arcs.data(), count, circles, all.data());
    geometry::add_arcs(kept_arcs.data(), kept.data(), circles, kept_sums.data());
    for (int l = 0; l < circles; ++l) {
      EXPECT_EQ(std::memcmp(&all[l], &kept_sums[l], sizeof(double)), 0) << "circle " << l;
    }
    if (passes) {
      geometry::add_crossings(arcs.data(), crossed.data(), count, circles, all_crossings.data(), all_longest.data());
      geometry::add_crossings(kept_arcs.data(), kept_crossed.data(), kept.data(), circles, kept_crossings.data(),
                              kept_longest.data());
      EXPECT_EQ(kept_crossings, all_crossings);
      for (int l = 0; l < circles; ++l) {
        EXPECT_EQ(std::memcmp(&all_longest[l], &kept_longest[l], sizeof(double)), 0) << "circle " << l;
      }
    }
  }
}

// The model's addition of an arc to a sum: in the extended format, rounded to
// double.
double extended_addition(double sum, double arc) { return num::to_double(num::extended(sum) + arc); }

double ulp_above(double x) { return std::nextafter(x, std::numeric_limits<double>::infinity()) - x; }

// The sums add each arc as the extended format does, bit for bit, where that
// differs from the addition in double (the extended sum rounds to a midpoint
// of two doubles and then to the even one) and where it does not: each pair
// of a sum and an arc below sits in turn at several places of a circle's
// arcs (the first, the edges of the stretches that the sums take at a time,
// and further on), the other arcs 0 up to it and a few ordinary ones after
// it; then many circles of drawn arcs, a sixth of them placed just below a
// midpoint of the sum so far.
TEST(ScanSums, TheSumsAddAsTheExtendedFormatDoes) {
  struct Pair {
    const char* what;
    double sum, arc;
    bool rounds_otherwise;  // whether the addition in double gives another sum
  };
  const Pair pairs[] = {
      {"an odd sum, the arc 2^-17 of an ulp short of a midpoint", 1.0 + 0x1p-52, 0x1p-53 - 0x1p-70, true},
      {"an odd sum, the arc 2^-12 of an ulp short of it", 1.0 + 0x1p-52, 0x1p-53 - 0x1p-64, true},
      {"an odd sum, the arc a little more short of it", 1.0 + 0x1p-52, 0x1p-53 - 0x1p-64 - 0x1p-75, false},
      {"an even sum, the arc just short of a midpoint", 1.0, 0x1p-53 - 0x1p-70, false},
      {"an odd sum, the arc to a midpoint exactly", 1.0 + 0x1p-52, 0x1p-53, false},
      {"an odd sum, the arc just past a midpoint", 1.0 + 0x1p-52, 0x1p-53 + 0x1p-70, false},
      {"a sum just below 2, rounded up to it by the extended format", 2.0 - 0x1p-52, 0x1p-53 - 0x1p-70, true},
      {"a sum just below 2, past the midpoint below it", 2.0 - 0x1p-52, 0x1p-53 + 0x1p-70, false},
      {"a large odd sum, a small arc", 12345.0 + 0x1p-39, 0.25 + 0x1p-40 - 0x1p-52, true},
      {"a sum below 2^-1000, an arc far below it", 0x1p-1010 + 0x1p-1062, 0x1p-1063 - 0x1p-1074, true},
      {"a sum below 2^-1011, the arc one 2^-1074 short of a midpoint", 0x1p-1015 + 0x1p-1067, 0x1p-1068 - 0x1p-1074,
       false},
      {"a subnormal sum and arc", 0x1p-1060, 0x1p-1074, false},
      {"a sum of 0 and an arc of -0", 0.0, -0.0, false},
  };
  const std::int32_t places[] = {0, 1, 255, 256, 257, 511, 512, 600};
  constexpr int circles = static_cast<int>(sizeof places / sizeof places[0]);
  constexpr std::int32_t count = 700;
  for (const Pair& pair : pairs) {
    SCOPED_TRACE(pair.what);
    EXPECT_EQ(extended_addition(pair.sum, pair.arc) != pair.sum + pair.arc, pair.rounds_otherwise);
    std::vector<real> arcs(static_cast<std::size_t>(circles) * count, real(0.0));
    std::vector<real> sums(circles, real(0.0));
    std::vector<double> want(circles);
    for (int l = 0; l < circles; ++l) {
      real* row = arcs.data() + static_cast<std::ptrdiff_t>(l) * count;
      // The sum reached by arcs before the place (each a double, so that the
      // sum is exactly pair.sum there), or the sum the scan starts from.
      double before = 0.0;
      if (places[l] == 0) {
        sums[static_cast<std::size_t>(l)] = pair.sum;
        before = pair.sum;
      } else {
        row[places[l] - 1] = pair.sum;
        before = extended_addition(0.0, pair.sum);
      }
      row[places[l]] = pair.arc;
      double sum = extended_addition(before, pair.arc);
      for (std::int32_t k = places[l] + 1; k < count && k < places[l] + 4; ++k) {
        row[k] = 0.375;
        sum = extended_addition(sum, 0.375);
      }
      want[static_cast<std::size_t>(l)] = sum;
    }
    geometry::add_arcs(arcs.data(), count, circles, sums.data());
    for (int l = 0; l < circles; ++l) {
      EXPECT_EQ(std::memcmp(&sums[l], &want[l], sizeof(double)), 0)
          << "at " << places[l] << ": want " << want[l] << ", got " << sums[l].value();
    }
  }

  constexpr int drawn_circles = 11;
  constexpr std::int32_t drawn = 3000;
  std::mt19937_64 random(20270102);
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  std::vector<real> arcs(static_cast<std::size_t>(drawn_circles) * drawn, real(0.0));
  std::vector<real> starts(drawn_circles);
  std::vector<double> want(drawn_circles);
  int rounded_otherwise = 0;
  for (int l = 0; l < drawn_circles; ++l) {
    double sum = l % 3 == 0 ? 0.0 : 4096.0 * uniform(random);
    starts[static_cast<std::size_t>(l)] = sum;
    const double zeros = 0.1 * l;  // circles of more and fewer arcs
    for (std::int32_t k = 0; k < drawn; ++k) {
      const double draw = uniform(random);
      double arc = 0.0;
      if (draw < zeros) {
        arc = draw < zeros / 2 ? 0.0 : -0.0;
      } else if (draw < zeros + (1.0 - zeros) / 6 && sum > 0.0) {
        // m ulps of the sum, then a half ulp less 1 to 2048 2^-23 of one.
        const double u = ulp_above(sum);
        const double m = std::floor(64.0 * uniform(random));
        arc = u * (m + 0.5 - std::ceil(2048.0 * uniform(random)) * 0x1p-23);
      } else {
        arc = 3.0 * uniform(random);
      }
      arcs[static_cast<std::size_t>(l) * drawn + static_cast<std::size_t>(k)] = arc;
      if (extended_addition(sum, arc) != sum + arc) ++rounded_otherwise;
      sum = extended_addition(sum, arc);
    }
    want[static_cast<std::size_t>(l)] = sum;
  }
  EXPECT_GT(rounded_otherwise, 500);
  // Side by side as the scan leaves them, and packed as a block keeps them.
  std::vector<real> sums = starts, kept_sums = starts;
  std::vector<real> kept_arcs(arcs.size());
  std::vector<std::uint8_t> kept_crossed(arcs.size());
  std::vector<std::int32_t> kept(drawn_circles);
  geometry::add_arcs(arcs.data(), drawn, drawn_circles, sums.data());
  geometry::keep_what_counts(arcs.data(), nullptr, drawn, drawn_circles, kept_arcs.data(), kept_crossed.data(),
                             kept.data());
  geometry::add_arcs(kept_arcs.data(), kept.data(), drawn_circles, kept_sums.data());
  for (int l = 0; l < drawn_circles; ++l) {
    EXPECT_EQ(std::memcmp(&sums[l], &want[l], sizeof(double)), 0) << "circle " << l;
    EXPECT_EQ(std::memcmp(&kept_sums[l], &want[l], sizeof(double)), 0) << "circle " << l << ", packed";
  }
}

}  // namespace
