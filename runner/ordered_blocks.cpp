#include "runner/ordered_blocks.hpp"

#if defined(__linux__) && defined(__GLIBC__)
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "numeric/pending_reports.hpp"
#include "numeric/real.hpp"

namespace runner {

namespace {

// A hint to the processor that this thread is waiting in a loop, so that it
// yields its execution resources and saves power while it looks again.
inline void pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  // isb stalls for longer than yield, which many cores treat as a no-op.
  __asm__ __volatile__("isb" ::: "memory");
#endif
}

// How long a waiting thread looks again before it sleeps. A unit takes
// microseconds to a millisecond; on some machines waking a sleeping thread
// takes as long, so a short wait is better spent awake.
constexpr std::chrono::microseconds spin_time(50);

// A helper waits this long, awake, for the work's preparation on the
// calling thread, which ends in well under a millisecond.
constexpr std::chrono::microseconds preparation_spin_time(2000);

// Looks at `done` again and again, pausing in between, for `time`; true as
// soon as it holds.
template <typename Done>
bool spin_until(Done done, std::chrono::microseconds time = spin_time) {
  const auto until = std::chrono::steady_clock::now() + time;
  do {
    for (int i = 0; i < 16; ++i) {
      if (done()) return true;
      pause();
    }
  } while (std::chrono::steady_clock::now() < until);
  return done();
}

// The stack of a helper. A unit needs a few kilobytes of it (the scan's
// batches, the math library, an exception being thrown); the system's
// default of 8 MiB per thread would reserve 120 MiB of address space on 15
// threads, more than a limit on it (ulimit -v) may leave. The sanitizers'
// instrumentation makes every frame several times larger.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::size_t helper_stack_bytes = std::size_t{4} << 20;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr std::size_t helper_stack_bytes = std::size_t{4} << 20;
#else
constexpr std::size_t helper_stack_bytes = std::size_t{256} << 10;
#endif
#else
constexpr std::size_t helper_stack_bytes = std::size_t{256} << 10;
#endif

// The CPU time that the calling thread has used, in ns, and the clock of it
// that any thread of the process may read; with none, -1 and a clock that
// tells nothing.
#if defined(__linux__) && defined(__GLIBC__)
using CpuClock = clockid_t;
constexpr CpuClock no_cpu_clock = -1;
CpuClock own_cpu_clock() {
  thread_local const CpuClock own = [] {
    clockid_t clock;
    return pthread_getcpuclockid(pthread_self(), &clock) == 0 ? clock : no_cpu_clock;
  }();
  return own;
}
std::int64_t cpu_ns(CpuClock clock) {
  timespec now{};
  if (clock == no_cpu_clock || clock_gettime(clock, &now) != 0) return -1;
  return std::int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
}
#else
using CpuClock = int;
constexpr CpuClock no_cpu_clock = -1;
CpuClock own_cpu_clock() { return no_cpu_clock; }
std::int64_t cpu_ns(CpuClock) { return -1; }
#endif

#if defined(__linux__) && defined(__GLIBC__)

// The address space that this process holds now, in bytes; 0 when unknown.
std::size_t address_space_held() {
  const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char text[64];
  const ssize_t got = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (got <= 0) return 0;
  std::size_t pages = 0;
  for (ssize_t i = 0; i < got && text[i] >= '0' && text[i] <= '9'; ++i)
    pages = pages * 10 + static_cast<std::size_t>(text[i] - '0');
  return pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

#endif

}  // namespace

// What the threads share: the work, the claims, the ring's state and the
// ways to wait. The helpers hold it for as long as they run, which may be
// longer than the OrderedBlocks that started them: a helper that the system
// starts late finds the work stopped and ends, and a helper that the system
// stopped in the middle of a unit finishes it into the shared work; nobody
// waits for either.
class OrderedBlocks::Team {
 public:
  Team(std::shared_ptr<BlockWork> work, std::int64_t units, int slots, int helpers, bool absorbs,
       std::vector<std::int64_t> chains);
  ~Team();

  // Starts the helpers that helper `index` starts (0: the calling thread,
  // which starts helper 1; helper 1 starts the rest).
  // When the system has no more threads, fewer helpers run: the calling
  // thread computes what nobody else takes.
  void start_children(const std::shared_ptr<Team>& team, int index);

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
        slot.clock.store(own_cpu_clock(), std::memory_order_relaxed);
        slot.began.store(now_ns(), std::memory_order_relaxed);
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
  bool compute_kept(std::int64_t unit, int worker) {
    Slot& slot = slot_at(unit);
    slot.reports.clear();
    slot.error = nullptr;
    slot.given_back = false;
    const std::int64_t began = now_ns();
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
      learn(now_ns() - began);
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

  // Whether a unit that is ready was given back (see compute_kept).
  bool given_back(std::int64_t unit) const { return slot_at(unit).given_back; }

  // Whether `unit` is absorbed (for work that absorbs), and with it every
  // unit of its chain before it.
  bool passed(std::int64_t unit) const { return chain_[chain_of(unit)].next.load(std::memory_order_seq_cst) > unit; }

  // Whether `unit` is done with nothing to hand back on the calling thread
  // (no reports, no exception, not given back), so that any thread may
  // absorb it. The slot may already hold a unit further on when `unit` has
  // been absorbed meanwhile: passed() tells.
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
  void absorb_ready(std::int64_t unit) {
    if (unit >= units_) return;
    const std::size_t c = chain_of(unit);
    Chain& chain = chain_[c];
    const std::int64_t end = chain_first_[c + 1];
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

  // Absorbs `unit`, the next of its chain, from `slot` on the calling
  // thread: a unit it computed itself, or one whose reports it has handed
  // back. No other thread absorbs it (it is not clean), but one may be
  // looking.
  void absorb_own(std::int64_t unit, int slot) {
    Chain& chain = chain_[chain_of(unit)];
    while (chain.absorbing.exchange(true, std::memory_order_seq_cst)) pause();
    work_->absorb(unit, slot);
    chain.next.store(unit + 1, std::memory_order_seq_cst);
    release_absorbed();
    chain.absorbing.store(false, std::memory_order_seq_cst);
    absorb_ready(unit + 1);
  }

  // The calling thread's turn for a unit that is ready: the kept reports, then
  // the kept exception.
  void hand_over(std::int64_t unit) {
    Slot& slot = slot_at(unit);
    slot.reports.deliver();  // only reports: the exception is kept below
    // The exception leaves the slot: a helper may outlive the calling thread's
    // hold on the team, and it should not be the one to free an exception
    // that the calling thread is handling.
    if (slot.error) std::rethrow_exception(std::exchange(slot.error, nullptr));
  }

  // Whether the calling thread, whose turn has come for `unit`, takes it over
  // from the thread computing it: when that has taken far longer than a unit
  // takes, the system has most likely stopped that thread for a while (its
  // CPU wanted by other work), and computing the unit again beats waiting.
  // The other thread's results are then dropped when it ends.
  //
  // A unit may also take long on a thread that runs all the while (node
  // positions whose tracks cross many circles cost tens of times more than
  // others). So, once the unit has taken that long, the CPU clock of its
  // thread is read, and read again after a while (a tenth of the patience,
  // at least 20 microseconds): when the thread ran for at least half of
  // that while, the unit is left to finish, and looked at again later. The
  // clock is read only here, never for a unit that finishes in time.
  bool take_over(std::int64_t unit) {
    Slot& slot = slot_at(unit);
    std::int64_t expected = state(unit, begun);
    if (slot.state.load(std::memory_order_seq_cst) != expected) return false;
    const std::int64_t now = now_ns();
    if (now - slot.began.load(std::memory_order_relaxed) < patience_ns()) return false;
    const CpuClock clock = slot.clock.load(std::memory_order_relaxed);
    const std::int64_t cpu = cpu_ns(clock);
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

  // Waits until `unit`, which another thread computes, is ready, until a unit
  // can be claimed, or until it is time to look at taking `unit` over.
  void await(std::int64_t unit) {
    if (spin_until([&] { return ready(unit) || claimable() || passed(unit); })) return;
    const Slot& slot = slot_at(unit);
    const std::int64_t from = slot.state.load(std::memory_order_seq_cst) == state(unit, begun)
                                  ? slot.began.load(std::memory_order_relaxed)
                                  : now_ns();
    const auto until = std::chrono::steady_clock::time_point(std::chrono::nanoseconds(from + patience_ns()));
    std::unique_lock<std::mutex> lock(mutex_);
    caller_sleeping_.store(true, std::memory_order_seq_cst);
    while (!ready(unit) && !claimable() && !passed(unit)) {
      if (caller_wake_.wait_until(lock, until) == std::cv_status::timeout) break;
    }
    caller_sleeping_.store(false, std::memory_order_relaxed);
  }

  void release(std::int64_t unit) {
    released_.store(unit + 1, std::memory_order_seq_cst);
    wake_after_release();
  }

  // Wakes a helper that waits for a slot, and the calling thread waiting
  // for its unit to be absorbed. A helper asleep on a full ring is woken
  // once a share of the ring is free again, or once what is free holds every
  // unit left: each wake-up, a system call that costs here as much as a
  // small unit, is then worth several units, not one apiece.
  void wake_after_release() {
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

  // The work is prepared: the helpers may claim units.
  void prepared() {
    prepared_.store(true, std::memory_order_seq_cst);
    const std::lock_guard<std::mutex> lock(mutex_);
    helpers_wake_.notify_all();
  }

  // Stops the helpers: none begins a unit once it has seen this. A helper
  // in the middle of a unit finishes it into the shared work.
  void stop() {
    stopping_.store(true, std::memory_order_seq_cst);
    const std::lock_guard<std::mutex> lock(mutex_);
    helpers_wake_.notify_all();
  }

 private:
  // A slot's state: the unit in it and how far it is, 4 u + phase, or
  // free_slot.
  enum Phase : std::int64_t { begun = 0, done = 1, taken_over = 2 };
  static constexpr std::int64_t free_slot = -1;
  static constexpr std::int64_t state(std::int64_t unit, Phase phase) { return 4 * unit + phase; }
  static bool held_by_taken_over(std::int64_t state) { return state >= 0 && state % 4 == taken_over; }

  struct Slot {
    std::atomic<std::int64_t> state{free_slot};
    std::atomic<std::int64_t> began{0};         // when the unit in it was claimed, steady_clock ns
    std::atomic<CpuClock> clock{no_cpu_clock};  // of the thread that claimed it
    num::PendingReports reports;                // the unit's reports, held until its turn
    std::exception_ptr error;
    bool given_back = false;         // the unit ran out of memory: to be computed at its turn
    std::atomic<bool> clean{false};  // done with nothing to hand back: any thread may absorb it
  };

  static std::int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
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
  // any chain: a unit's slot goes to a unit further on only once every unit
  // before it is absorbed too. Any thread may call it, at any time after
  // absorbing: what it finds absorbed stays absorbed.
  void release_absorbed() {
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

  bool may_claim(std::int64_t unit) const {
    return unit < units_ && unit < released_.load(std::memory_order_seq_cst) + slots_ &&
           !held_by_taken_over(slot_at(unit).state.load(std::memory_order_seq_cst));
  }
  bool claimable() const { return may_claim(next_.load(std::memory_order_seq_cst)); }
  bool finished() const {
    return stopping_.load(std::memory_order_acquire) || next_.load(std::memory_order_relaxed) >= units_;
  }

  struct Placement;
  struct Start;
  static void* run_helper(void* start);
  // Starts helper `index` (1, 2, ...); false when the system has no thread for it.
  static bool start_helper(const std::shared_ptr<Team>& team, int index);
  void helper(int worker);
  // One claim and, when it succeeds, one unit; false when the helper is done.
  bool helper_step(int worker);

  std::shared_ptr<BlockWork> work_;
  std::int64_t units_;
  std::int64_t slots_;
  std::unique_ptr<Slot[]> slot_;
  int helpers_;   // helpers to start
  bool absorbs_;  // the work absorbs its units (pass, not take)
  // For work that absorbs: the first unit of each chain, and the units;
  // each chain's next unit to absorb and whether a thread is absorbing it.
  std::vector<std::int64_t> chain_first_;
  struct alignas(64) Chain {
    std::atomic<std::int64_t> next{0};
    std::atomic<bool> absorbing{false};
  };
  std::unique_ptr<Chain[]> chain_;
  std::unique_ptr<Placement> placement_;  // where they start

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
    CpuClock clock = no_cpu_clock;
    std::int64_t since = 0;
    std::int64_t cpu = 0;
  };
  Watched watched_;

  std::mutex mutex_;
  std::condition_variable helpers_wake_;  // a unit became claimable, or stopping
  std::condition_variable caller_wake_;   // a unit became ready or claimable
  std::atomic<int> sleeping_helpers_{0};
  // The free slots that wake a helper asleep on a full ring.
  const std::int64_t wake_share_ = std::max<std::int64_t>(1, slots_ / 4);
  std::atomic<bool> caller_sleeping_{false};
};

// The calling thread (index 0) starts helper 1, and helper 1 starts all the
// others, one after the other, before it computes: the calling thread spends
// one thread start before it computes, and each new helper is placed by the
// system while only the calling thread and the starter are known to be
// running, so that no two of the team first wait on one CPU. A tree of
// starters, each starting two, put new helpers on the CPU of a helper that
// had begun computing, where one waited for the other's time slice (up to
// 3 ms here). No more helpers start once every unit is claimed.
void OrderedBlocks::Team::start_children(const std::shared_ptr<Team>& team, int index) {
  if (index == 0) {
    if (helpers_ >= 1) start_helper(team, 1);
    return;
  }
  if (index != 1) return;
  for (int child = 2; child <= helpers_ && !finished(); ++child) {
    if (!start_helper(team, child)) return;
  }
}

bool OrderedBlocks::Team::helper_step(int worker) {
  if (stopping_.load(std::memory_order_seq_cst)) return false;
  const std::int64_t unit = claim();
  if (unit < 0) return true;
  // A helper that ran out of memory leaves the rest to the others.
  if (!compute_kept(unit, worker)) return false;
  if (absorbs_) absorb_ready(unit);
  return true;
}

void OrderedBlocks::Team::helper(int worker) {
  const auto ready_to_claim = [this] {
    return prepared_.load(std::memory_order_seq_cst) || stopping_.load(std::memory_order_seq_cst);
  };
  if (!spin_until(ready_to_claim, preparation_spin_time)) {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!ready_to_claim()) helpers_wake_.wait(lock);
  }
  while (helper_step(worker)) {
    if (finished()) return;
    if (claimable()) continue;
    // The ring is full (the calling thread has not yet taken the units
    // ahead), or the next unit's slot is still held by a taken-over unit.
    if (spin_until([this] { return claimable() || finished(); })) continue;
    std::unique_lock<std::mutex> lock(mutex_);
    sleeping_helpers_.fetch_add(1, std::memory_order_seq_cst);
    while (!claimable() && !finished()) helpers_wake_.wait(lock);
    sleeping_helpers_.fetch_sub(1, std::memory_order_relaxed);
  }
}

int threads_with_room(int threads, std::size_t bytes_per_thread) {
  threads = std::max(threads, 1);
#if defined(__linux__) && defined(__GLIBC__)
  rlimit limit{};
  if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return threads;
  const std::size_t held = address_space_held();
  if (held == 0) return threads;
  const std::size_t left = limit.rlim_cur > held ? static_cast<std::size_t>(limit.rlim_cur) - held : 0;
  // A helper's stack, its guard page and its thread's own data.
  const std::size_t per_helper = helper_stack_bytes + (std::size_t{16} << 10) + bytes_per_thread;
  return 1 + static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(threads - 1), left / 4 / per_helper));
#else
  static_cast<void>(bytes_per_thread);
  return threads;
#endif
}

int usable_cpus() {
#if defined(__linux__) && defined(__GLIBC__)
  // The CPUs this process may run on are online ones: one system call, where
  // the count of CPUs online (std::thread::hardware_concurrency) reads a file
  // in /sys, which cost a run of the smallest scans some 3 % of its time.
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0) return CPU_COUNT(&allowed);
#endif
  return std::max(static_cast<int>(std::thread::hardware_concurrency()), 1);
}

#if defined(__linux__) && defined(__GLIBC__)

// The CPUs this process may use, and the calling thread's among them.
struct OrderedBlocks::Team::Placement {
  cpu_set_t allowed;
  bool known = false;
  int caller = -1;

  Placement() {
    CPU_ZERO(&allowed);
    known = sched_getaffinity(0, sizeof allowed, &allowed) == 0;
    caller = sched_getcpu();
  }
};

// What a new helper starts from.
struct OrderedBlocks::Team::Start {
  std::shared_ptr<Team> team;
  int index;    // 1, 2, ...
  bool placed;  // started away from some CPUs: free it to use all once it runs
};

void* OrderedBlocks::Team::run_helper(void* argument) {
  const std::unique_ptr<Start> start(static_cast<Start*>(argument));
  Team& team = *start->team;
  if (start->placed) pthread_setaffinity_np(pthread_self(), sizeof team.placement_->allowed, &team.placement_->allowed);
  team.start_children(start->team, start->index);
  team.helper(start->index);
  return nullptr;
}

// A new thread first waits on the CPU of the thread that created it, which
// goes on computing, and may stay there for milliseconds before the
// scheduler moves it. So a helper starts on the CPUs other than its
// creator's and the calling thread's, where the scheduler finds it an idle
// one at once; once running, it may move to any CPU the process may use.
bool OrderedBlocks::Team::start_helper(const std::shared_ptr<Team>& team, int index) {
  std::unique_ptr<Start> start;
  try {
    start = std::make_unique<Start>(Start{team, index, false});
  } catch (const std::bad_alloc&) {
    return false;
  }
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  pthread_attr_setstacksize(&attributes, std::max<std::size_t>(helper_stack_bytes, PTHREAD_STACK_MIN));
  const Placement& placement = *team->placement_;
  if (placement.known) {
    cpu_set_t elsewhere = placement.allowed;
    for (const int busy : {placement.caller, sched_getcpu()}) {
      if (busy >= 0 && busy < CPU_SETSIZE) CPU_CLR(busy, &elsewhere);
    }
    if (CPU_COUNT(&elsewhere) > 0) {
      start->placed = pthread_attr_setaffinity_np(&attributes, sizeof elsewhere, &elsewhere) == 0;
    }
  }
  pthread_t thread;
  const bool started = pthread_create(&thread, &attributes, &Team::run_helper, start.get()) == 0;
  pthread_attr_destroy(&attributes);
  if (started) start.release();  // now the helper's
  return started;
}

#else

struct OrderedBlocks::Team::Placement {};

bool OrderedBlocks::Team::start_helper(const std::shared_ptr<Team>& team, int index) {
  try {
    std::thread([team, index] {
      team->start_children(team, index);
      team->helper(index);
    }).detach();
  } catch (const std::system_error&) {
    return false;
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

#endif

OrderedBlocks::Team::Team(std::shared_ptr<BlockWork> work, std::int64_t units, int slots, int helpers, bool absorbs,
                          std::vector<std::int64_t> chains)
    : work_(std::move(work)),
      units_(units),
      slots_(slots),
      slot_(std::make_unique<Slot[]>(static_cast<std::size_t>(slots))),
      helpers_(helpers),
      absorbs_(absorbs),
      chain_first_(std::move(chains)),
      placement_(std::make_unique<Placement>()) {
  if (chain_first_.size() < 2) chain_first_ = {0, units};
  chain_ = std::make_unique<Chain[]>(chain_first_.size() - 1);
  for (std::size_t c = 0; c + 1 < chain_first_.size(); ++c) chain_[c].next.store(chain_first_[c]);
}

OrderedBlocks::Team::~Team() = default;

OrderedBlocks::OrderedBlocks(std::shared_ptr<BlockWork> work, std::int64_t units, int threads, int slots, Intake intake,
                             std::vector<std::int64_t> chains)
    : work_(std::move(work)),
      threads_(static_cast<int>(std::clamp<std::int64_t>(std::min<std::int64_t>(threads, units), 1, 1 << 16))),
      slots_(static_cast<int>(std::clamp<std::int64_t>(slots, 1, std::max<std::int64_t>(units, 1)))) {
  threads_ = threads_with_room(threads_);
  if (threads_ > 1) {
    try {
      team_ = std::make_shared<Team>(work_, units, slots_, threads_ - 1, intake == Intake::absorbed, std::move(chains));
    } catch (const std::bad_alloc&) {
      threads_ = 1;  // no memory for a team: the calling thread computes alone
    }
  }
  if (!team_) {
    work_->prepare();
    return;
  }
  team_->start_children(team_, 0);
  try {
    work_->prepare();
  } catch (...) {
    team_->stop();
    throw;
  }
  team_->prepared();
}

OrderedBlocks::~OrderedBlocks() {
  if (team_) team_->stop();
}

int OrderedBlocks::take(std::int64_t unit) {
  const int slot = static_cast<int>(unit % slots_);
  if (!team_) {
    // Alone: each unit in its turn, its reports and exception straight through.
    work_->compute(unit, slot, 0);
    return slot;
  }
  // Until the unit is ready, this thread computes the next unclaimed one: the
  // unit itself when nobody has taken it (its turn has come, so it reports
  // straight through), else one further ahead; with nothing to claim, it
  // waits, and takes the unit over from a thread that the system has
  // stopped, into the slot of its own.
  while (!team_->ready(unit)) {
    const std::int64_t next = team_->claim();
    if (next == unit) {
      work_->compute(unit, slot, 0);
      return slot;
    }
    if (next >= 0) {
      team_->compute_kept(next, 0);
    } else if (team_->take_over(unit)) {
      ++taken_over_;
      work_->compute(unit, slots_, 0);
      return slots_;
    } else {
      team_->await(unit);
    }
  }
  if (team_->given_back(unit)) {
    // Out of memory where it was computed: once more here, in its turn.
    work_->compute(unit, slot, 0);
    return slot;
  }
  team_->hand_over(unit);
  return slot;
}

void OrderedBlocks::release(std::int64_t unit) {
  if (team_) team_->release(unit);
}

void OrderedBlocks::pass(std::int64_t unit) {
  const int slot = static_cast<int>(unit % slots_);
  if (!team_) {
    work_->compute(unit, slot, 0);
    work_->absorb(unit, slot);
    return;
  }
  // As in take(): until the unit is absorbed, by this thread or another, this
  // thread absorbs what is clean, computes the next unclaimed unit, or waits,
  // and takes the unit over from a thread that the system has stopped.
  while (!team_->passed(unit)) {
    if (team_->ready(unit)) {
      if (team_->clean(unit)) {
        team_->absorb_ready(unit);  // or another thread is absorbing it
        if (!team_->passed(unit)) pause();
        continue;
      }
      // Not clean, so nobody else absorbs it and its slot still holds it
      // (unless it was clean after all and is absorbed by now).
      if (team_->passed(unit)) return;
      team_->hand_over(unit);  // its reports, then its exception
      if (team_->given_back(unit)) work_->compute(unit, slot, 0);
      team_->absorb_own(unit, slot);
      return;
    }
    // A unit begun long ago on a thread that the system has stopped holds up
    // every unit absorbed after it, however many others are left to
    // compute: it is taken over first.
    if (team_->take_over(unit)) {
      ++taken_over_;
      work_->compute(unit, slots_, 0);
      team_->absorb_own(unit, slots_);
      return;
    }
    const std::int64_t next = team_->claim();
    if (next == unit) {
      work_->compute(unit, slot, 0);
      team_->absorb_own(unit, slot);
      return;
    }
    if (next >= 0) {
      team_->compute_kept(next, 0);
      team_->absorb_ready(next);
    } else {
      team_->await(unit);
    }
  }
}

}  // namespace runner
