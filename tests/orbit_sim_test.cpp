// The time-domain simulator against geometry whose answer is known in closed
// form, before it is trusted as a check of the report.
#include "orbit_sim.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace orbit_sim;

constexpr double DEG = PI / 180.0;

const Elevations elevations = {0.0, 5.0, 10.0, 30.0, 70.0};

// Earth-central angle between an observer and the sub-satellite point of a
// satellite at radius r seen at elevation e (plane triangle centre, observer,
// satellite): cos(d + e) = EARTH_RADIUS cos(e) / r.
double central_angle(double height_km, double elevation_deg) {
  const double e = elevation_deg * DEG;
  return std::acos(EARTH_RADIUS * std::cos(e) / (EARTH_RADIUS + height_km)) - e;
}

// Fraction of a great circle that lies within the angle d of a point at the
// angle h from the circle's plane: the chord half-arc t obeys cos d = cos h cos t.
double fraction_within(double d, double h) {
  if (std::fabs(h) >= d) return 0.0;
  return std::acos(std::cos(d) / std::cos(h)) / PI;
}

TEST(Elevation, FromThePositionVectors) {
  const double R = EARTH_RADIUS;
  const struct {
    Vector satellite, observer;
    double want_deg;
    const char* geometry;
  } cases[] = {
      {{R + 800.0, 0.0, 0.0}, {R, 0.0, 0.0}, 90.0, "straight overhead"},
      {{R, 1000.0, 0.0}, {R, 0.0, 0.0}, 0.0, "along the horizontal plane"},
      {{R + 1000.0, 1000.0, 0.0}, {R, 0.0, 0.0}, 45.0, "as high as it is far"},
      {{R, -300.0, -400.0}, {R, 0.0, 0.0}, 0.0, "horizontal, in another azimuth"},
      {{R - 500.0, 500.0, 0.0}, {R, 0.0, 0.0}, -45.0, "below the horizon"},
      {{-(R + 800.0), 0.0, 0.0}, {R, 0.0, 0.0}, -90.0, "behind the Earth, straight down"},
      {{1000.0 * std::cos(30.0 * DEG), 0.0, R + 1000.0 * std::sin(30.0 * DEG)},
       {0.0, 0.0, R},
       30.0,
       "from the pole, 30 degrees up"},
  };
  for (const auto& c : cases) EXPECT_NEAR(elevation(c.satellite, c.observer) / DEG, c.want_deg, 1e-9) << c.geometry;
}

TEST(Simulate, ObserverAtThePoleSeesTheOrbitTurnUnderIt) {
  // At the pole the observer does not move: the satellite is within d of it
  // while its latitude b = asin(sin u sin i) exceeds 90 - d, a fraction
  // (PI - 2 asin(cos d / sin i)) / (2 PI) of each revolution.
  // The runs hold nearly whole revolutions: 800 km makes 783.004 in 55
  // sidereal days, 2000 km 1129.001 in 100, and the part-revolution left over
  // can shift a cell by at most 1440 0.004 / 783 = 0.007 min/day. The 2 s
  // samples cut each pass at a random point of its first and last sample,
  // which averages to a few 0.001 min/day (measured: within 0.001 in all).
  const struct {
    Orbit orbit;
    int days;
  } cases[] = {{{800.0, 98.0}, 55}, {{2000.0, 70.0}, 100}};
  for (const auto& c : cases) {
    const Latitudes pole = {90.0};
    const Table table = simulate(c.orbit, {c.days, 2.0, 0.3, 1.1}, pole, elevations);
    const double sin_incl = std::sin(c.orbit.inclination_deg * DEG);
    for (std::size_t i = 0; i < elevations.size(); ++i) {
      const double cos_d = std::cos(central_angle(c.orbit.height_km, elevations[i]));
      const double want = cos_d < sin_incl ? 1440.0 * (PI - 2.0 * std::asin(cos_d / sin_incl)) / (2.0 * PI) : 0.0;
      EXPECT_NEAR(table.cells[0][i], want, 0.02) << "height " << c.orbit.height_km << " inclination "
                                                 << c.orbit.inclination_deg << " elevation " << elevations[i];
    }
  }
}

TEST(Simulate, EquatorialOrbitPassesEachObserverOncePerSynodicTurn) {
  // In the equator's plane the track keeps the angle h = latitude from every
  // observer, who meets the satellite once per turn relative to the Earth; at
  // each pass it is within d for 2 acos(cos d / cos h) of the 2 PI of a turn.
  // At 1200 km the satellite gains 1758.0008 turns on the Earth in 145
  // sidereal days (retrograde: 2048.0008), so almost no turn is cut short
  // (at most 0.001 min/day); the sampling adds a few 0.001 as above.
  const Latitudes latitudes = {0.0, 5.0, 15.0, 25.0, 32.0, 40.0};
  for (const double inclination : {0.0, 180.0}) {
    const Orbit orbit = {1200.0, inclination};
    const Table table = simulate(orbit, {145, 2.0, 0.0, 0.7}, latitudes, elevations);
    for (std::size_t j = 0; j < latitudes.size(); ++j)
      for (std::size_t i = 0; i < elevations.size(); ++i) {
        const double want = 1440.0 * fraction_within(central_angle(orbit.height_km, elevations[i]), latitudes[j] * DEG);
        EXPECT_NEAR(table.cells[j][i], want, 0.02)
            << "inclination " << inclination << " latitude " << latitudes[j] << " elevation " << elevations[i];
      }
  }
}

TEST(RevolutionArcs, ObserverHeldStillBesideTheOrbitPlane) {
  // An observer at the angle h from the orbit plane (sin h = observer . pole
  // of the orbit) sees the satellite within d during 2 acos(cos d / cos h)
  // of the revolution. 36000 samples: 0.01 degree each, so each arc is cut at
  // both ends to within 0.01 degree.
  const Latitudes latitudes = {0.1, 20.0, 34.0, 42.0, 64.0, 89.9};
  const Orbit orbit = {800.0, 98.0};
  const double i = orbit.inclination_deg * DEG;
  for (const double offset_deg : {-170.0, -95.0, -20.0, 0.0, 5.0, 33.0, 90.0, 150.0}) {
    const double offset = offset_deg * DEG;
    const Table arcs = revolution_arcs(orbit, offset, 36000, latitudes, elevations);
    for (std::size_t j = 0; j < latitudes.size(); ++j) {
      // Pole of the orbit with the node on x: (0, -sin i, cos i).
      const double lat = latitudes[j] * DEG;
      const double h = std::asin(-std::cos(lat) * std::sin(offset) * std::sin(i) + std::sin(lat) * std::cos(i));
      for (std::size_t e = 0; e < elevations.size(); ++e) {
        const double want = 360.0 * fraction_within(central_angle(orbit.height_km, elevations[e]), h);
        EXPECT_NEAR(arcs.cells[j][e], want, 0.02)
            << "offset " << offset_deg << " latitude " << latitudes[j] << " elevation " << elevations[e];
      }
    }
  }
}

TEST(Simulate, SamplesAWholeNumberOfSiderealDaysForTheRunsSurvey) {
  // The table has a row per latitude and a cell per elevation, as many as
  // the run asks for.
  const Latitudes latitudes = {-33.0, 0.1, 64.0};
  const Elevations two = {0.0, 45.0};
  const Table table = simulate({800.0, 98.0}, {3, 7.0, 0.0, 0.0}, latitudes, two);
  EXPECT_EQ(table.samples, std::llround(3.0 * SIDEREAL_DAY / 7.0));
  ASSERT_EQ(table.cells.size(), latitudes.size());
  for (const auto& row : table.cells) EXPECT_EQ(row.size(), two.size());
}

TEST(WidestNodeGap, ClosesUnlessTheOrbitRepeatsItsTrack) {
  // A radius whose period is exactly 1/15 of a sidereal day repeats its track
  // every day: the node comes back to the same 15 longitudes, 24 degrees apart.
  const double repeat_radius = std::cbrt(MU_EARTH * std::pow(SIDEREAL_DAY / 15.0 / (2.0 * PI), 2.0));
  const Orbit repeating = {repeat_radius - EARTH_RADIUS, 98.0};
  EXPECT_NEAR(widest_node_gap(repeating, {200, 10.0, 0.0, 0.0}), 24.0, 1e-6);
  // 800 km makes 14.236 revolutions per sidereal day: 1500 days leave no gap
  // wider than a few hundredths of a degree; 2 days leave gaps of degrees.
  EXPECT_LT(widest_node_gap({800.0, 98.0}, {1500, 10.0, 0.0, 0.0}), 0.05);
  EXPECT_GT(widest_node_gap({800.0, 98.0}, {2, 10.0, 0.0, 0.0}), 5.0);
}

}  // namespace
