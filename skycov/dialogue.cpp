#include "skycov/dialogue.hpp"

#include <cstring>
#include <memory>
#include <string>

#include "console/numio.hpp"
#include "geometry/constants.hpp"
#include "geometry/elevation.hpp"
#include "geometry/scan.hpp"
#include "skycov/row_scans.hpp"

namespace skycov {

namespace {

using geometry::real;

struct Question {
  const char* prompt;
  const char* not_a_number;
  const char* ended;
};

constexpr Question height_question = {
    "\nskycov:  input LEO mean height above earth (Km):  ",
    "\nheight is not a number",
    "\ninput ended before the height was given",
};
constexpr Question inclination_question = {
    "\nskycov:  input LEO inclination:  ",
    "\ninclination is not a number",
    "\ninput ended before the inclination was given",
};
constexpr Question step_question = {
    "\nskycov:  input granularity of scan (degrees of latitude):  ",
    "\nscan step is not a number",
    "\ninput ended before the scan step was given",
};

constexpr const char* refusal = "\nzero or negative scan step size is not allowed";
constexpr const char* too_many_positions = "\nscan step too small: more than 2147483647 node positions";

// The count of node positions is a 32-bit signed integer.
constexpr double max_nrsteps = 2147483648.0;

// Writes the prompt and reads the answer; on failure writes why and yields false.
bool ask(Console& io, const Question& question, real& answer) {
  io.out.write(question.prompt);
  if (io.interactive) io.out.deliver();
  const console::ReadResult read = console::read_number(io.in);
  switch (read.status) {
    case console::ReadStatus::number:
      answer = read.value;
      return true;
    case console::ReadStatus::not_a_number:
      io.out.write(question.not_a_number);
      return false;
    case console::ReadStatus::end_of_input:
      io.out.write(question.ended);
      return false;
  }
  return false;
}

int dialogue(Console& io, const geometry::Scanner& scanner) {
  using namespace geometry;
  real height;
  real inclination;
  real step;
  if (!ask(io, height_question, height) || !ask(io, inclination_question, inclination) ||
      !ask(io, step_question, step)) {
    return exit_refused;
  }
  if (step <= 0.0) {
    io.out.write(refusal);
    return exit_refused;
  }

  RunQuantities q = run_quantities(inclination, step);
  if (q.nrsteps >= max_nrsteps) {
    io.out.write(too_many_positions);
    return exit_refused;
  }

  io.out.write("\nAVERAGE TIME SATELLITE SPENDS ABOVE ELEVATION MINUTES PER DAY");
  io.out.write("\nSatellite mean height " + console::format_fixed(height.value(), 6, 1) + " Km");
  real mslr = max_slant_range(height);
  io.out.write("\nMaximum slant range (at horizon) " + console::format_fixed(mslr.value(), 6, 1) + " Km");

  io.out.write("\n\n elevations ");
  for (int i = 0; i < ELEVATIONS; ++i) {
    io.out.write(console::format_fixed(el[i].value(), 12, 1));
    q.mindist[i] = elevation_circle(height, RAD * el[i]);
  }

  io.out.write("\nlatitudes");
  real lat[LATITUDES];
  for (int j = 0; j < LATITUDES; ++j) lat[j] = RAD * obslat[j];
  // The scanner may compute rows ahead; each row is written once it is known.
  const std::unique_ptr<RowScans> rows = scanner.start(q, lat, LATITUDES);
  for (int j = 0; j < LATITUDES; ++j) {
    io.out.write("\n " + console::format_fixed(obslat[j].value(), 9, 4) + "  ");
    fill_row(*rows, j, q, io.out);
    if (io.interactive) io.out.deliver();
  }
  return exit_report;
}

}  // namespace

int run(Console& io) { return run(io, FastScanner()); }

int run(Console& io, const geometry::Scanner& scanner) {
  const num::ScopedReportSink reports(&io.err);
  int status;
  try {
    status = dialogue(io, scanner);
  } catch (const num::ArithmeticFault& fault) {
    io.err.write(num::fault_report(fault.fault));
    status = num::fault_exit_status(fault.fault);
  }
  io.out.deliver();
  if (io.out.failed()) {
    io.err.write("skycov: the report could not be written to standard output\n");
    if (status == exit_report) status = exit_write_failed;
  }
  return status;
}

}  // namespace skycov
