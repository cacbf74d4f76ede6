// The ring of result slots that the calling thread and its helpers share
// while they compute the units of one OrderedBlocks: which unit each slot
// holds and how far it is, the claims, the chains being absorbed, the ways to
// wait; and the helpers' lives, since they hold the ring as long as they run.
// For the runner's own files: OrderedBlocks (ordered_blocks.cpp) is its one
// user.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "numeric/pending_reports.hpp"
#include "runner/ordered_blocks.hpp"
#include "runner/platform.hpp"

namespace runner {

// The helpers hold the ring for as long as they run, which may be longer
// than the OrderedBlocks that started them: a helper that the system starts
// late finds the work stopped and ends, and a helper that the system stopped
// in the middle of a unit finishes it into the shared work; nobody waits for
// either.
class SharedRing {
 public:
  SharedRing(std::shared_ptr<BlockWork> work, std::int64_t units, int slots, int helpers, bool absorbs,
             std::vector<std::int64_t> chains);
  ~SharedRing();
  SharedRing(const SharedRing&) = delete;
  SharedRing& operator=(const SharedRing&) = delete;

  // Starts the helpers that helper `index` starts (0: the calling thread,
  // which starts helper 1; helper 1 starts the rest). When the system has no
  // more threads, fewer helpers run: the calling thread computes what nobody
  // else takes.
  static void start_helpers_from(const std::shared_ptr<SharedRing>& ring, int index);

  // The next unit that may be computed now, claimed and marked begun for the
  // thread that claims it; -1 when every unit is claimed, the ring is full,
  // or the slot of the next unit is still held by a unit that the calling
  // thread took over.
  std::int64_t claim() {
    std::int64_t unit = next_.load(std::memory_order_relaxed);
    for (;;) {
      if (!may_claim(unit)) return -1;
      if (next_.compare_exchange_weak(unit, unit + 1, std::memory_order_acq_rel, std::memory_order_relaxed)) {
        Slot& slot = slot_at(unit);
        slot.clock.store(platform::own_cpu_clock(), std::memory_order_relaxed);
        slot.began.store(platform::now_ns(), std::memory_order_relaxed);
        slot.state.store(state(unit, begun), std::memory_order_seq_cst);
        return unit;
      }
    }
  }

  // Loads here and below are sequentially consistent: a thread that is about
  // to sleep sets its flag, then looks again, and a thread that makes
  // progress stores it, then looks at the flag; so one of the two sees the
  // other, and no wake-up is lost.
  bool ready(std::int64_t unit) const {
    return slot_at(unit).state.load(std::memory_order_seq_cst) == state(unit, done);
  }

  // Computes a unit ahead of its turn: its reports and exception are kept in
  // its slot until then. A unit that runs out of memory is given back, for
  // the calling thread to compute at its turn; false then. A unit that the
  // calling thread took over meanwhile is dropped, and its slot freed.
  bool compute_kept(std::int64_t unit, int worker);

  // Whether a unit that is ready was given back (see compute_kept).
  bool given_back(std::int64_t unit) const { return slot_at(unit).given_back; }

  // Whether `unit` is absorbed (for work that absorbs), and with it every
  // unit of its chain before it.
  bool absorbed(std::int64_t unit) const { return chain_[chain_of(unit)].next.load(std::memory_order_seq_cst) > unit; }

  // Whether `unit` is done with nothing to hand back on the calling thread
  // (no reports, no exception, not given back), so that any thread may
  // absorb it. The slot may already hold a unit further on when `unit` has
  // been absorbed meanwhile: absorbed() tells.
  bool clean(std::int64_t unit) const {
    const Slot& slot = slot_at(unit);
    return slot.state.load(std::memory_order_seq_cst) == state(unit, done) &&
           slot.clean.load(std::memory_order_seq_cst);
  }

  // Absorbs the units of the chain of `unit` that are clean, in order, for
  // as long as the next one is; one thread at a time in each chain, the
  // chains side by side. A thread that finds another absorbing in the chain
  // leaves its unit to it: the absorbing thread looks again once it has let
  // go.
  void absorb_ready(std::int64_t unit);

  // Absorbs `unit`, the next of its chain, from `slot` on the calling
  // thread: a unit it computed itself, or one whose reports it has handed
  // back. No other thread absorbs it (it is not clean), but one may be
  // looking.
  void absorb_own(std::int64_t unit, int slot);

  // The calling thread's turn for a unit that is ready: the kept reports, then
  // the kept exception.
  void hand_over(std::int64_t unit) {
    Slot& slot = slot_at(unit);
    slot.reports.deliver();  // only reports: the exception is kept below
    // The exception leaves the slot: a helper may outlive the calling thread's
    // hold on the ring, and it should not be the one to free an exception
    // that the calling thread is handling.
    if (slot.error) std::rethrow_exception(std::exchange(slot.error, nullptr));
  }

  // Whether the calling thread, whose turn has come for `unit`, takes it over
  // from the thread computing it (see shared_ring.cpp); the other thread's
  // results are then dropped when it ends.
  bool take_over(std::int64_t unit);

  // Waits until `unit`, which another thread computes, is ready, until a unit
  // can be claimed, or until it is time to look at taking `unit` over.
  void await(std::int64_t unit);

  // The calling thread is done with `unit`: its slot may go to a unit further
  // on.
  void release(std::int64_t unit) {
    released_.store(unit + 1, std::memory_order_seq_cst);
    wake_after_release();
  }

  // The work is prepared: the helpers may claim units.
  void prepared();

  // Stops the helpers: none begins a unit once it has seen this. A helper
  // in the middle of a unit finishes it into the shared work.
  void stop();
  // Waits, for at most `most`, until every helper started has let go of
  // the ring (its thread ends a moment later).
  void await_helpers(std::chrono::microseconds most) const;

 private:
  // A slot's state: the unit in it and how far it is, 4 u + phase, or
  // free_slot.
  enum Phase : std::int64_t { begun = 0, done = 1, taken_over = 2 };
  static constexpr std::int64_t free_slot = -1;
  static constexpr std::int64_t state(std::int64_t unit, Phase phase) { return 4 * unit + phase; }
  static bool held_by_taken_over(std::int64_t state) { return state >= 0 && state % 4 == taken_over; }

  struct Slot {
    std::atomic<std::int64_t> state{free_slot};
    std::atomic<std::int64_t> began{0};                             // when the unit in it was claimed, ns
    std::atomic<platform::CpuClock> clock{platform::no_cpu_clock};  // of the thread that claimed it
    num::PendingReports reports;                                    // the unit's reports, held until its turn
    std::exception_ptr error;
    bool given_back = false;         // the unit ran out of memory: to be computed at its turn
    std::atomic<bool> clean{false};  // done with nothing to hand back: any thread may absorb it
  };

  // A running mean of the time a unit takes, and how long the calling thread
  // waits for a unit begun elsewhere before it takes it over: three times as
  // long, and at least 100 microseconds. A unit begun takes no wake-up;
  // what holds it up that long is most likely its thread stopped by the
  // system, for a millisecond or more.
  void learn(std::int64_t ns) {
    const std::int64_t mean = unit_ns_.load(std::memory_order_relaxed);
    unit_ns_.store(mean == 0 ? ns : mean + (ns - mean) / 8, std::memory_order_relaxed);
  }
  std::int64_t patience_ns() const {
    return std::max<std::int64_t>(3 * unit_ns_.load(std::memory_order_relaxed), 100000);
  }

  int slot_of(std::int64_t unit) const { return static_cast<int>(unit % slots_); }
  Slot& slot_at(std::int64_t unit) { return slot_[static_cast<std::size_t>(slot_of(unit))]; }
  const Slot& slot_at(std::int64_t unit) const { return slot_[static_cast<std::size_t>(slot_of(unit))]; }
  bool clean_within(std::int64_t unit, std::int64_t end) const { return unit < end && clean(unit); }

  // The chain of a unit; one chain, all units, unless the work gives more.
  std::size_t chain_of(std::int64_t unit) const {
    return static_cast<std::size_t>(std::upper_bound(chain_first_.begin(), chain_first_.end() - 1, unit) -
                                    chain_first_.begin() - 1);
  }

  // Frees the slots of the units absorbed before the first that is not, in
  // any chain (see shared_ring.cpp).
  void release_absorbed();
  // Wakes a helper that waits for a slot, and the calling thread waiting for
  // its unit to be absorbed.
  void wake_after_release();

  bool may_claim(std::int64_t unit) const {
    return unit < units_ && unit < released_.load(std::memory_order_seq_cst) + slots_ &&
           !held_by_taken_over(slot_at(unit).state.load(std::memory_order_seq_cst));
  }
  bool claimable() const { return may_claim(next_.load(std::memory_order_seq_cst)); }
  bool finished() const {
    return stopping_.load(std::memory_order_acquire) || next_.load(std::memory_order_relaxed) >= units_;
  }

  class HelperStart;
  // Starts helper `index` (1, 2, ...); false when the system has no thread for it.
  static bool start_helper(const std::shared_ptr<SharedRing>& ring, int index);
  // Helper `worker`'s life: it waits for the work's preparation, then claims
  // and computes units until none is left or the ring is stopped.
  void helper(int worker);
  // One claim and, when it succeeds, one unit; false when the helper is done.
  bool helper_step(int worker);

  std::shared_ptr<BlockWork> work_;
  std::int64_t units_;
  std::int64_t slots_;
  std::unique_ptr<Slot[]> slot_;
  int helpers_;   // helpers to start
  bool absorbs_;  // the work absorbs its units (absorb_in_turn, not take)
  // For work that absorbs: the first unit of each chain, and the units;
  // each chain's next unit to absorb and whether a thread is absorbing it.
  std::vector<std::int64_t> chain_first_;
  struct alignas(64) Chain {
    std::atomic<std::int64_t> next{0};
    std::atomic<bool> absorbing{false};
  };
  std::unique_ptr<Chain[]> chain_;
  platform::HelperStarts starts_;  // where the helpers start

  std::atomic<std::int64_t> next_{0};  // the first unit nobody has claimed
  // The first unit whose slot is still held: not yet released by the caller,
  // or, for work that absorbs, not yet absorbed.
  std::atomic<std::int64_t> released_{0};
  std::atomic<bool> stopping_{false};
  std::atomic<bool> prepared_{false};  // BlockWork::prepare has returned
  std::atomic<std::int64_t> unit_ns_{0};
  // The unit whose thread the calling thread watches for take_over, and
  // when and at what CPU time of that thread it last looked (its own).
  struct Watched {
    std::int64_t unit = -1;
    platform::CpuClock clock = platform::no_cpu_clock;
    std::int64_t since = 0;
    std::int64_t cpu = 0;
  };
  Watched watched_;

  std::mutex mutex_;
  std::condition_variable helpers_wake_;  // a unit became claimable, or stopping
  std::condition_variable caller_wake_;   // a unit became ready or claimable
  std::atomic<int> sleeping_helpers_{0};
  // The helpers started whose hold on the ring has not yet ended: shared with
  // them, so that each counts itself out after it has let go of the ring.
  std::shared_ptr<std::atomic<int>> running_helpers_ = std::make_shared<std::atomic<int>>(0);
  // The free slots that wake a helper asleep on a full ring.
  const std::int64_t wake_share_ = std::max<std::int64_t>(1, slots_ / 4);
  std::atomic<bool> caller_sleeping_{false};
};

}  // namespace runner
