#include "report/dialogue_report.hpp"

#include "console/numio.hpp"

namespace report {

void DialogueReport::heading(double height) {
  out_.write("\nAVERAGE TIME SATELLITE SPENDS ABOVE ELEVATION MINUTES PER DAY");
  out_.write("\nSatellite mean height " + console::format_fixed(height, 6, 1) + " Km");
}

void DialogueReport::slant_range(double mslr) {
  out_.write("\nMaximum slant range (at horizon) " + console::format_fixed(mslr, 6, 1) + " Km");
}

void DialogueReport::elevations_label() { out_.write("\n\n elevations "); }

void DialogueReport::elevation(double degrees) { out_.write(console::format_fixed(degrees, 12, 1)); }

void DialogueReport::latitudes_label() { out_.write("\nlatitudes"); }

void DialogueReport::row(double latitude) { out_.write("\n " + console::format_fixed(latitude, 9, 4) + "  "); }

void DialogueReport::cell(double minutes) { out_.write(console::format_fixed(minutes, 12, 1)); }

}  // namespace report
