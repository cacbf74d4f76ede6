// The rows of a run as units of ordered blocks: a block's arcs do not depend
// on any other block, so any thread may compute any block. What must follow
// the straightforward order is done on the calling thread, block after
// block: the sums (each arc added and rounded in order of k), the reports and
// a fault (handed back by the runner at the block's turn). Rows ahead of the
// one asked for are computed while the dialogue writes the earlier ones; the
// ring of block slots bounds how far ahead, and so the memory.
#include "engine/row_scans.hpp"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "runner/ordered_blocks.hpp"

namespace engine {

namespace {

// Each thread gets at least this many pass arcs of the run (all rows and
// circles together: 2048 node positions of five circles), some 0.6 ms of
// work: below it, starting a thread and handing blocks over cost as much as
// it saves. A run of fewer than twice as many (steps of about 0.5 degrees
// and more with the model's survey) stays on the calling thread.
constexpr std::int64_t arcs_per_thread = 2048 * 5;

// Node positions per block: small enough that every thread gets several
// blocks of a row, large enough that taking a block costs little. The
// largest, some 0.3 ms of work, keeps short both the wait for a block whose
// thread the system has stopped for a while and the end of the scan, where
// the last blocks leave the other threads idle.
// A block holds at most 1024 node positions of five circles, fewer of more.
constexpr std::int32_t smallest_block = 64;
constexpr std::int64_t largest_block_arcs = 1024 * 5;

// Blocks per thread in a row's share.
constexpr int blocks_per_thread = 4;

// How far the threads may run ahead of the sums: a thread's share of the
// ring of block slots holds an eighth of its share of the run, at most 16384
// node positions of five circles (640 KiB) and at least 4 blocks. A thread
// that the system stops for a while in the middle of a block then holds up
// only the sums, not the other threads, which go on with the blocks after
// it. A longer ring costs more than it saves: each slot's buffer is new
// memory the first time, and touching its pages (some 2 microseconds each)
// adds about a tenth to the block that first uses it.
constexpr std::int64_t arcs_ahead_per_thread = 16384 * 5;
constexpr std::int64_t share_of_run_ahead = 8;
constexpr std::int64_t least_slots_per_thread = 4;

int threads_for(std::int64_t arcs, int threads) {
  return static_cast<int>(std::clamp<std::int64_t>(arcs / arcs_per_thread, 1, std::max(threads, 1)));
}

// How a run's rows are cut into blocks.
struct Blocks {
  int threads;
  std::int32_t size;  // node positions per block
  std::int64_t per_row;
  std::int64_t units;  // blocks of all rows, row after row
  int slots;
};

Blocks blocks_for(std::int32_t n, int rows, int circles, int threads) {
  Blocks blocks{};
  const std::int64_t arcs_per_position = std::max(circles, 1);
  blocks.threads = threads_for(static_cast<std::int64_t>(n) * rows * arcs_per_position, threads);
  const std::int64_t share = n / (static_cast<std::int64_t>(blocks.threads) * blocks_per_thread);
  const std::int64_t largest_block = std::max<std::int64_t>(largest_block_arcs / arcs_per_position, smallest_block);
  blocks.size = static_cast<std::int32_t>(
      blocks.threads == 1 ? largest_block : std::clamp<std::int64_t>(share, smallest_block, largest_block));
  blocks.per_row = (static_cast<std::int64_t>(n) + blocks.size - 1) / blocks.size;
  blocks.units = blocks.per_row * rows;
  // On one thread nothing runs ahead: one slot, its buffer reused.
  const std::int64_t positions = static_cast<std::int64_t>(n) * rows;
  const std::int64_t positions_ahead =
      std::min(arcs_ahead_per_thread / arcs_per_position, positions / (blocks.threads * share_of_run_ahead));
  const std::int64_t slots_per_thread =
      blocks.threads == 1 ? 1 : std::max(least_slots_per_thread, positions_ahead / blocks.size);
  blocks.slots = static_cast<int>(
      std::clamp<std::int64_t>(blocks.threads * slots_per_thread, 1, std::max<std::int64_t>(blocks.units, 1)));
  return blocks;
}

class ThreadedRows final : public geometry::RowScans, private runner::BlockWork {
 public:
  ThreadedRows(const geometry::RunQuantities& q, const std::vector<real>& lat, bool count_crossings, int threads,
               ScanProgress* progress)
      : run_(geometry::scan_terms(q)),
        rows_(latitude_terms(lat)),
        n_(geometry::node_positions(q.nrsteps)),
        count_crossings_(count_crossings),
        progress_(progress),
        blocks_(blocks_for(n_, static_cast<int>(rows_.size()), run_.circles(), threads)),
        slots_(static_cast<std::size_t>(blocks_.slots)),
        runner_(*this, blocks_.units, blocks_.threads, blocks_.slots) {}

  geometry::RowSums scan_row(int j) override {
    const auto circles = static_cast<std::size_t>(run_.circles());
    geometry::RowSums sums;
    sums.arcrad.assign(circles, real(0.0));
    if (count_crossings_) {
      sums.crossings.assign(circles, 0);
      sums.longest.assign(circles, real(0.0));
    }
    for (std::int64_t unit = j * blocks_.per_row; unit < (j + 1) * blocks_.per_row; ++unit) {
      const Slot& slot = slots_[static_cast<std::size_t>(runner_.take(unit))];
      const std::int32_t count = last(unit) - first(unit);
      geometry::add_arcs(slot.artest.data(), count, run_.circles(), sums.arcrad.data());
      if (count_crossings_) {
        geometry::add_crossings(slot.artest.data(), slot.crossed.data(), count, run_.circles(), sums.crossings.data(),
                                sums.longest.data());
      }
      runner_.release(unit);
      if (progress_ != nullptr) progress_->advanced(j, last(unit), n_);
    }
    return sums;
  }

 private:
  static std::vector<geometry::LatitudeTerms> latitude_terms(const std::vector<real>& lat) {
    std::vector<geometry::LatitudeTerms> terms;
    for (real row : lat) terms.push_back(geometry::latitude_terms(row));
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
    const auto circles = static_cast<std::size_t>(run_.circles());
    Slot& storage = slots_[static_cast<std::size_t>(slot)];
    const std::size_t arcs = circles * static_cast<std::size_t>(std::min(n_, blocks_.size));
    if (storage.artest.size() != arcs) {  // once per slot and run
      storage.artest.resize(arcs);
      if (count_crossings_) storage.crossed.resize(arcs);
    }
    geometry::scan_nodes(rows_[static_cast<std::size_t>(unit / blocks_.per_row)], run_, first(unit), last(unit),
                         storage.artest.data(), count_crossings_ ? storage.crossed.data() : nullptr);
  }

  // What one block leaves, circle after circle.
  struct Slot {
    std::vector<real> artest;
    std::vector<std::uint8_t> crossed;  // when counting crossings
  };

  geometry::ScanTerms run_;
  std::vector<geometry::LatitudeTerms> rows_;
  std::int32_t n_;
  bool count_crossings_;
  ScanProgress* progress_;
  Blocks blocks_;
  std::vector<Slot> slots_;       // per slot of the ring
  runner::OrderedBlocks runner_;  // last: stopped before the storage it computes into goes
};

}  // namespace

int hardware_threads() { return runner::usable_cpus(); }

FastScanner::FastScanner(int threads, ScanProgress* progress) : threads_(std::max(threads, 1)), progress_(progress) {}

std::unique_ptr<geometry::RowScans> FastScanner::begin(const geometry::RunQuantities& q, std::vector<real> lat,
                                                       bool count_crossings) const {
  return std::make_unique<ThreadedRows>(q, lat, count_crossings, threads_, progress_);
}

}  // namespace engine
