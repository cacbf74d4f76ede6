// What the runner asks of the system, and nothing of its work: a pause in a
// waiting loop and a wait awake of bounded length, the monotonic clock and
// the CPU clock of a thread, the start of a helper thread (its stack and the
// CPUs it first runs on), and, in platform.cpp with them, the CPUs and the
// address space that usable_cpus and threads_with_room (ordered_blocks.hpp)
// read. For the runner's own files.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

namespace runner::platform {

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

// The steady clock, in ns.
inline std::int64_t now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The clock of the CPU time that one thread has used, which any thread of the
// process may read; no_cpu_clock where the system gives none.
using CpuClock = int;
constexpr CpuClock no_cpu_clock = -1;
// The calling thread's own clock.
CpuClock own_cpu_clock();
// The CPU time on `clock`, in ns; -1 for no_cpu_clock or when it cannot be read.
std::int64_t cpu_ns(CpuClock clock);

// What a helper thread runs, once; destroyed on that thread after run().
class HelperBody {
 public:
  virtual ~HelperBody() = default;
  virtual void run() = 0;
};

// Where the helpers of one team start. A new thread first waits on the CPU
// of the thread that created it, which goes on computing, and may stay there
// for milliseconds before the scheduler moves it. So a helper starts on the
// CPUs other than its creator's and the calling thread's (read when these
// starts were made), where the scheduler finds it an idle one at once; once
// running, it may move to any CPU the process may use.
class HelperStarts {
 public:
  // Reads the CPUs that the process may use and the calling thread's CPU.
  HelperStarts();
  ~HelperStarts();
  HelperStarts(const HelperStarts&) = delete;
  HelperStarts& operator=(const HelperStarts&) = delete;

  // Starts a detached thread with a helper's stack (a few hundred KiB, see
  // threads_with_room) that runs `body`. False when the system has no
  // thread or no memory for it: `body` is then destroyed here, unrun.
  bool start(std::unique_ptr<HelperBody> body) const;

 private:
  struct Cpus;
  std::unique_ptr<Cpus> cpus_;  // none where the system does not say
};

}  // namespace runner::platform
