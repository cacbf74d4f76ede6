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

namespace {

// The satellite on its orbit and the observers on their latitudes, with a
// count per latitude and elevation of the samples that saw the satellite
// strictly above that elevation.
//
// Inertial frame: x towards the ascending node, z towards the north pole. The
// satellite's position is given by its phase (angle from the node in the orbit
// plane), the observers' by their common longitude east of the node.
class Sky {
 public:
  Sky(const Orbit& orbit, const Latitudes& latitudes, const Elevations& elevations)
      : radius_(EARTH_RADIUS + orbit.height_km),
        cos_incl_(std::cos(orbit.inclination_deg * DEGREE)),
        sin_incl_(std::sin(orbit.inclination_deg * DEGREE)) {
    for (int j = 0; j < LATITUDE_COUNT; ++j) {
      cos_lat_[j] = std::cos(latitudes[j] * DEGREE);
      sin_lat_[j] = std::sin(latitudes[j] * DEGREE);
    }
    // Above elevation e exactly when sin(elevation) > sin(e); the sine rises
    // over the whole range of elevations.
    for (int i = 0; i < ELEVATION_COUNT; ++i) {
      sin_el_[i] = std::sin(elevations[i] * DEGREE);
      none_below_horizon_ = none_below_horizon_ && elevations[i] >= 0.0;
    }
  }

  // One sample: the satellite at the phase (cos, sin), the observers at the
  // longitude (cos, sin) east of the node.
  void sample(double cos_phase, double sin_phase, double cos_offset, double sin_offset) {
    const Vector satellite = {radius_ * cos_phase, radius_ * sin_phase * cos_incl_, radius_ * sin_phase * sin_incl_};
    for (int j = 0; j < LATITUDE_COUNT; ++j) {
      const Vector observer = {EARTH_RADIUS * cos_lat_[j] * cos_offset, EARTH_RADIUS * cos_lat_[j] * sin_offset,
                               EARTH_RADIUS * sin_lat_[j]};
      // sin(elevation) = (line . observer) / (|line| |observer|), as in
      // elevation(), compared without the division and the arcsine.
      const Vector line = minus(satellite, observer);
      const double along_vertical = dot(line, observer);
      // Below the horizon the satellite is below every elevation of 0 or
      // more; most samples end here.
      if (none_below_horizon_ && along_vertical <= 0.0) continue;
      const double scale = std::sqrt(dot(line, line)) * EARTH_RADIUS;
      for (int i = 0; i < ELEVATION_COUNT; ++i)
        if (along_vertical > sin_el_[i] * scale) ++above_[j][i];
    }
    ++samples_;
  }

  // Each count as a fraction of all samples, times full.
  Table fractions(double full) const {
    Table table{};
    table.samples = samples_;
    for (int j = 0; j < LATITUDE_COUNT; ++j)
      for (int i = 0; i < ELEVATION_COUNT; ++i)
        table.cells[j][i] =
            samples_ > 0 ? full * static_cast<double>(above_[j][i]) / static_cast<double>(samples_) : 0.0;
    return table;
  }

 private:
  double radius_, cos_incl_, sin_incl_;
  std::array<double, LATITUDE_COUNT> cos_lat_{}, sin_lat_{};
  std::array<double, ELEVATION_COUNT> sin_el_{};
  bool none_below_horizon_ = true;
  std::array<std::array<std::int64_t, ELEVATION_COUNT>, LATITUDE_COUNT> above_{};
  std::int64_t samples_ = 0;
};

}  // namespace

Table simulate(const Orbit& orbit, const Sampling& sampling, const Latitudes& latitudes, const Elevations& elevations) {
  // The satellite turns in the orbit plane at the mean motion; the observers
  // turn about the pole with the Earth.
  Turning phase(sampling.start_phase, mean_motion(orbit.height_km) * sampling.step_s);
  Turning offset(sampling.start_offset, EARTH_ROTATION * sampling.step_s);
  Sky sky(orbit, latitudes, elevations);
  const auto samples = static_cast<std::int64_t>(std::llround(sampling.sidereal_days * SIDEREAL_DAY / sampling.step_s));
  for (std::int64_t k = 0; k < samples; ++k) {
    if (k % Turning::RESEED == 0) {
      phase.seed(k);
      offset.seed(k);
    } else {
      phase.advance();
      offset.advance();
    }
    sky.sample(phase.cos(), phase.sin(), offset.cos(), offset.sin());
  }
  return sky.fractions(MINUTES_PER_DAY);
}

Table revolution_arcs(const Orbit& orbit, double offset, int samples, const Latitudes& latitudes,
                      const Elevations& elevations) {
  // Equal steps of time are equal steps of phase on a circular orbit; each
  // sample stands for the middle of its step.
  Sky sky(orbit, latitudes, elevations);
  for (int k = 0; k < samples; ++k) {
    const double phase = 2.0 * PI * (k + 0.5) / samples;
    sky.sample(std::cos(phase), std::sin(phase), std::cos(offset), std::sin(offset));
  }
  return sky.fractions(360.0);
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
