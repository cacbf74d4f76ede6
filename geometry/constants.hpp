// The fixed numbers of the model and its two survey tables.
//
// PI is the ten-digit decimal value, not the full-precision pi; the derived
// constants are formed from it in double precision. The inverse trigonometric
// functions return full-precision angles, and the model mixes both kinds of
// angle without correction.
#pragma once

#include "numeric/real.hpp"

namespace geometry {

using num::real;

inline constexpr real PI = 3.141592654;                           // rad, ten significant digits
inline constexpr real HALFPI = PI.value() / 2;                    // rad
inline constexpr real TWOPI = 2 * PI.value();                     // rad
inline constexpr real RAD = PI.value() / 180;                     // rad per degree, 0.017453292522222223
inline constexpr real REARTH = 6378.145;                          // km, Earth radius
inline constexpr real REARTH2 = REARTH.value() * REARTH.value();  // km^2, the double product
inline constexpr real MINPERDAY = 1440.0;                         // minutes per day

// For the durations of passes, beyond the frozen track of the scan:
inline constexpr real MU = 398600.4418;      // km^3/s^2, the Earth's gravitational parameter GM (WGS 84, EGM96)
inline constexpr real OMEGA = 7.2921159e-5;  // rad/s, the Earth's sidereal rotation rate (IERS, useful constants)

// The model's survey tables. A run may survey other latitudes and elevations
// (geometry/survey.hpp); the dialogue surveys these.
// Elevation angles in degrees; entry i is column i of the report.
inline constexpr real el[] = {0.0, 5.0, 10.0, 30.0, 70.0};
// Observer latitudes in degrees, all north; entry j is row j of the report.
inline constexpr real obslat[] = {0.1, 20.0, 34.0, 42.0, 64.0, 89.9};

}  // namespace geometry
