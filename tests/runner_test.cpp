// The ordered block runner on its own: units handed back in order with
// their results, their reports replayed line by line at their turn, a fault
// thrown at its unit's turn after the reports of the units before it, the
// same transcript for any number of threads and slots, a ring that never
// lets a unit run more than `slots` ahead of the units taken, and units that
// run out of memory on a helper computed again by the calling thread; all of
// it whether the calling thread takes the units or the threads absorb them;
// and the threads that a limit on the address space leaves room for.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <new>
#include <numeric>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "numeric/real.hpp"
#include "program_runner.hpp"
#include "runner/ordered_blocks.hpp"

namespace {

// Every write on the report sink, one string per write.
class RecordingSink final : public num::ReportSink {
 public:
  void write(std::string_view text) override { writes.emplace_back(text); }
  std::vector<std::string> writes;
};

// The reports of a unit: unit % 3 lines, each naming the unit.
std::vector<std::string> reports_of(std::int64_t unit) {
  std::vector<std::string> lines;
  for (int i = 0; i < unit % 3; ++i)
    lines.push_back("unit " + std::to_string(unit) + " line " + std::to_string(i) + "\n");
  return lines;
}

// The result of a unit: something no other unit has.
std::uint64_t result_of(std::int64_t unit) { return static_cast<std::uint64_t>(unit) * 2654435761u + 17; }

// A unit's work: writes its reports on the thread's sink, then its result
// into the slot, or throws the fault after its reports when it is a faulty
// unit. It watches the runner's promises: each unit computed once (twice
// when the calling thread took it over), into its own slot or into the
// calling thread's own for a unit taken over, never two units in one slot
// at once, at most `slots` units ahead of those taken; each worker on one
// thread only, worker 0 on the calling thread.
class TestWork final : public runner::BlockWork {
 public:
  TestWork(std::int64_t units, int slots, std::vector<std::int64_t> faulty = {}, int threads = 1024,
           std::vector<std::int64_t> chains = {})
      : slots_(slots),
        spare_(static_cast<int>(std::min<std::int64_t>(slots, std::max<std::int64_t>(units, 1)))),
        results_(static_cast<std::size_t>(slots) + 1),
        in_slot_(static_cast<std::size_t>(slots) + 1),
        computed_(static_cast<std::size_t>(units)),
        absorbed_(static_cast<std::size_t>(units)),
        is_absorbed_(static_cast<std::size_t>(units)),
        chains_(std::move(chains)),
        taken_over_(static_cast<std::size_t>(units)),
        workers_(static_cast<std::size_t>(threads)),
        faulty_(std::move(faulty)) {
    workers_[0] = std::this_thread::get_id();
  }

  void compute(std::int64_t unit, int slot, int worker) override {
    if (worker < 0 || worker >= static_cast<int>(workers_.size())) {
      broken_promise_ = true;
      return;
    }
    std::thread::id none;
    if (!workers_[static_cast<std::size_t>(worker)].compare_exchange_strong(none, std::this_thread::get_id()) &&
        none != std::this_thread::get_id())
      broken_promise_ = true;
    const bool taken_over = slot == spare_ && worker == 0;
    if ((slot != unit % slots_ && !taken_over) || unit >= taken_.load() + slots_) broken_promise_ = true;
    if (taken_over) taken_over_[static_cast<std::size_t>(unit)] = true;
    if (in_slot_[static_cast<std::size_t>(slot)].fetch_add(1) != 0) broken_promise_ = true;
    computed_[static_cast<std::size_t>(unit)].fetch_add(1);
    if (gone_.load()) begun_after_gone_.fetch_add(1);
    for (const std::string& line : reports_of(unit)) {
      if (num::ReportSink* sink = num::report_sink()) sink->write(line);
    }
    const bool faulty = std::find(faulty_.begin(), faulty_.end(), unit) != faulty_.end();
    if (!faulty) results_[static_cast<std::size_t>(slot)] = result_of(unit);
    in_slot_[static_cast<std::size_t>(slot)].fetch_sub(1);
    if (faulty) num::raise(num::Fault::divide_by_zero);
  }

  // What the calling thread does with a unit it has taken, before release.
  std::uint64_t read_and_free(std::int64_t unit, int slot) {
    const std::uint64_t result = results_[static_cast<std::size_t>(slot)];
    taken_ = unit + 1;  // before release: no unit may start before this is seen
    return result;
  }

  // Each unit absorbed once, after the one before it in its chain, from its
  // own slot (or the calling thread's own), which no thread is computing
  // into meanwhile. A unit may begin only `slots` ahead of the first unit
  // not yet absorbed.
  void absorb(std::int64_t unit, int slot) override {
    const auto at = static_cast<std::size_t>(unit);
    const bool first_of_chain =
        chains_.empty() ? unit == 0 : std::find(chains_.begin(), chains_.end(), unit) != chains_.end();
    if ((!first_of_chain && !is_absorbed_[at - 1].load()) || is_absorbed_[at].load() ||
        (slot != unit % slots_ && slot != spare_) || in_slot_[static_cast<std::size_t>(slot)].load() != 0)
      broken_promise_ = true;
    absorbed_[at] = results_[static_cast<std::size_t>(slot)];
    is_absorbed_[at] = true;
    const std::lock_guard<std::mutex> lock(prefix_mutex_);
    std::int64_t prefix = taken_.load();
    while (prefix < static_cast<std::int64_t>(is_absorbed_.size()) &&
           is_absorbed_[static_cast<std::size_t>(prefix)].load())
      ++prefix;
    taken_ = prefix;
  }
  std::uint64_t absorbed(std::int64_t unit) const { return absorbed_[static_cast<std::size_t>(unit)]; }

  // Units may still be begun once the runner is gone, one by each helper
  // that had seen it running; they are counted.
  void runner_gone() { gone_ = true; }
  int begun_after_gone() const { return begun_after_gone_.load(); }
  bool kept_promises() const { return !broken_promise_.load(); }
  int times_computed(std::int64_t unit) const { return computed_[static_cast<std::size_t>(unit)].load(); }
  bool was_taken_over(std::int64_t unit) const { return taken_over_[static_cast<std::size_t>(unit)].load(); }

 private:
  int slots_;
  int spare_;  // the calling thread's own slot
  std::vector<std::uint64_t> results_;
  std::vector<std::atomic<int>> in_slot_;  // units being computed in each slot
  std::vector<std::atomic<int>> computed_;
  std::vector<std::uint64_t> absorbed_;  // each unit's result as it was absorbed
  std::vector<std::atomic<bool>> is_absorbed_;
  std::vector<std::int64_t> chains_;  // first units of the chains, when absorbed in chains
  std::mutex prefix_mutex_;
  std::vector<std::atomic<bool>> taken_over_;
  std::vector<std::atomic<std::thread::id>> workers_;  // the thread of each worker
  std::vector<std::int64_t> faulty_;
  std::atomic<std::int64_t> taken_{0};
  std::atomic<bool> gone_{false};
  std::atomic<int> begun_after_gone_{0};
  std::atomic<bool> broken_promise_{false};
};

// What the calling thread sees of a whole run.
struct Transcript {
  std::vector<std::string> writes;       // on its report sink, in order
  std::vector<std::uint64_t> results;    // of the units taken, in order
  std::optional<std::int64_t> fault_at;  // the unit whose take threw
  bool kept_promises = false;
};

// The calling thread's turn for a unit, either way: its result.
template <class Work>
std::uint64_t next_result(runner::OrderedBlocks& blocks, Work& work, std::int64_t unit, runner::Intake intake) {
  if (intake == runner::Intake::absorbed) {
    blocks.absorb_in_turn(unit);
    return work.absorbed(unit);
  }
  const std::uint64_t result = work.read_and_free(unit, blocks.take(unit));
  blocks.release(unit);
  return result;
}

const runner::Intake intakes[] = {runner::Intake::taken, runner::Intake::absorbed};

std::string name_of(runner::Intake intake) { return intake == runner::Intake::taken ? "taken" : "absorbed"; }

// Chains of unequal lengths over the units: 0, the units u with u % 7 == 3
// or u % 11 == 0, and the units.
std::vector<std::int64_t> chains_over(std::int64_t units) {
  std::vector<std::int64_t> chains = {0};
  for (std::int64_t u = 1; u < units; ++u) {
    if (u % 7 == 3 || u % 11 == 0) chains.push_back(u);
  }
  chains.push_back(std::max<std::int64_t>(units, 0));
  return chains;
}

Transcript run(std::int64_t units, int threads, int slots, const std::vector<std::int64_t>& faulty = {},
               runner::Intake intake = runner::Intake::taken, bool in_chains = false) {
  Transcript transcript;
  RecordingSink sink;
  const num::ScopedReportSink reports(&sink);
  const std::vector<std::int64_t> chains = in_chains ? chains_over(units) : std::vector<std::int64_t>{};
  const auto shared = std::make_shared<TestWork>(units, slots, faulty, threads, chains);
  TestWork& work = *shared;
  {
    runner::OrderedBlocks blocks(shared, units, threads, slots, intake, chains);
    EXPECT_LE(blocks.slots(), slots);
    for (std::int64_t unit = 0; unit < units; ++unit) {
      try {
        transcript.results.push_back(next_result(blocks, work, unit, intake));
      } catch (const num::ArithmeticFault& fault) {
        EXPECT_EQ(fault.fault, num::Fault::divide_by_zero);
        transcript.fault_at = unit;
        break;
      }
    }
  }
  work.runner_gone();
  const std::int64_t last = transcript.fault_at.value_or(units - 1);
  // A unit taken over from a helper that the system stopped may be computed
  // there too, before or after this.
  for (std::int64_t unit = 0; unit <= last; ++unit) {
    EXPECT_TRUE(work.times_computed(unit) == 1 || (work.times_computed(unit) == 2 && work.was_taken_over(unit)))
        << "unit " << unit << " computed " << work.times_computed(unit) << " times";
  }
  transcript.writes = sink.writes;
  transcript.kept_promises = work.kept_promises();
  return transcript;
}

// What a single thread computing the units in turn leaves: every report, one
// write per line, and every result up to the first faulty unit, whose own
// reports come before the fault.
Transcript straightforward(std::int64_t units, const std::vector<std::int64_t>& faulty = {}) {
  Transcript transcript;
  for (std::int64_t unit = 0; unit < units; ++unit) {
    for (const std::string& line : reports_of(unit)) transcript.writes.push_back(line);
    if (std::find(faulty.begin(), faulty.end(), unit) != faulty.end()) {
      transcript.fault_at = unit;
      break;
    }
    transcript.results.push_back(result_of(unit));
  }
  transcript.kept_promises = true;
  return transcript;
}

void expect_same(const Transcript& got, const Transcript& expected) {
  EXPECT_EQ(got.writes, expected.writes);
  EXPECT_EQ(got.results, expected.results);
  EXPECT_EQ(got.fault_at, expected.fault_at);
  EXPECT_TRUE(got.kept_promises);
}

struct Shape {
  std::int64_t units;
  int threads;
  int slots;
};

// One thread, a single slot, more slots than units, more threads than units,
// fewer slots than threads, and rings far shorter than the run.
const Shape shapes[] = {
    {1, 1, 1},   {10, 1, 4},   {10, 4, 1},  {3, 8, 100}, {50, 2, 2},
    {100, 4, 3}, {200, 8, 64}, {37, 16, 5}, {500, 7, 9}, {0, 4, 4},
};

TEST(OrderedBlocks, HandsBackUnitsAndReportsInOrderWhateverTheThreads) {
  for (const Shape& shape : shapes) {
    SCOPED_TRACE("units " + std::to_string(shape.units) + ", threads " + std::to_string(shape.threads) + ", slots " +
                 std::to_string(shape.slots));
    for (const runner::Intake intake : intakes) {
      SCOPED_TRACE(name_of(intake));
      const Transcript alone = run(shape.units, 1, shape.slots, {}, intake);
      expect_same(alone, straightforward(shape.units));
      for (int round = 0; round < 20; ++round)
        expect_same(run(shape.units, shape.threads, shape.slots, {}, intake), alone);
      if (intake == runner::Intake::absorbed) {
        for (int round = 0; round < 20; ++round)
          expect_same(run(shape.units, shape.threads, shape.slots, {}, intake, true), alone);
      }
    }
  }
}

struct FaultCase {
  Shape shape;
  std::vector<std::int64_t> faulty;
};

// A fault in the first unit, in the middle, in the last, two faults (the
// first one counts), and a fault far ahead of a short ring.
const FaultCase fault_cases[] = {
    {{20, 4, 4}, {0}},      {{20, 4, 4}, {7}},    {{20, 4, 4}, {19}}, {{60, 8, 3}, {31, 33}},
    {{60, 8, 60}, {5, 50}}, {{300, 6, 2}, {250}}, {{40, 1, 4}, {12}},
};

TEST(OrderedBlocks, ThrowsAFaultAtItsUnitsTurnAfterTheReportsBeforeIt) {
  for (const FaultCase& test : fault_cases) {
    SCOPED_TRACE("units " + std::to_string(test.shape.units) + ", threads " + std::to_string(test.shape.threads) +
                 ", slots " + std::to_string(test.shape.slots) + ", first faulty unit " +
                 std::to_string(test.faulty[0]));
    const Transcript expected = straightforward(test.shape.units, test.faulty);
    ASSERT_TRUE(expected.fault_at.has_value());
    for (const runner::Intake intake : intakes) {
      SCOPED_TRACE(name_of(intake));
      for (int round = 0; round < 20; ++round) {
        expect_same(run(test.shape.units, test.shape.threads, test.shape.slots, test.faulty, intake), expected);
        if (intake == runner::Intake::absorbed) {
          expect_same(run(test.shape.units, test.shape.threads, test.shape.slots, test.faulty, intake, true), expected);
        }
      }
    }
  }
}

TEST(OrderedBlocks, StopsWithoutTakingEveryUnit) {
  // The caller leaves after a few units; units computed ahead are dropped
  // with their reports, and once the runner is gone, at most one unit is
  // begun by each helper that had not yet seen it go.
  for (int threads : {1, 2, 8}) {
    SCOPED_TRACE("threads " + std::to_string(threads));
    RecordingSink sink;
    const num::ScopedReportSink reports(&sink);
    const auto shared = std::make_shared<TestWork>(1000, 16);
    TestWork& work = *shared;
    {
      runner::OrderedBlocks blocks(shared, 1000, threads, 16);
      for (std::int64_t unit = 0; unit < 5; ++unit) {
        work.read_and_free(unit, blocks.take(unit));
        blocks.release(unit);
      }
    }
    work.runner_gone();
    const Transcript expected = straightforward(5);
    EXPECT_EQ(sink.writes, expected.writes);
    EXPECT_TRUE(work.kept_promises());
    EXPECT_LE(work.begun_after_gone(), threads - 1);
    for (std::int64_t unit = 5; unit < 1000; ++unit) EXPECT_LE(work.times_computed(unit), 1) << "unit " << unit;
  }
}

// No unit can finish before as many units as the team has threads have
// been entered: each thread is held inside its unit until then, so the first
// entries are one by each thread of the team, and only a team whose helpers
// have all started completes the run. (Later entries may repeat a thread:
// the calling thread takes over a unit whose thread waits here without
// running.)
class WaitsForTheWholeTeam final : public runner::BlockWork {
 public:
  explicit WaitsForTheWholeTeam(int threads) : threads_(threads) {}
  void compute(std::int64_t, int, int worker) override {
    std::unique_lock<std::mutex> lock(mutex_);
    entered_by_.push_back(worker);
    all_inside_.notify_all();
    // A generous bound, so that a runner that leaves a helper unstarted
    // fails this test instead of hanging it.
    if (!all_inside_.wait_for(lock, std::chrono::seconds(60),
                              [this] { return entered_by_.size() >= static_cast<std::size_t>(threads_); })) {
      timed_out_ = true;
    }
  }
  bool timed_out() const { return timed_out_; }
  // The workers of the first entries, as many as the team's threads, sorted.
  std::vector<int> first_entered_by() const {
    std::vector<int> first(
        entered_by_.begin(),
        entered_by_.begin() + std::min<std::ptrdiff_t>(threads_, static_cast<std::ptrdiff_t>(entered_by_.size())));
    std::sort(first.begin(), first.end());
    return first;
  }

 private:
  int threads_;
  std::mutex mutex_;
  std::condition_variable all_inside_;
  std::vector<int> entered_by_;
  bool timed_out_ = false;
};

TEST(OrderedBlocks, StartsEveryHelperOfTheTeam) {
  for (const int threads : {2, 3, 7, 16}) {
    const auto shared = std::make_shared<WaitsForTheWholeTeam>(threads);
    WaitsForTheWholeTeam& work = *shared;
    {
      runner::OrderedBlocks blocks(shared, threads, threads, threads);
      ASSERT_EQ(blocks.threads(), threads);
      for (std::int64_t unit = 0; unit < threads; ++unit) {
        blocks.take(unit);
        blocks.release(unit);
      }
    }
    EXPECT_FALSE(work.timed_out()) << threads << " threads";
    std::vector<int> every(static_cast<std::size_t>(threads));
    std::iota(every.begin(), every.end(), 0);
    EXPECT_EQ(work.first_entered_by(), every) << threads << " threads";
  }
}

// The work's preparation, on the calling thread while the helpers start: no
// unit is computed, on any thread, until it has returned. It takes long
// enough here (20 ms) that every helper is waiting for it, first awake,
// then asleep.
class PreparedFirst final : public runner::BlockWork {
 public:
  explicit PreparedFirst(bool throws = false) : throws_(throws) {}
  void prepare() override {
    if (std::this_thread::get_id() != caller_ || prepared_.load()) broken_promise_ = true;
    ++preparations_;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (throws_) throw std::runtime_error("preparation failed");
    prepared_ = true;
  }
  void compute(std::int64_t, int, int) override {
    if (!prepared_.load()) broken_promise_ = true;
    ++computed_;
  }
  void absorb(std::int64_t, int) override {}
  bool kept_promises() const { return !broken_promise_.load(); }
  int preparations() const { return preparations_.load(); }
  int computed() const { return computed_.load(); }

 private:
  bool throws_;
  std::thread::id caller_ = std::this_thread::get_id();
  std::atomic<bool> prepared_{false};
  std::atomic<int> preparations_{0};
  std::atomic<int> computed_{0};
  std::atomic<bool> broken_promise_{false};
};

TEST(OrderedBlocks, PreparesTheWorkOnTheCallingThreadBeforeAnyUnit) {
  for (const runner::Intake intake : {runner::Intake::taken, runner::Intake::absorbed}) {
    for (const int threads : {1, 2, 8}) {
      SCOPED_TRACE("threads " + std::to_string(threads));
      const auto shared = std::make_shared<PreparedFirst>();
      {
        runner::OrderedBlocks blocks(shared, 64, threads, 8, intake);
        for (std::int64_t unit = 0; unit < 64; ++unit) {
          if (intake == runner::Intake::taken) {
            blocks.take(unit);
            blocks.release(unit);
          } else {
            blocks.absorb_in_turn(unit);
          }
        }
      }
      EXPECT_TRUE(shared->kept_promises());
      EXPECT_EQ(shared->preparations(), 1);
      EXPECT_GE(shared->computed(), 64);
    }
  }
}

TEST(OrderedBlocks, APreparationThatThrowsLeavesTheConstructorAndStopsTheHelpers) {
  for (const int threads : {1, 8}) {
    const auto shared = std::make_shared<PreparedFirst>(/*throws=*/true);
    EXPECT_THROW(runner::OrderedBlocks(shared, 64, threads, 8), std::runtime_error);
    // The helpers, waiting for the preparation, see the stop and end: the
    // last of them lets go of the work.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (shared.use_count() > 1 && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(shared.use_count(), 1) << threads << " threads";
    EXPECT_EQ(shared->computed(), 0) << threads << " threads";
    EXPECT_TRUE(shared->kept_promises());
  }
}

// Units that run out of memory: after writing their reports, some units
// throw std::bad_alloc on the helpers, and, when `caller_too`, on the
// calling thread as well. A helper that ran out of memory must compute no
// more units.
class RunsOutOfMemory final : public runner::BlockWork {
 public:
  RunsOutOfMemory(int slots, int threads, std::vector<std::int64_t> short_of_memory, bool caller_too,
                  std::int64_t units = 200)
      : results_(static_cast<std::size_t>(slots) + 1),
        absorbed_(static_cast<std::size_t>(units)),
        retired_(static_cast<std::size_t>(threads)),
        short_(std::move(short_of_memory)),
        caller_too_(caller_too) {}

  void compute(std::int64_t unit, int slot, int worker) override {
    if (retired_[static_cast<std::size_t>(worker)].load()) broken_promise_ = true;
    for (const std::string& line : reports_of(unit)) {
      if (num::ReportSink* sink = num::report_sink()) sink->write(line);
    }
    if (std::find(short_.begin(), short_.end(), unit) != short_.end() && (worker != 0 || caller_too_)) {
      if (worker != 0) retired_[static_cast<std::size_t>(worker)] = true;
      throw std::bad_alloc();
    }
    results_[static_cast<std::size_t>(slot)] = result_of(unit);
  }
  std::uint64_t result(int slot) const { return results_[static_cast<std::size_t>(slot)]; }
  bool kept_promises() const { return !broken_promise_.load(); }
  std::uint64_t read_and_free(std::int64_t, int slot) const { return result(slot); }
  void absorb(std::int64_t unit, int slot) override { absorbed_[static_cast<std::size_t>(unit)] = result(slot); }
  std::uint64_t absorbed(std::int64_t unit) const { return absorbed_[static_cast<std::size_t>(unit)]; }

 private:
  std::vector<std::uint64_t> results_;
  std::vector<std::uint64_t> absorbed_;
  std::vector<std::atomic<bool>> retired_;
  std::vector<std::int64_t> short_;
  bool caller_too_;
  std::atomic<bool> broken_promise_{false};
};

TEST(OrderedBlocks, AUnitOutOfMemoryOnAHelperIsComputedAgainByTheCallingThread) {
  // Units short of memory at the start, in the middle, in a row, and last;
  // every helper may run out, the calling thread then computes the rest.
  const std::vector<std::int64_t> short_of_memory = {0, 3, 50, 51, 52, 120, 199};
  for (const Shape& shape : {Shape{200, 8, 16}, Shape{200, 3, 2}, Shape{200, 16, 200}, Shape{200, 1, 4}}) {
    SCOPED_TRACE("threads " + std::to_string(shape.threads) + ", slots " + std::to_string(shape.slots));
    for (int round = 0; round < 40; ++round) {
      const runner::Intake intake = intakes[round % 2];
      RecordingSink sink;
      const num::ScopedReportSink reports(&sink);
      const auto shared = std::make_shared<RunsOutOfMemory>(shape.slots, shape.threads, short_of_memory, false);
      RunsOutOfMemory& work = *shared;
      Transcript got;
      {
        runner::OrderedBlocks blocks(shared, shape.units, shape.threads, shape.slots, intake);
        for (std::int64_t unit = 0; unit < shape.units; ++unit)
          got.results.push_back(next_result(blocks, work, unit, intake));
      }
      got.writes = sink.writes;
      got.kept_promises = work.kept_promises();
      expect_same(got, straightforward(shape.units));
    }
  }
}

TEST(OrderedBlocks, OutOfMemoryOnTheCallingThreadReachesTheCallerAtItsUnitsTurn) {
  // Unit 50 runs out of memory wherever it is computed: take(50) throws,
  // after the reports of every unit up to it, unit 50's own included.
  for (const int threads : {1, 2, 8}) {
    SCOPED_TRACE("threads " + std::to_string(threads));
    for (int round = 0; round < 40; ++round) {
      const runner::Intake intake = intakes[round % 2];
      RecordingSink sink;
      const num::ScopedReportSink reports(&sink);
      const auto shared = std::make_shared<RunsOutOfMemory>(8, threads, std::vector<std::int64_t>{50}, true, 100);
      RunsOutOfMemory& work = *shared;
      std::optional<std::int64_t> failed_at;
      {
        runner::OrderedBlocks blocks(shared, 100, threads, 8, intake);
        for (std::int64_t unit = 0; unit < 100 && !failed_at; ++unit) {
          try {
            EXPECT_EQ(next_result(blocks, work, unit, intake), result_of(unit));
          } catch (const std::bad_alloc&) {
            failed_at = unit;
          }
        }
      }
      EXPECT_EQ(failed_at, 50);
      std::vector<std::string> expected;
      for (std::int64_t unit = 0; unit <= 50; ++unit) {
        for (const std::string& line : reports_of(unit)) expected.push_back(line);
      }
      EXPECT_EQ(sink.writes, expected);
      EXPECT_TRUE(work.kept_promises());
    }
  }
}

// Unit 95 of 100 stands for a unit whose thread the system has stopped: on
// a helper it writes its reports and a wrong result, then waits until the
// test lets it go (at most 10 s). The calling thread must take it over and
// finish the run meanwhile, the end of the run must not wait for it, and
// what it leaves when it goes on must never reach the caller. Every unit
// takes 50 microseconds, so that the helpers share the units.
class StoppedThread final : public runner::BlockWork {
 public:
  explicit StoppedThread(int slots) : results_(static_cast<std::size_t>(slots) + 1), absorbed_(100) {}

  void compute(std::int64_t unit, int slot, int worker) override {
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(50);
    while (std::chrono::steady_clock::now() < until) {
    }
    for (const std::string& line : reports_of(unit)) {
      if (num::ReportSink* sink = num::report_sink()) sink->write(line);
    }
    if (unit == stopped_unit && worker != 0) {
      results_[static_cast<std::size_t>(slot)] = 0;
      std::unique_lock<std::mutex> lock(mutex_);
      stopped_ = true;
      changed_.wait_for(lock, std::chrono::seconds(10), [this] { return let_go_; });
      went_on_ = true;
      changed_.notify_all();
      return;
    }
    results_[static_cast<std::size_t>(slot)] = result_of(unit);
  }
  std::uint64_t result(int slot) const { return results_[static_cast<std::size_t>(slot)]; }
  std::uint64_t read_and_free(std::int64_t, int slot) const { return result(slot); }
  void absorb(std::int64_t unit, int slot) override { absorbed_[static_cast<std::size_t>(unit)] = result(slot); }
  std::uint64_t absorbed(std::int64_t unit) const { return absorbed_[static_cast<std::size_t>(unit)]; }

  // Whether a helper stopped in the unit, and whether it has gone on.
  bool stopped() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return stopped_;
  }
  bool went_on() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return went_on_;
  }
  // Lets the stopped helper go on, and waits until it has.
  void let_go() {
    std::unique_lock<std::mutex> lock(mutex_);
    let_go_ = true;
    changed_.notify_all();
    if (stopped_) changed_.wait_for(lock, std::chrono::seconds(10), [this] { return went_on_; });
  }

  static constexpr std::int64_t stopped_unit = 95;

 private:
  std::vector<std::uint64_t> results_;
  std::vector<std::uint64_t> absorbed_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool stopped_ = false;
  bool let_go_ = false;
  bool went_on_ = false;
};

TEST(OrderedBlocks, TakesOverAUnitWhoseThreadIsStoppedAndEndsWithoutWaitingForIt) {
  const Transcript expected = straightforward(100);
  int stopped_rounds = 0;
  for (int round = 0; round < 40; ++round) {
    const runner::Intake intake = intakes[round % 2];
    for (const int threads : {2, 4, 8}) {
      SCOPED_TRACE("round " + std::to_string(round) + ", threads " + std::to_string(threads) + ", " + name_of(intake));
      RecordingSink sink;
      const num::ScopedReportSink reports(&sink);
      const auto work = std::make_shared<StoppedThread>(8);
      std::vector<std::uint64_t> results;
      std::int64_t taken_over = 0;
      {
        runner::OrderedBlocks blocks(work, 100, threads, 8, intake);
        for (std::int64_t unit = 0; unit < 100; ++unit) results.push_back(next_result(blocks, *work, unit, intake));
        taken_over = blocks.taken_over();
      }
      // Stopped in the unit (not every round: the calling thread may have
      // computed it itself) and still stopped when the runner is gone.
      const bool stopped = work->stopped();
      EXPECT_FALSE(work->went_on());
      work->let_go();
      ASSERT_EQ(results, expected.results);
      ASSERT_EQ(sink.writes, expected.writes);
      if (stopped) {
        ++stopped_rounds;
        EXPECT_GE(taken_over, 1);  // others, too, when the system stops a helper meanwhile
      }
    }
  }
  EXPECT_GT(stopped_rounds, 0);
}

TEST(OrderedBlocks, UsableCpusIsAtLeastOne) {
  EXPECT_GE(runner::usable_cpus(), 1);
  EXPECT_LE(runner::usable_cpus(), std::max(1, static_cast<int>(std::thread::hardware_concurrency())));
}

// The address space that this process holds, read from /proc/self/statm
// (its first figure, in pages).
std::size_t address_space_held() {
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr) return 0;
  unsigned long long pages = 0;
  const bool read = std::fscanf(statm, "%llu", &pages) == 1;
  std::fclose(statm);
  return read ? static_cast<std::size_t>(pages) * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)) : 0;
}

constexpr std::size_t mib = std::size_t{1} << 20;

// A limit on the address space `left` above what the process holds, the
// threads asked for and the work's own bytes per thread.
struct RoomCase {
  std::size_t left;
  int threads;
  std::size_t bytes_per_thread;
};

// Room for no helper, for one, for several, and for more than are asked.
const RoomCase room_cases[] = {
    {2 * mib, 8, mib}, {64 * mib, 16, 8 * mib}, {64 * mib, 16, mib}, {1024 * mib, 4, mib}, {1024 * mib, 1, mib},
};

// threads_with_room under each limit, in a child process, since the limit
// holds for the whole process; -1 for a case the child could not run.
std::vector<int> threads_with_room_under_limits() {
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) return {};
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_ends[0]);
    for (const RoomCase& test : room_cases) {
      rlimit before{};
      int threads = -1;
      if (::getrlimit(RLIMIT_AS, &before) == 0) {
        rlimit limit = before;
        limit.rlim_cur = address_space_held() + test.left;
        if (before.rlim_max == RLIM_INFINITY || limit.rlim_cur <= before.rlim_max) {
          if (::setrlimit(RLIMIT_AS, &limit) == 0) {
            threads = runner::threads_with_room(test.threads, test.bytes_per_thread);
            ::setrlimit(RLIMIT_AS, &before);
          }
        }
      }
      if (::write(pipe_ends[1], &threads, sizeof threads) != static_cast<ssize_t>(sizeof threads)) ::_exit(1);
    }
    ::_exit(0);
  }
  ::close(pipe_ends[1]);
  std::vector<int> got;
  int threads = 0;
  while (child > 0 && ::read(pipe_ends[0], &threads, sizeof threads) == static_cast<ssize_t>(sizeof threads))
    got.push_back(threads);
  ::close(pipe_ends[0]);
  if (child > 0) ::waitpid(child, nullptr, 0);
  return got;
}

TEST(ThreadsWithRoom, AllAskedForWithoutALimit) {
  rlimit limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_AS, &limit), 0);
  if (limit.rlim_cur != RLIM_INFINITY) GTEST_SKIP() << "the address space is limited here";
  for (const int threads : {1, 2, 7, 64}) EXPECT_EQ(runner::threads_with_room(threads, 64 * mib), threads);
  EXPECT_EQ(runner::threads_with_room(0), 1);
}

// Under a limit, the helpers' stacks and their work take at most a quarter
// of what is left (so at least the work's own bytes of each helper do), and
// every helper whose stack (at most 4 MiB, a thread's own data besides) and
// work fit in that quarter starts. The bounds are taken with 1 MiB less
// left, for what the process may hold meanwhile.
TEST(ThreadsWithRoom, HelpersTakeAtMostAQuarterOfWhatIsLeft) {
  // An emulator's process holds the limit and the address space, not the
  // program it runs: what is left is not what the runner reads.
  if (*testing_support::emulator_path() != '\0') GTEST_SKIP() << "the limit is the emulator's";
  const std::vector<int> got = threads_with_room_under_limits();
  ASSERT_EQ(got.size(), std::size(room_cases));
  for (std::size_t i = 0; i < got.size(); ++i) {
    const RoomCase& test = room_cases[i];
    SCOPED_TRACE(std::to_string(test.left / mib) + " MiB left, " + std::to_string(test.threads) + " threads, " +
                 std::to_string(test.bytes_per_thread / mib) + " MiB per thread");
    ASSERT_GE(got[i], 1);
    EXPECT_LE(got[i], test.threads);
    const std::size_t quarter = test.left / 4;
    EXPECT_LE(static_cast<std::size_t>(got[i] - 1) * test.bytes_per_thread, quarter);
    const std::size_t largest_helper = 4 * mib + 64 * 1024 + test.bytes_per_thread;
    const std::size_t fit = (test.left - mib) / 4 / largest_helper;
    EXPECT_GE(got[i], 1 + static_cast<int>(std::min<std::size_t>(fit, static_cast<std::size_t>(test.threads - 1))));
  }
}

}  // namespace
