// The straightforward pass-arc scan: every math function called in the
// model's literal order, one node position after the other, on the calling
// thread. It is the oracle of the shipped scan in the tests and its baseline
// in the benchmarks; the program itself does not use it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "geometry/scan.hpp"

namespace reference {

using geometry::RunQuantities;
using num::real;

// The run's quantities as form_run forms them for the literal evaluation, with
// every report and a fault delivered at once.
RunQuantities run_quantities(real height, real inclination, real step, const std::vector<real>& elevations);

// Scan latitude: arcrad[l] is the sum of the pass arcs of k = 0, 1, ..., n - 1
// in that order, each added as it is found, crossings[l] the count of node
// positions whose track crosses circle l and longest[l] the widest of their
// arcs. Every node position is solved on its own by geometry::node_passes:
// for a literal run the literal forms geometry::node_triangle and
// geometry::pass_arc, which call every math function anew in the model's
// order; for a sound run the same with the band's passes in the sound form.
geometry::RowSums scan_sums(real lat, const RunQuantities& q);
// Its arcrad.
std::vector<real> scan_latitude(real lat, const RunQuantities& q);

// Scans each row with scan_sums when the row is asked for, on the calling
// thread, reporting straight to its report sink.
class ReferenceScanner final : public geometry::Scanner {
 private:
  std::unique_ptr<geometry::RowScans> begin(std::vector<RunQuantities> runs, std::vector<geometry::ScanRow> rows,
                                            bool count_crossings) const override;
};

// The sums of the single row at latitude lat, scanned by `scanner`.
std::vector<real> scan_row(real lat, const RunQuantities& q, const geometry::Scanner& scanner);
geometry::RowSums scan_row_sums(real lat, const RunQuantities& q, const geometry::Scanner& scanner);

// Everything that the scan of one row by `scanner` leaves: its sums (the
// crossings and widest arcs too), its reports in order, and its fault.
struct ScanOutcome {
  std::vector<double> arcrad;
  std::vector<std::int64_t> crossings;
  std::vector<double> longest;
  std::string reports;
  std::optional<num::Fault> fault;
};
ScanOutcome scan_outcome(real lat, const RunQuantities& q, const geometry::Scanner& scanner);

}  // namespace reference
