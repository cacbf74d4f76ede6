// The program's scanner: the node positions of the rows, in units that fit
// the survey's shape (whole rows, or blocks within rows when there are few),
// computed on several threads; each row's sums, reports and fault taken in
// order on the calling thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "geometry/scan.hpp"

namespace engine {

using geometry::real;

// The threads that the hardware runs at once (those this process may use).
int hardware_threads();

// Told how far the scan has come, after each unit that the sums took in.
class ScanProgress {
 public:
  // Row `row` has `done` of its `total` node positions in its sums.
  virtual void advanced(int row, std::int64_t done, std::int64_t total) = 0;

 protected:
  ~ScanProgress() = default;
};

// How the scan cuts its rows into units of work.
enum class Cut {
  by_shape,    // as the survey's shape asks (below)
  whole_rows,  // one row per unit, summed where it is computed
  blocks,      // blocks of node positions within the rows, summed on the calling thread
};

// The program's scan, on `threads` threads (the calling one among them),
// rows computed ahead of the one asked for; scans too small to gain from
// threads stay on the calling thread. By its shape, a survey of many rows
// goes a whole row per unit and one of few rows in blocks within its rows.
// The sums, the reports and a fault are the same bytes whatever the count
// of threads and the cut.
class FastScanner final : public geometry::Scanner {
 public:
  explicit FastScanner(int threads = hardware_threads(), ScanProgress* progress = nullptr, Cut cut = Cut::by_shape);
  int threads() const { return threads_; }

 private:
  std::unique_ptr<geometry::RowScans> begin(std::vector<geometry::RunQuantities> runs,
                                            std::vector<geometry::ScanRow> rows, bool count_crossings) const override;
  int threads_;
  ScanProgress* progress_;
  Cut cut_;
};

}  // namespace engine
