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
    geometry::FormedRun run = geometry::form_run(height, inclination, step, survey.elevations);
    // Answers whose forming faults never reach the scan.
    if (run.steps.faulted() || run.slant_range.faulted() || run.circles.size() != survey.elevations.size() ||
        run.circles.back().faulted())
      continue;
    for (const auto evaluation : {geometry::Evaluation::literal, geometry::Evaluation::sound})
      for (real latitude : latitudes) {
        run.q.evaluation = evaluation;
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
  EXPECT_GT(compared, 500);  // most answers reach the scan
}

}  // namespace
