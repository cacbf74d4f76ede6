// The program's own CSV read back (--plot-from): the orbits, the survey and
// one figure of every cell, as the run that wrote it had them, so that its
// picture can be drawn again, also from the joined parts of a sharded sweep.
#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "request/request.hpp"

namespace skycov {

// A survey read from a CSV.
struct TableInput {
  // The orbits in sweep order, heights and inclinations each ascending; the
  // survey (latitudes and elevations in the order of the file's records);
  // the pass figures and the time-domain figures when the file has their
  // columns.
  request::Request request;
  // The figure read, of orbit o (in that sweep order), latitude j and
  // elevation i at (o latitudes + j) elevations + i; not a number for a
  // duration that is none.
  std::vector<double> values;
};

// Why `text` is not one survey of the program's CSV: one line without its
// line feed, after the name of the file.
struct TableInputRefusal {
  std::string reason;
};

// Reads `text`, the whole of a CSV file, keeping `figure` of each cell.
// Notes:
//  1. Strict: the header is the program's, with or without the pass
//     figures and with or without the time-domain figures; each record has
//     every field, ends with CR LF (RFC 4180), and each number is the
//     shortest form that reads back as the same double, as the program
//     writes it, within the command line's bounds; only a duration that may
//     be none (of a pass or an access) may be empty. Nothing is quoted,
//     since the program quotes nothing.
//  2. The records of an orbit follow each other (latitudes outer, elevations
//     inner), the orbits in any order (as the shards of a sweep join). The
//     first orbit's records give the survey: the fewest elevations that its
//     records repeat in turn, latitude by latitude; every orbit has the same
//     latitudes and elevations, and every record the same step.
//  3. One survey: every height read with every inclination read, each orbit
//     once. A missing orbit is named by the count missing and the first of
//     them in sweep order.
std::variant<TableInput, TableInputRefusal> read_table_csv(std::string_view text, request::PlotFigure figure);

}  // namespace skycov
