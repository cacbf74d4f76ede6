// Test support: numbers and lists written as a command line takes them, with
// the digits that read back as the same double.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace testing_support {

inline std::string number_text(double value) {
  char digits[32];
  std::snprintf(digits, sizeof digits, "%.17g", value);
  return digits;
}

inline std::string list_text(const std::vector<double>& values) {
  std::string joined;
  for (double value : values) joined += (joined.empty() ? "" : ",") + number_text(value);
  return joined;
}

// The options of one orbit and its survey: --height, --inclination,
// --latitudes and --elevations with their values.
inline std::vector<std::string> orbit_and_survey(double height_km, double inclination_deg,
                                                 const std::vector<double>& latitudes,
                                                 const std::vector<double>& elevations) {
  return {"--height",    number_text(height_km), "--inclination", number_text(inclination_deg),
          "--latitudes", list_text(latitudes),   "--elevations",  list_text(elevations)};
}

}  // namespace testing_support
