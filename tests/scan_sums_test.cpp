// The program's scan against the straightforward one, sum by sum: every
// arcrad sum bit for bit, the crossings and the widest arc of each circle,
// the reports in order and the fault, for the fixed differential answers,
// in the literal and the sound evaluation, on one thread and on several. The printed report rounds the sums to a tenth
// of a minute, which hides a changed crossing test, a changed branch of the node angle or another order of summation;
// the sums show them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "console/streams.hpp"
#include "differential_cases.hpp"
#include "engine/row_scans.hpp"
#include "geometry/constants.hpp"
#include "geometry/run.hpp"
#include "geometry/scan.hpp"
#include "geometry/survey.hpp"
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

}  // namespace
