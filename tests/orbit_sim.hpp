// A time-domain simulation of a satellite in a circular two-body orbit, seen
// from ground observers on a spherical Earth that turns at the sidereal rate.
//
// It is an independent physical check of the report's node-averaged minutes
// per day and shares no code with the program's geometry. Each sample places
// the satellite and the observers as position vectors in an Earth-centred
// inertial frame, takes the satellite's elevation above each observer's
// horizon from those vectors, and counts the samples at which it stands above
// each elevation. Over a long span the orbital motion and the Earth's rotation
// together bring the ascending node to every longitude relative to the
// observer evenly, so the fraction of samples above an elevation tends to the
// average over node positions that the report gives. The same samples also
// time each pass: the rise above an elevation and the following set below it.
// Plain double precision.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace orbit_sim {

inline constexpr double MU_EARTH = 398600.4418;                    // km^3/s^2, Earth's gravitational parameter
inline constexpr double EARTH_RADIUS = 6378.145;                   // km, radius of the spherical Earth
inline constexpr double EARTH_ROTATION = 7.2921159e-5;             // rad/s, sidereal rotation rate
inline constexpr double PI = 3.14159265358979323846;               // full-precision pi
inline constexpr double SIDEREAL_DAY = 2.0 * PI / EARTH_ROTATION;  // s, one turn of the Earth
inline constexpr double SOLAR_DAY = 86400.0;                       // s, the day of "minutes per day"

using Latitudes = std::vector<double>;   // degrees north, any number
using Elevations = std::vector<double>;  // degrees, any number
using Vector = std::array<double, 3>;    // km, Earth-centred

struct Orbit {
  double height_km;        // height of the circular orbit above the sphere
  double inclination_deg;  // angle between the orbit plane and the equator
};

struct Sampling {
  int sidereal_days;    // length of the run; whole turns of the Earth (see simulate, note 2)
  double step_s;        // time between samples, s
  double start_phase;   // satellite's angle from the ascending node at t = 0, rad
  double start_offset;  // observers' longitude east of the ascending node at t = 0, rad
};

struct Table {
  // [latitude][elevation]: minutes per day (simulate) or degrees of arc (revolution_arcs)
  std::vector<std::vector<double>> cells;
  std::int64_t samples;  // number of samples taken
};

// The passes of one latitude and elevation over a run.
struct PassCell {
  double minutes_per_day;   // time above the elevation, as simulate gives it
  double passes_per_day;    // rises above the elevation per SOLAR_DAY
  double mean_pass_min;     // mean duration of the timed passes, minutes; 0 without one
  double longest_pass_min;  // the longest timed pass, minutes; 0 without one
  std::int64_t rises;       // rises seen during the run
  std::int64_t timed;       // passes whose rise and set both fall within the run
};

struct PassTable {
  std::vector<std::vector<PassCell>> cells;  // [latitude][elevation]
  std::int64_t samples;                      // number of samples taken
};

// Mean motion of a circular orbit, sqrt(MU_EARTH / r^3) with r = EARTH_RADIUS + height.
// Given:    height_km  km
// Returned: rad/s
double mean_motion(double height_km);

// Elevation of a satellite above the horizon of an observer on the sphere.
// Given:    satellite, observer  Earth-centred position vectors, km
// Returned: elevation, rad, from -PI/2 (nadir) to PI/2 (zenith)
// Notes:
//  1. The observer's position vector is the local vertical on a sphere.
double elevation(const Vector& satellite, const Vector& observer);

// Samples the satellite's elevation over a run and counts, for each latitude
// and elevation, the samples with the satellite strictly above it.
// Given:    orbit; sampling; latitudes, elevations  degrees
// Returned: each count as a fraction of all samples, times 1440 minutes per day
// Notes:
//  1. The observers share one longitude; samples are taken at t = k step_s for
//     k = 0, 1, ... below sidereal_days SIDEREAL_DAY / step_s (rounded).
//  2. A whole number of sidereal days makes the observers pass every
//     longitude relative to the orbit plane equally often; a part-day left
//     over would weigh some node positions more than others.
//  3. Nothing is precessed: the orbit plane is fixed in inertial space.
Table simulate(const Orbit& orbit, const Sampling& sampling, const Latitudes& latitudes, const Elevations& elevations);

// One revolution seen by observers held still at a longitude east of the
// ascending node (the Earth not turning): for each latitude and elevation, the
// arc of the orbit during which the satellite stands strictly above it.
// Given:    orbit; offset  the observers' longitude east of the node, rad;
//           samples  equally spaced phases over the revolution; latitudes,
//           elevations  degrees
// Returned: in Table::cells, the arcs in degrees of phase (0 to 360); each
//           sample counts for 360 / samples degrees
Table revolution_arcs(const Orbit& orbit, double offset, int samples, const Latitudes& latitudes,
                      const Elevations& elevations);

// How evenly a run sweeps the ascending node around the observers: the
// longitudes of the node relative to the observers at each of the run's
// northward equator crossings, sorted around the circle, and the widest gap
// between neighbours.
// Given:    orbit; sampling
// Returned: the widest gap, degrees (360 when the run holds one crossing or none)
// Notes:
//  1. An orbit whose period and the Earth's rotation are nearly commensurate
//     (p revolutions in about q sidereal days for small p and q) brings the
//     node back to nearly the same few longitudes, and the gap stays wide
//     however long the run; otherwise it shrinks as the run grows.
double widest_node_gap(const Orbit& orbit, const Sampling& sampling);

// Samples the run as simulate does and times the passes: a pass begins when
// the satellite rises strictly above an elevation and ends when it next falls
// to it or below.
// Given:    orbit; sampling; latitudes, elevations  degrees
// Returned: for each latitude and elevation, the passes (PassCell)
// Notes:
//  1. The moments of rise and set are interpolated linearly in the sine of
//     the elevation between the two samples that straddle them, so that a
//     duration is not rounded to whole steps.
//  2. A pass in progress at the first sample began before the run: it is
//     neither counted nor timed. A pass in progress at the last sample is
//     counted by its rise but not timed. Counting rises makes passes_per_day
//     the rate at which passes begin, with no pass counted twice or lost at
//     either end of the run; the durations are those of whole passes only.
//  3. A pass shorter than the step may fall between two samples and go
//     unseen; at a step of seconds these are grazing passes of a few seconds.
PassTable simulate_passes(const Orbit& orbit, const Sampling& sampling, const Latitudes& latitudes,
                          const Elevations& elevations);

}  // namespace orbit_sim
