// skycov with the straightforward scan: every math function called in the
// literal order, one node position after the other, on one thread. The
// baseline of bench/run-bench.
#include <unistd.h>

#include <csignal>

#include "console/streams.hpp"
#include "reference_scan.hpp"
#include "skycov/dialogue.hpp"

int main() {
  std::signal(SIGPIPE, SIG_DFL);
  console::FdInput in(STDIN_FILENO);
  console::FdOutput out(STDOUT_FILENO, /*hold_back=*/true);
  console::FdOutput err(STDERR_FILENO, /*hold_back=*/false);
  skycov::Console io{in, out, err, ::isatty(STDOUT_FILENO) == 1};
  return skycov::run(io, reference::ReferenceScanner());
}
