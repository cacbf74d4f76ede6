// The pass-arc scan: for one observer latitude, the visible arc of the ground
// track summed over the node positions, for each visibility circle.
// The model's names (mindist, nrsteps, tonode, ATNODE, los, aos, artest,
// mslr, ...) are explained once in docs/design.md, "The model's names".
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "geometry/run.hpp"
#include "numeric/real.hpp"

namespace geometry {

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
  // A sound run whose batches take the vector evaluation (Evaluation::vector).
  bool vector;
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

// Scan terms and latitude terms. They call sin and cos only where those
// report nothing, so forming them early moves no report.
ScanTerms scan_terms(const RunQuantities& q);
LatitudeTerms latitude_terms(real lat);

struct PassArc;

// Memory by cache lines: bytes rounded up to whole lines, and the first line
// boundary at or after `at`.
constexpr std::size_t cache_line = 64;
constexpr std::size_t whole_lines(std::size_t bytes) { return (bytes + cache_line - 1) / cache_line * cache_line; }
inline std::byte* on_cache_line(std::byte* at) {
  return at + (cache_line - reinterpret_cast<std::uintptr_t>(at) % cache_line) % cache_line;
}

// What a scan of node positions writes besides their arcs, in memory that
// its caller gives and keeps from call to call: the passes of a node
// position solved on its own, one per circle, and the vector batches'
// crossings. A thread's scans take a scratch of their own, in memory that no
// other thread writes near (threads that wrote memory within some tens of
// KiB of each other's slowed each other's scans: docs/performance.md).
class ScanScratch {
 public:
  // The bytes of a scratch for runs of up to `circles` circles, whole cache
  // lines.
  static std::size_t bytes(int circles);
  // A scratch in the bytes(circles) bytes at `memory`, which is aligned as
  // operator new aligns (a cache line is best).
  ScanScratch(std::byte* memory, int circles);

  int circles() const { return circles_; }
  PassArc* passes() const { return passes_; }
  std::byte* crossings() const { return crossings_; }  // vector_batch_bytes(circles()) of them

 private:
  int circles_;
  PassArc* passes_;
  std::byte* crossings_;
};

// Scan nodes: the pass arcs of the node positions k0 <= k < k1 at one
// latitude, each circle's arcs in order of k.
// Given:    row, run  the terms;  k0, k1  node positions, 0 <= k0 <= k1 <= n;
//           scratch  for at least the run's circles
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
//     order, by node_passes (geometry/node_passes.hpp). So is every node
//     position of a row or a run whose terms are not steady.
//  4. A sound run gives node_passes' values bit for bit: the band's passes
//     of the batch take the sound form in the batch.
void scan_nodes(const LatitudeTerms& row, const ScanTerms& run, std::int32_t k0, std::int32_t k1,
                const ScanScratch& scratch, real* artest, std::uint8_t* crossed = nullptr);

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
