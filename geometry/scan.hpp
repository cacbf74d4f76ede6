// The pass-arc scan: for one observer latitude, the visible arc of the ground
// track summed over the node positions, for each visibility circle.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "geometry/run.hpp"
#include "numeric/real.hpp"

namespace geometry {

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

// Sound pass arc: the arc of the track inside a visibility circle, from the
// observer's distance to the track's great circle.
// Given:    sind  the sine of that distance d, in [0, 1];  b = mindist of the
//           elevation, rad;  sinb = sin(b)
// Returned: the pass; test = sind / sinb, and los, aos, artest only when it
//           crosses (test < 1, d < b); los and aos are -h and h, the crossings'
//           arcs from the point of the track nearest the observer
// Notes:
//  1. On the sphere the chord of the track inside the circle is 2h, with
//     cos b = cos d cos h (the right triangle observer, nearest point,
//     crossing); it is evaluated in the half-angle form
//     sin^2(h/2) = sin((b + d)/2) sin((b - d)/2) / cos d, which keeps its
//     digits at d = 0 and at the edge of the circle.
//  2. This is the literal pass arc with the exact half-turn in the second
//     crossing: the law of sines gives sin d = sin(tonode) sin(ATNODE), and
//     Napier's analogy with the supplementary angle pi - A (the literal form
//     takes PI - A) gives the two crossings at the nearest point's arc from
//     the node plus and minus h.
//  3. The limit: where every track passes over the observer (inclination 0
//     or 180 degrees seen from the equator, 90 from a pole, a node position
//     on the observer) d = 0 and each pass is the circle's diameter, 2b, so
//     a cell is 1440 b / PI minutes per day (the mean over nrsteps node
//     positions of TWOPI each). The model's ten-digit constants keep d
//     within 4.2e-10 of 0 there (node_inclination; RAD 90 is 2e-10 beyond a
//     quarter-turn), which shortens a pass by (4.2e-10 / b)^2 of itself.
//  4. The arc folds into [0, pi] as the literal one does, with the exact
//     half-turn; it exceeds pi only for a circle wider than a hemisphere.
PassArc sound_pass_arc(real sind, real b, real sinb);

// Node inclination: the inclination that the node triangle gives the track
// of a node position at dlon (rad): incl east of the observer (dlon >= 0);
// west of it incl - (PI - pi), since the literal node angle there,
// |PI - (A + incl)|, takes the ten-digit PI for both crossings alike, which
// tilts the track by 4.1e-10.
real node_inclination(real incl, real dlon);

// Cross-track sine: sin d, the sine of the observer's distance from the
// track of the node position at dlon (rad), seen from latitude lat, for an
// orbit of inclination incl (rad): |sin(lat) cos(i) - cos(lat) sin(i)
// sin(dlon)| with i the node inclination, the observer's component along the
// pole of the track's plane.
// Notes:
//  1. It is sin(tonode) sin(ATNODE) of the node triangle, east and west of
//     the observer alike, but it needs neither tonode nor the angle A at the
//     node, which have no value where the node lies on the observer, and it
//     keeps its digits where ATNODE is near 0 or a half-turn.
real cross_track_sine(real lat, real incl, real dlon);

// What stays the same over a whole run: the run's quantities and the sine of
// each visibility circle radius.
struct ScanTerms {
  RunQuantities q;
  std::vector<real> sinb;  // sin(mindist[l]); set only when `steady`
  bool steady;             // every |mindist| <= 2^30 (so neither sin(b) nor tan((a+b)/2) reports)
                           // and every |sin(mindist)| >= 2^-1000 (so test stays far from overflow)
  // A sound run (q.evaluation) that the sound forms can take: every
  // |mindist| <= 2^30, and an inclination inside the domain of sin and cos.
  // A circle whose sine is below 2^-1000 is a point that no track crosses
  // (the elevation circles of heights above 2.4e13 km within 1e-14 degrees
  // of the zenith, whose radius rounds to 0).
  bool sound;
  real sinincl, cosincl;            // sin(incl), cos(incl); set only when `sound`
  real sinincl_west, cosincl_west;  // the same of node_inclination west of the observer
  real band_limit;                  // the band's bound on a pass's weighted sensitivity; set only when `sound`
  int circles() const { return static_cast<int>(q.mindist.size()); }
};

// What stays the same over one latitude row.
struct LatitudeTerms {
  real lat;     // rad
  real coslat;  // cos(lat); set only when `steady`
  real sinlat;  // sin(lat); set only when `steady`
  bool steady;  // lat is small enough that its sine and cosine report nothing
};

// Node passes: the passes of node position k through every circle of the
// run, as the scan takes them, one node position on its own.
// Given:    k  node position;  row, run  the terms
// Returned: passes[l] for each circle l
// Notes:
//  1. A literal run, or a row or run that a sound run cannot take (not
//     steady): node_triangle, then pass_arc for each circle, every math
//     function called anew in the model's order, with its reports and
//     faults.
//  2. A sound run: the same values, bit for bit, for every pass outside the
//     band; the band's passes take sound_pass_arc with cross_track_sine.
//     The band is where the literal form loses its digits (docs/design.md
//     has how it was measured against the model in high precision):
//       a. the node triangle has no solution as it stands: sin(tonode) = 0
//          (the node on the observer), sin(lat) / sin(tonode) outside
//          [-1, 1] (rounding on the observer's meridian), or an ATNODE
//          beyond a half-turn (the model's 180 degrees is RAD 180 = PI,
//          4.1e-10 beyond pi, and so is PI - (A + incl) west of an observer
//          on the equator at an inclination below 4.1e-10 rad), where the
//          crossings change sides and the folded arc turns negative; all
//          passes of the node;
//       b. a pass whose test is below -1 or whose Napier side meets
//          atan2(0, 0);
//       c. a pass whose Napier side divides two cosines both below 2^-26:
//          the track runs through the observer, where the ten-digit PI of
//          the supplementary angle PI - A decides the arc;
//       d. a pass whose sensitivity to that half-turn, weighted by the node
//          positions around it that share it, could move its cell by more
//          than 3e-6 minutes per day (band_sensitivity in scan.cpp).
//     No math function reports and no arithmetic faults in a sound run.
void node_passes(std::int32_t k, const LatitudeTerms& row, const ScanTerms& run, PassArc* passes);

// Scan terms and latitude terms. They call sin and cos only where those
// report nothing, so forming them early moves no report.
ScanTerms scan_terms(const RunQuantities& q);
LatitudeTerms latitude_terms(real lat);

// Scan nodes: the pass arcs of the node positions k0 <= k < k1 at one
// latitude, each circle's arcs in order of k.
// Given:    row, run  the terms;  k0, k1  node positions, 0 <= k0 <= k1 <= n
// Returned: artest[l * (k1 - k0) + (k - k0)]  the visible arc, 0.0 when the
//           track does not cross circle l, for every circle l of the run;
//           crossed[the same]  1 when it crosses (test < 1), else 0, when
//           crossed is not null
// Notes:
//  1. The math functions report on the calling thread's sink in the order in
//     which the straightforward scan (all sines called anew for every
//     circle) reports them, and an arithmetic fault is thrown at the node
//     position and circle where that scan throws it.
//  2. Values that do not change are reused, never recomputed: sin/cos(lat)
//     per row, sin(mindist) per run, sin(tonode), which is the triangle's
//     sin(c), and sin(ATNODE) per node position, the tan((a+b)/2) that los
//     and aos share.
//  3. Node positions are solved in batches, stage by stage, calling the
//     functions only inside their domains. A node position where an argument
//     falls outside (|ATNODE| > 2^31 for inclinations far outside 0 to 180
//     degrees, a test below -1, a meridian sine ratio above 1, atan2(0, 0))
//     or whose division by sin(c) faults is solved again on its own, in
//     order, by node_passes. So is every node position of a row or a run
//     whose terms are not steady.
//  4. A sound run gives node_passes' values bit for bit: the band's passes
//     of the batch take the sound form in the batch.
void scan_nodes(const LatitudeTerms& row, const ScanTerms& run, std::int32_t k0, std::int32_t k1, real* artest,
                std::uint8_t* crossed = nullptr);

// Adds the arcs of count consecutive node positions (laid out as scan_nodes
// leaves them) to the sums arcrad[0 .. circles-1], in order of k, each
// rounded to double as it is added.
void add_arcs(const real* artest, std::int32_t count, int circles, real* arcrad);

// Adds the crossings of count consecutive node positions (laid out as
// scan_nodes leaves them) to crossings[l], the count of node positions whose
// track crosses circle l, and raises longest[l] to the widest of their arcs.
void add_crossings(const real* artest, const std::uint8_t* crossed, std::int32_t count, int circles,
                   std::int64_t* crossings, real* longest);

// Keeps only the node positions that change the sums: an arc of 0 leaves a
// sum as it is (the sum of a double and 0 is that double), and a node
// position whose track does not cross a circle adds no crossing to it.
// Copies the arcs that are not 0 (and, when crossed is given, those of node
// positions whose track crosses the circle) of count node positions laid out
// as scan_nodes leaves them into kept_arcs (and kept_crossed), packed circle
// after circle, each circle's in order of k, and leaves their number in
// kept[l]. The sums of the kept node positions by the add_arcs and
// add_crossings that take kept are then the sums of all count, bit for bit;
// a thread that sums another thread's block reads a fraction of it, in one
// stretch, and the pages that hold it are a fraction too.
void keep_what_counts(const real* artest, const std::uint8_t* crossed, std::int32_t count, int circles, real* kept_arcs,
                      std::uint8_t* kept_crossed, std::int32_t* kept);

// add_arcs and add_crossings over the node positions that keep_what_counts
// kept.
void add_arcs(const real* artest, const std::int32_t* kept, int circles, real* arcrad);
void add_crossings(const real* artest, const std::uint8_t* crossed, const std::int32_t* kept, int circles,
                   std::int64_t* crossings, real* longest);

// Average time: one arcrad sum as minutes per day. The divisor is the real
// nrsteps, not the count of node positions; n = 0 with nrsteps = 0 is 0/0.
// Given:    arcrad  rad;  nrsteps
// Returned: timeup  minutes per day
real average_time(real arcrad, real nrsteps);

// The sums of one latitude row, one entry per circle.
struct RowSums {
  std::vector<real> arcrad;  // the summed arc, rad
  // When the scan counts crossings: the node positions whose track crosses
  // the circle, and the widest of their arcs, rad (0.0 when none crosses).
  std::vector<std::int64_t> crossings;
  std::vector<real> longest;
};

// One row of a scan over the rows of several runs (the orbits of a sweep):
// the run whose node positions it scans, and the observer's latitude.
struct ScanRow {
  int run;   // an index into the runs
  real lat;  // rad
};

// The scans of latitude rows, taken in order.
class RowScans {
 public:
  virtual ~RowScans() = default;
  // The sums of row j; the rows are asked for in order 0, 1, ... Before it
  // returns, the row's math-function reports have reached the calling
  // thread's report sink in the order of the scan; an arithmetic fault of
  // the row's scan is thrown from here.
  virtual RowSums scan_row(int j) = 0;
};

// A way of scanning rows.
class Scanner {
 public:
  virtual ~Scanner() = default;
  // Begins the scans of `rows`, each of one of `runs`: scan_row(j) gives the
  // sums of rows[j], in the order of this list, whatever the runs. With
  // count_crossings the sums hold the crossings and the widest arcs too.
  std::unique_ptr<RowScans> start(std::vector<RunQuantities> runs, std::vector<ScanRow> rows,
                                  bool count_crossings = false) const {
    return begin(std::move(runs), std::move(rows), count_crossings);
  }
  // Begins the scans of the rows at latitudes lat (rad) of the one run q.
  std::unique_ptr<RowScans> start(const RunQuantities& q, const std::vector<real>& lat,
                                  bool count_crossings = false) const {
    std::vector<ScanRow> rows;
    rows.reserve(lat.size());
    for (real row : lat) rows.push_back({0, row});
    return begin({q}, std::move(rows), count_crossings);
  }

 private:
  virtual std::unique_ptr<RowScans> begin(std::vector<RunQuantities> runs, std::vector<ScanRow> rows,
                                          bool count_crossings) const = 0;
};

}  // namespace geometry
