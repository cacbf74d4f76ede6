// The tables of a command-line run as text, CSV or JSON. A writer takes plain
// numbers: first the request (the inputs of the whole sweep and the survey,
// the tables' header), then for each orbit its own line and its rows one by
// one as they become known, each written at once, then the end. Each figure
// of a cell (request::Cell) is a column of the CSV and a key of the JSON
// cells, in the order of `cell_figures` in table_formats.cpp, where a new
// figure joins.
//
// The three formats:
//  1. text: for each orbit a first line that names its inputs, then the
//     table laid out as the dialogue's report (the same heading, height and
//     slant range lines, elevations over their columns, a row per latitude
//     with its label in "%9.4lf" and its cells in "%12.1lf"); every line
//     ends with a line feed, and an empty line stands between two orbits.
//     The elevations show one decimal, or up to four where one of them has
//     more.
//  2. csv (RFC 4180): a header line and one record per orbit, latitude and
//     elevation, in that order, each line ended by CR LF as RFC 4180 has it.
//     Columns: height_km, inclination_deg, step_deg, latitude_deg,
//     elevation_deg, minutes_per_day (with pass figures passes_per_day,
//     mean_pass_min, longest_pass_min; a duration that is none is an empty
//     field), and last slant_range_km.
//  3. json: one object that records the inputs at the top, {"heights_km",
//     "inclinations_deg", "step_deg", "latitudes_deg", "elevations_deg",
//     "passes", "shard", "shards", "cells"}, cells an array of objects with
//     the keys of the CSV columns (a duration that is none is null), each
//     carrying its orbit; one cell a line, and a line feed at the end.
// With pass figures, the text format follows each latitude's row with three
// more, "passes/day", "mean min" and "longest min", in the same columns ("-"
// for a duration that is none).
// CSV and JSON write each number in the shortest form that reads back as the
// same double (std::to_chars), so every number must be finite; JSON writes
// negative zero as -0.0, since its readers take -0 for the integer 0.
// A writer holds nothing of the rows it has written: its memory does not
// grow with the count of orbits.
//
// The writers only write; the caller delivers the output when it likes (after
// each row on a terminal).
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/streams.hpp"
#include "request/request.hpp"

namespace report {

// One orbit of the tables.
struct OrbitHeader {
  double height_km = 0.0;
  double inclination_deg = 0.0;
  double max_slant_range_km = 0.0;  // shown by the text format only
};

// The text of a table's rows, made apart from its writing, so that rows can
// be made on other threads while earlier ones are written: text() gives what
// TableWriter::row() writes for row j of the orbit of that height and
// inclination (a JSON row starts with the comma that stands before a cell
// that is not the first). Const: any thread, several at once, any orbit.
class RowFormat {
 public:
  virtual ~RowFormat() = default;
  RowFormat(const RowFormat&) = delete;
  RowFormat& operator=(const RowFormat&) = delete;
  // Throws std::logic_error, as TableWriter::row() does, for a row beyond the
  // latitudes, a wrong count of cells or a number that is not finite.
  std::string text(double height_km, double inclination_deg, std::size_t j,
                   const std::vector<request::Cell>& cells) const;
  // The same into `out`, which keeps its storage from row to row.
  void text(double height_km, double inclination_deg, std::size_t j, const std::vector<request::Cell>& cells,
            std::string& out) const;

 protected:
  explicit RowFormat(const request::Request& header) : header_(header) {}
  const request::Request& header() const { return header_; }

 private:
  // Appends the row's text to `out`.
  virtual void format(double height_km, double inclination_deg, std::size_t j, const std::vector<request::Cell>& cells,
                      std::string& out) const = 0;
  request::Request header_;
};

// The rows of a table of that format and header (at least one latitude and
// one elevation, every number finite: else std::logic_error).
std::unique_ptr<RowFormat> make_row_format(request::TableFormat format, const request::Request& header);

class TableWriter {
 public:
  virtual ~TableWriter() = default;
  TableWriter(const TableWriter&) = delete;
  TableWriter& operator=(const TableWriter&) = delete;

  // Once, first: writes what comes before the orbits. At least one latitude
  // and one elevation.
  void begin(const request::Request& header);
  // Before each orbit's rows, after the last row of the orbit before.
  void orbit(const OrbitHeader& orbit);
  // Row j of the latitudes of the current orbit, j = 0, 1, ... in order: one
  // cell per elevation, in the order of the elevations.
  void row(std::size_t j, const std::vector<request::Cell>& cells);
  // The same with the row's text made beforehand by a RowFormat of this
  // writer's format and header: written at row j's turn as row() writes it.
  void write_row_text(std::size_t j, const std::string& text);
  // Once, after the last row of the last orbit (or at once: no orbit).
  void end();

  // Each call out of this order, or with the wrong count of cells or a
  // non-finite number, throws std::logic_error and writes nothing.

 protected:
  TableWriter(console::Output& out, request::TableFormat format) : out_(out), format_(format) {}
  const request::Request& header() const { return header_; }
  const OrbitHeader& current_orbit() const { return orbit_; }
  console::Output& out_;

 private:
  virtual void write_begin() = 0;
  virtual void write_orbit(bool first) = 0;
  // A row's text at its turn (by default as it stands).
  virtual void write_row(const std::string& text) { out_.write(text); }
  virtual void write_end() = 0;

  // Throws std::logic_error unless row j of the current orbit is next.
  void require_turn(std::size_t j) const;

  enum class Stage { before, orbits, ended };
  Stage stage_ = Stage::before;
  bool in_orbit_ = false;  // an orbit has been begun
  std::size_t next_row_ = 0;
  std::size_t orbits_ = 0;  // begun so far
  request::TableFormat format_;
  request::Request header_;
  std::unique_ptr<RowFormat> rows_;
  OrbitHeader orbit_;
};

std::unique_ptr<TableWriter> make_table_writer(request::TableFormat format, console::Output& out);

}  // namespace report
