// The layout of the dialogue's report: every line begins with its line feed,
// and each piece is written the moment the caller has its number, so that a
// report or a fault that comes between two pieces lands between them.
#pragma once

#include <string>
#include <string_view>

#include "console/streams.hpp"

namespace report {

// The pieces of the report's layout, each without its line feed: the
// dialogue begins every line with one, the command line's text table ends
// every line with one.
namespace layout {
inline constexpr std::string_view heading = "AVERAGE TIME SATELLITE SPENDS ABOVE ELEVATION MINUTES PER DAY";
std::string height_line(double height);                               // "Satellite mean height %6.1lf Km"
std::string slant_range_line(double mslr);                            // "Maximum slant range (at horizon) %6.1lf Km"
inline constexpr std::string_view elevations_label = " elevations ";  // as wide as a cell
std::string elevation(double degrees, int decimals = 1);              // "%12.1lf"
inline constexpr std::string_view latitudes_label = "latitudes";
std::string row_start(double latitude);  // " %9.4lf  ", as wide as a cell
std::string cell(double minutes);        // "%12.1lf"
}  // namespace layout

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
