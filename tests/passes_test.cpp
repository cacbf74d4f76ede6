// Pass figures: the rate over the turning Earth, the figures of a cell from
// its sums, worked by hand, and the widest arc of a fine scan, which is the
// zenith pass across the whole circle.
#include "geometry/passes.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "console/streams.hpp"
#include "engine/row_scans.hpp"
#include "geometry/constants.hpp"
#include "geometry/run.hpp"
#include "geometry/scan.hpp"
#include "numeric/pending_reports.hpp"
#include "reference_scan.hpp"

namespace {

using namespace geometry;

TEST(PassFigures, RateOverTheTurningEarth) {
  // 800 km: n = sqrt(398600.4418 / 7178.145^3) = 0.0010763... rad/s. In the
  // equator's plane the Earth's turn is taken off a prograde orbit's rate
  // and added to a retrograde one's.
  const struct {
    double inclination_deg, rate;
  } cases[] = {{98.0, 0.0010507600454387263}, {0.0, 0.0009652059867980037}, {180.0, 0.0011110483047980036}};
  for (const auto& c : cases) {
    // (RAD's ten-digit pi moves cos(incl), and so the rate, by 1.5e-11.)
    EXPECT_NEAR(relative_rate(800.0, RAD * c.inclination_deg).value() / c.rate, 1.0, 1e-10) << c.inclination_deg;
  }
}

TEST(PassFigures, RateFallsSmoothlyToZeroAtSynchrony) {
  // The geosynchronous radius (MU / OMEGA^2)^(1/3) lies 35786.0244619 km up.
  // There the three terms of the rate cancel; the rate must stay the
  // difference of the rates, never a negative radicand (a report, then a
  // division by a zero rate).
  for (double offset : {-30.0, -1e-3, -1e-6, -1e-9, 0.0, 1e-9, 1e-6, 1e-3, 30.0}) {
    const double height = 35786.02446186183 + offset;
    const double r = 6378.145 + height;
    const double n = std::sqrt(398600.4418 / (r * r * r));
    for (double inclination_deg : {0.0, 1e-4, 0.5, 30.0}) {
      num::PendingReports reports;
      real rate;
      reports.run([&] { rate = relative_rate(height, RAD * inclination_deg); });
      EXPECT_FALSE(reports.faulted());
      // The rate is the length of the difference of two vectors of lengths
      // n and OMEGA at the angle incl.
      const double i = inclination_deg * 3.141592654 / 180.0;
      const double gap = n - 7.2921159e-5;
      const double want = std::sqrt(gap * gap + 4.0 * n * 7.2921159e-5 * std::sin(i / 2) * std::sin(i / 2));
      EXPECT_NEAR(rate.value(), want, 1e-6 * want + 1e-18) << offset << " km, " << inclination_deg << " deg";
    }
  }
  // Above synchrony the equatorial rate is n's distance from OMEGA too.
  EXPECT_GT(relative_rate(35800.0, 0.0).value(), 0.0);
}

// Near the synchronous height the radicand n^2 - 2 n OMEGA cos(incl) +
// OMEGA^2 is a small difference: the stable form gives |n - OMEGA| at
// inclination 0, never negative and never 0 (n steps over OMEGA between
// these two heights), without a report; elsewhere the literal form's bits.
TEST(PassFigures, RateNearTheSynchronousHeight) {
  console::MemoryOutput reports;
  const num::ScopedReportSink sink(&reports);
  for (double height : {35786.024461861853, 35786.02446186186}) {
    const real r = REARTH + height;
    const real n = sqrt(MU / (r * r * r));
    EXPECT_EQ(relative_rate(height, 0.0).value(), fabs(n - OMEGA).value()) << height;
    EXPECT_GT(relative_rate(height, 0.0).value(), 0.0) << height;
    // At 0.001 degrees the Earth's turn across the tilted plane.
    const real half = sin(RAD * 0.001 / 2.0);
    EXPECT_NEAR(relative_rate(height, RAD * 0.001).value(), sqrt(4.0 * n * OMEGA * half * half).value(), 1e-20);
  }
  EXPECT_EQ(reports.text(), "");
  for (double height : {550.0, 800.0, 20200.0}) {
    const real r = REARTH + height;
    const real n = sqrt(MU / (r * r * r));
    const real cosi = cos(RAD * 53.0);
    EXPECT_EQ(relative_rate(height, RAD * 53.0).value(), sqrt(n * n - 2.0 * n * OMEGA * cosi + OMEGA * OMEGA).value())
        << height;
  }
}

TEST(PassFigures, CellFiguresWorkedByHand) {
  // Four crossings of 1 rad in all at 1e-3 rad/s: a mean arc of 0.25 rad,
  // 250 s = 4.1667 min; the widest, 0.5 rad, 500 s = 8.3333 min; 10 minutes
  // a day in passes of 4.1667 minutes are 2.4 passes a day.
  const PassFigures f = pass_figures(1.0, 4, 0.5, 10.0, 1e-3);
  EXPECT_TRUE(f.has_passes);
  EXPECT_NEAR(f.mean_pass_min.value(), 250.0 / 60.0, 1e-12);
  EXPECT_NEAR(f.longest_pass_min.value(), 500.0 / 60.0, 1e-12);
  EXPECT_NEAR(f.passes_per_day.value(), 2.4, 1e-12);
  // No crossing, or crossings of no arc: no passes and no durations.
  for (const PassFigures& none : {pass_figures(0.0, 0, 0.0, 0.0, 1e-3), pass_figures(0.0, 3, 0.0, 0.0, 1e-3)}) {
    EXPECT_FALSE(none.has_passes);
    EXPECT_EQ(none.passes_per_day.value(), 0.0);
  }
}

TEST(PassFigures, WidestArcOfAFineScanIsTheZenithPass) {
  // At a step of 0.01 degrees some node position brings the track within
  // 0.005 degrees of the observer, so the widest arc is the circle's
  // diameter 2 mindist, short by at most (0.005 / mindist)^2 / 2: the zenith
  // pass, whose duration is 2 mindist over the rate. The model's arc of a
  // pass so near the zenith comes out up to 8e-6 wide of that: the second
  // crossing's supplementary angle, PI - A, takes the ten-digit PI, and at
  // a test near 1 the arc moves fast with the angle.
  const std::vector<real> elevations = {0.0, 10.0, 30.0, 70.0};
  const RunQuantities q = reference::run_quantities(800.0, 98.0, 0.01, elevations);
  const RowSums sums = reference::scan_row_sums(RAD * 42.0, q, engine::FastScanner());
  const real rate = relative_rate(800.0, q.incl);
  for (std::size_t l = 0; l < elevations.size(); ++l) {
    const double diameter = 2.0 * q.mindist[l].value();
    EXPECT_NEAR(sums.longest[l].value() / diameter, 1.0, 1e-5) << l;
    const PassFigures f =
        pass_figures(sums.arcrad[l], sums.crossings[l], sums.longest[l], average_time(sums.arcrad[l], q.nrsteps), rate);
    EXPECT_NEAR(f.longest_pass_min.value() / (diameter / rate.value() / 60.0), 1.0, 1e-5) << l;
  }
}

}  // namespace
