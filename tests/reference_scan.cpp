/*
 * Sums the pass arcs of a latitude with a plain loop over the node positions, and runs any scanner
 * on a single row so that results can be compared. scan_sums does the arithmetic, and
 * ReferenceScanner offers it through the scanner interface by way of ReferenceRows. The single-row
 * helpers go the other way: they start the given scanner on one latitude and ask for row 0.
 */
#include "reference_scan.hpp"

#include "console/streams.hpp"
#include "geometry/node_passes.hpp"

namespace reference {

namespace {

class ReferenceRows final : public geometry::RowScans {
 public:
  ReferenceRows(std::vector<RunQuantities> runs, std::vector<geometry::ScanRow> rows, bool count_crossings)
      : runs_(std::move(runs)), rows_(std::move(rows)), count_crossings_(count_crossings) {}
  geometry::RowSums scan_row(int j) override {
    const geometry::ScanRow& row = rows_[static_cast<std::size_t>(j)];
    // row.run is an index into runs_, so several rows can share one run. Nothing is kept between
    // calls: asking for a row again scans it again.
    geometry::RowSums sums = scan_sums(row.lat, runs_[static_cast<std::size_t>(row.run)]);
    // Without counting, both vectors come back empty, not filled with zeros, so they must not be
    // indexed by circle.
    if (!count_crossings_) {
      sums.crossings.clear();
      sums.longest.clear();
    }
    return sums;
  }

 private:
  std::vector<RunQuantities> runs_;
  std::vector<geometry::ScanRow> rows_;
  bool count_crossings_;
};

}  // namespace

RunQuantities run_quantities(real height, real inclination, real step, const std::vector<real>& elevations) {
  geometry::FormedRun run = geometry::form_run(height, inclination, step, elevations, geometry::Evaluation::literal);
  run.deliver();
  // q is a member of a local, which a plain return would copy; the move comes after deliver()
  // because it empties run.q.
  return std::move(run.q);
}

geometry::RowSums scan_sums(real lat, const RunQuantities& q) {
  const std::size_t circles = q.mindist.size();
  geometry::RowSums sums{std::vector<real>(circles, real(0.0)), std::vector<std::int64_t>(circles, 0),
                         std::vector<real>(circles, real(0.0))};
  const std::int32_t n = geometry::node_positions(q.nrsteps);
  const geometry::ScanTerms run = geometry::scan_terms(q);
  const geometry::LatitudeTerms row = geometry::latitude_terms(lat);
  std::vector<geometry::PassArc> passes(circles);
  for (std::int32_t k = 0; k < n; ++k) {
    geometry::node_passes(k, row, run, passes.data());
    for (std::size_t l = 0; l < circles; ++l) {
      const geometry::PassArc& pass = passes[l];
      if (!pass.crosses) continue;
      // Rounding depends on the order of addition, so k must run upwards. Arcs of 3, 5 and 4 on
      // one circle give arcrad 12, crossings 3 and longest 5.
      sums.arcrad[l] += pass.artest;
      ++sums.crossings[l];
      if (pass.artest > sums.longest[l]) sums.longest[l] = pass.artest;
    }
  }
  return sums;
}

std::vector<real> scan_latitude(real lat, const RunQuantities& q) { return scan_sums(lat, q).arcrad; }

std::unique_ptr<geometry::RowScans> ReferenceScanner::begin(std::vector<RunQuantities> runs,
                                                            std::vector<geometry::ScanRow> rows,
                                                            bool count_crossings) const {
  return std::make_unique<ReferenceRows>(std::move(runs), std::move(rows), count_crossings);
}

std::vector<real> scan_row(real lat, const RunQuantities& q, const geometry::Scanner& scanner) {
  return scanner.start(q, {lat})->scan_row(0).arcrad;
}

geometry::RowSums scan_row_sums(real lat, const RunQuantities& q, const geometry::Scanner& scanner) {
  return scanner.start(q, {lat}, true)->scan_row(0);
}

ScanOutcome scan_outcome(real lat, const RunQuantities& q, const geometry::Scanner& scanner) {
  ScanOutcome outcome;
  console::MemoryOutput sink;
  {
    // The sink is declared outside this block so that it outlives the redirection and is read only
    // after that has ended.
    const num::ScopedReportSink reports(&sink);
    try {
      // A fault thrown here leaves all three vectors empty, while reports already written to the
      // sink are kept.
      const geometry::RowSums sums = scan_row_sums(lat, q, scanner);
      for (real sum : sums.arcrad) outcome.arcrad.push_back(sum.value());
      outcome.crossings = sums.crossings;
      for (real arc : sums.longest) outcome.longest.push_back(arc.value());
    } catch (const num::ArithmeticFault& fault) {
      outcome.fault = fault.fault;
    }
  }
  outcome.reports = sink.text();
  return outcome;
}

}  // namespace reference
