// The pass-arc scan: for one observer latitude, the average time per day that
// the satellite spends above each of the five elevations.
#pragma once

#include <cstdint>

#include "console/streams.hpp"
#include "geometry/constants.hpp"

namespace geometry {

// The quantities of one run that every latitude row shares.
struct RunQuantities {
  real incl;                 // orbit inclination, rad
  real scanstep;             // step of the node longitude, rad
  real nrsteps;              // TWOPI / scanstep, the real number of steps
  real mindist[ELEVATIONS];  // visibility circle radii, rad, in the order of el
};

// The run's quantities from the answers in degrees, formed in this order:
// scanstep = RAD step, incl = RAD inclination, nrsteps = TWOPI / scanstep
// (a real quotient, not rounded). mindist is left to the elevation circles.
RunQuantities run_quantities(real inclination, real step);

// The count n of node positions: the integer part of nrsteps. The dialogue
// refuses steps for which nrsteps reaches 2^31.
std::int32_t node_positions(real nrsteps);

// One node position k as seen from the observer at latitude lat.
struct NodeTriangle {
  real dlon;    // longitude offset of the node from the observer, rad
  real tonode;  // great-circle arc from the observer to the node, rad
  real A;       // angle at the node between the equator and the arc to the observer, rad
  real ATNODE;  // angle at the node between the track and the arc to the observer, rad
};

// Node triangle: the right spherical triangle observer-node, with the legs lat
// (along the observer's meridian) and dlon (along the equator).
// Given:    k  node position;  lat  rad;  q  the run's quantities
// Returned: the node triangle of position k
// Notes:
//  1. dlon = (k scanstep) + (scanstep / 2) - PI: the midpoints of n steps
//     starting at -PI.
//  2. On the observer's meridian sin(lat) / sin(tonode) is 1 within rounding;
//     should rounding carry it above 1, asin reports a domain error, yields 0.0.
NodeTriangle node_triangle(std::int32_t k, real lat, const RunQuantities& q);

// The pass of the track through one visibility circle.
struct PassArc {
  real test;      // sine of the angle at the crossing point
  bool crosses;   // test < 1 (strictly): a track that only touches counts as none
  real los, aos;  // arcs along the track from the node to the two crossings, rad
  real artest;    // the visible arc, folded into [0, PI], rad
};

// Pass arc: solves the triangle node-observer-crossing point.
// Given:    a = tonode, rad;  b = mindist of the elevation, rad;  B = ATNODE, rad
// Returned: the pass; los, aos and artest only when it crosses
// Notes:
//  1. test = sin(a) sin(B) / sin(b), the law of sines for the angle A at the
//     crossing point; the second crossing has the supplementary angle.
//  2. Inclinations outside 0 to 180 degrees can make test < -1: asin then
//     reports a domain error, yields 0.0, and the pass is still counted.
PassArc pass_arc(real a, real b, real B);

// Scan latitude: sums the visible arc of the ground track over n node
// positions spread evenly in longitude around the observer.
// Given:    lat  observer latitude, rad;  q  the run's quantities
// Returned: arcrad  the summed arc per elevation, rad
// Notes:
//  1. arcrad[l] adds the pass arcs of k = 0, 1, ..., n - 1 in that order.
void scan_latitude(real lat, const RunQuantities& q, real arcrad[ELEVATIONS]);

// Average time: one arcrad sum as minutes per day. The divisor is the real
// nrsteps, not the count of node positions; n = 0 with nrsteps = 0 is 0/0.
// Given:    arcrad  rad;  nrsteps
// Returned: timeup  minutes per day
real average_time(real arcrad, real nrsteps);

// Fill row: scans latitude lat and writes its five averages, each "%12.1lf",
// as soon as it is known.
void fill_row(real lat, const RunQuantities& q, console::Output& out);

}  // namespace geometry
