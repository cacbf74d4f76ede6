#include "runner/ordered_blocks.hpp"

#include <algorithm>
#include <chrono>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "runner/platform.hpp"
#include "runner/shared_ring.hpp"

namespace runner {

OrderedBlocks::OrderedBlocks(std::shared_ptr<BlockWork> work, std::int64_t units, int threads, int slots, Intake intake,
                             std::vector<std::int64_t> chains)
    : work_(std::move(work)),
      threads_(static_cast<int>(std::clamp<std::int64_t>(std::min<std::int64_t>(threads, units), 1, 1 << 16))),
      slots_(static_cast<int>(std::clamp<std::int64_t>(slots, 1, std::max<std::int64_t>(units, 1)))) {
  threads_ = threads_with_room(threads_);
  if (threads_ > 1) {
    try {
      ring_ = std::make_shared<SharedRing>(work_, units, slots_, threads_ - 1, intake == Intake::absorbed,
                                           std::move(chains));
    } catch (const std::bad_alloc&) {
      threads_ = 1;  // no memory for a team: the calling thread computes alone
    }
  }
  if (!ring_) {
    work_->prepare();
    return;
  }
  SharedRing::start_helpers_from(ring_, 0);
  try {
    work_->prepare();
  } catch (...) {
    ring_->stop();
    throw;
  }
  ring_->prepared();
}

// How long the end of the work waits for its helpers to end: at the end of
// a scan they are leaving (well under this); a helper still inside a unit
// finishes it later, into the work.
constexpr std::chrono::microseconds helpers_end_time(2000);

OrderedBlocks::~OrderedBlocks() {
  if (!ring_) return;
  ring_->stop();
  // What they hold of the work goes with them, and their threads end a
  // moment later; the next work's helpers, started at once, would otherwise
  // stand beside them, stacks and all, under a limit on the address space
  // too.
  ring_->await_helpers(helpers_end_time);
}

int OrderedBlocks::take(std::int64_t unit) {
  const int slot = static_cast<int>(unit % slots_);
  if (!ring_) {
    // Alone: each unit in its turn, its reports and exception straight through.
    work_->compute(unit, slot, 0);
    return slot;
  }
  // Until the unit is ready, this thread computes the next unclaimed one: the
  // unit itself when nobody has taken it (its turn has come, so it reports
  // straight through), else one further ahead; with nothing to claim, it
  // waits, and takes the unit over from a thread that the system has
  // stopped, into the slot of its own.
  while (!ring_->ready(unit)) {
    const std::int64_t next = ring_->claim();
    if (next == unit) {
      work_->compute(unit, slot, 0);
      return slot;
    }
    if (next >= 0) {
      ring_->compute_kept(next, 0);
    } else if (ring_->take_over(unit)) {
      ++taken_over_;
      work_->compute(unit, slots_, 0);
      return slots_;
    } else {
      ring_->await(unit);
    }
  }
  if (ring_->given_back(unit)) {
    // Out of memory where it was computed: once more here, in its turn.
    work_->compute(unit, slot, 0);
    return slot;
  }
  ring_->hand_over(unit);
  return slot;
}

void OrderedBlocks::release(std::int64_t unit) {
  if (ring_) ring_->release(unit);
}

void OrderedBlocks::absorb_in_turn(std::int64_t unit) {
  const int slot = static_cast<int>(unit % slots_);
  if (!ring_) {
    work_->compute(unit, slot, 0);
    work_->absorb(unit, slot);
    return;
  }
  // As in take(): until the unit is absorbed, by this thread or another, this
  // thread absorbs what is clean, computes the next unclaimed unit, or waits,
  // and takes the unit over from a thread that the system has stopped.
  while (!ring_->absorbed(unit)) {
    if (ring_->ready(unit)) {
      if (ring_->clean(unit)) {
        ring_->absorb_ready(unit);  // or another thread is absorbing it
        if (!ring_->absorbed(unit)) platform::pause();
        continue;
      }
      // Not clean, so nobody else absorbs it and its slot still holds it
      // (unless it was clean after all and is absorbed by now).
      if (ring_->absorbed(unit)) return;
      ring_->hand_over(unit);  // its reports, then its exception
      if (ring_->given_back(unit)) work_->compute(unit, slot, 0);
      ring_->absorb_own(unit, slot);
      return;
    }
    // A unit begun long ago on a thread that the system has stopped holds up
    // every unit absorbed after it, however many others are left to
    // compute: it is taken over first.
    if (ring_->take_over(unit)) {
      ++taken_over_;
      work_->compute(unit, slots_, 0);
      ring_->absorb_own(unit, slots_);
      return;
    }
    const std::int64_t next = ring_->claim();
    if (next == unit) {
      work_->compute(unit, slot, 0);
      ring_->absorb_own(unit, slot);
      return;
    }
    if (next >= 0) {
      ring_->compute_kept(next, 0);
      ring_->absorb_ready(next);
    } else {
      ring_->await(unit);
    }
  }
}

}  // namespace runner
