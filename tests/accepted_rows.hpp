// Random accepted inputs of one row each, for the tests that hold the scan's
// evaluations against their references: every third row at the track's
// highest latitude and every third at a singular geometry, where the band
// is widest, at several steps.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace testing_support {

struct AcceptedRow {
  double height, inclination, latitude, step;  // km, degrees
  std::vector<double> elevations;              // degrees
  std::string text;                            // the row, for a trace
};

// Row r, drawn from random.
inline AcceptedRow accepted_row(int r, std::mt19937_64& random) {
  const auto uniform = [&](double low, double high) {
    return std::uniform_real_distribution<double>(low, high)(random);
  };
  AcceptedRow row{};
  row.height = std::exp(uniform(std::log(150.0), std::log(40000.0)));
  row.inclination = uniform(0.0, 180.0);
  row.latitude = uniform(-90.0, 90.0);
  if (r % 3 == 1)
    row.latitude =
        (r % 2 == 0 ? 1.0 : -1.0) * std::min(row.inclination, 180.0 - row.inclination) + uniform(-1e-4, 1e-4);
  if (r % 3 == 2) {
    row.inclination =
        std::vector<double>{0.0, 1e-5, 90.0, 89.9999, 180.0, 179.999}[static_cast<std::size_t>(r / 3 % 6)];
    row.latitude = row.inclination == 90.0 || row.inclination == 89.9999 ? 90.0 - std::exp(uniform(-12.0, 0.0))
                                                                         : uniform(-1e-3, 1e-3);
  }
  row.step = std::vector<double>{1.0, 2.0, 0.5, 7.0, 360.0 / 41, 0.25}[static_cast<std::size_t>(r % 6)];
  row.elevations = {0.0, uniform(0.0, 30.0), uniform(30.0, 89.9)};
  char text[320];
  std::snprintf(text, sizeof text,
                "height %.17g inclination %.17g latitude %.17g step %.17g elevations %.17g,%.17g,%.17g", row.height,
                row.inclination, row.latitude, row.step, row.elevations[0], row.elevations[1], row.elevations[2]);
  row.text = text;
  return row;
}

}  // namespace testing_support
