// The program's scanner: the node positions of a run's rows, cut into blocks
// and computed on several threads, each row's sums, reports and fault taken
// in order of node position on the calling thread.
#pragma once

#include <cstdint>
#include <memory>

#include "geometry/scan.hpp"

namespace skycov {

// The threads that the hardware runs at once (those this process may use).
int hardware_threads();

// The program's scan: the node positions of all rows in blocks, on `threads`
// threads (the calling one among them), rows computed ahead of the one asked
// for; scans too small to gain from threads stay on the calling thread. The
// sums, the reports and a fault are the same bytes whatever the count.
class FastScanner final : public geometry::Scanner {
 public:
  explicit FastScanner(int threads = hardware_threads());
  std::unique_ptr<geometry::RowScans> start(const geometry::RunQuantities& q, const geometry::real* lat,
                                            int rows) const override;
  int threads() const { return threads_; }
  // The threads a scan of this many node positions (all rows) runs on.
  int threads_for(std::int64_t positions) const;

 private:
  int threads_;
};

}  // namespace skycov
