// Runs the built skycov binary as a user would: scripted standard input,
// standard output and standard error captured, exit status returned.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace testing_support {

struct ProgramRun {
  std::string out;
  std::string err;
  int status = -1;       // the exit status, or 128 + signal number
  long max_rss_kib = 0;  // the child's peak resident memory
};

struct ProgramOptions {
  // Standard output goes to this path instead of being captured, when set
  // (for instance /dev/full); "-" closes it.
  std::string stdout_path;
  // Writes standard input in pieces: called until it returns false; each
  // call appends to `chunk` (cleared before). Overrides the input string.
  std::function<bool(std::string& chunk)> input_generator;
  // Standard output is a pipe whose reader has gone before the program
  // writes anything (as `skycov | head -c 10` once head has ended).
  bool stdout_reader_gone = false;
  // Standard input is a pipe that does not block: a read before the input
  // arrives finds nothing rather than waiting.
  bool stdin_nonblocking = false;
};

// Path of the program under test (set by the build).
const char* program_path();

ProgramRun run_program(const std::string& input, const ProgramOptions& options = {});

// An input generator: `mebibytes` MiB of every kind of white space, streamed
// in 1 MiB pieces, then `answers`.
std::function<bool(std::string& chunk)> white_space_then(const std::string& answers, std::size_t mebibytes);

}  // namespace testing_support
