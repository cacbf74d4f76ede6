#include "runner/platform.hpp"

#if defined(__linux__) && defined(__GLIBC__)
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstddef>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>

#include "runner/ordered_blocks.hpp"

namespace runner {

namespace {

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

#if defined(__linux__) && defined(__GLIBC__)

// The limit on the address space (ulimit -v), if one is set.
std::optional<rlim_t> address_space_limit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
  return limit.rlim_cur;
}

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

int threads_with_room(int threads, std::size_t bytes_per_thread) {
  threads = std::max(threads, 1);
#if defined(__linux__) && defined(__GLIBC__)
  const std::optional<rlim_t> limit = address_space_limit();
  if (!limit) return threads;
  const std::size_t held = address_space_held();
  if (held == 0) return threads;
  const std::size_t left = *limit > held ? static_cast<std::size_t>(*limit) - held : 0;
  // A helper's stack, its guard page and its thread's own data.
  const std::size_t per_helper = helper_stack_bytes + (std::size_t{16} << 10) + bytes_per_thread;
  return 1 + static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(threads - 1), left / 4 / per_helper));
#else
  static_cast<void>(bytes_per_thread);
  return threads;
#endif
}

bool address_space_limited() {
#if defined(__linux__) && defined(__GLIBC__)
  return address_space_limit().has_value();
#else
  return false;
#endif
}

int usable_cpus() {
#if defined(__linux__) && defined(__GLIBC__)
  // The CPUs this process may run on are online ones: one system call, where
  // the count of CPUs online (std::thread::hardware_concurrency) reads a file
  // in /sys, a cost that the smallest scans notice.
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0) return CPU_COUNT(&allowed);
#endif
  return std::max(static_cast<int>(std::thread::hardware_concurrency()), 1);
}

namespace platform {

#if defined(__linux__) && defined(__GLIBC__)

static_assert(std::is_same_v<clockid_t, CpuClock>, "a thread's CPU clock is held as the system's clockid_t");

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

// The CPUs this process may use, and the calling thread's among them.
struct HelperStarts::Cpus {
  cpu_set_t allowed;
  int caller = -1;
};

HelperStarts::HelperStarts() {
  auto cpus = std::make_unique<Cpus>();
  CPU_ZERO(&cpus->allowed);
  if (sched_getaffinity(0, sizeof cpus->allowed, &cpus->allowed) != 0) return;
  cpus->caller = sched_getcpu();
  cpus_ = std::move(cpus);
}

namespace {

// What a new helper thread starts from: its body, and the CPUs it may move
// to once it runs when it was started away from some.
struct Launch {
  std::unique_ptr<HelperBody> body;
  cpu_set_t allowed;
  bool placed = false;
};

void* run_launch(void* argument) {
  const std::unique_ptr<Launch> launch(static_cast<Launch*>(argument));
  if (launch->placed) pthread_setaffinity_np(pthread_self(), sizeof launch->allowed, &launch->allowed);
  launch->body->run();
  return nullptr;
}

}  // namespace

bool HelperStarts::start(std::unique_ptr<HelperBody> body) const {
  std::unique_ptr<Launch> launch;
  try {
    launch = std::make_unique<Launch>();
  } catch (const std::bad_alloc&) {
    return false;
  }
  launch->body = std::move(body);
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  pthread_attr_setstacksize(&attributes, std::max<std::size_t>(helper_stack_bytes, PTHREAD_STACK_MIN));
  if (cpus_) {
    launch->allowed = cpus_->allowed;
    cpu_set_t elsewhere = cpus_->allowed;
    for (const int busy : {cpus_->caller, sched_getcpu()}) {
      if (busy >= 0 && busy < CPU_SETSIZE) CPU_CLR(busy, &elsewhere);
    }
    if (CPU_COUNT(&elsewhere) > 0) {
      launch->placed = pthread_attr_setaffinity_np(&attributes, sizeof elsewhere, &elsewhere) == 0;
    }
  }
  pthread_t thread;
  const bool started = pthread_create(&thread, &attributes, &run_launch, launch.get()) == 0;
  pthread_attr_destroy(&attributes);
  if (started) launch.release();  // now the helper's
  return started;
}

#else

CpuClock own_cpu_clock() { return no_cpu_clock; }
std::int64_t cpu_ns(CpuClock) { return -1; }

struct HelperStarts::Cpus {};

HelperStarts::HelperStarts() = default;

bool HelperStarts::start(std::unique_ptr<HelperBody> body) const {
  try {
    std::thread([run = std::move(body)] { run->run(); }).detach();
  } catch (const std::system_error&) {
    return false;
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

#endif

HelperStarts::~HelperStarts() = default;

}  // namespace platform

}  // namespace runner
