// The program's scanner: the node positions of all rows of a run in blocks,
// computed on threads, each row's sums formed in order.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "geometry/scan.hpp"

namespace skycov {

using geometry::real;

// The threads that the hardware runs at once (those this process may use).
int hardware_threads();

// The node positions of all rows in blocks, on `threads` threads (the
// calling one among them), rows computed ahead of the one asked for; scans
// too small to gain from threads stay on the calling thread. The sums, the
// reports and a fault are the same bytes whatever the count.
class FastScanner final : public geometry::Scanner {
 public:
  explicit FastScanner(int threads = hardware_threads());
  std::unique_ptr<geometry::RowScans> start(const geometry::RunQuantities& q, std::vector<real> lat) const override;
  int threads() const { return threads_; }

 private:
  int threads_;
};

}  // namespace skycov
