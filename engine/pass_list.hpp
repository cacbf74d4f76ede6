// Every pass of the window, one at a time: for each orbit of the request
// (its shard's part), each latitude, each station longitude (those listed,
// else the evenly spaced ones of the window), each elevation and each
// satellite of the pattern, that satellite's passes in time order. Nothing
// is held beyond one satellite's revolution, so the memory does not grow
// with the window, the orbits or the passes.
#pragma once

#include <cstddef>

#include "request/request.hpp"

namespace engine {

struct ListedPass {
  std::size_t orbit;  // index in the request's orbit list
  double height_km;
  double inclination_deg;
  int satellite;  // from 0, plane by plane
  int plane;      // from 0
  int slot;       // in the plane, from 0
  double latitude_deg;
  double station_longitude_deg;
  double elevation_deg;
  double start_s;  // from time 0, clipped to the window
  double end_s;
  bool from_start;  // visible at the window's first moment
  bool to_end;      // visible at its last
  double highest_elevation_deg;
};

// A pass as the pass list writes it: the satellite, its plane and its slot,
// then the figures, each in the column of that name (pass_columns); the
// times in minutes.
struct PassRecord {
  static constexpr std::size_t wholes = 3, figures = 9;
  int whole[wholes];
  double figure[figures];
};
inline constexpr const char* pass_columns[PassRecord::wholes + PassRecord::figures] = {
    "satellite",
    "plane",
    "slot",
    "height_km",
    "inclination_deg",
    "latitude_deg",
    "station_longitude_deg",
    "elevation_deg",
    "start_min",
    "end_min",
    "duration_min",
    "highest_elevation_deg",
};

PassRecord record_of(const ListedPass& pass);

// Takes the passes in the order above; returning false ends the list.
class PassListSink {
 public:
  virtual ~PassListSink() = default;
  virtual bool pass(const ListedPass& pass) = 0;
  // Asked before each satellite's passes over a station at an elevation
  // are sought (a station out of reach may have none for many of them);
  // returning false ends the list.
  virtual bool go_on() { return true; }
};

void list_passes(const request::Request& request, PassListSink& sink);

}  // namespace engine
