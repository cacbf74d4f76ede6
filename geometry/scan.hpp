// The pass-arc scan: for one observer latitude, the average time per day that
// the satellite spends above each of the five elevations.
#pragma once

#include <cstdint>
#include <memory>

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
  real sinc;    // sin(tonode), as the triangle found it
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
//  2. The calls are cos(lat), cos(dlon), acos, sin(lat), sin(c), asin, as
//     the model orders them: the literal form, which the scan takes where
//     the latitude is beyond the domain of sin and cos.
//  3. On the observer's meridian sin(lat) / sin(tonode) is 1 within rounding;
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
//  3. The calls are sin(a), sin(B), sin(b), asin, then for los and for aos
//     each cos((A-B)/2), cos((A+B)/2), tan((a+b)/2), atan2: the literal form,
//     which the scan takes for the node positions a batch cannot take (below).
PassArc pass_arc(real a, real b, real B);

// What stays the same over a whole run: the run's quantities and the sine of
// each visibility circle radius.
struct ScanTerms {
  RunQuantities q;
  real sinb[ELEVATIONS];  // sin(mindist[l]); set only when `steady`
  bool steady;            // every |mindist| <= 2^30 (so neither sin(b) nor tan((a+b)/2) reports)
                          // and every |sin(mindist)| >= 2^-1000 (so test stays far from overflow)
};

// What stays the same over one latitude row.
struct LatitudeTerms {
  real lat;     // rad
  real coslat;  // cos(lat); set only when `steady`
  real sinlat;  // sin(lat); set only when `steady`
  bool steady;  // lat is small enough that its sine and cosine report nothing
};

// Scan terms and latitude terms. They call sin and cos only where those
// report nothing, so forming them early moves no report.
ScanTerms scan_terms(const RunQuantities& q);
LatitudeTerms latitude_terms(real lat);

// Scan nodes: the pass arcs of the node positions k0 <= k < k1 at one
// latitude, each elevation's arcs in order of k.
// Given:    row, run  the terms;  k0, k1  node positions, 0 <= k0 <= k1 <= n
// Returned: artest[l * (k1 - k0) + (k - k0)]  the visible arc, 0.0 when the
//           track does not cross circle l
// Notes:
//  1. The math functions report on the calling thread's sink in the order in
//     which the straightforward scan (all sines called anew for every
//     elevation) reports them, and an arithmetic fault is thrown at the
//     node position and elevation where that scan throws it.
//  2. Values that do not change are reused, never recomputed: sin/cos(lat)
//     per row, sin(mindist) per run, sin(tonode), which is the triangle's
//     sin(c), and sin(ATNODE) per node position, the tan((a+b)/2) that los
//     and aos share.
//  3. Node positions are solved in batches, stage by stage, calling the
//     functions only inside their domains. A node position where an argument
//     falls outside (|ATNODE| > 2^31 for inclinations far outside 0 to 180
//     degrees, a test below -1, a meridian sine ratio above 1, atan2(0, 0))
//     or whose division by sin(c) faults is solved again on its own, in
//     order, with every function called anew in the literal order. So is
//     every node position of a row or a run whose terms are not steady.
void scan_nodes(const LatitudeTerms& row, const ScanTerms& run, std::int32_t k0, std::int32_t k1, real* artest);

// Adds the arcs of count consecutive node positions (laid out as scan_nodes
// leaves them) to arcrad, in order of k, each rounded to double as it is added.
void add_arcs(const real* artest, std::int32_t count, real arcrad[ELEVATIONS]);

// The scans of one run's latitude rows, taken in order.
class RowScans {
 public:
  virtual ~RowScans() = default;
  // The arcrad sums of row j; the rows are asked for in order 0, 1, ...
  // Before it returns, the row's math-function reports have reached the
  // calling thread's report sink in the order of the scan; an arithmetic
  // fault of the row's scan is thrown from here.
  virtual void scan_row(int j, real arcrad[ELEVATIONS]) = 0;
};

// A way of scanning the rows of a run.
class Scanner {
 public:
  virtual ~Scanner() = default;
  // Begins the scans of the rows at latitudes lat[0 .. rows-1] (rad); lat
  // must outlive the result.
  virtual std::unique_ptr<RowScans> start(const RunQuantities& q, const real* lat, int rows) const = 0;
};

// Scan latitude: sums the visible arc of the ground track over n node
// positions spread evenly in longitude around the observer.
// Given:    lat  observer latitude, rad;  q  the run's quantities;  scanner,
//           when given, else on the calling thread
// Returned: arcrad  the summed arc per elevation, rad
// Notes:
//  1. arcrad[l] adds the pass arcs of k = 0, 1, ..., n - 1 in that order.
void scan_latitude(real lat, const RunQuantities& q, real arcrad[ELEVATIONS]);
void scan_latitude(real lat, const RunQuantities& q, real arcrad[ELEVATIONS], const Scanner& scanner);

// Average time: one arcrad sum as minutes per day. The divisor is the real
// nrsteps, not the count of node positions; n = 0 with nrsteps = 0 is 0/0.
// Given:    arcrad  rad;  nrsteps
// Returned: timeup  minutes per day
real average_time(real arcrad, real nrsteps);

// Fill row: takes row j's scan and writes its five averages, each "%12.1lf",
// as soon as it is known.
void fill_row(RowScans& rows, int j, const RunQuantities& q, console::Output& out);
// The same for a single latitude lat, scanned on its own on the calling thread.
void fill_row(real lat, const RunQuantities& q, console::Output& out);

}  // namespace geometry
