// The rows of a run as units of ordered blocks: a block's arcs do not depend
// on any other block, so any thread may compute any block. What must follow
// the straightforward order is done on the calling thread, block after
// block: the sums (each arc added and rounded in order of k), the reports and
// a fault (handed back by the runner at the block's turn). Rows ahead of the
// one asked for are computed while the dialogue writes the earlier ones; the
// ring of block slots bounds how far ahead, and so the memory.
#include "skycov/row_scans.hpp"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "runner/ordered_blocks.hpp"

namespace skycov {

namespace {

using geometry::ELEVATIONS;
using geometry::real;

// Each thread gets at least this many node positions of the run (all rows
// together), some 0.6 ms of work: below it, starting a thread and handing
// blocks over cost as much as it saves. A run of fewer than twice as many
// (steps of about 0.5 degrees and more) stays on the calling thread.
constexpr std::int64_t positions_per_thread = 2048;

// Node positions per block: small enough that every thread gets several
// blocks of a row, large enough that taking a block costs little. The
// largest, some 0.3 ms of work, keeps short both the wait for a block whose
// thread the system has stopped for a while and the end of the scan, where
// the last blocks leave the other threads idle.
constexpr std::int32_t smallest_block = 64;
constexpr std::int32_t largest_block = 1024;

// Blocks per thread in a row's share.
constexpr int blocks_per_thread = 4;

// How far the threads may run ahead of the sums: a thread's share of the
// ring of block slots holds an eighth of its share of the run, at most 16384
// node positions (of five arcs, 640 KiB) and at least 4 blocks. A thread
// that the system stops for a while in the middle of a block then holds up
// only the sums, not the other threads, which go on with the blocks after
// it. A longer ring costs more than it saves: each slot's buffer is new
// memory the first time, and touching its pages (some 2 microseconds each)
// adds about a tenth to the block that first uses it.
constexpr std::int64_t positions_ahead_per_thread = 16384;
constexpr std::int64_t share_of_run_ahead = 8;
constexpr std::int64_t least_slots_per_thread = 4;

int threads_for(std::int64_t positions, int threads) {
  return static_cast<int>(std::clamp<std::int64_t>(positions / positions_per_thread, 1, std::max(threads, 1)));
}

// How a run's rows are cut into blocks.
struct Blocks {
  int threads;
  std::int32_t size;  // node positions per block
  std::int64_t per_row;
  std::int64_t units;  // blocks of all rows, row after row
  int slots;
};

Blocks blocks_for(std::int32_t n, int rows, int threads) {
  Blocks blocks{};
  const std::int64_t positions = static_cast<std::int64_t>(n) * rows;
  blocks.threads = threads_for(positions, threads);
  const std::int64_t share = n / (static_cast<std::int64_t>(blocks.threads) * blocks_per_thread);
  blocks.size = blocks.threads == 1
                    ? largest_block
                    : static_cast<std::int32_t>(std::clamp<std::int64_t>(share, smallest_block, largest_block));
  blocks.per_row = (static_cast<std::int64_t>(n) + blocks.size - 1) / blocks.size;
  blocks.units = blocks.per_row * rows;
  // On one thread nothing runs ahead: one slot, its buffer reused.
  const std::int64_t positions_ahead =
      std::min(positions_ahead_per_thread, positions / (blocks.threads * share_of_run_ahead));
  const std::int64_t ahead = blocks.threads == 1 ? 1 : std::max(least_slots_per_thread, positions_ahead / blocks.size);
  blocks.slots =
      static_cast<int>(std::clamp<std::int64_t>(blocks.threads * ahead, 1, std::max<std::int64_t>(blocks.units, 1)));
  return blocks;
}

class ThreadedRows final : public geometry::RowScans, private runner::BlockWork {
 public:
  ThreadedRows(const geometry::RunQuantities& q, const real* lat, int rows, int threads)
      : run_(geometry::scan_terms(q)),
        rows_(latitude_terms(lat, rows)),
        n_(geometry::node_positions(q.nrsteps)),
        blocks_(blocks_for(n_, rows, threads)),
        artest_(static_cast<std::size_t>(blocks_.slots)),
        runner_(*this, blocks_.units, blocks_.threads, blocks_.slots) {}

  void scan_row(int j, real arcrad[ELEVATIONS]) override {
    for (int l = 0; l < ELEVATIONS; ++l) arcrad[l] = 0.0;
    for (std::int64_t unit = j * blocks_.per_row; unit < (j + 1) * blocks_.per_row; ++unit) {
      const int slot = runner_.take(unit);
      geometry::add_arcs(artest_[static_cast<std::size_t>(slot)].data(), last(unit) - first(unit), arcrad);
      runner_.release(unit);
    }
  }

 private:
  static std::vector<geometry::LatitudeTerms> latitude_terms(const real* lat, int rows) {
    std::vector<geometry::LatitudeTerms> terms;
    for (int j = 0; j < rows; ++j) terms.push_back(geometry::latitude_terms(lat[j]));
    return terms;
  }

  // The node positions first(unit) <= k < last(unit) of the unit's row.
  std::int32_t first(std::int64_t unit) const {
    return static_cast<std::int32_t>(unit % blocks_.per_row * blocks_.size);
  }
  std::int32_t last(std::int64_t unit) const {
    return static_cast<std::int32_t>(std::min<std::int64_t>(n_, first(unit) + static_cast<std::int64_t>(blocks_.size)));
  }

  void compute(std::int64_t unit, int slot) override {
    // Each slot's buffer is allocated by the thread that first computes a
    // block there, so that the pages are touched in parallel.
    const std::size_t circles = ELEVATIONS;
    std::vector<real>& artest = artest_[static_cast<std::size_t>(slot)];
    const std::size_t arcs = circles * static_cast<std::size_t>(std::min(n_, blocks_.size));
    if (artest.size() != arcs) artest.resize(arcs);  // once per slot and run
    geometry::scan_nodes(rows_[static_cast<std::size_t>(unit / blocks_.per_row)], run_, first(unit), last(unit),
                         artest.data());
  }

  geometry::ScanTerms run_;
  std::vector<geometry::LatitudeTerms> rows_;
  std::int32_t n_;
  Blocks blocks_;
  std::vector<std::vector<real>> artest_;  // per slot: the arcs of its block, circle after circle
  runner::OrderedBlocks runner_;           // last: stopped before the storage it computes into goes
};

}  // namespace

int hardware_threads() { return runner::usable_cpus(); }

FastScanner::FastScanner(int threads) : threads_(std::max(threads, 1)) {}

int FastScanner::threads_for(std::int64_t positions) const { return skycov::threads_for(positions, threads_); }

std::unique_ptr<geometry::RowScans> FastScanner::start(const geometry::RunQuantities& q, const real* lat,
                                                       int rows) const {
  return std::make_unique<ThreadedRows>(q, lat, rows, threads_);
}

}  // namespace skycov
