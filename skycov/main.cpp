// skycov: average minutes per day that a satellite in a circular orbit spends
// above given elevations, for given observer latitudes.
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <csignal>
#include <memory>
#include <new>

#include "console/streams.hpp"
#include "skycov/command_line.hpp"
#include "skycov/dialogue.hpp"
#include "skycov/interrupts.hpp"
#include "skycov/program.hpp"
#include "skycov/progress.hpp"
#include "skycov/standard_descriptors.hpp"

namespace {

// Whether two descriptors are the same terminal.
bool same_terminal(int a, int b) {
  struct stat sa {};
  struct stat sb {};
  return ::isatty(a) == 1 && ::isatty(b) == 1 && ::fstat(a, &sa) == 0 && ::fstat(b, &sb) == 0 &&
         sa.st_rdev == sb.st_rdev;
}

// Whether what is written to a descriptor goes to a reader that may pass it
// on to a screen (a pipe or a socket, as in skycov | tee).
bool read_on(int fd) {
  struct stat s {};
  return ::fstat(fd, &s) == 0 && (S_ISFIFO(s.st_mode) || S_ISSOCK(s.st_mode));
}

int terminal_columns(int fd) {
  winsize size{};
  return ::ioctl(fd, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

}  // namespace

int main(int argc, char* argv[]) {
  // Before anything is opened: a closed standard descriptor stays closed to
  // the run, and no file of the program's own takes its place.
  skycov::open_closed_standard_descriptors();
  // A reader that goes away ends the run the usual way of a filter: quietly,
  // by SIGPIPE, whatever disposition the caller left us.
  std::signal(SIGPIPE, SIG_DFL);
#if defined(__GLIBC__)
  // The scan's threads allocate their buffers once and little else: one
  // malloc arena serves them all. By default glibc gives each thread an
  // arena of its own and reserves 64 MiB of address space for each, more on
  // a machine's worth of threads than a limit on the address space (ulimit
  // -v) leaves.
  mallopt(M_ARENA_MAX, 1);
  // The scan's buffers (a few hundred KiB on 15 threads) come from that arena's
  // heap and go back to it. By default glibc maps each block of 128 KiB and
  // more on its own and unmaps it when it is freed; unmapping memory that
  // the scan's threads have used makes the system interrupt every CPU they
  // ran on, to drop its translations of those addresses, and wait for them
  // all, which a short run on many threads notices (docs/performance.md).
  // Blocks of 8 MiB and more (a sweep's picture) are still mapped on their
  // own, and the heap gives memory back once 32 MiB at its end are free.
  mallopt(M_MMAP_THRESHOLD, 8 << 20);
  mallopt(M_TRIM_THRESHOLD, 32 << 20);
#endif

  console::FdInput in(STDIN_FILENO);
  console::FdOutput out(STDOUT_FILENO, /*hold_back=*/true);
  console::FdOutput err(STDERR_FILENO, /*hold_back=*/false);
  // A person is there when either side is a terminal: typing the answers, or
  // reading the screen while the output also goes elsewhere (skycov | tee).
  const bool interactive = ::isatty(STDIN_FILENO) == 1 || ::isatty(STDOUT_FILENO) == 1;
  // On a terminal, standard error shows a progress line during long scans,
  // taken off before anything else reaches that terminal. Not where the
  // report's rows may reach the screen by another way while the scan runs:
  // into a pipe whose reader shows each row as it is delivered (skycov |
  // tee), where the reader's rows and the line would run into each other.
  // Delivered only at the end, the rows come after the line is erased.
  const bool passed_on = read_on(STDOUT_FILENO);
  std::unique_ptr<skycov::ProgressLine> progress;
  std::unique_ptr<skycov::ClearingOutput> clearing_out, clearing_err;
  console::Output* report_out = &out;
  console::Output* report_err = &err;
  if (::isatty(STDERR_FILENO) == 1 && !(passed_on && interactive)) {
    // SIGINT and SIGTERM erase the line before they end the run.
    skycov::interrupts::watch();
    progress = std::make_unique<skycov::ProgressLine>(err, [] { return terminal_columns(STDERR_FILENO); });
    clearing_err = std::make_unique<skycov::ClearingOutput>(err, *progress, /*held=*/false);
    report_err = clearing_err.get();
    if (passed_on || same_terminal(STDOUT_FILENO, STDERR_FILENO)) {
      clearing_out = std::make_unique<skycov::ClearingOutput>(out, *progress, /*held=*/true);
      report_out = clearing_out.get();
    }
  }
  skycov::Console io{in, *report_out, *report_err, interactive, progress.get()};
  // Without arguments the dialogue; with them, a run from the command line.
  try {
    if (argc > 1) return skycov::run_command_line(argc, argv, io);
    return skycov::run(io);
  } catch (const std::bad_alloc&) {
    // Out of memory before the run began (reading the command line); once it
    // has begun, the run ends so itself.
    io.err.write(skycov::out_of_memory_line);
    return skycov::exit_out_of_memory;
  }
}
