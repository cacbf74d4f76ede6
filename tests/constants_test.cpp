// The model's constants, the per-run quantities and the elevation circles.
// Exact values are compared exactly; values quoted to four decimals are
// compared to half a unit of the fourth decimal.
#include "geometry/constants.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <limits>

#include "console/streams.hpp"
#include "geometry/elevation.hpp"
#include "geometry/run.hpp"
#include "reference_scan.hpp"

namespace {

using namespace geometry;

TEST(Constants, ExactDoubles) {
  EXPECT_EQ(PI.value(), 3.141592654);
  EXPECT_EQ(HALFPI.value(), 1.570796327);
  EXPECT_EQ(TWOPI.value(), 6.283185308);
  EXPECT_EQ(RAD.value(), 0.017453292522222223);  // not the full-precision 0.017453292519943295
  EXPECT_EQ(REARTH2.value(), 40680733.64102501);
  // The six-decimal literal of the square is one unit in the last place lower.
  EXPECT_EQ(std::nextafter(REARTH2.value(), 0.0), 40680733.641025);
  EXPECT_EQ(MINPERDAY.value(), 1440.0);
}

TEST(RunQuantities, NumberOfSteps) {
  struct Case {
    double step;
    double nrsteps;
    int positions;
  };
  const Case cases[] = {
      {1.0, 360.0, 360},
      {0.5, 720.0, 720},
      {5.0, 72.0, 72},
      {10.0, 36.0, 36},
      {7.0, 51.42857142857143, 51},
      {3.0, 120.0, 120},  // 0.45 ulp below 120 in extended, 120.0 once stored
      {0.012, 29999.999999999996, 29999},
      {360.0, 1.0, 1},
      {720.0, 0.5, 0},
  };
  for (const Case& c : cases) {
    const RunQuantities q = reference::run_quantities(800.0, 98.0, c.step, {});
    EXPECT_EQ(q.nrsteps.value(), c.nrsteps) << "step " << c.step;
    EXPECT_EQ(node_positions(q.nrsteps), c.positions) << "step " << c.step;
  }
  EXPECT_EQ(reference::run_quantities(800.0, 98.0, 1.0, {}).scanstep.value(), RAD.value());
  EXPECT_EQ(reference::run_quantities(800.0, 98.0, std::numeric_limits<double>::infinity(), {}).nrsteps.value(), 0.0);
}

struct CircleCase {
  double height;
  double mslr;  // km, to 1e-4
  double mindist_deg[std::size(el)];
};

TEST(ElevationCircles, WorkedHeights) {
  const CircleCase cases[] = {
      {800.0, 3293.1796, {27.3083, 22.7276, 18.9489, 9.6903, 2.3079}},
      {500.0, 2574.5184, {21.9813, 17.5153, 14.0461, 6.5757, 1.5089}},
      {35786.0, 41678.9442, {81.2995, 76.3329, 71.4327, 52.4724, 17.0344}},
  };
  for (const CircleCase& c : cases) {
    EXPECT_NEAR(max_slant_range(c.height).value(), c.mslr, 1e-4) << c.height;
    for (std::size_t i = 0; i < std::size(el); ++i) {
      const double degrees = elevation_circle(c.height, RAD * el[i]).value() / RAD.value();
      EXPECT_NEAR(degrees, c.mindist_deg[i], 0.5e-4) << "height " << c.height << " elevation " << el[i].value();
    }
  }
}

TEST(ElevationCircles, TenDigitHalfPiShowsAtTheHorizon) {
  // At elevation 0, B exceeds acos(REARTH / (REARTH + height)) by the excess
  // of the ten-digit HALFPI over the full-precision pi/2.
  EXPECT_EQ(elevation_circle(800.0, 0.0).value(), 0.47662015982509365);
  EXPECT_NEAR(std::acos(6378.145 / (6378.145 + 800.0)), 0.4766201596199903, 1e-16);
  // At height 0 the circles are tiny positive angles instead of 0.
  EXPECT_NEAR(elevation_circle(0.0, 0.0).value(), 2.05e-10, 0.01e-10);
  EXPECT_NEAR(elevation_circle(0.0, RAD * 30.0).value(), 4.10e-10, 0.01e-10);
}

TEST(ElevationCircles, HeightsAtAndBelowZero) {
  console::MemoryOutput reports;
  const num::ScopedReportSink sink(&reports);
  EXPECT_EQ(max_slant_range(0.0).value(), 0.0);
  EXPECT_EQ(reports.text(), "sqrt: DOMAIN error\n");

  // Below the surface the sine of A exceeds 1 at elevation 0: a quarter circle.
  console::MemoryOutput below;
  const num::ScopedReportSink below_sink(&below);
  EXPECT_EQ(elevation_circle(-1.0, 0.0).value(), HALFPI.value());
  EXPECT_EQ(below.text(), "asin: DOMAIN error\n");
  EXPECT_NEAR(elevation_circle(-1.0, RAD * 5.0).value(), -0.0018, 0.00005);
  EXPECT_EQ(below.text(), "asin: DOMAIN error\n");
}

}  // namespace
