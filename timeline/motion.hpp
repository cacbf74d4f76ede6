// The motion of a satellite on a circular orbit over the turning Earth, in
// closed form, and the satellites of a Walker delta constellation.
//
// The orbit is a circle of radius a = REARTH + height about the Earth's
// centre, inclined at i to the equator. At time 0 its ascending node lies at
// the Earth-fixed longitude node0 and the satellite stands at the argument of
// latitude u0 (0: on the node). The Earth turns at OMEGA. Two-body motion
// keeps the orbit plane fixed in inertial space and moves the satellite at
// the mean motion n = sqrt(MU / a^3); with the first-order secular J2 rates
// of a circular orbit the node turns and the argument of latitude advances
// at (R = REARTH)
//     node rate      -(3/2) n J2 (R/a)^2 cos i
//     latitude rate   n (1 + (3/2) J2 (R/a)^2 (4 cos^2 i - 1)).
// Plain double precision throughout.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace timeline {

// The Earth's second zonal harmonic, unnormalised: J2 = -sqrt(5) C20 with the
// normalised C20 = -0.484165371736e-3 of the EGM96 geopotential model, the
// value adopted for WGS 84 (NIMA TR8350.2, 3rd edition, 2000), whose MU the
// pass figures take too.
inline constexpr double J2 = 1.08262668e-3;

struct Orbit {
  double height_km;           // above the sphere of radius REARTH
  double inclination_deg;     // 0 to 180
  double node_longitude_deg;  // Earth-fixed longitude of the ascending node at time 0
  bool j2 = true;             // the secular J2 rates; false: two-body motion
};

// One satellite's motion, reduced to the two angles that change linearly in
// time: the argument of latitude u(t) = u0 + u_rate t and the Earth-fixed
// longitude of the ascending node node(t) = node0 + node_rate t.
struct Motion {
  double radius_km;  // a
  double incl;       // rad
  double u0;         // rad
  double u_rate;     // rad/s, > 0
  double node0;      // rad
  double node_rate;  // rad/s: the node's inertial rate minus OMEGA (< 0)
  // The revolution's length, 2 pi / u_rate, s.
  double revolution_s() const;
};

// The motion of a satellite of the orbit that stands at argument of latitude
// u0_deg at time 0, on a plane whose node is node_offset_deg east of the
// orbit's node.
Motion motion(const Orbit& orbit, double u0_deg = 0.0, double node_offset_deg = 0.0);

// A Walker delta pattern T/P/F: T satellites in P planes, phasing F.
struct Walker {
  int total = 1;
  int planes = 1;
  int phasing = 0;
};

// Why a pattern is not one, as a phrase ("T must be divisible by P"), or
// nothing: 1 <= P <= T, T divisible by P, 0 <= F < P.
std::optional<std::string> walker_refusal(const Walker& walker);

// The satellites of a valid pattern (walker_refusal gives nothing), plane by
// plane: with S = T / P, satellite s of plane p (both from 0) starts at the
// argument of latitude 360 s / S + 360 F p / T degrees, on the plane whose
// node lies 360 p / P degrees east of the orbit's.
std::vector<Motion> walker_motions(const Orbit& orbit, const Walker& walker);

}  // namespace timeline
