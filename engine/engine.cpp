#include "engine/engine.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>

#include "geometry/cell.hpp"
#include "geometry/constants.hpp"
#include "geometry/elevation.hpp"
#include "geometry/passes.hpp"

namespace engine {

namespace {

using geometry::real;

std::vector<real> reals(const std::vector<double>& values) { return {values.begin(), values.end()}; }

// The rows that one start of the scanner takes, of as many orbits as fit:
// enough to keep every thread busy with the orbits of a sweep (a few
// thousand small rows), few enough that their runs and the runner's ring
// stay small whatever the count of orbits.
constexpr std::size_t rows_per_start = 4096;

// A run whose rows can be scanned: formed without a fault, with a count of
// node positions that fits.
bool scannable(const geometry::FormedRun& run) {
  if (run.steps.faulted() || run.slant_range.faulted()) return false;
  for (const num::Kept& circle : run.circles)
    if (circle.faulted()) return false;
  return run.q.nrsteps < geometry::nrsteps_limit;
}

// The progress of a scan whose rows run on across several orbits, told as
// the row of each orbit.
class RowsOfOrbits final : public ScanProgress {
 public:
  RowsOfOrbits(ScanProgress* inner, std::size_t rows_per_orbit)
      : inner_(inner), rows_per_orbit_(static_cast<int>(std::max<std::size_t>(rows_per_orbit, 1))) {}
  void advanced(int row, std::int64_t done, std::int64_t total) override {
    if (inner_ != nullptr) inner_->advanced(row % rows_per_orbit_, done, total);
  }

 private:
  ScanProgress* inner_;
  int rows_per_orbit_;
};

// The rows' latitudes as the scan takes them, rad.
std::vector<real> scan_latitudes(const Request& request) {
  std::vector<real> lat;
  lat.reserve(request.latitudes_deg.size());
  for (double latitude : request.latitudes_deg) lat.push_back(geometry::scan_latitude(latitude));
  return lat;
}

// The slant range of each elevation of an orbit, km.
std::vector<double> slant_ranges(double height_km, const std::vector<double>& elevations_deg) {
  std::vector<double> ranges;
  ranges.reserve(elevations_deg.size());
  for (double e : elevations_deg) ranges.push_back(geometry::slant_range(height_km, geometry::RAD * e).value());
  return ranges;
}

// The cells of one orbit's rows, whose sums are the rows first,
// first + 1, ... of a scan already begun.
void scan_orbit(const Request& request, const Orbit& orbit, const geometry::FormedRun& run,
                const std::vector<real>& lat, geometry::RowScans& rows, std::size_t first, Sink& sink) {
  const geometry::RunQuantities& q = run.q;
  const std::vector<double> ranges =
      request.slant_ranges ? slant_ranges(orbit.height_km, request.elevations_deg) : std::vector<double>();
  // The rate over the turning Earth that makes arcs into durations: once per
  // orbit, outside the scan.
  const real rate = request.passes ? geometry::relative_rate(orbit.height_km, q.incl) : real(0.0);
  std::vector<Cell> cells(q.mindist.size());
  for (std::size_t j = 0; j < lat.size(); ++j) {
    sink.row_begin(orbit, j);
    const geometry::RowSums sums = rows.scan_row(static_cast<int>(first + j));
    for (std::size_t l = 0; l < cells.size(); ++l) {
      const geometry::CellFigures figures =
          geometry::cell_figures(sums.arcrad[l], request.passes ? sums.crossings[l] : 0,
                                 request.passes ? sums.longest[l] : real(0.0), q.nrsteps, rate, request.passes);
      Cell& cell = cells[l];
      cell.minutes_per_day = figures.minutes_per_day.value();
      if (request.slant_ranges) cell.slant_range_km = ranges[l];
      if (!request.passes) continue;
      const geometry::PassFigures& passes = figures.passes;
      cell.passes_per_day = passes.passes_per_day.value();
      cell.has_passes = passes.has_passes;
      constexpr double none = std::numeric_limits<double>::quiet_NaN();
      cell.mean_pass_min = passes.has_passes ? passes.mean_pass_min.value() : none;
      cell.longest_pass_min = passes.has_passes ? passes.longest_pass_min.value() : none;
    }
    sink.row(orbit, j, cells);
  }
}

}  // namespace

bool Sink::orbit(const Orbit&, const geometry::FormedRun& run) {
  run.hand_on();
  return true;
}

void Sink::row_begin(const Orbit&, std::size_t) {}

std::size_t orbit_count(const Request& request) { return request.heights_km.size() * request.inclinations_deg.size(); }

OrbitRange orbit_range(const Request& request) {
  if (request.shards < 1 || request.shard < 1 || request.shard > request.shards)
    throw std::invalid_argument("engine: shard " + std::to_string(request.shard) + " of " +
                                std::to_string(request.shards) + " is not a part");
  const std::size_t orbits = orbit_count(request);
  const std::size_t each = orbits / request.shards, longer = orbits % request.shards;
  // Parts 1 .. longer hold each + 1 orbits; no product here can overflow.
  const auto start = [&](std::size_t part) { return part * each + std::min(part, longer); };
  return {start(request.shard - 1), start(request.shard)};
}

std::optional<Refusal> refusal(const Request& request) {
  // The step alone decides the node positions: any orbit shows them.
  const geometry::FormedRun run = geometry::form_run(1.0, 0.0, request.step_deg, {});
  // A step so small that RAD step underflows or TWOPI / scanstep overflows
  // faults as it is formed: too small as well.
  if (run.steps.faulted() || run.q.nrsteps >= geometry::nrsteps_limit)
    return Refusal{Refusal::Subject::step, request.step_deg, "is too small: more than 2147483647 node positions"};
  for (double height : request.heights_km) {
    num::Kept slant_range;
    slant_range.run([&] { geometry::max_slant_range(height); });
    if (slant_range.reported())
      return Refusal{Refusal::Subject::height, height,
                     "is too low: below about 9.4e-14 km the model's slant range has no value"};
  }
  return std::nullopt;
}

void compute(const Request& request, Sink& sink, const Scanning& scanning) {
  const std::vector<real> elevations = reals(request.elevations_deg);
  const std::vector<real> lat = scan_latitudes(request);
  const int threads = request.threads > 0 ? request.threads : hardware_threads();
  // The scanner's rows run on across the orbits of a start; the progress is
  // told each orbit's own row.
  RowsOfOrbits progress(scanning.progress, lat.size());
  const FastScanner threaded(threads, scanning.progress != nullptr ? &progress : nullptr);
  const geometry::Scanner& scanner = scanning.scanner != nullptr ? *scanning.scanner : threaded;
  const std::size_t inclinations = request.inclinations_deg.size();
  const OrbitRange orbits = orbit_range(request);
  const std::size_t orbits_per_start = std::max<std::size_t>(1, rows_per_start / std::max<std::size_t>(lat.size(), 1));
  for (std::size_t next = orbits.first; next < orbits.end;) {
    // The orbits of one start: their runs formed at once (what forming
    // each left is kept for its turn), up to the first that cannot be
    // scanned, whose turn ends the computation.
    std::vector<Orbit> orbit;
    std::vector<geometry::FormedRun> run;
    std::vector<geometry::RunQuantities> runs;
    std::vector<geometry::ScanRow> rows;
    while (next < orbits.end && orbit.size() < orbits_per_start) {
      const std::size_t index = next++;
      orbit.push_back(
          {index, request.heights_km[index / inclinations], request.inclinations_deg[index % inclinations]});
      run.push_back(
          geometry::form_run(orbit.back().height_km, orbit.back().inclination_deg, request.step_deg, elevations));
      run.back().q.evaluation = request.evaluation;
      if (!scannable(run.back())) break;
      runs.push_back(run.back().q);
      for (real row : lat) rows.push_back({static_cast<int>(runs.size() - 1), row});
    }
    const std::unique_ptr<geometry::RowScans> scans =
        runs.empty() ? nullptr : scanner.start(std::move(runs), std::move(rows), request.passes);
    for (std::size_t o = 0; o < orbit.size(); ++o) {
      if (!sink.orbit(orbit[o], run[o])) return;
      // An orbit that cannot be scanned and that the sink let pass (its
      // forming left no fault, its node positions are too many): nothing
      // more can be computed.
      if (!scannable(run[o])) return;
      scan_orbit(request, orbit[o], run[o], lat, *scans, o * lat.size(), sink);
    }
  }
}

}  // namespace engine
