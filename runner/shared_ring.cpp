#include "runner/shared_ring.hpp"

#include <chrono>
#include <new>

namespace runner {

SharedRing::SharedRing(std::shared_ptr<BlockWork> work, std::int64_t units, int slots, int helpers, bool absorbs,
                       std::vector<std::int64_t> chains)
    : work_(std::move(work)),
      units_(units),
      slots_(slots),
      slot_(std::make_unique<Slot[]>(static_cast<std::size_t>(slots))),
      helpers_(helpers),
      absorbs_(absorbs),
      chain_first_(std::move(chains)) {
  if (chain_first_.size() < 2) chain_first_ = {0, units};
  chain_ = std::make_unique<Chain[]>(chain_first_.size() - 1);
  for (std::size_t chain = 0; chain + 1 < chain_first_.size(); ++chain) chain_[chain].next.store(chain_first_[chain]);
}

SharedRing::~SharedRing() = default;

bool SharedRing::compute_kept(std::int64_t unit, int worker) {
  Slot& slot = slot_at(unit);
  slot.reports.clear();
  slot.error = nullptr;
  slot.given_back = false;
  const std::int64_t began = platform::now_ns();
  {
    const num::ScopedReportSink reports(&slot.reports);
    try {
      work_->compute(unit, slot_of(unit), worker);
    } catch (const std::bad_alloc&) {
      slot.given_back = true;
    } catch (...) {
      slot.error = std::current_exception();
    }
  }
  if (slot.given_back) slot.reports.clear();  // made again at the unit's turn
  const bool computed = !slot.given_back;
  slot.clean.store(computed && !slot.error && !slot.reports.reported(), std::memory_order_relaxed);
  std::int64_t expected = state(unit, begun);
  if (slot.state.compare_exchange_strong(expected, state(unit, done), std::memory_order_seq_cst)) {
    learn(platform::now_ns() - began);
    if (caller_sleeping_.load(std::memory_order_seq_cst)) {
      { const std::lock_guard<std::mutex> lock(mutex_); }
      caller_wake_.notify_one();
    }
  } else {
    slot.reports.clear();
    slot.error = nullptr;
    slot.given_back = false;
    slot.state.store(free_slot, std::memory_order_seq_cst);
    const std::lock_guard<std::mutex> lock(mutex_);
    helpers_wake_.notify_all();
    caller_wake_.notify_one();
  }
  return computed;
}

void SharedRing::absorb_ready(std::int64_t unit) {
  if (unit >= units_) return;
  const std::size_t index = chain_of(unit);
  Chain& chain = chain_[index];
  const std::int64_t end = chain_first_[index + 1];
  while (clean_within(chain.next.load(std::memory_order_seq_cst), end)) {
    if (chain.absorbing.exchange(true, std::memory_order_seq_cst)) return;
    for (std::int64_t next = chain.next.load(std::memory_order_seq_cst); clean_within(next, end); ++next) {
      work_->absorb(next, slot_of(next));
      chain.next.store(next + 1, std::memory_order_seq_cst);
      release_absorbed();
    }
    chain.absorbing.store(false, std::memory_order_seq_cst);
  }
}

void SharedRing::absorb_own(std::int64_t unit, int slot) {
  Chain& chain = chain_[chain_of(unit)];
  while (chain.absorbing.exchange(true, std::memory_order_seq_cst)) platform::pause();
  work_->absorb(unit, slot);
  chain.next.store(unit + 1, std::memory_order_seq_cst);
  release_absorbed();
  chain.absorbing.store(false, std::memory_order_seq_cst);
  absorb_ready(unit + 1);
}

// The calling thread takes a unit over when it has taken far longer than a
// unit takes: the system has most likely stopped the thread computing it for
// a while (its CPU wanted by other work), and computing the unit again beats
// waiting.
//
// A unit may also take long on a thread that runs all the while (node
// positions whose tracks cross many circles cost tens of times more than
// others). So, once the unit has taken that long, the CPU clock of its
// thread is read, and read again after a while (a tenth of the patience, at
// least 20 microseconds): when the thread ran for at least half of that
// while, the unit is left to finish, and looked at again later. The clock is
// read only here, never for a unit that finishes in time.
bool SharedRing::take_over(std::int64_t unit) {
  Slot& slot = slot_at(unit);
  std::int64_t expected = state(unit, begun);
  if (slot.state.load(std::memory_order_seq_cst) != expected) return false;
  const std::int64_t now = platform::now_ns();
  if (now - slot.began.load(std::memory_order_relaxed) < patience_ns()) return false;
  const platform::CpuClock clock = slot.clock.load(std::memory_order_relaxed);
  const std::int64_t cpu = platform::cpu_ns(clock);
  if (cpu >= 0) {
    if (watched_.unit != unit || watched_.clock != clock) {
      watched_ = Watched{unit, clock, now, cpu};
      return false;
    }
    const std::int64_t since = now - watched_.since;
    if (since < std::max<std::int64_t>(patience_ns() / 10, 20000)) return false;
    const bool ran = cpu - watched_.cpu >= since / 2;
    watched_ = Watched{unit, clock, now, cpu};
    if (ran) return false;
  }
  return slot.state.compare_exchange_strong(expected, state(unit, taken_over), std::memory_order_seq_cst);
}

void SharedRing::await(std::int64_t unit) {
  if (platform::spin_until([&] { return ready(unit) || claimable() || absorbed(unit); })) return;
  const Slot& slot = slot_at(unit);
  const std::int64_t from = slot.state.load(std::memory_order_seq_cst) == state(unit, begun)
                                ? slot.began.load(std::memory_order_relaxed)
                                : platform::now_ns();
  const auto until = std::chrono::steady_clock::time_point(std::chrono::nanoseconds(from + patience_ns()));
  std::unique_lock<std::mutex> lock(mutex_);
  caller_sleeping_.store(true, std::memory_order_seq_cst);
  while (!ready(unit) && !claimable() && !absorbed(unit)) {
    if (caller_wake_.wait_until(lock, until) == std::cv_status::timeout) break;
  }
  caller_sleeping_.store(false, std::memory_order_relaxed);
}

// A helper asleep on a full ring is woken once a share of the ring is free
// again, or once what is free holds every unit left: each wake-up, a system
// call that costs about as much as a small unit, is then worth several
// units, not one apiece.
void SharedRing::wake_after_release() {
  const std::int64_t next = next_.load(std::memory_order_seq_cst);
  const std::int64_t free = released_.load(std::memory_order_seq_cst) + slots_ - next;
  if (sleeping_helpers_.load(std::memory_order_seq_cst) > 0 && (free >= wake_share_ || next + free >= units_)) {
    { const std::lock_guard<std::mutex> lock(mutex_); }
    helpers_wake_.notify_one();
  }
  if (caller_sleeping_.load(std::memory_order_seq_cst)) {
    { const std::lock_guard<std::mutex> lock(mutex_); }
    caller_wake_.notify_one();
  }
}

// A unit's slot goes to a unit further on only once every unit before it is
// absorbed too. Any thread may call this, at any time after absorbing: what
// it finds absorbed stays absorbed.
void SharedRing::release_absorbed() {
  std::int64_t upto = released_.load(std::memory_order_seq_cst);
  for (;;) {
    if (upto >= units_) break;
    const std::int64_t next = chain_[chain_of(upto)].next.load(std::memory_order_seq_cst);
    if (next <= upto) break;
    upto = next;
  }
  std::int64_t was = released_.load(std::memory_order_seq_cst);
  while (was < upto) {
    if (released_.compare_exchange_weak(was, upto, std::memory_order_seq_cst)) {
      wake_after_release();
      return;
    }
  }
}

void SharedRing::prepared() {
  prepared_.store(true, std::memory_order_seq_cst);
  const std::lock_guard<std::mutex> lock(mutex_);
  helpers_wake_.notify_all();
}

void SharedRing::stop() {
  stopping_.store(true, std::memory_order_seq_cst);
  const std::lock_guard<std::mutex> lock(mutex_);
  helpers_wake_.notify_all();
}

void SharedRing::await_helpers(std::chrono::microseconds most) const {
  platform::spin_until([this] { return running_helpers_->load(std::memory_order_acquire) == 0; }, most);
}

// The helpers

// What a new helper runs: the starts it makes, then its own units. It holds
// the ring until it ends.
class SharedRing::HelperStart final : public platform::HelperBody {
 public:
  HelperStart(std::shared_ptr<SharedRing> ring, int index)
      : ring_(std::move(ring)), running_(ring_->running_helpers_), index_(index) {
    running_->fetch_add(1, std::memory_order_relaxed);
  }
  ~HelperStart() override {
    ring_.reset();
    running_->fetch_sub(1, std::memory_order_release);
  }
  void run() override {
    start_helpers_from(ring_, index_);
    ring_->helper(index_);
  }

 private:
  std::shared_ptr<SharedRing> ring_;
  std::shared_ptr<std::atomic<int>> running_;  // the ring's count of its helpers
  int index_;                                  // 1, 2, ...
};

bool SharedRing::start_helper(const std::shared_ptr<SharedRing>& ring, int index) {
  std::unique_ptr<HelperStart> start;
  try {
    start = std::make_unique<HelperStart>(ring, index);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return ring->starts_.start(std::move(start));
}

// The calling thread (index 0) starts helper 1, and helper 1 starts all the
// others, one after the other, before it computes: the calling thread spends
// one thread start before it computes, and each new helper is placed by the
// system while only the calling thread and the starter are known to be
// running, so that no two of the team first wait on one CPU. A tree of
// starters, each starting two, put new helpers on the CPU of a helper that
// had begun computing, where one waited for the other's time slice
// (docs/ordered-blocks.md). No more helpers start once every unit is claimed.
void SharedRing::start_helpers_from(const std::shared_ptr<SharedRing>& ring, int index) {
  if (index == 0) {
    if (ring->helpers_ >= 1) start_helper(ring, 1);
    return;
  }
  if (index != 1) return;
  for (int child = 2; child <= ring->helpers_ && !ring->finished(); ++child) {
    if (!start_helper(ring, child)) return;
  }
}

// A helper waits this long, awake, for the work's preparation on the
// calling thread, which ends in well under a millisecond.
constexpr std::chrono::microseconds preparation_spin_time(2000);

void SharedRing::helper(int worker) {
  const auto ready_to_claim = [this] {
    return prepared_.load(std::memory_order_seq_cst) || stopping_.load(std::memory_order_seq_cst);
  };
  if (!platform::spin_until(ready_to_claim, preparation_spin_time)) {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!ready_to_claim()) helpers_wake_.wait(lock);
  }
  while (helper_step(worker)) {
    if (finished()) return;
    if (claimable()) continue;
    // The ring is full (the calling thread has not yet taken the units
    // ahead), or the next unit's slot is still held by a taken-over unit.
    if (platform::spin_until([this] { return claimable() || finished(); })) continue;
    std::unique_lock<std::mutex> lock(mutex_);
    sleeping_helpers_.fetch_add(1, std::memory_order_seq_cst);
    while (!claimable() && !finished()) helpers_wake_.wait(lock);
    sleeping_helpers_.fetch_sub(1, std::memory_order_relaxed);
  }
}

bool SharedRing::helper_step(int worker) {
  if (stopping_.load(std::memory_order_seq_cst)) return false;
  const std::int64_t unit = claim();
  if (unit < 0) return true;
  // A helper that ran out of memory leaves the rest to the others.
  if (!compute_kept(unit, worker)) return false;
  if (absorbs_) absorb_ready(unit);
  return true;
}

}  // namespace runner
