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

// Takes the passes in the order above; returning false ends the list.
class PassListSink {
 public:
  virtual ~PassListSink() = default;
  virtual bool pass(const ListedPass& pass) = 0;
};

void list_passes(const request::Request& request, PassListSink& sink);

}  // namespace engine
