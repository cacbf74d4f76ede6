// Ordered blocks: units of independent work computed on several threads and
// handed back strictly in order, as if one thread had computed them one after
// the other.
//
// Units 0 .. U-1 are computed by a team of threads, the calling thread among
// them, into a bounded ring of result slots (unit u goes to slot u % slots,
// which the caller owns and reads). The calling thread takes the units in
// order 0, 1, 2, ...: take(u) returns once unit u is complete, having first
// written the math functions' reports of unit u to the calling thread's
// report sink, line by line, and thrown the exception that unit u threw, if
// any. So the reports and a fault come in the order and at the place where a
// single thread computing every unit in turn would have left them, whatever
// the number of threads.
//
// Work may instead absorb its units (Intake::absorbed, absorb_in_turn):
// each unit's results are taken in by whichever thread of the team comes to
// it first, in order within chains of units that the work names (the rows
// of a scan), the chains side by side, and its slot is free at once. Only a unit with
// reports or an exception waits for the calling thread's turn. So a calling
// thread that the system stops for a while, or that is busy with what it
// writes, holds up no other thread.
//
// No thread waits long on one that the system has stopped (its CPU wanted
// by other work): while the calling thread waits for a unit, it computes
// the units after it; when the unit has taken far longer than units take
// and the CPU clock of its thread shows that thread stopped for most of
// that time, it computes the unit itself, into one more slot of its own
// (slot `slots`), and the other thread's results are dropped when it ends
// (for work that absorbs, before it computes any unit after it; for taken
// units, when there is nothing else to compute). The end of the work waits
// only briefly for the helpers to end (at most 2 ms, so that the next work's
// helpers do not start beside them): the work is shared with the team, and a
// helper still inside a unit finishes it into the work, which goes when the
// last thread holding it ends.
//
// Memory that cannot be had never ends a run that one thread could finish:
// under a limit on the address space only as many helpers start as leave
// room for the calling thread (threads_with_room), a helper that cannot be
// started leaves its units to the others, and a unit whose work runs out of
// memory (std::bad_alloc) on a helper is computed again by the calling
// thread at its turn, while that helper computes no more. Only the calling
// thread's own std::bad_alloc reaches the caller, from take().
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace runner {

class SharedRing;

// The CPUs that this process may run on at once (at least 1).
int usable_cpus();

// The threads, the calling one included and at most `threads`, that a limit
// on the address space (ulimit -v) leaves room for: their stacks, with
// `bytes_per_thread` of the work's own for each, take at most a quarter of
// what is left, so that the calling thread, which can finish the work alone,
// still finds the memory it needs as the run goes on. Without a limit,
// `threads`.
int threads_with_room(int threads, std::size_t bytes_per_thread = 0);

// A limit on the address space (ulimit -v) bounds the process.
bool address_space_limited();

// The work of one unit, written into one slot of the caller's storage.
class BlockWork {
 public:
  // Computes unit `unit` into slot `slot` (0 .. slots(), see take; its
  // results stay there until the unit is released). Called on any thread of
  // the team, once per unit, twice when the calling thread computes a unit
  // again (out of memory on a helper, or taken over), never for two units
  // of the same slot at once. `worker` names the thread: 0 the calling
  // thread, 1 .. threads - 1 the helpers, each on one thread only, so that
  // the work may keep a buffer per worker. The math functions' reports go to
  // the thread's report sink as usual; an exception leaves the unit with the
  // exception as its result.
  virtual void compute(std::int64_t unit, int slot, int worker) = 0;

  // For work run with Intake::absorbed: takes in the results of unit `unit`
  // from slot `slot`, once per unit and strictly in order within its chain
  // (see OrderedBlocks), each absorbed after the one before it in the chain,
  // on whichever thread of the team comes to it first (one at a time in a
  // chain; the chains side by side); the slot is then free for a unit
  // further on. A unit whose reports or exception are still to be handed
  // back is absorbed by the calling thread, at its turn, after them.
  virtual void absorb(std::int64_t unit, int slot) {
    static_cast<void>(unit);
    static_cast<void>(slot);
  }

  // Called once on the calling thread, before any unit is computed, once
  // the helpers have been started: what the work makes ready for all its
  // threads, made while the system starts them (a helper runs a while after
  // it was started). The helpers claim no unit until it returns. An
  // exception from it stops the helpers and leaves the OrderedBlocks.
  virtual void prepare() {}

  virtual ~BlockWork() = default;
};

// How the units' results reach the caller:
//  - taken (take, release): the calling thread reads each unit's slot at its
//    turn and then gives it back. For units whose results are small and
//    whole: the program's scanner (engine/row_scans) takes its whole rows,
//    whose threads have summed them, a slot holding a row's sums.
//  - absorbed (absorb_in_turn, BlockWork::absorb): whichever thread comes to
//    a finished unit first takes its results in, in order within its chain,
//    and the slot is free at once, so that a calling thread that the system
//    stops for a while holds up no other thread. For parts of a larger
//    result added up in order: the scanner absorbs its blocks of node
//    positions within rows, each row a chain, into the row's sums.
enum class Intake { taken, absorbed };

class OrderedBlocks {
 public:
  // Up to `threads` threads (the calling one included; fewer when no more
  // can be started) compute `units` units of `work`, at most `slots` of them
  // ahead of the last one released. The work keeps slots + 1 slots of
  // results.
  // With Intake::absorbed, `chains` may cut the units into chains of
  // consecutive units, given by the first unit of each and then `units`
  // (0, ..., units): the units of a chain are absorbed in order, those of
  // different chains side by side. Empty: one chain.
  OrderedBlocks(std::shared_ptr<BlockWork> work, std::int64_t units, int threads, int slots,
                Intake intake = Intake::taken, std::vector<std::int64_t> chains = {});
  // Stops the team: no unit is begun once a helper has seen it, and a unit
  // still being computed is finished into the shared work, unwaited for.
  // Nothing more reaches the calling thread.
  ~OrderedBlocks();
  OrderedBlocks(const OrderedBlocks&) = delete;
  OrderedBlocks& operator=(const OrderedBlocks&) = delete;

  // Takes unit `unit`, the one after the last released (0 first): computes
  // units while it waits, then replays the unit's reports on the calling
  // thread's sink and rethrows its exception, if it threw. Returns the slot
  // holding the unit's results, which stay valid until release(unit): unit
  // % slots(), or slots() for a unit that the calling thread took over.
  int take(std::int64_t unit);
  // Gives the unit's slot back for a unit further on; units are released in
  // order, each after its take.
  void release(std::int64_t unit);

  // With Intake::absorbed, in place of take and release: the calling
  // thread's turn for `unit`, the one after the last it had its turn for (0
  // first). Returns once the unit is absorbed, by this thread or another, computing
  // units while it waits; first replays the unit's reports on the calling
  // thread's sink and rethrows its exception, if it threw, as take() does.
  void absorb_in_turn(std::int64_t unit);

  // The threads that were asked to compute (the calling one included): the
  // workers are 0 .. threads() - 1.
  int threads() const { return threads_; }
  int slots() const { return slots_; }
  // The units that the calling thread took over from a stopped thread.
  std::int64_t taken_over() const { return taken_over_; }

 private:
  std::shared_ptr<BlockWork> work_;
  int threads_;
  int slots_;
  std::int64_t taken_over_ = 0;
  // The ring of slots and the state that the helpers share with the calling
  // thread (shared_ring.hpp), held by them as long as they run; none when
  // the calling thread computes alone.
  std::shared_ptr<SharedRing> ring_;
};

}  // namespace runner
