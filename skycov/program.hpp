// What every run of the program shares, whichever front end it takes (the
// dialogue without arguments, the command line with them): the console it
// reads and writes, its exit statuses, and the guard around its work that
// turns an arithmetic fault, memory that runs out and a failed write into
// their lines and statuses.
#pragma once

#include <functional>

#include "console/streams.hpp"

namespace skycov {

class ProgressLine;

struct Console {
  console::Input& in;    // the answers
  console::Output& out;  // prompts and report
  console::Output& err;  // math-function reports and arithmetic faults
  bool interactive;      // a person is at a terminal: deliver each prompt and row at once
  // The progress line of long scans, when standard error is a terminal.
  ProgressLine* progress = nullptr;
};

// Exit statuses of a run.
constexpr int exit_report = 0;          // the report was written
constexpr int exit_refused = 1;         // a step refused, an answer that is not a number, or the input ended
constexpr int exit_write_failed = 2;    // standard output could not be written
constexpr int exit_read_failed = 3;     // standard input could not be read
constexpr int exit_out_of_memory = 71;  // memory ran out where no fewer threads could do without it
// An arithmetic fault ends the run with 129, 131 or 132 (num::fault_exit_status).

// The line on standard error of a run that memory ran out for.
inline constexpr const char* out_of_memory_line = "skycov: out of memory\n";

// Runs body() with the math functions' reports going to io.err. An
// arithmetic fault ends it: its report goes to io.err and its status is the
// run's. So does memory that runs out (std::bad_alloc): one line on io.err
// and exit_out_of_memory. Then all text for io.out is delivered; a failed
// write is reported on io.err, and a run that would have ended with 0 ends
// with 2.
int run_guarded(Console& io, const std::function<int()>& body);

}  // namespace skycov
