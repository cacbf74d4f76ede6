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
#include "request/request.hpp"

namespace engine {

// The orbit of index `index` of the request's orbits: heights_km[index /
// inclinations] with inclinations_deg[index % inclinations].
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
  virtual void text(const Orbit& orbit, std::size_t row, const std::vector<request::Cell>& cells,
                    std::string& out) const = 0;
};

// Takes what the computation gives, in order: for each orbit, orbit(), then
// for each row row_begin() and row().
//
// What forming an orbit's quantities left (geometry::FormedRun) reaches the
// calling thread's report sink before the orbit's rows whatever the sink
// does: the engine delivers the step's stage, then (unless the step is too
// small) whatever orbit_in_stages() has not delivered when it returns.
class Sink {
 public:
  virtual ~Sink() = default;
  // Before the orbit's rows, once what forming its quantities left has been
  // delivered: writes what comes before the rows. Returning false ends the
  // computation without scanning the orbit.
  virtual bool orbit(const Orbit& orbit, const geometry::FormedRun& run);
  // In place of orbit(), for a sink that writes between the stages of
  // forming (the dialogue's report): it delivers each stage (run.slant_range,
  // run.circles[i]; the step's is delivered already) where it belongs, each
  // once; the engine delivers what is left when it returns. By default
  // delivers every stage, then orbit().
  virtual bool orbit_in_stages(const Orbit& orbit, geometry::FormedRun& run);
  // The step gives more node positions than a scan takes
  // (geometry::max_node_positions): after what forming the step left,
  // nothing more is computed. By default nothing is written.
  virtual void step_too_small(const Orbit& orbit);
  // Before the scan of row `row` (its reports follow).
  virtual void row_begin(const Orbit& orbit, std::size_t row);
  // The cells of the row, one per elevation in order.
  virtual void row(const Orbit& orbit, std::size_t row, const std::vector<request::Cell>& cells) = 0;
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
  std::string reason;  // why, to follow the value ("is too small: " and too_many_node_positions())
};

// How a step of more node positions than a scan takes is told, after its
// "too small: ": "more than 2147483647 node positions".
std::string too_many_node_positions();

// The checks that need the model's own numbers: the count of node positions
// (the step) and a slant range with a value (a height below about 9.4e-14 km
// has none: the radicand (height + REARTH)^2 - REARTH2 is negative). The
// values' bounds are the front end's to check.
std::optional<Refusal> refusal(const request::Request& request);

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
OrbitRange orbit_range(const request::Request& request);

// The station longitudes of a window's time-domain figures, degrees: those
// given, else its count of them evenly spaced.
std::vector<double> station_longitudes(const request::Window& window);

// Computes the cells of the request's orbits (orbit_range) and hands them
// to the sink in order.
void compute(const request::Request& request, Sink& sink, const Scanning& scanning = {});

}  // namespace engine
