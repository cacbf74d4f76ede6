// The simulator's pass timing against geometry in which every pass is alike
// and known in closed form, before its pass figures are trusted as a check of
// the model's.
//
// Two such geometries: an orbit in the equator's plane, which sweeps over
// every observer at one steady rate relative to the turning Earth, and an
// observer at a pole, whom the Earth's rotation does not move. In both the
// satellite is visible while an angle theta = theta0 + rate t lies within a
// window (start, start + width) modulo a full turn, so the rises, the pass in
// progress at either end of the run and the duration width / rate follow
// exactly.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "orbit_sim.hpp"

namespace {

using namespace orbit_sim;

constexpr double DEG = PI / 180.0;

// Earth-central angle between an observer and the sub-satellite point of a
// satellite at radius r seen at elevation e (plane triangle centre, observer,
// satellite): cos(d + e) = EARTH_RADIUS cos(e) / r.
double central_angle(double height_km, double elevation_deg) {
  const double e = elevation_deg * DEG;
  return std::acos(EARTH_RADIUS * std::cos(e) / (EARTH_RADIUS + height_km)) - e;
}

// A satellite visible while theta(t) = theta0 + rate t lies within
// (start, start + width) modulo 2 PI; no window when width is 0.
struct Window {
  double theta0, rate;  // rad, rad/s
  double start, width;  // rad
};

// The passes that a run sampled at t = 0, step, ..., last must find.
struct Expected {
  std::int64_t rises;  // window entries within (0, last]
  bool on_at_start, on_at_end;
  double duration_s;
};

bool inside(const Window& w, double theta) {
  const double into = std::fmod(theta - w.start, 2.0 * PI);
  const double wrapped = into < 0.0 ? into + 2.0 * PI : into;
  return w.width > 0.0 && wrapped > 0.0 && wrapped < w.width;
}

Expected expected(const Window& w, double last_s) {
  if (w.width <= 0.0) return {0, false, false, 0.0};
  const double at_end = w.theta0 + w.rate * last_s;
  const auto turns = [&](double theta) {
    return static_cast<std::int64_t>(std::floor((theta - w.start) / (2.0 * PI)));
  };
  return {turns(at_end) - turns(w.theta0), inside(w, w.theta0), inside(w, at_end), w.width / w.rate};
}

// Satellite in the equator's plane, observer at latitude h: the angle between
// them is cos(delta) = cos(h) cos(lambda), lambda the satellite's longitude
// east of the observer, so the satellite is within d while |lambda| < a,
// cos a = cos d / cos h. Prograde, lambda grows at n - OMEGA; retrograde, the
// satellite's longitude is minus its phase and -lambda grows at n + OMEGA.
Window equatorial(const Orbit& orbit, const Sampling& s, double latitude_deg, double elevation_deg) {
  const double n = mean_motion(orbit.height_km);
  const bool prograde = orbit.inclination_deg < 90.0;
  const double theta0 = prograde ? s.start_phase - s.start_offset : s.start_phase + s.start_offset;
  const double rate = prograde ? n - EARTH_ROTATION : n + EARTH_ROTATION;
  const double ratio = std::cos(central_angle(orbit.height_km, elevation_deg)) / std::cos(latitude_deg * DEG);
  const double a = ratio < 1.0 ? std::acos(ratio) : 0.0;
  return {theta0, rate, -a, 2.0 * a};
}

// Observer at the north pole: the satellite's latitude is sin b = sin u sin i
// (u its phase), and it is within d while sin u > cos d / sin i, from
// u = asin(cos d / sin i) to PI minus that.
Window north_pole(const Orbit& orbit, const Sampling& s, double elevation_deg) {
  const double ratio = std::cos(central_angle(orbit.height_km, elevation_deg)) / std::sin(orbit.inclination_deg * DEG);
  const double u = ratio < 1.0 ? std::asin(ratio) : PI / 2.0;
  return {s.start_phase, mean_motion(orbit.height_km), u, PI - 2.0 * u};
}

struct Case {
  Orbit orbit;
  Sampling sampling;
  Latitudes latitudes;  // {90} for the pole
  const char* what;
};

const Elevations elevations = {0.0, 10.0, 30.0, 60.0};

// 20 or 21 sidereal days at 5 s; runs that start during a pass (overhead at
// t = 0: phase and offset 0) and runs that end during one.
const Case cases[] = {
    {{1200.0, 0.0}, {20, 5.0, 0.0, 0.0}, {0.0, 10.0, 25.0}, "prograde in the equator's plane, overhead at the start"},
    {{1200.0, 0.0},
     {20, 5.0, 3.655, 0.4},
     {0.0, 10.0, 25.0, -18.0},
     "prograde in the equator's plane, overhead at the end"},
    {{700.0, 180.0},
     {20, 5.0, 0.0, 0.0},
     {0.0, 12.0, -20.0},
     "retrograde in the equator's plane, overhead at the start"},
    {{700.0, 180.0},
     {21, 5.0, 5.562, 5.0},
     {0.0, 12.0, -20.0},
     "retrograde in the equator's plane, overhead at the end"},
    {{800.0, 98.0}, {20, 5.0, 1.9, 0.0}, {90.0}, "sun-synchronous, seen from the pole"},
    {{2000.0, 70.0}, {20, 5.0, 0.3, 1.1}, {90.0}, "70 degrees, seen from the pole"},
    {{500.0, 51.6}, {20, 5.0, 0.3, 1.1}, {90.0}, "51.6 degrees, never seen from the pole"},
};

// Linear interpolation in the sine of the elevation misplaces a rise or set
// by a fraction of the step squared: at 5 s, measured up to 0.02 s.
constexpr double DURATION_TOLERANCE_S = 0.05;

TEST(PassSim, EveryPassAlikeWhereTheGeometryRepeats) {
  bool started_in_pass = false, ended_in_pass = false;  // both ends of a run are exercised
  double largest_error_s = 0.0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const PassTable table = simulate_passes(c.orbit, c.sampling, c.latitudes, elevations);
    const double last_s = static_cast<double>(table.samples - 1) * c.sampling.step_s;
    const double days = static_cast<double>(table.samples) * c.sampling.step_s / SOLAR_DAY;
    ASSERT_EQ(table.cells.size(), c.latitudes.size());
    for (std::size_t j = 0; j < c.latitudes.size(); ++j)
      for (std::size_t i = 0; i < elevations.size(); ++i) {
        SCOPED_TRACE("latitude " + std::to_string(c.latitudes[j]) + ", elevation " + std::to_string(elevations[i]));
        const Window w = c.latitudes[j] == 90.0 ? north_pole(c.orbit, c.sampling, elevations[i])
                                                : equatorial(c.orbit, c.sampling, c.latitudes[j], elevations[i]);
        const Expected want = expected(w, last_s);
        const PassCell& got = table.cells[j][i];
        started_in_pass = started_in_pass || want.on_at_start;
        ended_in_pass = ended_in_pass || want.on_at_end;
        // A pass under way at the first sample is not counted; one under way
        // at the last is counted but not timed.
        EXPECT_EQ(got.rises, want.rises);
        EXPECT_EQ(got.timed, want.rises - (want.on_at_end ? 1 : 0));
        EXPECT_DOUBLE_EQ(got.passes_per_day, static_cast<double>(want.rises) / days);
        if (want.rises == 0) {
          EXPECT_EQ(got.mean_pass_min, 0.0);
          EXPECT_EQ(got.longest_pass_min, 0.0);
          EXPECT_EQ(got.minutes_per_day, 0.0);
          continue;
        }
        EXPECT_NEAR(got.mean_pass_min * 60.0, want.duration_s, DURATION_TOLERANCE_S);
        EXPECT_NEAR(got.longest_pass_min * 60.0, want.duration_s, DURATION_TOLERANCE_S);
        EXPECT_GE(got.longest_pass_min, got.mean_pass_min);
        largest_error_s = std::fmax(largest_error_s, std::fabs(got.longest_pass_min * 60.0 - want.duration_s));
        largest_error_s = std::fmax(largest_error_s, std::fabs(got.mean_pass_min * 60.0 - want.duration_s));
      }
  }
  EXPECT_TRUE(started_in_pass) << "no run starts during a pass";
  EXPECT_TRUE(ended_in_pass) << "no run ends during a pass";
  std::printf("largest duration error %.4f s\n", largest_error_s);
}

TEST(PassSim, PassesTimesTheirMeanMakeTheMinutesPerDay) {
  // Two tallies of one run: the samples above an elevation, and the timed
  // passes. They differ by the passes cut at the ends of the run (at most
  // two longest passes) and because the samples cut each pass at a random
  // point of a step at either end: a spread of step sqrt(passes / 6) over
  // the run, allowed here as step sqrt(passes). Measured: at most 3.1
  // minutes over a run, against allowances of 7 to 44.
  const Latitudes latitudes = {0.1, 20.0, 42.0, 64.0};
  const Elevations three = {0.0, 10.0, 30.0};
  const Sampling sampling = {30, 10.0, 0.3, 1.1};
  for (const Orbit& orbit : {Orbit{500.0, 51.6}, Orbit{800.0, 98.0}, Orbit{1200.0, 53.0}, Orbit{550.0, 97.6}}) {
    const PassTable table = simulate_passes(orbit, sampling, latitudes, three);
    const double days = static_cast<double>(table.samples) * sampling.step_s / SOLAR_DAY;
    for (std::size_t j = 0; j < latitudes.size(); ++j)
      for (std::size_t i = 0; i < three.size(); ++i) {
        const PassCell& c = table.cells[j][i];
        const double timed_minutes = static_cast<double>(c.timed) * c.mean_pass_min;
        const double minutes = c.minutes_per_day * days;
        const double slack =
            2.0 * c.longest_pass_min + sampling.step_s / 60.0 * std::sqrt(static_cast<double>(c.timed));
        EXPECT_NEAR(timed_minutes, minutes, slack) << orbit.height_km << " km at " << orbit.inclination_deg
                                                   << ", latitude " << latitudes[j] << ", elevation " << three[i];
        EXPECT_LE(c.timed, c.rises);
        EXPECT_GE(c.timed, c.rises - 1);
      }
  }
}

}  // namespace
