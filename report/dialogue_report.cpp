/*
 * Formats the report's pieces as strings and writes them out one at a time. The layout functions
 * add no line feeds; the class puts one before each piece that opens a line. The order of calls is
 * therefore the order on the page: a label or row start opens a line, and the elevations or cells
 * that follow extend it.
 */
#include "report/dialogue_report.hpp"

#include "console/numio.hpp"

namespace report {

namespace layout {

std::string height_line(double height) {
  return "Satellite mean height " + console::format_fixed(height, 6, 1) + " Km";
}

std::string slant_range_line(double mslr) {
  return "Maximum slant range (at horizon) " + console::format_fixed(mslr, 6, 1) + " Km";
}

std::string elevation(double degrees, int decimals) { return console::format_fixed(degrees, 12, decimals); }

// One space, nine columns and two spaces make 12, the width of a cell.
std::string row_start(double latitude) { return " " + console::format_fixed(latitude, 9, 4) + "  "; }

std::string cell(double minutes) { return console::format_fixed(minutes, 12, 1); }

}  // namespace layout

void DialogueReport::heading(double height) {
  out_.write("\n" + std::string(layout::heading));
  out_.write("\n" + layout::height_line(height));
}

void DialogueReport::slant_range(double mslr) { out_.write("\n" + layout::slant_range_line(mslr)); }

void DialogueReport::elevations_label() { out_.write("\n\n" + std::string(layout::elevations_label)); }

void DialogueReport::elevation(double degrees) { out_.write(layout::elevation(degrees)); }

void DialogueReport::latitudes_label() { out_.write("\n" + std::string(layout::latitudes_label)); }

void DialogueReport::row(double latitude) { out_.write("\n" + layout::row_start(latitude)); }

void DialogueReport::cell(double minutes) { out_.write(layout::cell(minutes)); }

}  // namespace report
