#include "orbit_sim.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace orbit_sim {

namespace {

constexpr double DEGREE = PI / 180.0;
constexpr double MINUTES_PER_DAY = 1440.0;

double dot(const Vector& u, const Vector& v) { return u[0] * v[0] + u[1] * v[1] + u[2] * v[2]; }

Vector minus(const Vector& u, const Vector& v) { return {u[0] - v[0], u[1] - v[1], u[2] - v[2]}; }

// A unit vector (cos, sin) turning by a fixed angle per sample. Advancing it
// by the angle-addition formulas costs a few products instead of a sine and
// a cosine; it is re-seeded from the exact angle every RESEED samples so that
// rounding cannot build up over millions of samples.
class Turning {
 public:
  static constexpr std::int64_t RESEED = 1024;

  Turning(double start, double per_sample)
      : start_(start), per_sample_(per_sample), step_cos_(std::cos(per_sample)), step_sin_(std::sin(per_sample)) {}

  void seed(std::int64_t sample) {
    const double angle = start_ + per_sample_ * static_cast<double>(sample);
    cos_ = std::cos(angle);
    sin_ = std::sin(angle);
  }

  void advance() {
    const double c = cos_ * step_cos_ - sin_ * step_sin_;
    sin_ = sin_ * step_cos_ + cos_ * step_sin_;
    cos_ = c;
  }

  double cos() const { return cos_; }
  double sin() const { return sin_; }

 private:
  double start_, per_sample_, step_cos_, step_sin_;
  double cos_ = 1.0, sin_ = 0.0;
};

}  // namespace

double mean_motion(double height_km) {
  const double radius = EARTH_RADIUS + height_km;
  return std::sqrt(MU_EARTH / (radius * radius * radius));
}

double elevation(const Vector& satellite, const Vector& observer) {
  // The observer's position vector is the local vertical: the sine of the
  // elevation is the cosine of the angle between it and the line of sight.
  const Vector line = minus(satellite, observer);
  return std::asin(dot(line, observer) / std::sqrt(dot(line, line) * dot(observer, observer)));
}

Table simulate(const Orbit& orbit, const Sampling& sampling, const Latitudes& latitudes, const Elevations& elevations) {
  const double radius = EARTH_RADIUS + orbit.height_km;
  const double cos_incl = std::cos(orbit.inclination_deg * DEGREE);
  const double sin_incl = std::sin(orbit.inclination_deg * DEGREE);

  // Inertial frame: x towards the ascending node, z towards the north pole.
  // The satellite turns in the orbit plane at the mean motion; the observers
  // turn about z with the Earth.
  Turning satellite_angle(sampling.start_phase, mean_motion(orbit.height_km) * sampling.step_s);
  Turning observer_angle(sampling.start_offset, EARTH_ROTATION * sampling.step_s);

  std::array<double, LATITUDE_COUNT> cos_lat{}, sin_lat{};
  for (int j = 0; j < LATITUDE_COUNT; ++j) {
    cos_lat[j] = std::cos(latitudes[j] * DEGREE);
    sin_lat[j] = std::sin(latitudes[j] * DEGREE);
  }
  // Above elevation e exactly when sin(elevation) > sin(e); the sine rises
  // over the whole range of elevations.
  std::array<double, ELEVATION_COUNT> sin_el{};
  bool none_below_horizon = true;
  for (int i = 0; i < ELEVATION_COUNT; ++i) {
    sin_el[i] = std::sin(elevations[i] * DEGREE);
    none_below_horizon = none_below_horizon && elevations[i] >= 0.0;
  }

  const auto samples = static_cast<std::int64_t>(std::llround(sampling.sidereal_days * SIDEREAL_DAY / sampling.step_s));
  std::array<std::array<std::int64_t, ELEVATION_COUNT>, LATITUDE_COUNT> above{};

  for (std::int64_t k = 0; k < samples; ++k) {
    if (k % Turning::RESEED == 0) {
      satellite_angle.seed(k);
      observer_angle.seed(k);
    } else {
      satellite_angle.advance();
      observer_angle.advance();
    }
    const Vector satellite = {radius * satellite_angle.cos(), radius * satellite_angle.sin() * cos_incl,
                              radius * satellite_angle.sin() * sin_incl};
    for (int j = 0; j < LATITUDE_COUNT; ++j) {
      const Vector observer = {EARTH_RADIUS * cos_lat[j] * observer_angle.cos(),
                               EARTH_RADIUS * cos_lat[j] * observer_angle.sin(), EARTH_RADIUS * sin_lat[j]};
      // sin(elevation) = (line . observer) / (|line| |observer|), as in
      // elevation(), compared without the division and the arcsine.
      const Vector line = minus(satellite, observer);
      const double along_vertical = dot(line, observer);
      // Below the horizon the satellite is below every elevation of 0 or
      // more; most samples end here.
      if (none_below_horizon && along_vertical <= 0.0) continue;
      const double scale = std::sqrt(dot(line, line)) * EARTH_RADIUS;
      for (int i = 0; i < ELEVATION_COUNT; ++i)
        if (along_vertical > sin_el[i] * scale) ++above[j][i];
    }
  }

  Table table{};
  table.samples = samples;
  for (int j = 0; j < LATITUDE_COUNT; ++j)
    for (int i = 0; i < ELEVATION_COUNT; ++i)
      table.minutes[j][i] =
          samples > 0 ? MINUTES_PER_DAY * static_cast<double>(above[j][i]) / static_cast<double>(samples) : 0.0;
  return table;
}

double widest_node_gap(const Orbit& orbit, const Sampling& sampling) {
  const double motion = mean_motion(orbit.height_km);
  const double span = sampling.sidereal_days * SIDEREAL_DAY;
  // The satellite crosses the node northwards when its phase is a whole
  // number of turns: t = (2 PI m - start_phase) / motion.
  std::vector<double> node;
  for (double m = std::ceil(sampling.start_phase / (2.0 * PI));; m += 1.0) {
    const double t = (2.0 * PI * m - sampling.start_phase) / motion;
    if (t >= span) break;
    // The observers' longitude east of the node at that moment.
    const double offset = std::fmod(sampling.start_offset + EARTH_ROTATION * t, 2.0 * PI);
    node.push_back(offset < 0.0 ? offset + 2.0 * PI : offset);
  }
  if (node.size() < 2) return 360.0;
  std::sort(node.begin(), node.end());
  double widest = node.front() + 2.0 * PI - node.back();
  for (std::size_t i = 1; i < node.size(); ++i) widest = std::max(widest, node[i] - node[i - 1]);
  return widest / DEGREE;
}

}  // namespace orbit_sim
