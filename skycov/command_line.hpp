// A run from the command line: the orbit and the survey from the options,
// one table written as text, CSV or JSON, no questions asked.
#pragma once

#include "geometry/scan.hpp"
#include "skycov/program.hpp"

namespace skycov {

// Parses argv (argv[0] is the program's name) and runs what it asks for:
// --help, --version (with a second line that names the build's extended
// format, "extended format: x87" or "extended format: soft"), or a table. A usage error writes its two lines on
// io.err, nothing on io.out, and ends with cli::exit_usage (64); so does a
// --plot FILE that is standard output's file. Otherwise the statuses are the
// program's (program.hpp): 0, 2 for a failed write, 129, 131 or 132 for an arithmetic
// fault; and exit_plot_failed (4) for a plot that could not be written.
int run_command_line(int argc, char* const argv[], Console& io);
// The same with the rows scanned by `scanner` (the tests compare scanners);
// the command line's --threads is then not used.
int run_command_line(int argc, char* const argv[], Console& io, const geometry::Scanner& scanner);

}  // namespace skycov
