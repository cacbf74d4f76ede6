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
// strictly above that elevation, and the passes timed from those samples.
//
// Inertial frame: x towards the ascending node, z towards the north pole. The
// satellite's position is given by its phase (angle from the node in the orbit
// plane), the observers' by their common longitude east of the node.
class Sky {
 public:
  Sky(const Orbit& orbit, const Latitudes& latitudes, const Elevations& elevations, double step_s)
      : radius_(EARTH_RADIUS + orbit.height_km),
        cos_incl_(std::cos(orbit.inclination_deg * DEGREE)),
        sin_incl_(std::sin(orbit.inclination_deg * DEGREE)),
        step_s_(step_s),
        observers_(latitudes.size()) {
    // Above elevation e exactly when sin(elevation) > sin(e); the sine rises
    // over the whole range of elevations.
    for (const double e : elevations) {
      sin_el_.push_back(std::sin(e * DEGREE));
      none_below_horizon_ = none_below_horizon_ && e >= 0.0;
    }
    for (std::size_t j = 0; j < latitudes.size(); ++j) {
      observers_[j].cos_lat = std::cos(latitudes[j] * DEGREE);
      observers_[j].sin_lat = std::sin(latitudes[j] * DEGREE);
      observers_[j].cells.resize(elevations.size());
    }
  }

  // One sample: the satellite at the phase (cos, sin), the observers at the
  // longitude (cos, sin) east of the node.
  void sample(double cos_phase, double sin_phase, double cos_offset, double sin_offset) {
    const Vector satellite = {radius_ * cos_phase, radius_ * sin_phase * cos_incl_, radius_ * sin_phase * sin_incl_};
    for (Observer& o : observers_) {
      const Vector observer = {EARTH_RADIUS * o.cos_lat * cos_offset, EARTH_RADIUS * o.cos_lat * sin_offset,
                               EARTH_RADIUS * o.sin_lat};
      // sin(elevation) = (line . observer) / (|line| |observer|), as in
      // elevation(), compared without the division and the arcsine.
      const Vector line = minus(satellite, observer);
      const double along_vertical = dot(line, observer);
      const double line_squared = dot(line, line);
      // Below the horizon the satellite is below every elevation of 0 or
      // more; most samples end here, unless a pass has just ended.
      if (none_below_horizon_ && along_vertical <= 0.0 && o.passes_on == 0) {
        o.last_along_vertical = along_vertical;
        o.last_line_squared = line_squared;
        continue;
      }
      const double scale = std::sqrt(line_squared) * EARTH_RADIUS;
      for (std::size_t i = 0; i < sin_el_.size(); ++i) {
        Cell& cell = o.cells[i];
        const bool above = along_vertical > sin_el_[i] * scale;
        if (above) ++cell.above;
        if (above == cell.in_pass) continue;
        // The satellite has crossed the elevation since the last sample.
        cell.in_pass = above;
        o.passes_on += above ? 1 : -1;
        if (samples_ == 0) continue;  // a pass that began before the run (note 2)
        const double margin = along_vertical / scale - sin_el_[i];
        const double last_margin = o.last_along_vertical / (std::sqrt(o.last_line_squared) * EARTH_RADIUS) - sin_el_[i];
        // Linear in the sine of the elevation between the two samples.
        const double moment = step_s_ * (static_cast<double>(samples_ - 1) + last_margin / (last_margin - margin));
        if (above) {
          ++cell.rises;
          cell.rise_s = moment;
          cell.risen_in_run = true;
        } else if (cell.risen_in_run) {
          const double duration = moment - cell.rise_s;
          ++cell.timed;
          cell.total_s += duration;
          cell.longest_s = std::max(cell.longest_s, duration);
        }
      }
      o.last_along_vertical = along_vertical;
      o.last_line_squared = line_squared;
    }
    ++samples_;
  }

  // Each count as a fraction of all samples, times full.
  Table fractions(double full) const {
    Table table{{}, samples_};
    for (const Observer& o : observers_) {
      std::vector<double>& row = table.cells.emplace_back();
      for (const Cell& cell : o.cells) row.push_back(fraction(cell.above) * full);
    }
    return table;
  }

  PassTable passes() const {
    PassTable table{{}, samples_};
    const double days = static_cast<double>(samples_) * step_s_ / SOLAR_DAY;
    for (const Observer& o : observers_) {
      std::vector<PassCell>& row = table.cells.emplace_back();
      for (const Cell& cell : o.cells) {
        PassCell& out = row.emplace_back();
        out.minutes_per_day = fraction(cell.above) * MINUTES_PER_DAY;
        out.passes_per_day = samples_ > 0 ? static_cast<double>(cell.rises) / days : 0.0;
        out.mean_pass_min = cell.timed > 0 ? cell.total_s / static_cast<double>(cell.timed) / 60.0 : 0.0;
        out.longest_pass_min = cell.longest_s / 60.0;
        out.rises = cell.rises;
        out.timed = cell.timed;
      }
    }
    return table;
  }

 private:
  struct Cell {
    std::int64_t above = 0;     // samples strictly above
    bool in_pass = false;       // above at the last sample
    bool risen_in_run = false;  // the pass in progress began after the first sample
    double rise_s = 0.0;        // moment of the last rise
    std::int64_t rises = 0, timed = 0;
    double total_s = 0.0, longest_s = 0.0;  // durations of the timed passes
  };
  struct Observer {
    double cos_lat = 1.0, sin_lat = 0.0;
    std::vector<Cell> cells;  // one per elevation
    int passes_on = 0;        // cells above at the last sample
    // The last sample's line of sight, for the moment of a crossing.
    double last_along_vertical = 0.0, last_line_squared = 1.0;
  };

  double fraction(std::int64_t count) const {
    return samples_ > 0 ? static_cast<double>(count) / static_cast<double>(samples_) : 0.0;
  }

  double radius_, cos_incl_, sin_incl_, step_s_;
  std::vector<double> sin_el_;
  bool none_below_horizon_ = true;
  std::vector<Observer> observers_;
  std::int64_t samples_ = 0;
};

// The run of simulate and simulate_passes: the satellite turns in the orbit
// plane at the mean motion; the observers turn about the pole with the Earth.
void run(const Orbit& orbit, const Sampling& sampling, Sky& sky) {
  Turning phase(sampling.start_phase, mean_motion(orbit.height_km) * sampling.step_s);
  Turning offset(sampling.start_offset, EARTH_ROTATION * sampling.step_s);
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
}

}  // namespace

Table simulate(const Orbit& orbit, const Sampling& sampling, const Latitudes& latitudes, const Elevations& elevations) {
  Sky sky(orbit, latitudes, elevations, sampling.step_s);
  run(orbit, sampling, sky);
  return sky.fractions(MINUTES_PER_DAY);
}

PassTable simulate_passes(const Orbit& orbit, const Sampling& sampling, const Latitudes& latitudes,
                          const Elevations& elevations) {
  Sky sky(orbit, latitudes, elevations, sampling.step_s);
  run(orbit, sampling, sky);
  return sky.passes();
}

Table revolution_arcs(const Orbit& orbit, double offset, int samples, const Latitudes& latitudes,
                      const Elevations& elevations) {
  // Equal steps of time are equal steps of phase on a circular orbit; each
  // sample stands for the middle of its step.
  Sky sky(orbit, latitudes, elevations, 2.0 * PI / samples);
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
