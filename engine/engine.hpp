// The one entry of the computation, for every front end (the dialogue, the
// command line, the benchmarks and the tests, and the other front ends to
// come): orbits and a survey in, the cells of every orbit, latitude and
// elevation out, in order.
//
// The order of one run, which only this entry knows: for each orbit, the
// run's quantities (scanstep, incl, nrsteps, mslr, mindist per elevation);
// for each latitude, the scan of its node positions, its sums in order of
// node position, then its cells. What the math functions report and an
// arithmetic fault reach the calling thread where that order meets them:
// forming an orbit's quantities when the sink takes the orbit, a row's scan
// between the sink's row_begin and row. A fault ends the computation there,
// as a num::ArithmeticFault thrown to the caller.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/row_scans.hpp"
#include "geometry/run.hpp"
#include "geometry/scan.hpp"

namespace engine {

// What to compute, in the units a user types.
struct Request {
  // The orbits: every height with every inclination, heights outer.
  std::vector<double> heights_km;
  std::vector<double> inclinations_deg;
  // The survey of every orbit: its rows and its columns.
  std::vector<double> latitudes_deg;   // north positive
  std::vector<double> elevations_deg;  // above the horizon
  double step_deg = 0.1;               // of the ascending node's longitude
  bool passes = false;                 // form the pass figures of every cell
  bool slant_ranges = true;            // form the slant range of every cell
  int threads = 0;                     // 0: every CPU the process may use
  // How the scan evaluates the model: soundly (the literal formulas' bits
  // wherever they keep their digits, the sound form of the same arc where
  // they do not, and no math-function report), or literally, with every
  // reaction of the math functions, as the dialogue does.
  geometry::Evaluation evaluation = geometry::Evaluation::sound;
  // The part of the orbits to compute: the shard-th (1 to shards) of
  // `shards` near-equal parts of the orbit list, in order; 1 of 1 is all.
  std::size_t shard = 1;
  std::size_t shards = 1;
};

// The figures of one orbit, latitude and elevation.
struct Cell {
  double minutes_per_day = 0.0;  // average minutes per day above the elevation
  double slant_range_km = 0.0;   // the longest line of sight at the elevation (with slant_ranges)
  // With passes: passes per day (0 when no node position's track crosses
  // the circle); the mean and the longest pass, minutes, NaN when there is
  // no pass.
  double passes_per_day = 0.0;
  double mean_pass_min = 0.0;
  double longest_pass_min = 0.0;
  bool has_passes = false;  // the durations are set
};

// The orbit of index `orbit`: heights_km[orbit / inclinations] with
// inclinations_deg[orbit % inclinations].
struct Orbit {
  std::size_t index;
  double height_km;
  double inclination_deg;
};

// The text of a row's cells, as a sink writes it: made on any thread, for
// any orbit of the computation, several rows at once, into `out` (whose
// storage is kept from row to row).
class RowText {
 public:
  virtual ~RowText() = default;
  virtual void text(const Orbit& orbit, std::size_t row, const std::vector<Cell>& cells, std::string& out) const = 0;
};

// Takes what the computation gives, in order: for each orbit, orbit(), then
// for each row row_begin() and row().
class Sink {
 public:
  virtual ~Sink() = default;
  // Before the orbit's rows. `run` holds the orbit's quantities and what
  // forming them left; the sink hands that on (by default all at once) and
  // writes what comes before the rows. Returning false ends the computation
  // without scanning the orbit.
  virtual bool orbit(const Orbit& orbit, const geometry::FormedRun& run);
  // Before the scan of row `row` (its reports follow).
  virtual void row_begin(const Orbit& orbit, std::size_t row);
  // The cells of the row, one per elevation in order.
  virtual void row(const Orbit& orbit, std::size_t row, const std::vector<Cell>& cells) = 0;
  // A sink that writes its rows as text may give the way it makes a row's
  // text (by default none): then the text of each row can be made on the
  // scan's threads ahead of the row's turn, and row_text() takes it at the
  // row's turn in place of row(). The threads may hold it after the
  // computation has ended.
  virtual std::shared_ptr<const RowText> text_maker() const { return nullptr; }
  virtual void row_text(const Orbit& orbit, std::size_t row, const std::string& text);
};

// How the rows are scanned: by default the program's threaded scanner on
// request.threads threads; the tests give other scanners.
struct Scanning {
  const geometry::Scanner* scanner = nullptr;
  ScanProgress* progress = nullptr;  // told how far the scan has come
};

// A request the model cannot answer, found before anything is computed.
struct Refusal {
  enum class Subject { step, height };
  Subject subject;
  double value;        // the step, degrees, or the height, km
  std::string reason;  // why, to follow the value ("is too small: more than 2147483647 node positions")
};

// The checks that need the model's own numbers: the count of node positions
// (the step) and a slant range with a value (a height below about 9.4e-14 km
// has none: the radicand (height + REARTH)^2 - REARTH2 is negative). The
// values' bounds are the front end's to check.
std::optional<Refusal> refusal(const Request& request);

// The count of orbits, heights times inclinations.
std::size_t orbit_count(const Request& request);

// The orbits that a request computes: the indices first to end - 1 of its
// orbit list.
struct OrbitRange {
  std::size_t first;
  std::size_t end;
  std::size_t size() const { return end - first; }
};

// The shard's part of the orbit list. Of M orbits in N parts, the first
// M mod N parts hold floor(M / N) + 1 orbits and the others floor(M / N), so
// that the parts in order are the whole list and their sizes differ by at
// most one. Throws std::invalid_argument unless 1 <= shard <= shards; more
// shards than orbits leave some parts empty.
OrbitRange orbit_range(const Request& request);

// Computes the cells of the request's orbits (orbit_range) and hands them
// to the sink in order.
void compute(const Request& request, Sink& sink, const Scanning& scanning = {});

}  // namespace engine
