// A brute-force reference for passes in time: a satellite on a circular
// orbit propagated in small steps as position vectors in an Earth-centred
// inertial frame, an observer on the turning sphere, the elevation taken from
// the two vectors at every sample, every crossing of an elevation bisected.
// It shares no code with the program: its own constants, its own motion
// (inertial node and Earth angle, not the angles relative to the observer),
// its own visibility test (the elevation above the horizon, not the angle at
// the Earth's centre).
#pragma once

#include <vector>

namespace timeline_reference {

struct Satellite {
  double height_km;
  double inclination_deg;
  double node_longitude_deg;  // Earth-fixed at time 0
  double start_deg;           // argument of latitude at time 0
  bool j2;                    // the first-order secular rates of J2
};

struct Interval {
  double start_s, end_s;
};

// Elevation of the satellite above the observer's horizon at time t, rad.
double elevation(const Satellite& satellite, double latitude_deg, double longitude_deg, double t);

// The passes above each elevation over [0, window_s], sampled every step_s:
// result[k] for elevations_deg[k], each clipped to the window. A sign change
// of the elevation's margin between samples is bisected; so is a local peak
// (or dip) of the margin between samples that golden-section search finds
// above (below) the elevation, so that a pass shorter than a step is found.
std::vector<std::vector<Interval>> passes(const Satellite& satellite, double latitude_deg, double longitude_deg,
                                          const std::vector<double>& elevations_deg, double window_s, double step_s);

}  // namespace timeline_reference
