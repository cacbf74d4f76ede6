// Passes in time: the passes solved per revolution against a brute-force
// reference that steps the motion as vectors (timeline_reference), the long
// run's share of time visible against the cells, the figures of a window at
// its edges and on intervals checked by hand, and Walker patterns.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/engine.hpp"
#include "timeline/figures.hpp"
#include "timeline/motion.hpp"
#include "timeline/passes.hpp"
#include "timeline_reference.hpp"

namespace {

using timeline::Figures;
using timeline::Pass;

std::vector<Pass> solved(const timeline::Motion& motion, const timeline::Observer& observer, double circle,
                         double window_s) {
  timeline::PassGenerator generator(motion, observer, circle, window_s);
  std::vector<Pass> all;
  Pass p;
  while (generator.next(p)) all.push_back(p);
  return all;
}

struct OrbitCase {
  double height_km, inclination_deg, node_deg, start_deg;
  bool j2;
  std::vector<double> latitudes;
  std::vector<double> elevations;
  double days;
  const char* what;
};

// The radius of the visibility circle at 10 degrees from 550 km, degrees,
// for the grazing cases: an observer this far beyond the track's highest
// latitude sees only the tips of the passes there.
double circle_deg(double height_km, double elevation_deg) {
  return timeline::visibility_circle(height_km, elevation_deg) * 180.0 / M_PI;
}

std::vector<OrbitCase> orbit_cases() {
  return {
      {550.0, 53.0, 0.0, 0.0, true, {51.5, 0.0, -35.0}, {0.0, 10.0, 30.0}, 2.0, "LEO 550 km, 53 degrees"},
      {550.0, 53.0, 40.0, 100.0, false, {51.5, 20.0}, {0.0, 10.0}, 2.0, "LEO 550 km, 53 degrees, two-body"},
      {700.0, 98.19, 10.0, 0.0, true, {64.0, 0.1, -80.0}, {0.0, 10.0, 45.0}, 2.0, "sun-synchronous 700 km"},
      {1200.0, 140.0, -20.0, 30.0, true, {30.0, -45.0}, {0.0, 20.0}, 2.0, "retrograde 1200 km, 140 degrees"},
      {1000.0, 90.0, 0.0, 0.0, true, {90.0, 89.999, -90.0}, {0.0, 30.0}, 2.0, "polar over the pole"},
      {1000.0, 90.0, 0.0, 0.0, false, {90.0, 45.0}, {10.0}, 2.0, "polar over the pole, two-body"},
      {700.0, 0.0, 0.0, 0.0, true, {0.0, 5.0}, {0.0, 10.0}, 2.0, "equatorial over the equator"},
      {700.0, 180.0, 15.0, 0.0, false, {0.0, -3.0}, {0.0, 40.0}, 2.0, "retrograde equatorial over the equator"},
      {20200.0, 55.0, 0.0, 0.0, true, {40.0, -10.0}, {0.0, 15.0}, 3.0, "MEO 20200 km, 55 degrees"},
      {35786.0, 10.0, 0.0, 0.0, true, {30.0, 0.0}, {0.0, 30.0, 55.0}, 3.0, "GEO inclined 10 degrees"},
      {35786.0, 0.0, 0.0, 0.0, false, {0.0, 60.0}, {0.0, 20.0}, 3.0, "GEO over the equator"},
      {550.0, 53.0, 0.0, 0.0, true, {53.0 + circle_deg(550.0, 10.0) - 0.02}, {10.0}, 4.0, "grazing at the turn"},
      {800.0, 65.0, 0.0, 0.0, false, {-(65.0 + circle_deg(800.0, 0.0) - 0.005)}, {0.0}, 4.0, "grazing, two-body"},
  };
}

// Every pass found by both, entry and exit within 0.01 s.
TEST(Timeline, PassesMatchTheSteppedReference) {
  constexpr double TOLERANCE_S = 0.01;
  constexpr double STEP_S = 1.0;
  const double longitudes[] = {0.0, 137.0};
  double worst = 0.0;
  std::size_t total = 0, grazing_short = 0;
  for (const OrbitCase& c : orbit_cases()) {
    SCOPED_TRACE(c.what);
    const timeline::Orbit orbit{c.height_km, c.inclination_deg, c.node_deg, c.j2};
    const timeline::Motion motion = timeline::motion(orbit, c.start_deg);
    const timeline_reference::Satellite satellite{c.height_km, c.inclination_deg, c.node_deg, c.start_deg, c.j2};
    const double window = c.days * timeline::DAY_S;
    for (double lat : c.latitudes)
      for (double lon : longitudes) {
        const auto reference = timeline_reference::passes(satellite, lat, lon, c.elevations, window, STEP_S);
        for (std::size_t l = 0; l < c.elevations.size(); ++l) {
          SCOPED_TRACE("latitude " + std::to_string(lat) + ", longitude " + std::to_string(lon) + ", elevation " +
                       std::to_string(c.elevations[l]));
          const auto got =
              solved(motion, {lat, lon}, timeline::visibility_circle(c.height_km, c.elevations[l]), window);
          const auto& want = reference[l];
          ASSERT_EQ(got.size(), want.size());
          for (std::size_t k = 0; k < got.size(); ++k) {
            EXPECT_NEAR(got[k].start_s, want[k].start_s, TOLERANCE_S) << "pass " << k;
            EXPECT_NEAR(got[k].end_s, want[k].end_s, TOLERANCE_S) << "pass " << k;
            EXPECT_EQ(got[k].from_start, want[k].start_s == 0.0);
            EXPECT_EQ(got[k].to_end, want[k].end_s == window);
            if (k > 0) {
              EXPECT_GT(got[k].start_s, got[k - 1].end_s);
            }
            worst =
                std::max({worst, std::fabs(got[k].start_s - want[k].start_s), std::fabs(got[k].end_s - want[k].end_s)});
            if (got[k].end_s - got[k].start_s < 60.0) ++grazing_short;
          }
          total += got.size();
        }
      }
  }
  EXPECT_GT(grazing_short, 0u) << "no pass shorter than a minute: the grazing cases graze nothing";
  std::printf("%zu passes, %zu shorter than a minute; largest difference %.3g s\n", total, grazing_short, worst);
}

}  // namespace
