// The figures of one cell (one latitude, one elevation) from its row's sums,
// and the rows' latitudes as the scan takes them.
#pragma once

#include <cstdint>

#include "geometry/passes.hpp"
#include "numeric/real.hpp"

namespace geometry {

using num::real;

// Scan latitude: the latitude at which a row is scanned.
// Given:    latitude  the observer's latitude, degrees, north positive
// Returned: rad, RAD |latitude|
// Notes:
//  1. The southern mirror: an observer in the south sees the tracks of an
//     observer at the same northern latitude mirrored in the equator, with
//     the ascending node turned by half a circle. Over all node positions
//     they are the same tracks, so a southern row is the northern row.
//  2. The node triangle is solved for northern latitudes: sin(lat) /
//     sin(tonode) is the sine of an angle at the node.
real scan_latitude(real latitude);

// The figures of one cell.
struct CellFigures {
  real minutes_per_day;
  PassFigures passes;  // set only when asked for
};

// Cell figures.
// Given:    arcrad  the row's summed arc in the cell's circle, rad;
//           crossings, longest  the node positions whose track crosses the
//           circle and their widest arc, rad (read only with passes);
//           nrsteps  the real count of steps;  rate  rad/s (relative_rate);
//           passes  whether to form the pass figures
// Returned: the figures
// Notes:
//  1. minutes per day = average_time(arcrad, nrsteps): the average arc over
//     the real nrsteps, a fraction of TWOPI, times MINPERDAY.
//  2. The pass figures follow from the same minutes (pass_figures).
CellFigures cell_figures(real arcrad, std::int64_t crossings, real longest, real nrsteps, real rate, bool passes);

}  // namespace geometry
