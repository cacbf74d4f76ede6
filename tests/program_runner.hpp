// Runs the built skycov binary as a user would: scripted standard input,
// standard output and standard error captured, exit status returned.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace testing_support {

struct ProgramRun {
  std::string out;
  std::string err;
  int status = -1;       // the exit status, or 128 + signal number
  long max_rss_kib = 0;  // the child's peak resident memory
  // Of a conversation: the exchanges whose text was shown and answered. The
  // program is killed when the text of the next one does not come in time.
  std::size_t answered = 0;
};

// One step of a conversation: once standard output has shown `shown` (after
// what the earlier exchanges waited for), `typed` is written to standard input.
struct Exchange {
  std::string shown;
  std::string typed;
};

struct ProgramOptions {
  // The command-line arguments after the program's name.
  std::vector<std::string> arguments;
  // Standard input comes from this path instead of the input string, when
  // set (for instance a directory); "-" closes it.
  std::string stdin_path;
  // Standard input is a new pseudo-terminal in canonical mode, without echo:
  // the input is typed on it and ended with the end-of-file key.
  bool stdin_terminal = false;
  // Standard input is typed as a person answers what the screen asks, one
  // exchange after the other, then ended (instead of the input string).
  std::vector<Exchange> conversation;
  // How long a conversation waits for each text to be shown.
  int conversation_wait_ms = 10000;
  // Standard output is a pipe whose reader takes this many bytes and goes
  // (as `skycov | head -c 10`); 0: it reads to the end.
  std::size_t stdout_read_limit = 0;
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
  // The program's address space is limited to this many KiB (as by ulimit -v,
  // set in the child before it starts the program); 0: no limit.
  std::size_t address_space_kib = 0;
  // Standard error is a new pseudo-terminal, whose bytes (unchanged: no line
  // feed becomes CR LF) are captured as `err`; with
  // stdout_on_stderr_terminal standard output goes to the same terminal
  // (and `out` stays empty), as on one screen.
  bool stderr_terminal = false;
  bool stdout_on_stderr_terminal = false;
  // Standard error is closed (`err` stays empty).
  bool stderr_closed = false;
  // `signal` is sent to the program once signal_when() holds for what has
  // come so far (asked as bytes come and every 10 ms), at most once.
  int signal = 0;
  std::function<bool(const ProgramRun& so_far)> signal_when;
  // The largest file the program may write, in bytes (0: no limit): a write
  // beyond it fails with EFBIG, as a write to a full disk fails.
  long file_size_limit = 0;
};

// Path of the program under test (set by the build), and of the emulator
// that runs it where the build is for another processor: its words joined
// by '|', "" for none.
const char* program_path();
const char* emulator_path();

ProgramRun run_program(const std::string& input, const ProgramOptions& options = {});
// A run of the program with these arguments and an empty standard input.
ProgramRun run_arguments(const std::vector<std::string>& arguments);

// Whether a limit on the address space bounds the program's own memory: not
// under an emulator, whose own memory counts against it, nor in a build with
// AddressSanitizer, which reserves terabytes of address space for itself.
bool address_space_limits_apply();

// The smallest limit on the address space, in KiB (a multiple of 64), under
// which the program starts and ends with 0 for --version: below it the
// system cannot load the program at all.
std::size_t address_space_to_start_kib();

// An input generator: `mebibytes` MiB of every kind of white space, streamed
// in 1 MiB pieces, then `answers`.
std::function<bool(std::string& chunk)> white_space_then(const std::string& answers, std::size_t mebibytes);

}  // namespace testing_support
