// The program's scanner: the node positions of a run's rows, cut into blocks
// and computed on several threads, each row's sums, reports and fault taken
// in order of node position on the calling thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "geometry/scan.hpp"

namespace engine {

using geometry::real;

// The threads that the hardware runs at once (those this process may use).
int hardware_threads();

// Told how far the scan has come, after each block that the sums took in.
class ScanProgress {
 public:
  // Row `row` has `done` of its `total` node positions in its sums.
  virtual void advanced(int row, std::int64_t done, std::int64_t total) = 0;

 protected:
  ~ScanProgress() = default;
};

// The program's scan: the node positions of all rows in blocks, on `threads`
// threads (the calling one among them), rows computed ahead of the one asked
// for; scans too small to gain from threads stay on the calling thread. The
// sums, the reports and a fault are the same bytes whatever the count.
class FastScanner final : public geometry::Scanner {
 public:
  explicit FastScanner(int threads = hardware_threads(), ScanProgress* progress = nullptr);
  int threads() const { return threads_; }

 private:
  std::unique_ptr<geometry::RowScans> begin(const geometry::RunQuantities& q, std::vector<real> lat,
                                            bool count_crossings) const override;
  int threads_;
  ScanProgress* progress_;
};

}  // namespace engine
