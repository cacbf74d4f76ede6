// The end of a run by SIGINT, SIGTERM or SIGHUP (Ctrl-C, kill, a terminal
// that goes away): the program still ends by that signal, as its default
// action would (a shell shows 130, 143 or 129), but first the cleanups
// registered at the time put in order what the run would leave behind: the
// progress line is erased from the terminal, a plot's unfinished file is
// removed.
//
// The signal's handler only hands the signal to a thread of its own, which
// takes each cleanup's lock, runs it and, with every lock still held, ends
// the program by the signal. So a cleanup never runs in the middle of what
// its owner does under the lock, and nothing it put in order is undone
// before the end. A cleanup whose lock is not free within a second (its
// owner stuck in a write to a stopped terminal) is left out; a second
// signal of the same kind ends the program at once.
#pragma once

#include <functional>
#include <mutex>

namespace skycov::interrupts {

// Installs the handler of each of the three signals that the caller did not
// leave ignored (a signal ignored stays ignored, as under nohup), and starts
// the thread that takes them. Once is enough; later calls do nothing. Until
// it is called the signals end the program at once, without the cleanups.
void watch();

class Cleanup {
 public:
  // Registers `action`, which runs under this cleanup's lock when a signal
  // ends the program.
  explicit Cleanup(std::function<void()> action);
  ~Cleanup();
  Cleanup(const Cleanup&) = delete;
  Cleanup& operator=(const Cleanup&) = delete;

  // The lock: held by the owner while it changes what the action reads or
  // writes what the action must not cut into.
  std::unique_lock<std::timed_mutex> hold() { return std::unique_lock<std::timed_mutex>(lock_); }
  // The lock if no one holds it, else none (owns_lock() false).
  std::unique_lock<std::timed_mutex> hold_if_free() {
    return std::unique_lock<std::timed_mutex>(lock_, std::try_to_lock);
  }

 private:
  friend struct Watcher;
  std::function<void()> action_;
  std::timed_mutex lock_;
};

}  // namespace skycov::interrupts
