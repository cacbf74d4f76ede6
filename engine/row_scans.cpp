// The rows of a scan as units of ordered blocks. A row's arcs do not depend
// on any other row, nor a block's on any other block, so any thread may
// compute any unit. What must follow the straightforward order is kept:
// each row's sums add its arcs in order of k, each rounded as it is added,
// and the reports and a fault are handed back by the runner at their unit's
// turn, on the calling thread.
//
// Two cuts, chosen by the survey's shape:
//  - whole rows, when there are many rows: the thread that computes a row
//    also sums it, so the calling thread only takes finished sums (the
//    runner's take and release), and a unit's slot holds a few sums instead
//    of the arcs of its node positions;
//  - blocks of node positions within the rows, when there are too few rows
//    to keep every thread busy to the end: whichever thread finds the next
//    block of a row finished adds it to the row's sums, the blocks of each
//    row in order (the runner's absorbed units, each row a chain).
// Rows ahead of the one asked for are computed while the caller writes the
// earlier ones; the ring of slots bounds how far ahead, and so the memory.
#include "engine/row_scans.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "runner/ordered_blocks.hpp"

namespace engine {

namespace {

// Each thread gets at least this many pass arcs of the scan (all rows and
// circles together: 2048 node positions of five circles), some 0.6 ms of
// work: below it, starting a thread and handing units over cost as much as
// it saves. A scan of fewer than twice as many (steps of about 0.5 degrees
// and more with the model's survey) stays on the calling thread.
constexpr std::int64_t arcs_per_thread = 2048 * 5;

// Whole rows when every thread gets at least this many. Fewer rows per
// thread leave the others idle at the end; more in blocks leave the threads
// taking in every block's arcs, most of them from another core's cache
// (bench/scan_benchmark BM_Cut; the figures in docs/performance.md).
constexpr std::int64_t whole_rows_per_thread = 4;

// Node positions per block: small enough that every thread gets several
// blocks of a row, large enough that taking a block costs little. The
// largest, some 0.3 ms of work, keeps short both the wait for a block whose
// thread the system has stopped for a while and the end of the scan, where
// the last blocks leave the other threads idle. A block holds 512 to 1024
// node positions of five circles, fewer of more circles (at least a batch
// of 32): blocks of some 20 microseconds of work left the threads waiting
// on each other (docs/performance.md). A whole row is scanned in batches of
// the largest block, into a buffer of the thread's own.
constexpr std::int64_t smallest_block_arcs = 512 * 5;
constexpr std::int64_t largest_block_arcs = 1024 * 5;
constexpr std::int64_t least_block = 32;

// Each thread's buffer lies this far from any other thread's, and the space
// between is never touched (address space alone: its pages are never mapped
// in). Threads whose buffers lay within some tens of KiB of each other's
// slowed each other's scans, though no cache line was shared
// (docs/performance.md).
constexpr std::size_t threads_apart = std::size_t{64} << 10;
using geometry::cache_line;
using geometry::whole_lines;

// The blocks of memory that the threads' scan scratches take, on whole
// cache lines: a thread takes one as it first scans and gives it back as it
// ends, for a thread that starts after it. Helpers live for one scan, and
// each taking a block of its own at every scan left the heap holding some
// of every scan's blocks (the helpers of one scan still ending as the next
// one's take theirs). Never destroyed: a helper may end after the program's
// static objects are gone.
class ScratchBlocks {
 public:
  struct Block {
    std::unique_ptr<std::byte[]> memory;
    std::size_t bytes = 0;  // on whole cache lines from at()
    std::byte* at() const { return geometry::on_cache_line(memory.get()); }
  };
  static ScratchBlocks& all() {
    static ScratchBlocks* const blocks = new ScratchBlocks;
    return *blocks;
  }
  // A block of at least `bytes`: the largest given back if it is as large,
  // else a new one.
  Block take(std::size_t bytes) {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (!free_.empty() && free_.back().bytes >= bytes) {
        Block block = std::move(free_.back());
        free_.pop_back();
        return block;
      }
    }
    return {std::unique_ptr<std::byte[]>(new std::byte[bytes + cache_line]), bytes};
  }
  void give(Block block) {
    const std::lock_guard<std::mutex> lock(mutex_);
    free_.push_back(std::move(block));
    // The largest last.
    for (std::size_t i = free_.size() - 1; i > 0 && free_[i - 1].bytes > free_[i].bytes; --i)
      std::swap(free_[i - 1], free_[i]);
  }

 private:
  std::mutex mutex_;
  std::vector<Block> free_;
};

// The calling thread's scan scratch for runs of up to `circles` circles,
// kept from unit to unit and from scan to scan for as long as the thread
// lives, in a block of its own. Its own, and not in a scan's storage: a
// helper that is ending holds its block alone, while a scan's storage that
// it held would stand beside the next scan's (in memory the threads write,
// a block of one's own served as well as one 64 KiB from any other's:
// docs/performance.md).
const geometry::ScanScratch& scan_scratch(int circles) {
  struct Held {
    ScratchBlocks::Block block;
    std::optional<geometry::ScanScratch> scratch;
    ~Held() {
      if (block.memory) ScratchBlocks::all().give(std::move(block));
    }
  };
  thread_local Held held;
  if (!held.scratch || held.scratch->circles() < circles) {
    held.scratch.reset();
    if (held.block.memory) ScratchBlocks::all().give(std::move(held.block));
    held.block = ScratchBlocks::all().take(geometry::ScanScratch::bytes(circles));
    held.scratch.emplace(held.block.at(), circles);
  }
  return *held.scratch;
}

// Blocks per thread in a row's share.
constexpr int blocks_per_thread = 4;

// How far the threads may run ahead of the sums. In blocks: a thread's share
// of the ring holds a quarter of its share of the scan, at most 16384 node
// positions of five circles (640 KiB of address space) and at least 4
// blocks. A block that takes long (its thread stopped by the system, or
// node positions whose tracks cross many circles, which cost tens of times
// more than others) then holds up only the sums, not the other threads,
// which go on with the blocks after it. A slot holds only what a block
// keeps (see keep_what_counts), a fraction of its arcs, so the pages the
// ring touches (each costly the first time) are a fraction of its size.
constexpr std::int64_t arcs_ahead_per_thread = 16384 * 5;
constexpr std::int64_t share_of_scan_ahead = 4;
constexpr std::int64_t least_slots_per_thread = 4;
// In whole rows a slot holds only a row's sums, so the ring can hold far
// more work: at least 16 rows per thread and 2^19 pass arcs (some 30 ms of
// a thread's work, longer than the system stops a thread for when other
// processes want its CPU), with at most 2^18 sums in all (6 MiB with the
// crossings and widest arcs).
constexpr std::int64_t least_rows_ahead_per_thread = 16;
constexpr std::int64_t row_arcs_ahead_per_thread = std::int64_t{1} << 19;
constexpr std::int64_t most_sums_ahead = std::int64_t{1} << 18;

// What the scan amounts to.
struct Shape {
  std::int64_t rows = 0;
  std::int64_t positions = 0;  // node positions of all rows
  std::int64_t arcs = 0;       // pass arcs of all rows (at least one per node position)
  std::int32_t longest_row = 0;
  int circles = 1;  // the most circles of any run, at least 1
  // Each row's sums are made into more where they are formed (RowFinish),
  // which is held for every row ahead.
  bool with_row_finish = false;
};

// How the rows are cut and computed.
struct Plan {
  int threads = 1;
  bool whole_rows = false;
  std::int32_t block = 1;  // node positions per block, or per batch of a whole row
  int slots = 1;
  std::size_t bytes_per_thread = 0;  // of the slots and buffers, about
};

// The plan on at most `threads` threads.
Plan plan_on(const Shape& shape, int threads, Cut cut) {
  Plan plan;
  plan.threads = static_cast<int>(std::clamp<std::int64_t>(shape.arcs / arcs_per_thread, 1, std::max(threads, 1)));
  plan.whole_rows = cut == Cut::whole_rows ||
                    (cut == Cut::by_shape && plan.threads > 1 && shape.rows >= whole_rows_per_thread * plan.threads);
  const std::int64_t smallest_block = std::max<std::int64_t>(smallest_block_arcs / shape.circles, least_block);
  const std::int64_t largest_block = std::max<std::int64_t>(largest_block_arcs / shape.circles, smallest_block);
  // A node position's arc and crossing of each circle in a buffer; a row's
  // sum, crossings and widest arc of each circle in a slot of whole rows.
  const auto arcs_bytes = static_cast<std::size_t>(shape.circles) * (sizeof(real) + 1);
  const auto sums_bytes = static_cast<std::size_t>(shape.circles) * (2 * sizeof(real) + sizeof(std::int64_t));
  // A thread's scratch (scan_scratch) and the space that keeps its buffer
  // apart.
  const std::size_t own_bytes = geometry::ScanScratch::bytes(shape.circles) + threads_apart;
  if (plan.whole_rows) {
    plan.threads = static_cast<int>(std::clamp<std::int64_t>(shape.rows, 1, plan.threads));
    plan.block = static_cast<std::int32_t>(std::clamp<std::int64_t>(shape.longest_row, 1, largest_block));
    const std::int64_t row_arcs = std::max<std::int64_t>(shape.arcs / std::max<std::int64_t>(shape.rows, 1), 1);
    // What is made of a row (its text: kilobytes for many elevations) is
    // held for every row ahead, so then only the fewest rows run ahead.
    const std::int64_t rows_ahead = shape.with_row_finish
                                        ? least_rows_ahead_per_thread
                                        : std::max(least_rows_ahead_per_thread, row_arcs_ahead_per_thread / row_arcs);
    const std::int64_t most = std::max<std::int64_t>(most_sums_ahead / shape.circles, plan.threads);
    plan.slots =
        plan.threads == 1
            ? 1
            : static_cast<int>(std::clamp<std::int64_t>(plan.threads * rows_ahead, 1, std::min(shape.rows, most)));
    plan.bytes_per_thread = static_cast<std::size_t>(plan.block) * arcs_bytes +
                            static_cast<std::size_t>(plan.slots / plan.threads) * sums_bytes + own_bytes;
    return plan;
  }
  const std::int64_t share = shape.longest_row / (static_cast<std::int64_t>(plan.threads) * blocks_per_thread);
  plan.block = static_cast<std::int32_t>(
      plan.threads == 1 ? largest_block : std::clamp<std::int64_t>(share, smallest_block, largest_block));
  // On one thread nothing runs ahead: one slot, its buffer reused.
  const std::int64_t positions_ahead =
      std::min(arcs_ahead_per_thread / shape.circles, shape.positions / (plan.threads * share_of_scan_ahead));
  const std::int64_t slots_per_thread =
      plan.threads == 1 ? 1 : std::max(least_slots_per_thread, positions_ahead / plan.block);
  const std::int64_t blocks = (shape.positions + plan.block - 1) / plan.block + shape.rows;  // at most this many
  plan.slots =
      static_cast<int>(std::clamp<std::int64_t>(plan.threads * slots_per_thread, 1, std::max<std::int64_t>(blocks, 1)));
  plan.bytes_per_thread =
      static_cast<std::size_t>((slots_per_thread + 1) * plan.block) * arcs_bytes + own_bytes;  // and its buffer
  return plan;
}

// The plan on at most `threads` threads and, under a limit on the address
// space, on as many as it leaves room for.
Plan plan_for(const Shape& shape, int threads, Cut cut) {
  Plan plan = plan_on(shape, threads, cut);
  // Fewer threads may each hold more of the ring: until the plan fits.
  for (;;) {
    const int room = runner::threads_with_room(plan.threads, plan.bytes_per_thread);
    if (room >= plan.threads) return plan;
    plan = plan_on(shape, room, cut);
  }
}

// The progress as the scan's threads tell it. The work holds it, and a
// helper may hold the work after the scan is gone: the scan cuts it off
// from the progress as it ends.
class ProgressRelay {
 public:
  explicit ProgressRelay(ScanProgress* progress) : progress_(progress) {}

  // Whether the threads' count is to be told now: at most every 10 ms, to
  // the one thread that asks first.
  bool due() {
    const std::int64_t now =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    std::int64_t next = next_ns_.load(std::memory_order_relaxed);
    return now >= next && next_ns_.compare_exchange_strong(next, now + every_ns, std::memory_order_relaxed);
  }
  void tell(std::int64_t done, std::int64_t total) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (progress_ == nullptr) return;
    // What the progress shows is no part of the scan: its failure (no
    // memory for the line's text) leaves the unit computed.
    try {
      progress_->computed(done, total);
    } catch (const std::exception&) {
    }
  }
  // Nothing is told from now on; waits for a thread that is telling.
  void cut() {
    const std::lock_guard<std::mutex> lock(mutex_);
    progress_ = nullptr;
  }

 private:
  static constexpr std::int64_t every_ns = 10'000'000;
  std::mutex mutex_;
  ScanProgress* progress_;
  std::atomic<std::int64_t> next_ns_{0};
};

// The scan of the rows as the runner's work: their storage, the plan it is
// cut by, and the computing of a unit. The calling thread takes the units
// from the runner and forms each row's sums from them (sums()).
class ScanWork final : public runner::BlockWork {
 public:
  ScanWork(std::vector<geometry::RunQuantities> runs, std::vector<geometry::ScanRow> rows, bool count_crossings,
           std::shared_ptr<RowFinish> finish)
      : runs_(std::move(runs)), rows_(std::move(rows)), count_crossings_(count_crossings), finish_(std::move(finish)) {
    for (const geometry::RunQuantities& run : runs_) positions_of_run_.push_back(geometry::node_positions(run.nrsteps));
    const Shape all = shape();
    stride_ = all.circles;
    positions_ = all.positions;
  }

  // The progress that the threads tell what they compute, before set_up.
  void tell_progress(std::shared_ptr<ProgressRelay> relay) { relay_ = std::move(relay); }

  Shape shape() const {
    Shape shape;
    shape.rows = static_cast<std::int64_t>(rows_.size());
    for (const geometry::RunQuantities& run : runs_)
      shape.circles = std::max(shape.circles, static_cast<int>(run.mindist.size()));
    for (const geometry::ScanRow& row : rows_) {
      const std::int32_t positions = positions_of_run_[static_cast<std::size_t>(row.run)];
      const std::int64_t circles = std::max<std::int64_t>(runs_[static_cast<std::size_t>(row.run)].mindist.size(), 1);
      shape.positions += positions;
      shape.arcs += positions * circles;
      shape.longest_row = std::max(shape.longest_row, positions);
    }
    shape.with_row_finish = finish_ != nullptr;
    return shape;
  }

  // Sets the work up by a plan: its storage, and the rows cut into units.
  void set_up(const Plan& plan) {
    plan_ = plan;
    lay_out_storage(plan);
    cut_into_units(plan);
    workers_ = std::vector<Worker>(static_cast<std::size_t>(plan.threads));
    // Whole rows are made where they are scanned, into the slot of their
    // sums; else each at its turn, into slot 0.
    if (finish_) finish_->hold(plan.whole_rows ? plan.slots + 1 : 1);
  }
  void prepare() override {
    if (finish_) finish_->prepare();
  }
  const Plan& plan() const { return plan_; }
  std::vector<std::int64_t> chains() const { return first_unit_; }
  std::int64_t units() const { return units_; }

  // The sums of row j, from its units taken in order.
  geometry::RowSums sums(int j, runner::OrderedBlocks& runner, ScanProgress* progress) {
    const std::int32_t positions = positions_in_row(static_cast<std::size_t>(j));
    geometry::RowSums sums;
    if (plan_.whole_rows) {
      const int slot = runner.take(j);
      sums_at(static_cast<std::size_t>(j), slot, sums);
      if (finish_) finish_->take(j, slot);
      runner.release(j);
      if (progress != nullptr) progress->advanced(j, positions, positions);
      return sums;
    }
    for (std::int64_t unit = first_unit_[static_cast<std::size_t>(j)];
         unit < first_unit_[static_cast<std::size_t>(j) + 1]; ++unit) {
      runner.absorb_in_turn(unit);
      if (progress != nullptr) progress->advanced(j, last(unit, static_cast<std::size_t>(j)), positions);
    }
    // A row of no node positions has sums of zero.
    if (alone_ && first_unit_[static_cast<std::size_t>(j)] == first_unit_[static_cast<std::size_t>(j) + 1])
      sums = zero_sums(circles_in_row(static_cast<std::size_t>(j)));
    else
      sums = std::move(row_sums_of(static_cast<std::size_t>(j)));
    if (finish_) {
      finish_->make(j, sums, 0);
      finish_->take(j, 0);
    }
    return sums;
  }

 private:
  // The storage of a plan, its slots (and one more for a unit that the
  // calling thread takes over) and each thread's own buffer, in one
  // allocation, made before the threads start and left untouched (a page is
  // first touched by the thread that computes in it): in blocks, the ring's
  // slots, each slot's arcs (and crossings) a cache line apart; then each
  // thread's buffer, threads_apart from any other's, where it computes a
  // batch of a whole row, or a block before it keeps what counts of it in
  // the block's slot; in whole rows, last, each slot's sums, a cache line
  // apart. Buffers allocated by the threads as they go made the heap grow
  // under them, and every thread's page faults waited on it; the sums are
  // set to zero by the thread that scans their row, not here while the
  // helpers wait to start.
  void lay_out_storage(const Plan& plan) {
    const auto slots = static_cast<std::size_t>(plan.slots) + 1;
    const std::size_t arcs = static_cast<std::size_t>(stride_) * static_cast<std::size_t>(plan.block);
    const std::size_t arc_bytes = whole_lines(arcs * sizeof(real));
    const std::size_t crossed_bytes = count_crossings_ ? whole_lines(arcs) : 0;
    const std::size_t slot_bytes =
        arc_bytes + crossed_bytes + whole_lines(static_cast<std::size_t>(stride_) * sizeof(std::int32_t));
    const std::size_t buffer_bytes = arc_bytes + crossed_bytes;
    const std::size_t own_bytes = buffer_bytes + threads_apart;
    const auto threads = static_cast<std::size_t>(plan.threads);
    const std::size_t block_slots = plan.whole_rows ? 0 : slots;
    const std::size_t real_sum_bytes = whole_lines(static_cast<std::size_t>(stride_) * sizeof(real));
    const std::size_t count_sum_bytes = whole_lines(static_cast<std::size_t>(stride_) * sizeof(std::int64_t));
    const std::size_t sums_bytes = real_sum_bytes + (count_crossings_ ? count_sum_bytes + real_sum_bytes : 0);
    const std::size_t sum_slots = plan.whole_rows ? slots : 0;
    const std::size_t own_at_byte = block_slots * slot_bytes + threads_apart;
    const std::size_t sums_at_byte = own_at_byte + threads * own_bytes;
    // operator new aligns to less than a cache line.
    ring_.reset(new std::byte[sums_at_byte + sum_slots * sums_bytes + cache_line]);
    std::byte* const first = geometry::on_cache_line(ring_.get());
    block_slots_ = std::vector<BlockSlot>(block_slots);
    for (std::size_t i = 0; i < block_slots; ++i) {
      std::byte* at = first + i * slot_bytes;
      block_slots_[i].artest = reinterpret_cast<real*>(at);
      if (count_crossings_) block_slots_[i].crossed = reinterpret_cast<std::uint8_t*>(at + arc_bytes);
      block_slots_[i].kept = reinterpret_cast<std::int32_t*>(at + arc_bytes + crossed_bytes);
    }
    buffers_.clear();
    for (std::size_t i = 0; i < threads; ++i) {
      std::byte* at = first + own_at_byte + i * own_bytes;
      buffers_.push_back(
          {reinterpret_cast<real*>(at), count_crossings_ ? reinterpret_cast<std::uint8_t*>(at + arc_bytes) : nullptr});
    }
    sum_slots_ = std::vector<RowSumSlot>(sum_slots);
    for (std::size_t i = 0; i < sum_slots; ++i) {
      std::byte* at = first + sums_at_byte + i * sums_bytes;
      sum_slots_[i].arcrad = reinterpret_cast<real*>(at);
      if (count_crossings_) {
        sum_slots_[i].crossings = reinterpret_cast<std::int64_t*>(at + real_sum_bytes);
        sum_slots_[i].longest = reinterpret_cast<real*>(at + real_sum_bytes + count_sum_bytes);
      }
    }
  }

  // The units of a plan: a row each in whole rows; in blocks, each row's
  // blocks after the rows before it, and the sums the blocks are absorbed
  // into.
  void cut_into_units(const Plan& plan) {
    units_ = static_cast<std::int64_t>(rows_.size());
    if (plan.whole_rows) {
      first_unit_ = {};
      row_sums_ = {};
      return;
    }
    first_unit_.assign(rows_.size() + 1, 0);
    for (std::size_t j = 0; j < rows_.size(); ++j)
      first_unit_[j + 1] = first_unit_[j] + (positions_in_row(j) + plan.block - 1) / plan.block;
    units_ = first_unit_.back();
    // The sums of each row, which the threads absorb blocks into ahead of
    // the calling thread, made here so that no helper allocates; alone, the
    // calling thread takes each row's sums before the next row begins.
    alone_ = plan.threads == 1;
    row_sums_ = std::vector<geometry::RowSums>(alone_ ? 1 : rows_.size());
    if (!alone_) {
      for (std::size_t j = 0; j < rows_.size(); ++j) row_sums_[j] = zero_sums(circles_in_row(j));
    }
  }

  std::int32_t positions_in_row(std::size_t j) const {
    return positions_of_run_[static_cast<std::size_t>(rows_[j].run)];
  }
  int circles_in_row(std::size_t j) const {
    return static_cast<int>(runs_[static_cast<std::size_t>(rows_[j].run)].mindist.size());
  }

  // The row of a block, and its node positions first(unit) <= k < last(unit).
  std::size_t row_of(std::int64_t unit) const {
    return static_cast<std::size_t>(std::upper_bound(first_unit_.begin(), first_unit_.end(), unit) -
                                    first_unit_.begin() - 1);
  }
  std::int32_t first(std::int64_t unit, std::size_t row) const {
    return static_cast<std::int32_t>((unit - first_unit_[row]) * plan_.block);
  }
  std::int32_t last(std::int64_t unit, std::size_t row) const {
    return static_cast<std::int32_t>(
        std::min<std::int64_t>(positions_in_row(row), std::int64_t{first(unit, row)} + plan_.block));
  }

  geometry::RowSums& row_sums_of(std::size_t row) { return row_sums_[row % row_sums_.size()]; }
  geometry::RowSums zero_sums(int circles) const {
    geometry::RowSums sums;
    sums.arcrad.assign(static_cast<std::size_t>(circles), real(0.0));
    if (count_crossings_) {
      sums.crossings.assign(static_cast<std::size_t>(circles), 0);
      sums.longest.assign(static_cast<std::size_t>(circles), real(0.0));
    }
    return sums;
  }

  // A block's arcs added to its row's sums, in order of k: the blocks of a
  // row come here one after the other, the first to sums of zero.
  void absorb(std::int64_t unit, int slot) override {
    const std::size_t row = row_of(unit);
    const int circles = circles_in_row(row);
    geometry::RowSums& sums = row_sums_of(row);
    if (alone_ && unit == first_unit_[row]) sums = zero_sums(circles);
    const BlockSlot& storage = block_slots_[static_cast<std::size_t>(slot)];
    geometry::add_arcs(storage.artest, storage.kept, circles, sums.arcrad.data());
    if (count_crossings_) {
      geometry::add_crossings(storage.artest, storage.crossed, storage.kept, circles, sums.crossings.data(),
                              sums.longest.data());
    }
  }

  // Where one block leaves its arcs, circle after circle, in the ring.
  struct BlockSlot {
    real* artest = nullptr;
    std::uint8_t* crossed = nullptr;  // when counting crossings
    std::int32_t* kept = nullptr;     // of each circle, the node positions that change its sums
  };
  // Where a whole row's sums are added up, in the ring's storage.
  struct RowSumSlot {
    real* arcrad = nullptr;
    std::int64_t* crossings = nullptr;  // when counting crossings
    real* longest = nullptr;            // when counting crossings
  };
  // Where one thread computes a block or a batch of a whole row, in the
  // ring's storage.
  struct Buffer {
    real* artest = nullptr;
    std::uint8_t* crossed = nullptr;  // when counting crossings
  };
  // What one thread keeps from unit to unit: the terms of the run it scanned
  // last.
  struct alignas(64) Worker {
    int run = -1;
    geometry::ScanTerms terms{};
    geometry::RowSums sums;  // of its last whole row, for the row's finish
    // The node positions it computed, written by its thread alone, read by
    // the thread that tells the progress.
    std::atomic<std::int64_t> computed{0};
  };

  // `positions` more node positions computed by `self`; the progress told
  // the count of all threads when it is due.
  void count(Worker& self, std::int64_t positions) {
    if (!relay_) return;
    self.computed.store(self.computed.load(std::memory_order_relaxed) + positions, std::memory_order_relaxed);
    if (!relay_->due()) return;
    std::int64_t done = 0;
    for (const Worker& worker : workers_) done += worker.computed.load(std::memory_order_relaxed);
    relay_->tell(done, positions_);
  }

  const geometry::ScanTerms& terms(Worker& worker, int run) {
    if (worker.run != run) {
      worker.run = -1;
      worker.terms = geometry::scan_terms(runs_[static_cast<std::size_t>(run)]);
      worker.run = run;
    }
    return worker.terms;
  }

  void compute(std::int64_t unit, int slot, int worker) override {
    Worker& self = workers_[static_cast<std::size_t>(worker)];
    if (plan_.whole_rows) {
      compute_row(static_cast<std::size_t>(unit), static_cast<std::size_t>(slot), self,
                  buffers_[static_cast<std::size_t>(worker)]);
      if (finish_) {
        sums_at(static_cast<std::size_t>(unit), slot, self.sums);
        finish_->make(static_cast<int>(unit), self.sums, slot);
      }
      return;
    }
    const std::size_t row = row_of(unit);
    const geometry::ScanRow& row_scanned = rows_[row];
    const geometry::ScanTerms& run = terms(self, row_scanned.run);
    const BlockSlot& storage = block_slots_[static_cast<std::size_t>(slot)];
    const std::int32_t k0 = first(unit, row);
    const std::int32_t k1 = last(unit, row);
    const Buffer& buffer = buffers_[static_cast<std::size_t>(worker)];
    geometry::scan_nodes(geometry::latitude_terms(row_scanned.lat), run, k0, k1, scan_scratch(stride_), buffer.artest,
                         buffer.crossed);
    // From this thread's own buffer, still in its cache, only the node
    // positions that change the sums go to the slot: the thread that absorbs
    // the block, often another, reads only those.
    geometry::keep_what_counts(buffer.artest, buffer.crossed, k1 - k0, run.circles(), storage.artest, storage.crossed,
                               storage.kept);
    count(self, k1 - k0);
  }

  // A whole row, batch after batch into the worker's buffer, each batch's
  // arcs added to the slot's sums in order of k.
  void compute_row(std::size_t j, std::size_t slot, Worker& self, const Buffer& buffer) {
    const geometry::ScanRow& row = rows_[j];
    const geometry::ScanTerms& run = terms(self, row.run);
    const int circles = run.circles();
    const std::int32_t n = positions_in_row(j);
    const RowSumSlot& storage = sum_slots_[slot];
    real* arcrad = storage.arcrad;
    std::fill(arcrad, arcrad + circles, real(0.0));
    std::int64_t* crossings = storage.crossings;
    real* longest = storage.longest;
    if (count_crossings_) {
      std::fill(crossings, crossings + circles, 0);
      std::fill(longest, longest + circles, real(0.0));
    }
    const geometry::LatitudeTerms lat = geometry::latitude_terms(row.lat);
    for (std::int32_t k0 = 0; k0 < n; k0 = k0 + std::min(plan_.block, n - k0)) {
      const std::int32_t count = std::min(plan_.block, n - k0);
      geometry::scan_nodes(lat, run, k0, k0 + count, scan_scratch(stride_), buffer.artest, buffer.crossed);
      geometry::add_arcs(buffer.artest, count, circles, arcrad);
      if (count_crossings_) geometry::add_crossings(buffer.artest, buffer.crossed, count, circles, crossings, longest);
      this->count(self, count);
    }
  }

  // In whole rows, the sums of row j in slot `slot`, into `sums` (whose
  // storage a thread keeps from row to row).
  void sums_at(std::size_t j, int slot, geometry::RowSums& sums) const {
    const int circles = circles_in_row(j);
    const RowSumSlot& storage = sum_slots_[static_cast<std::size_t>(slot)];
    sums.arcrad.assign(storage.arcrad, storage.arcrad + circles);
    if (count_crossings_) {
      sums.crossings.assign(storage.crossings, storage.crossings + circles);
      sums.longest.assign(storage.longest, storage.longest + circles);
    }
  }

  std::vector<geometry::RunQuantities> runs_;
  std::vector<geometry::ScanRow> rows_;
  std::vector<std::int32_t> positions_of_run_;  // node positions of each run
  bool count_crossings_;
  std::shared_ptr<RowFinish> finish_;     // or none
  int stride_ = 1;                        // sums per slot: the most circles of any run
  std::int64_t positions_ = 0;            // of all rows
  std::shared_ptr<ProgressRelay> relay_;  // or none
  Plan plan_;
  std::int64_t units_ = 0;
  // In blocks: the first unit of each row (and the count of all units), and
  // the ring's slots.
  std::vector<std::int64_t> first_unit_;
  std::vector<BlockSlot> block_slots_;
  std::vector<Buffer> buffers_;              // one per thread
  std::unique_ptr<std::byte[]> ring_;        // the slots' storage
  std::vector<geometry::RowSums> row_sums_;  // by row, or one reused when alone
  bool alone_ = true;
  std::vector<RowSumSlot> sum_slots_;  // in whole rows: the sums of each slot
  std::vector<Worker> workers_;
};

// The scans of the rows: the work shared with the runner's team, which
// holds it until its last thread is done with it.
class ThreadedRowScans final : public geometry::RowScans {
 public:
  ThreadedRowScans(std::vector<geometry::RunQuantities> runs, std::vector<geometry::ScanRow> rows, bool count_crossings,
                   std::shared_ptr<RowFinish> finish, int threads, ScanProgress* progress, Cut cut)
      : work_(std::make_shared<ScanWork>(std::move(runs), std::move(rows), count_crossings, std::move(finish))),
        progress_(progress) {
    if (progress_ != nullptr) {
      relay_ = std::make_shared<ProgressRelay>(progress_);
      work_->tell_progress(relay_);
    }
    const Shape shape = work_->shape();
    try {
      work_->set_up(plan_for(shape, threads, cut));
    } catch (const std::bad_alloc&) {
      // No memory for the threads' units: the calling thread scans alone,
      // block by block, in one slot.
      work_->set_up(plan_for(shape, 1, Cut::blocks));
    }
    // In blocks, each row's blocks are a chain: the rows are absorbed side by
    // side, each in order.
    runner_.emplace(work_, work_->units(), work_->plan().threads, work_->plan().slots,
                    work_->plan().whole_rows ? runner::Intake::taken : runner::Intake::absorbed, work_->chains());
  }

  // A helper that goes on computing tells the progress no more.
  ~ThreadedRowScans() override {
    if (relay_) relay_->cut();
  }
  ThreadedRowScans(const ThreadedRowScans&) = delete;
  ThreadedRowScans& operator=(const ThreadedRowScans&) = delete;

  geometry::RowSums scan_row(int j) override { return work_->sums(j, *runner_, progress_); }

 private:
  std::shared_ptr<ScanWork> work_;
  ScanProgress* progress_;
  std::shared_ptr<ProgressRelay> relay_;         // with a progress
  std::optional<runner::OrderedBlocks> runner_;  // last: stopped first
};

}  // namespace

int hardware_threads() { return runner::usable_cpus(); }

FastScanner::FastScanner(int threads, ScanProgress* progress, Cut cut)
    : threads_(std::max(threads, 1)), progress_(progress), cut_(cut) {}

std::unique_ptr<geometry::RowScans> FastScanner::begin(std::vector<geometry::RunQuantities> runs,
                                                       std::vector<geometry::ScanRow> rows,
                                                       bool count_crossings) const {
  return std::make_unique<ThreadedRowScans>(std::move(runs), std::move(rows), count_crossings, nullptr, threads_,
                                            progress_, cut_);
}

std::unique_ptr<geometry::RowScans> FastScanner::start_finishing(std::vector<geometry::RunQuantities> runs,
                                                                 std::vector<geometry::ScanRow> rows,
                                                                 bool count_crossings,
                                                                 std::shared_ptr<RowFinish> finish) const {
  return std::make_unique<ThreadedRowScans>(std::move(runs), std::move(rows), count_crossings, std::move(finish),
                                            threads_, progress_, cut_);
}

}  // namespace engine
