#include "engine/engine.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>

#include "geometry/cell.hpp"
#include "geometry/constants.hpp"
#include "geometry/elevation.hpp"
#include "geometry/passes.hpp"
#include "numeric/pending_reports.hpp"
#include "runner/ordered_blocks.hpp"
#include "timeline/figures.hpp"
#include "timeline/motion.hpp"

namespace engine {

namespace {

using geometry::real;

std::vector<real> reals(const std::vector<double>& values) { return {values.begin(), values.end()}; }

// The rows that one start of the scanner takes, of as many orbits as fit:
// enough to keep every thread busy with the orbits of a sweep (a few
// thousand small rows), few enough that their runs and the runner's ring
// stay small whatever the count of orbits.
constexpr std::size_t rows_per_start = 2048;

// A run whose rows can be scanned: formed without a fault, with a count of
// node positions that fits.
bool scannable(const geometry::FormedRun& run) { return !run.faulted() && geometry::node_positions_fit(run.q.nrsteps); }

// The progress of a scan whose rows run on across several orbits, told as
// the row of each orbit and the share of the orbit whose turn it is.
class RowsOfOrbits final : public ScanProgress {
 public:
  RowsOfOrbits(ScanProgress* inner, std::size_t rows_per_orbit)
      : inner_(inner), rows_per_orbit_(static_cast<int>(std::max<std::size_t>(rows_per_orbit, 1))) {}
  // A start of the scanner with this many orbits begins; then each orbit's
  // turn, the first of the start 0.
  void start(std::size_t orbits) {
    orbits_.store(static_cast<std::int64_t>(std::max<std::size_t>(orbits, 1)), std::memory_order_relaxed);
    orbit(0);
  }
  void orbit(std::size_t o) { orbit_.store(static_cast<std::int64_t>(o), std::memory_order_relaxed); }

  void advanced(int row, std::int64_t done, std::int64_t total) override {
    if (inner_ != nullptr) inner_->advanced(row % rows_per_orbit_, done, total);
  }
  // The orbits of a start have the same node positions (the step's). Every
  // orbit before the one whose turn it is has been handed on, all its node
  // positions computed: what is computed beyond them is the orbit's (and
  // some rows ahead of it).
  void computed(std::int64_t done, std::int64_t total) override {
    if (inner_ == nullptr) return;
    const std::int64_t each = total / orbits_.load(std::memory_order_relaxed);
    const std::int64_t before = each * orbit_.load(std::memory_order_relaxed);
    inner_->computed(std::clamp<std::int64_t>(done - before, 0, each), each);
  }

 private:
  ScanProgress* inner_;
  int rows_per_orbit_;
  std::atomic<std::int64_t> orbits_{1};
  std::atomic<std::int64_t> orbit_{0};
};

// The rows' latitudes as the scan takes them, rad.
std::vector<real> scan_latitudes(const request::Survey& survey) {
  std::vector<real> lat;
  lat.reserve(survey.latitudes_deg.size());
  for (double latitude : survey.latitudes_deg) lat.push_back(geometry::scan_latitude(latitude));
  return lat;
}

// The slant range of each elevation of an orbit, km.
std::vector<double> slant_ranges(double height_km, const std::vector<double>& elevations_deg) {
  std::vector<double> ranges;
  ranges.reserve(elevations_deg.size());
  for (double e : elevations_deg) ranges.push_back(geometry::slant_range(height_km, geometry::RAD * e).value());
  return ranges;
}

// What an orbit's cells take besides a row's sums.
struct CellTerms {
  real nrsteps = 0.0;
  real rate = 0.0;              // over the turning Earth, rad/s (with passes)
  std::vector<double> ranges;   // the slant range of each elevation, km (with slant ranges)
  std::vector<double> circles;  // the visibility circle of each elevation, rad (with revisit)
};

CellTerms cell_terms(const request::Request& request, const Orbit& orbit, const geometry::RunQuantities& q) {
  CellTerms terms;
  terms.nrsteps = q.nrsteps;
  if (request.slant_ranges) terms.ranges = slant_ranges(orbit.height_km, request.survey.elevations_deg);
  if (request.revisit) terms.circles = timeline::visibility_circles(orbit.height_km, request.survey.elevations_deg);
  // The rate over the turning Earth that makes arcs into durations: once per
  // orbit, outside the scan.
  if (request.passes) terms.rate = geometry::relative_rate(orbit.height_km, q.incl);
  return terms;
}

// What the time-domain figures of a row take besides its orbit: the
// window, the constellation and the latitudes, as the request has them.
struct RevisitTerms {
  bool on = false;
  request::Window window;
  request::Constellation constellation;
  std::vector<double> latitudes_deg;
  std::vector<double> longitudes_deg;  // station_longitudes
};

RevisitTerms revisit_terms(const request::Request& request) {
  if (!request.revisit) return {};
  return {true, request.window, request.constellation, request.survey.latitudes_deg,
          station_longitudes(request.window)};
}

// The time-domain figures of row j's cells: the constellation's passes over
// the row's latitude at each station longitude, through every elevation's
// circle, summarised over the longitudes. The satellites are formed here,
// row by row, so that what a start of the scan holds does not grow with
// their count.
void revisit_cells(const RevisitTerms& revisit, const Orbit& orbit, const CellTerms& terms, std::size_t j,
                   std::vector<request::Cell>& cells) {
  const request::Window& w = revisit.window;
  const request::Constellation& c = revisit.constellation;
  const std::vector<timeline::Motion> satellites = timeline::walker_motions(
      {orbit.height_km, orbit.inclination_deg, w.node_longitude_deg, w.j2}, {c.total, c.planes, c.phasing});
  const double latitude = revisit.latitudes_deg[j];
  const std::vector<std::vector<timeline::Figures>> all =
      timeline::longitude_figures(satellites, latitude, terms.circles, w.days, revisit.longitudes_deg);
  for (std::size_t l = 0; l < cells.size(); ++l) {
    const timeline::Summary summary = timeline::summarise(all[l]);
    cells[l].revisit_mean = static_cast<const request::Revisit&>(summary.mean);
    cells[l].revisit_worst = static_cast<const request::Revisit&>(summary.worst);
  }
}

// The cells of a row from its sums, one per elevation, with the pass
// figures and the slant ranges where they are asked for.
void form_cells(bool passes, bool slant_ranges, const CellTerms& terms, const geometry::RowSums& sums,
                std::vector<request::Cell>& cells) {
  for (std::size_t l = 0; l < cells.size(); ++l) {
    const geometry::CellFigures figures =
        geometry::cell_figures(sums.arcrad[l], passes ? sums.crossings[l] : 0, passes ? sums.longest[l] : real(0.0),
                               terms.nrsteps, terms.rate, passes);
    request::Cell& cell = cells[l];
    cell.minutes_per_day = figures.minutes_per_day.value();
    if (slant_ranges) cell.slant_range_km = terms.ranges[l];
    if (!passes) continue;
    const geometry::PassFigures& pass = figures.passes;
    cell.passes_per_day = pass.passes_per_day.value();
    cell.mean_pass_min.reset();
    cell.longest_pass_min.reset();
    if (!pass.has_passes) continue;
    cell.mean_pass_min = pass.mean_pass_min.value();
    cell.longest_pass_min = pass.longest_pass_min.value();
  }
}

// The text of each row of a start's orbits, made where its sums are formed:
// on the scan's threads, ahead of the row's turn, when the rows are whole
// units. Holds all it reads, since the scan's threads may hold it after the
// computation.
class RowTexts final : public RowFinish {
 public:
  RowTexts(const request::Request& request, std::vector<Orbit> orbits, std::vector<CellTerms> terms,
           std::size_t rows_per_orbit, std::shared_ptr<const RowText> maker)
      : passes_(request.passes),
        slant_ranges_(request.slant_ranges),
        revisit_(revisit_terms(request)),
        circles_(request.survey.elevations_deg.size()),
        orbits_(std::move(orbits)),
        terms_(std::move(terms)),
        rows_per_orbit_(rows_per_orbit),
        maker_(std::move(maker)) {}

  void hold(int count) override { texts_.resize(static_cast<std::size_t>(count)); }
  // Each slot's text is given its storage here, on the calling thread while
  // the helpers start, as long as a row of figures of 17 digits: a slot's
  // first text, made on a helper, took the program's one heap's lock, and
  // the helpers all filled their first slots at once. Where that row's text
  // cannot be had (no memory, or figures the format refuses), the slots get
  // their storage as they are filled.
  void prepare() override {
    if (orbits_.empty()) return;
    try {
      request::Cell figures;
      figures.minutes_per_day = 1234.5678901234567;
      figures.slant_range_km = 12345.678901234567;
      figures.passes_per_day = 12.345678901234567;
      figures.mean_pass_min = 12.345678901234567;
      figures.longest_pass_min = 12.345678901234567;
      if (revisit_.on) {
        request::Revisit r{12.345678901234567, 12.345678901234567, 1234.5678901234567, 1234.5678901234567,
                           1234.5678901234567, 1234.5678901234567, 12.345678901234567, 12.345678901234567};
        figures.revisit_mean = r;
        figures.revisit_worst = r;
      }
      std::string text;
      maker_->text(orbits_[0], 0, std::vector<request::Cell>(circles_, figures), text);
      const std::size_t length = text.size() + text.size() / 8 + 16;
      for (Text& slot : texts_) slot.text.reserve(length);
    } catch (const std::exception&) {
    }
  }
  void make(int j, const geometry::RowSums& sums, int slot) override {
    const std::size_t o = static_cast<std::size_t>(j) / rows_per_orbit_;
    // The cells of this thread's rows in one vector of its own: the threads
    // share one heap, whose lock they would otherwise take at every row.
    thread_local std::vector<request::Cell> cells;
    cells.assign(sums.arcrad.size(), request::Cell{});
    form_cells(passes_, slant_ranges_, terms_[o], sums, cells);
    if (revisit_.on)
      revisit_cells(revisit_, orbits_[o], terms_[o], static_cast<std::size_t>(j) % rows_per_orbit_, cells);
    // A slot's text keeps its storage from row to row, given in prepare().
    maker_->text(orbits_[o], static_cast<std::size_t>(j) % rows_per_orbit_, cells,
                 texts_[static_cast<std::size_t>(slot)].text);
  }
  // The slot gets the storage of the text taken before, for a row further on.
  void take(int, int slot) override { taken_.swap(texts_[static_cast<std::size_t>(slot)].text); }
  // The text of the row whose turn came last.
  const std::string& taken() const { return taken_; }

 private:
  bool passes_;
  bool slant_ranges_;
  RevisitTerms revisit_;
  std::size_t circles_;  // of every row
  std::vector<Orbit> orbits_;
  std::vector<CellTerms> terms_;
  std::size_t rows_per_orbit_;
  std::shared_ptr<const RowText> maker_;
  // A slot's text on a cache line of its own: the thread making it writes
  // its length at every piece, beside the slots other threads fill.
  struct alignas(64) Text {
    std::string text;
  };
  std::vector<Text> texts_;  // by slot
  std::string taken_;
};

// The terms of an orbit's row texts, added to `terms`; false when forming
// them reports or faults: the texts of its start's rows are then made at
// each orbit's turn, where their reports and fault belong.
bool add_cell_terms(const request::Request& request, const Orbit& orbit, const geometry::RunQuantities& run,
                    std::vector<CellTerms>& terms) {
  num::PendingReports left;
  left.run([&] { terms.push_back(cell_terms(request, orbit, run)); });
  return !left.reported() && !left.faulted();
}

// The cells of one orbit's rows, whose sums are the rows first,
// first + 1, ... of a scan already begun; with `texts`, the text of each row
// made by the scan.
void scan_orbit(const request::Request& request, const Orbit& orbit, const geometry::FormedRun& run,
                const std::vector<real>& lat, geometry::RowScans& rows, std::size_t first, Sink& sink,
                const RowTexts* texts) {
  if (texts != nullptr) {
    for (std::size_t j = 0; j < lat.size(); ++j) {
      sink.row_begin(orbit, j);
      rows.scan_row(static_cast<int>(first + j));
      sink.row_text(orbit, j, texts->taken());
    }
    return;
  }
  const CellTerms terms = cell_terms(request, orbit, run.q);
  const RevisitTerms revisit = revisit_terms(request);
  std::vector<request::Cell> cells(run.q.mindist.size());
  for (std::size_t j = 0; j < lat.size(); ++j) {
    sink.row_begin(orbit, j);
    const geometry::RowSums sums = rows.scan_row(static_cast<int>(first + j));
    form_cells(request.passes, request.slant_ranges, terms, sums, cells);
    if (revisit.on) revisit_cells(revisit, orbit, terms, j, cells);
    sink.row(orbit, j, cells);
  }
}

}  // namespace

bool Sink::orbit(const Orbit&, const geometry::FormedRun&) { return true; }

bool Sink::orbit_in_stages(const Orbit& orbit, geometry::FormedRun& run) {
  run.deliver();
  return this->orbit(orbit, run);
}

void Sink::step_too_small(const Orbit&) {}

void Sink::row_begin(const Orbit&, std::size_t) {}

void Sink::row_text(const Orbit&, std::size_t, const std::string&) {
  throw std::logic_error("engine: a row's text for a sink that makes none");
}

std::vector<double> station_longitudes(const request::Window& window) {
  return window.station_longitudes_deg.empty() ? timeline::even_longitudes(window.longitudes)
                                               : window.station_longitudes_deg;
}

OrbitRange orbit_range(const request::Request& request) {
  if (request.shards < 1 || request.shard < 1 || request.shard > request.shards)
    throw std::invalid_argument("engine: shard " + std::to_string(request.shard) + " of " +
                                std::to_string(request.shards) + " is not a part");
  const std::size_t orbits = request.orbits.count();
  const std::size_t each = orbits / request.shards, longer = orbits % request.shards;
  // Parts 1 .. longer hold each + 1 orbits; no product here can overflow.
  const auto start = [&](std::size_t part) { return part * each + std::min(part, longer); };
  return {start(request.shard - 1), start(request.shard)};
}

std::string too_many_node_positions() {
  return "more than " + std::to_string(geometry::max_node_positions) + " node positions";
}

std::optional<Refusal> refusal(const request::Request& request) {
  // The step alone decides the node positions: any orbit shows them.
  const geometry::FormedRun run = geometry::form_run(1.0, 0.0, request.survey.step_deg, {}, request.evaluation);
  // A step so small that RAD step underflows or TWOPI / scanstep overflows
  // faults as it is formed: too small as well.
  if (run.steps.faulted() || !geometry::node_positions_fit(run.q.nrsteps))
    return Refusal{Refusal::Subject::step, request.survey.step_deg, "is too small: " + too_many_node_positions()};
  for (double height : request.orbits.heights_km) {
    num::PendingReports slant_range;
    slant_range.run([&] { geometry::max_slant_range(height); });
    if (slant_range.reported())
      return Refusal{Refusal::Subject::height, height,
                     "is too low: below about 9.4e-14 km the model's slant range has no value"};
  }
  return std::nullopt;
}

namespace {

// The orbits of one start of the scanner, formed, with the rows of those
// that can be scanned and their texts' maker.
struct Start {
  std::vector<Orbit> orbit;
  std::vector<geometry::FormedRun> run;
  std::vector<geometry::RunQuantities> runs;
  std::vector<geometry::ScanRow> rows;
  // The terms of the rows' texts, while every orbit's formed without a
  // report; then the texts.
  std::vector<CellTerms> terms;
  bool with_texts = true;
  std::shared_ptr<RowTexts> texts;
  bool formed = false;  // every orbit of the start, and the texts
  // What forming it ahead threw (no memory): thrown at its turn, where
  // forming it then would have thrown it.
  std::exception_ptr failed;
};

}  // namespace

void compute(const request::Request& request, Sink& sink, const Scanning& scanning) {
  const std::vector<real> elevations = reals(request.survey.elevations_deg);
  const std::vector<real> lat = scan_latitudes(request.survey);
  const int threads = request.threads > 0 ? request.threads : hardware_threads();
  // The scanner's rows run on across the orbits of a start; the progress is
  // told each orbit's own row.
  RowsOfOrbits progress(scanning.progress, lat.size());
  // A row's time-domain figures take milliseconds: a whole row is a unit of
  // the threads however few the rows, so that the figures are made on them.
  const FastScanner threaded(threads, scanning.progress != nullptr ? &progress : nullptr,
                             request.revisit ? Cut::whole_rows : Cut::by_shape);
  const geometry::Scanner& scanner = scanning.scanner != nullptr ? *scanning.scanner : threaded;
  // The program's own scanner makes the rows' text where the sink has a way.
  const std::shared_ptr<const RowText> maker = scanning.scanner == nullptr ? sink.text_maker() : nullptr;
  const std::size_t inclinations = request.orbits.inclinations_deg.size();
  const OrbitRange orbits = orbit_range(request);
  const std::size_t orbits_per_start = std::max<std::size_t>(1, rows_per_start / std::max<std::size_t>(lat.size(), 1));
  // The orbits of a start are formed one by one from `next` on (what forming
  // each left is kept for its turn), up to the first that cannot be
  // scanned, whose turn ends the computation; then their rows' texts.
  std::size_t next = orbits.first;
  const auto form_orbit = [&](Start& start) {
    if (start.formed) return;
    if (next < orbits.end && start.orbit.size() < orbits_per_start) {
      const std::size_t index = next++;
      start.orbit.push_back({index, request.orbits.heights_km[index / inclinations],
                             request.orbits.inclinations_deg[index % inclinations]});
      start.run.push_back(geometry::form_run(start.orbit.back().height_km, start.orbit.back().inclination_deg,
                                             request.survey.step_deg, elevations, request.evaluation));
      if (scannable(start.run.back())) {
        start.runs.push_back(start.run.back().q);
        for (real row : lat) start.rows.push_back({static_cast<int>(start.runs.size() - 1), row});
        start.with_texts = start.with_texts && maker != nullptr &&
                           add_cell_terms(request, start.orbit.back(), start.runs.back(), start.terms);
        return;
      }
      next = orbits.end;
    }
    start.formed = true;
    if (start.with_texts && !start.runs.empty()) {
      start.texts = std::make_shared<RowTexts>(
          request, std::vector<Orbit>(start.orbit.begin(), start.orbit.begin() + std::ptrdiff_t(start.runs.size())),
          std::move(start.terms), lat.size(), maker);
    }
  };
  const auto form_start = [&](Start& start) {
    if (start.failed) std::rethrow_exception(start.failed);
    while (!start.formed) form_orbit(start);
  };
  // An orbit of the next start, formed while this one's are delivered.
  const auto form_ahead_orbit = [&](Start& start) {
    if (start.failed) return;
    try {
      form_orbit(start);
    } catch (...) {
      start.failed = std::current_exception();
    }
  };
  const bool form_ahead = !runner::address_space_limited();
  Start start;
  form_start(start);
  while (!start.orbit.empty()) {
    progress.start(start.runs.size());
    std::unique_ptr<geometry::RowScans> scans;
    if (start.texts != nullptr) {
      scans = threaded.start_finishing(std::move(start.runs), std::move(start.rows), request.passes, start.texts);
    } else if (!start.runs.empty()) {
      scans = scanner.start(std::move(start.runs), std::move(start.rows), request.passes);
    }
    // The next start is formed while this one's rows are scanned, an orbit
    // as each of these is delivered: the scan's threads run only so far
    // ahead of the sums, and forming it at once, between the starts or
    // here, left them idle for as long. Not under a limit on the address
    // space: the memory of two starts at once could leave too little for the
    // calling thread, which can finish the work alone.
    Start following;
    for (std::size_t o = 0; o < start.orbit.size(); ++o) {
      progress.orbit(o);
      // What forming the orbit's quantities left, delivered here whatever
      // the sink does: a fault ends the computation as it is delivered.
      geometry::FormedRun& run = start.run[o];
      run.steps.deliver();
      if (!geometry::node_positions_fit(run.q.nrsteps)) {
        sink.step_too_small(start.orbit[o]);
        return;
      }
      const bool scan = sink.orbit_in_stages(start.orbit[o], run);
      run.deliver();
      if (!scan) return;
      // Delivered without a fault, with node positions that fit: this is
      // one of the start's scannable runs.
      scan_orbit(request, start.orbit[o], run, lat, *scans, o * lat.size(), sink, start.texts.get());
      if (form_ahead) form_ahead_orbit(following);
    }
    if (!form_ahead) {
      scans.reset();
      start = Start();
    }
    form_start(following);
    start = std::move(following);
  }
}

}  // namespace engine
