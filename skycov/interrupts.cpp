#include "skycov/interrupts.hpp"

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace skycov::interrupts {

namespace {

constexpr int watched_signals[] = {SIGINT, SIGTERM, SIGHUP};

// How long the cleanups may wait for their locks, all together.
constexpr auto cleanup_time = std::chrono::seconds(1);

// The pipe from the handler to the thread that ends the run. Set before any
// handler is installed, never changed after.
int signal_pipe_write = -1;

// The handler: the signal's number to the thread, nothing else (a write is
// safe in a handler, a lock is not).
void hand_on(int signal) {
  const int saved = errno;
  const auto number = static_cast<unsigned char>(signal);
  [[maybe_unused]] const ssize_t put = ::write(signal_pipe_write, &number, 1);
  errno = saved;
}

}  // namespace

// The registered cleanups, and the thread that runs them. It lives until the
// program ends: never destroyed, since the thread may still use it while
// the program exits.
struct Watcher {
  std::timed_mutex lock;
  std::vector<Cleanup*> cleanups;

  static Watcher& get() {
    static Watcher* const watcher = new Watcher;
    return *watcher;
  }

  // Waits for a signal, runs the cleanups and ends the program by it.
  void end_on_signal(int read_end) {
    unsigned char number = 0;
    ssize_t got;
    while ((got = ::read(read_end, &number, 1)) < 0 && errno == EINTR) {
    }
    if (got != 1) return;
    const int signal = number;
    // A second signal of this kind ends the program at once.
    ::signal(signal, SIG_DFL);
    const auto deadline = std::chrono::steady_clock::now() + cleanup_time;
    // Every lock taken stays held: what the cleanups put in order stays so.
    if (lock.try_lock_until(deadline)) {
      for (Cleanup* cleanup : cleanups) {
        if (cleanup->lock_.try_lock_until(deadline)) cleanup->action_();
      }
    }
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signal);
    ::_exit(128 + signal);  // not reached: the default action ends the program
  }
};

namespace {

// The watcher's stack. It runs the cleanups and nothing else: a few
// kilobytes, some times more under the sanitizers' instrumentation. The
// system's default of 8 MiB took most of what a limit on the address space
// (ulimit -v) left a run, after the scan's threads had been counted against
// what was left.
constexpr std::size_t watcher_stack_bytes = std::size_t{256} << 10;

void* run_watcher(void* read_end) {
  Watcher::get().end_on_signal(static_cast<int>(reinterpret_cast<std::intptr_t>(read_end)));
  return nullptr;
}

// Starts the thread that waits for a signal on the pipe's `read_end`.
bool start_watcher(int read_end) {
  pthread_attr_t attributes;
  if (::pthread_attr_init(&attributes) != 0) return false;
  ::pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  ::pthread_attr_setstacksize(&attributes, std::max<std::size_t>(watcher_stack_bytes, PTHREAD_STACK_MIN));
  pthread_t thread;
  const bool started = ::pthread_create(&thread, &attributes, &run_watcher,
                                        reinterpret_cast<void*>(static_cast<std::intptr_t>(read_end))) == 0;
  ::pthread_attr_destroy(&attributes);
  return started;
}

}  // namespace

void watch() {
  static std::once_flag once;
  std::call_once(once, [] {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return;
    // A handler never waits: should the pipe ever be full, the signal that
    // the thread already has suffices.
    ::fcntl(ends[1], F_SETFL, ::fcntl(ends[1], F_GETFL) | O_NONBLOCK);
    if (!start_watcher(ends[0])) {  // no thread: the signals keep their default action
      ::close(ends[0]);
      ::close(ends[1]);
      return;
    }
    signal_pipe_write = ends[1];
    struct sigaction action {};
    action.sa_handler = hand_on;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int signal : watched_signals) sigaddset(&action.sa_mask, signal);
    for (int signal : watched_signals) {
      struct sigaction before {};
      if (::sigaction(signal, nullptr, &before) == 0 && before.sa_handler != SIG_IGN)
        ::sigaction(signal, &action, nullptr);
    }
  });
}

Cleanup::Cleanup(std::function<void()> action) : action_(std::move(action)) {
  Watcher& watcher = Watcher::get();
  const std::lock_guard<std::timed_mutex> registry(watcher.lock);
  watcher.cleanups.push_back(this);
}

Cleanup::~Cleanup() {
  Watcher& watcher = Watcher::get();
  const std::lock_guard<std::timed_mutex> registry(watcher.lock);
  watcher.cleanups.erase(std::find(watcher.cleanups.begin(), watcher.cleanups.end(), this));
}

}  // namespace skycov::interrupts
