#include "geometry/scan.hpp"

#include "console/numio.hpp"

namespace geometry {

namespace {

// Napier's analogy: in the spherical triangle with sides a, b and the angles
// A, B opposite them, the third side c = 2 atan2(cos((A+B)/2) tan((a+b)/2),
// cos((A-B)/2)). The math functions are called in the model's fixed order.
real napier_side(real a, real b, real A, real B) {
  real cosdiff = cos((A - B) / 2.0);
  real cossum = cos((A + B) / 2.0);
  real tanhalf = tan((a + b) / 2.0);
  return 2.0 * atan2(cossum * tanhalf, cosdiff);
}

}  // namespace

RunQuantities run_quantities(real inclination, real step) {
  RunQuantities q;
  q.scanstep = RAD * step;
  q.incl = RAD * inclination;
  q.nrsteps = TWOPI / q.scanstep;
  return q;
}

std::int32_t node_positions(real nrsteps) { return static_cast<std::int32_t>(nrsteps.value()); }

NodeTriangle node_triangle(std::int32_t k, real lat, const RunQuantities& q) {
  real dlon = k * q.scanstep + q.scanstep / 2.0 - PI;
  // cos(lat) is called before cos(dlon), sin(lat) before sin(c).
  real coslat = cos(lat);
  real cosdlon = cos(dlon);
  real c = acos(coslat * cosdlon);
  real sinlat = sin(lat);
  real sinc = sin(c);
  real A = asin(sinlat / sinc);
  real tonode = c;
  real ATNODE = dlon >= 0.0 ? fabs(A - q.incl) : fabs(PI - (A + q.incl));
  return {dlon, tonode, A, ATNODE};
}

PassArc pass_arc(real a, real b, real B) {
  PassArc pass{};
  real sina = sin(a);
  real sinB = sin(B);
  real sinb = sin(b);
  pass.test = sina * sinB / sinb;
  pass.crosses = pass.test < 1.0;
  if (!pass.crosses) return pass;
  real A = asin(pass.test);
  pass.los = napier_side(a, b, A, B);
  A = PI - A;  // the second crossing
  pass.aos = napier_side(a, b, A, B);
  pass.artest = fabs(pass.aos - pass.los);
  if (pass.artest > PI) pass.artest = TWOPI - pass.artest;
  return pass;
}

void scan_latitude(real lat, const RunQuantities& q, real arcrad[ELEVATIONS]) {
  for (int l = 0; l < ELEVATIONS; ++l) arcrad[l] = 0.0;
  const std::int32_t n = node_positions(q.nrsteps);
  for (std::int32_t k = 0; k < n; ++k) {
    const NodeTriangle node = node_triangle(k, lat, q);
    for (int l = 0; l < ELEVATIONS; ++l) {
      const PassArc pass = pass_arc(node.tonode, q.mindist[l], node.ATNODE);
      if (pass.crosses) arcrad[l] += pass.artest;
    }
  }
}

real average_time(real arcrad, real nrsteps) { return arcrad / nrsteps / TWOPI * MINPERDAY; }

void fill_row(real lat, const RunQuantities& q, console::Output& out) {
  real arcrad[ELEVATIONS];
  scan_latitude(lat, q, arcrad);
  for (int l = 0; l < ELEVATIONS; ++l) {
    real timeup = average_time(arcrad[l], q.nrsteps);
    out.write(console::format_fixed(timeup.value(), 12, 1));
  }
}

}  // namespace geometry
