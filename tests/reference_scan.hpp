// The straightforward pass-arc scan: every math function called in the
// model's literal order, one node position after the other, on the calling
// thread. It is the oracle of the shipped scan in the tests and its baseline
// in the benchmarks; the program itself does not use it.
#pragma once

#include <cstdint>
#include <memory>

#include "geometry/scan.hpp"

namespace reference {

using geometry::NodeTriangle;
using geometry::PassArc;
using geometry::RunQuantities;
using num::real;

// Node triangle: the right spherical triangle observer-node, with the legs lat
// (along the observer's meridian) and dlon (along the equator).
// Given:    k  node position;  lat  rad;  q  the run's quantities
// Returned: the node triangle of position k
// Notes:
//  1. dlon = (k scanstep) + (scanstep / 2) - PI.
//  2. Calls cos(lat), cos(dlon), acos, sin(lat), sin(c), asin in this order.
NodeTriangle node_triangle(std::int32_t k, real lat, const RunQuantities& q);

// Pass arc: solves the triangle node-observer-crossing point.
// Given:    a = tonode, rad;  b = mindist of the elevation, rad;  B = ATNODE, rad
// Returned: the pass; los, aos and artest only when it crosses
// Notes:
//  1. Calls sin(a), sin(B), sin(b), and on a crossing asin, then for los and
//     for aos each cos((A-B)/2), cos((A+B)/2), tan((a+b)/2), atan2.
PassArc pass_arc(real a, real b, real B);

// Scan latitude: arcrad[l] is the sum of the pass arcs of k = 0, 1, ..., n - 1
// in that order, each added as it is found.
void scan_latitude(real lat, const RunQuantities& q, real arcrad[geometry::ELEVATIONS]);

// Scans each row with scan_latitude when the row is asked for, on the calling
// thread, reporting straight to its report sink.
class ReferenceScanner final : public geometry::Scanner {
 public:
  std::unique_ptr<geometry::RowScans> start(const RunQuantities& q, const real* lat, int rows) const override;
};

}  // namespace reference
