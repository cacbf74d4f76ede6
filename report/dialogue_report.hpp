// The layout of the dialogue's report: every line begins with its line feed,
// and each piece is written the moment the caller has its number, so that a
// report or a fault that comes between two pieces lands between them.
#pragma once

#include "console/streams.hpp"

namespace report {

class DialogueReport {
 public:
  explicit DialogueReport(console::Output& out) : out_(out) {}

  // The heading and the height line ("%6.1lf" km).
  void heading(double height);
  // The slant range line ("%6.1lf" km).
  void slant_range(double mslr);
  // The label of the elevation row, then each elevation in degrees ("%12.1lf").
  void elevations_label();
  void elevation(double degrees);
  // The label of the rows, then each row's start with its latitude in
  // degrees ("%9.4lf") and its cells in minutes per day ("%12.1lf").
  void latitudes_label();
  void row(double latitude);
  void cell(double minutes);

 private:
  console::Output& out_;
};

}  // namespace report
