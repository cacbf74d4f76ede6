// skycov: average minutes per day that a satellite in a circular orbit spends
// above five elevations, for six observer latitudes.
#include <unistd.h>

#include <csignal>

#include "console/streams.hpp"
#include "skycov/dialogue.hpp"

int main() {
  // A reader that goes away ends the run the usual way of a filter: quietly,
  // by SIGPIPE, whatever disposition the caller left us.
  std::signal(SIGPIPE, SIG_DFL);

  console::FdInput in(STDIN_FILENO);
  console::FdOutput out(STDOUT_FILENO, /*hold_back=*/true);
  console::FdOutput err(STDERR_FILENO, /*hold_back=*/false);
  skycov::Console io{in, out, err, ::isatty(STDOUT_FILENO) == 1};
  return skycov::run(io);
}
