// The program's scanner: the node positions of a run's rows, cut into blocks
// and computed on a pool of threads, while the calling thread adds each block
// to its row's sums in order of k and hands on the block's reports.
//
// A block's arcs do not depend on any other block, so any thread may compute
// any block. What must follow the straightforward order is done on the
// calling thread, block after block: the sums (each arc added and rounded in
// order of k), the reports (replayed line by line), and a fault (thrown when
// its block's turn comes, after the reports that precede it). Rows ahead of
// the one asked for are computed while the dialogue writes the earlier ones;
// a ring of block slots bounds how far ahead, and so the memory.
#include "skycov/row_scans.hpp"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

namespace skycov {

using geometry::LatitudeTerms;
using geometry::RunQuantities;
using geometry::ScanTerms;

namespace {

// Each thread gets at least this many pass arcs of the run (all rows and
// circles together; 2048 node positions of five circles), some 0.6 ms of
// work: below it, starting a thread and handing blocks over cost as much as
// it saves. A run of fewer than twice as many (steps of about 0.5 degrees
// and more with the model's survey) stays on the calling thread.
constexpr std::int64_t arcs_per_thread = 2048 * 5;

// Node positions per block: small enough that every thread gets several
// blocks of a row, large enough that taking a block costs little; a block
// holds at most 4096 node positions of five circles.
constexpr std::int32_t smallest_block = 64;
constexpr std::int64_t largest_block_arcs = 4096 * 5;

// Blocks per thread in a row's share, and block slots per thread in the
// ring: how far the pool may run ahead of the sums (at most 4 blocks of
// 4096 x 5 arcs, 640 KiB, per thread).
constexpr int blocks_per_thread = 4;
constexpr int slots_per_thread = 4;

// A hint to the processor that this thread is waiting in a loop.
inline void pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// The reports of one block, kept until the block's turn comes.
class BlockReports final : public num::ReportSink {
 public:
  void write(std::string_view line) override { text_.append(line); }
  // Writes the kept lines to the calling thread's sink, one write per line.
  void replay() const {
    num::ReportSink* sink = num::report_sink();
    std::size_t start = 0;
    while (start < text_.size()) {
      std::size_t end = text_.find('\n', start);
      end = end == std::string::npos ? text_.size() : end + 1;
      if (sink != nullptr) sink->write(std::string_view(text_).substr(start, end - start));
      start = end;
    }
  }
  void clear() { text_.clear(); }

 private:
  std::string text_;
};

// One slot of the ring: a block of node positions and what its scan left.
struct Block {
  std::atomic<std::int64_t> completed{-1};  // the unit whose arcs, reports and fault are here
  std::vector<real> artest;                 // circles x block size
  BlockReports reports;
  bool faulted = false;
  num::Fault fault = num::Fault::invalid;
};

int threads_for(std::int64_t arcs, int threads) {
  return static_cast<int>(std::clamp<std::int64_t>(arcs / arcs_per_thread, 1, std::max(threads, 1)));
}

class ThreadedRows final : public geometry::RowScans {
 public:
  ThreadedRows(const RunQuantities& q, const std::vector<real>& lat, int threads);
  ~ThreadedRows() override;
  ThreadedRows(const ThreadedRows&) = delete;
  ThreadedRows& operator=(const ThreadedRows&) = delete;

  std::vector<real> scan_row(int j) override;

 private:
  // Helper i (1-based) starts helpers 2i and 2i+1, so the pool is up after
  // a few thread starts in a row rather than one per helper.
  void helper(int i);
  void start_helper(int i);
  // Claims the next unit, when its slot is free, and computes it there with
  // the lock released; false when no unit can be claimed now.
  bool compute_next(std::unique_lock<std::mutex>& lock);
  // Computes a unit into its slot; a fault is kept, not thrown.
  void compute(std::int64_t unit, Block& block);
  Block& slot(std::int64_t unit) { return blocks_[static_cast<std::size_t>(unit % slots_)]; }
  bool claimable() const { return next_unit_ < units_ && next_unit_ < consumed_ + slots_; }
  // Waits for a unit that another thread computes, with the lock released.
  void await(std::int64_t unit, std::unique_lock<std::mutex>& lock);

  ScanTerms run_;
  std::vector<LatitudeTerms> rows_;
  std::int32_t n_;
  std::int32_t block_size_;
  std::int64_t blocks_per_row_;
  std::int64_t units_;
  std::unique_ptr<Block[]> blocks_;
  std::int64_t slots_;
  // Helper i at index i (index 0 unused: the calling thread); each is
  // started and joined by its parent.
  struct Helper {
    std::thread thread;
    std::atomic<bool> placed{false};  // its parent has chosen its first CPU
  };
  std::unique_ptr<Helper[]> helpers_;
  int helper_count_ = 0;   // including index 0
  cpu_set_t allowed_;      // the CPUs this process may use
  std::vector<int> cpus_;  // the same, in order, starting after the calling thread's

  std::mutex mutex_;
  std::condition_variable work_ready_;  // a unit became claimable, or stopping
  std::condition_variable block_done_;  // a helper finished a unit
  std::int64_t next_unit_ = 0;          // the first unit nobody has claimed
  std::int64_t consumed_ = 0;           // the first unit not yet added to its row
  bool stopping_ = false;
};

ThreadedRows::ThreadedRows(const RunQuantities& q, const std::vector<real>& lat, int threads)
    : run_(geometry::scan_terms(q)), n_(geometry::node_positions(q.nrsteps)) {
  for (real row : lat) rows_.push_back(geometry::latitude_terms(row));
  const auto rows = static_cast<std::int64_t>(rows_.size());
  const std::int64_t circles = std::max(run_.circles(), 1);
  threads = threads_for(static_cast<std::int64_t>(n_) * rows * circles, threads);
  const std::int64_t share = n_ / (static_cast<std::int64_t>(threads) * blocks_per_thread);
  const std::int64_t largest_block = std::max<std::int64_t>(largest_block_arcs / circles, smallest_block);
  block_size_ = static_cast<std::int32_t>(
      threads == 1 ? largest_block : std::clamp<std::int64_t>(share, smallest_block, largest_block));
  blocks_per_row_ = (static_cast<std::int64_t>(n_) + block_size_ - 1) / block_size_;
  units_ = blocks_per_row_ * rows;
  slots_ = std::clamp<std::int64_t>(static_cast<std::int64_t>(threads) * slots_per_thread, 1,
                                    std::max<std::int64_t>(units_, 1));
  // Each slot's buffer is allocated by the thread that first computes a block
  // there, so that the pages are touched in parallel rather than here.
  blocks_ = std::make_unique<Block[]>(static_cast<std::size_t>(slots_));
  helper_count_ = threads;
  helpers_ = std::make_unique<Helper[]>(static_cast<std::size_t>(threads));
  if (threads > 1 && units_ > 1) {
    CPU_ZERO(&allowed_);
    if (sched_getaffinity(0, sizeof allowed_, &allowed_) == 0) {
      const int here = sched_getcpu();
      std::vector<int> before;
      for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &allowed_)) (cpu <= here ? before : cpus_).push_back(cpu);
      }
      cpus_.insert(cpus_.end(), before.begin(), before.end());
    }
    start_helper(1);
  }
}

ThreadedRows::~ThreadedRows() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  work_ready_.notify_all();
  if (helper_count_ > 1 && helpers_[1].thread.joinable()) helpers_[1].thread.join();
}

void ThreadedRows::start_helper(int i) {
  if (i >= helper_count_) return;
  Helper& helper = helpers_[static_cast<std::size_t>(i)];
  try {
    helper.thread = std::thread(&ThreadedRows::helper, this, i);
  } catch (const std::system_error&) {
    // Fewer helpers: the calling thread computes what nobody else takes.
    return;
  }
  // A new thread waits on its parent's CPU, which is busy computing, for
  // milliseconds before the scheduler moves it. Put it on a CPU of its own
  // (helper i on the i-th after the calling thread's); it frees itself to
  // move again once it runs.
  if (!cpus_.empty()) {
    cpu_set_t first;
    CPU_ZERO(&first);
    CPU_SET(cpus_[static_cast<std::size_t>(i - 1) % cpus_.size()], &first);
    pthread_setaffinity_np(helper.thread.native_handle(), sizeof first, &first);
  }
  helper.placed.store(true, std::memory_order_release);
}

void ThreadedRows::helper(int i) {
  while (!helpers_[static_cast<std::size_t>(i)].placed.load(std::memory_order_acquire)) std::this_thread::yield();
  if (!cpus_.empty()) pthread_setaffinity_np(pthread_self(), sizeof allowed_, &allowed_);
  start_helper(2 * i);
  start_helper(2 * i + 1);
  {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      work_ready_.wait(lock, [this] { return stopping_ || next_unit_ >= units_ || claimable(); });
      if (stopping_ || next_unit_ >= units_) break;
      compute_next(lock);
      block_done_.notify_one();
    }
  }
  for (int child : {2 * i, 2 * i + 1}) {
    if (child < helper_count_ && helpers_[static_cast<std::size_t>(child)].thread.joinable()) {
      helpers_[static_cast<std::size_t>(child)].thread.join();
    }
  }
}

bool ThreadedRows::compute_next(std::unique_lock<std::mutex>& lock) {
  if (!claimable()) return false;
  const std::int64_t unit = next_unit_++;
  Block& block = slot(unit);
  lock.unlock();
  compute(unit, block);
  lock.lock();
  block.completed.store(unit, std::memory_order_release);
  return true;
}

void ThreadedRows::await(std::int64_t unit, std::unique_lock<std::mutex>& lock) {
  // A block is a matter of microseconds to a millisecond; on some machines
  // waking a sleeping thread takes as long. So look again for a while first.
  const Block& block = slot(unit);
  lock.unlock();
  const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(50);
  while (block.completed.load(std::memory_order_acquire) != unit && std::chrono::steady_clock::now() < until) {
    for (int i = 0; i < 16; ++i) pause();
  }
  lock.lock();
  if (block.completed.load(std::memory_order_acquire) != unit) block_done_.wait(lock);
}

void ThreadedRows::compute(std::int64_t unit, Block& block) {
  const LatitudeTerms& row = rows_[static_cast<std::size_t>(unit / blocks_per_row_)];
  const std::int64_t first = unit % blocks_per_row_ * block_size_;
  const auto k0 = static_cast<std::int32_t>(first);
  const auto k1 = static_cast<std::int32_t>(std::min<std::int64_t>(n_, first + block_size_));
  const std::size_t arcs =
      static_cast<std::size_t>(run_.circles()) * static_cast<std::size_t>(std::min(n_, block_size_));
  if (block.artest.size() != arcs) block.artest.resize(arcs);  // once per slot and run
  block.reports.clear();
  block.faulted = false;
  const num::ScopedReportSink reports(&block.reports);
  try {
    geometry::scan_nodes(row, run_, k0, k1, block.artest.data());
  } catch (const num::ArithmeticFault& fault) {
    block.faulted = true;
    block.fault = fault.fault;
  }
}

std::vector<real> ThreadedRows::scan_row(int j) {
  std::vector<real> arcrad(static_cast<std::size_t>(run_.circles()), real(0.0));
  for (std::int64_t unit = j * blocks_per_row_; unit < (j + 1) * blocks_per_row_; ++unit) {
    Block& block = slot(unit);
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // Until the block is done, this thread computes the next unclaimed one:
      // the block itself when nobody has taken it, else one further ahead.
      while (block.completed.load(std::memory_order_acquire) != unit) {
        if (!compute_next(lock)) await(unit, lock);
      }
    }
    block.reports.replay();
    if (block.faulted) num::raise(block.fault);
    const std::int64_t first = unit % blocks_per_row_ * block_size_;
    geometry::add_arcs(block.artest.data(),
                       static_cast<std::int32_t>(std::min<std::int64_t>(n_, first + block_size_) - first),
                       run_.circles(), arcrad.data());
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      consumed_ = unit + 1;
    }
    work_ready_.notify_one();
  }
  return arcrad;
}

}  // namespace

int hardware_threads() {
  int threads = static_cast<int>(std::thread::hardware_concurrency());
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
    const int usable = CPU_COUNT(&allowed);
    if (usable > 0 && (threads <= 0 || usable < threads)) threads = usable;
  }
  return std::max(threads, 1);
}

FastScanner::FastScanner(int threads) : threads_(std::max(threads, 1)) {}

std::unique_ptr<geometry::RowScans> FastScanner::start(const RunQuantities& q, std::vector<real> lat) const {
  return std::make_unique<ThreadedRows>(q, lat, threads_);
}

}  // namespace skycov
