// Pass figures: how the minutes per day of a cell divide into passes.
//
// The scan knows, for each node position, whether the track crosses the
// visibility circle and the arc it spends inside. Over many days every node
// position is equally likely, so the share of node positions whose track
// crosses is the share of revolutions that make a pass, and the mean arc of
// those that cross is the mean pass. An arc becomes a time at the rate at
// which the satellite moves over the turning Earth.
#pragma once

#include <cstdint>

#include "numeric/real.hpp"

namespace geometry {

using num::real;

// Relative rate: the angular rate of the satellite relative to the rotating
// Earth, the length of the difference of the orbit's and the Earth's angular
// velocity vectors.
// Given:    height  km;  incl  rad
// Returned: rad/s, sqrt(n^2 - 2 n OMEGA cos(incl) + OMEGA^2), with the mean
//           motion n = sqrt(MU / r^3) of the circular orbit of radius
//           r = REARTH + height
// Notes:
//  1. Retrograde orbits (incl above 90 degrees) move faster over the ground
//     than prograde ones of the same height.
//  2. Near synchrony (n within a ten-thousandth of OMEGA) the radicand is
//     formed as (n - OMEGA)^2 + 4 n OMEGA sin^2(incl / 2), which cannot
//     cancel: the rate falls to 0 smoothly, and is exactly 0 for an
//     equatorial orbit whose n rounds to OMEGA.
real relative_rate(real height, real incl);

// The pass figures of one cell.
struct PassFigures {
  real passes_per_day;    // 0 when no node position crosses
  bool has_passes;        // some node position crosses: the durations below are set
  real mean_pass_min;     // mean duration of a pass, minutes
  real longest_pass_min;  // the longest pass, minutes
};

// Pass figures.
// Given:    arcrad  the summed arc, rad;  crossings  the node positions whose
//           track crosses the circle;  longest  their widest arc, rad;
//           timeup  the cell's minutes per day;  rate  rad/s (relative_rate)
// Returned: the figures
// Notes:
//  1. mean pass = arcrad / crossings / rate, longest = longest / rate, in
//     minutes; passes per day = timeup / mean pass, so that the three agree
//     with the cell as it is printed.
//  2. A cell whose crossings all have a zero arc (tracks that only graze the
//     circle) has no passes, like a cell without crossings.
//  3. At a rate of 0 the satellite keeps its place over the ground: it makes
//     no passes (however many minutes a day it is seen), and no duration.
PassFigures pass_figures(real arcrad, std::int64_t crossings, real longest, real timeup, real rate);

}  // namespace geometry
