#include "reference_scan.hpp"

namespace reference {

using geometry::ELEVATIONS;
using geometry::PI;
using geometry::TWOPI;

namespace {

// Napier's analogy: in the spherical triangle with sides a, b and the angles
// A, B opposite them, the third side c = 2 atan2(cos((A+B)/2) tan((a+b)/2),
// cos((A-B)/2)).
real napier_side(real a, real b, real A, real B) {
  real cosdiff = cos((A - B) / 2.0);
  real cossum = cos((A + B) / 2.0);
  real tanhalf = tan((a + b) / 2.0);
  return 2.0 * atan2(cossum * tanhalf, cosdiff);
}

class ReferenceRows final : public geometry::RowScans {
 public:
  ReferenceRows(const RunQuantities& q, const real* lat) : q_(q), lat_(lat) {}
  void scan_row(int j, real arcrad[ELEVATIONS]) override { reference::scan_latitude(lat_[j], q_, arcrad); }

 private:
  RunQuantities q_;
  const real* lat_;
};

}  // namespace

NodeTriangle node_triangle(std::int32_t k, real lat, const RunQuantities& q) {
  real dlon = k * q.scanstep + q.scanstep / 2.0 - PI;
  real coslat = cos(lat);
  real cosdlon = cos(dlon);
  real c = acos(coslat * cosdlon);
  real sinlat = sin(lat);
  real sinc = sin(c);
  real A = asin(sinlat / sinc);
  real tonode = c;
  real ATNODE = dlon >= 0.0 ? fabs(A - q.incl) : fabs(PI - (A + q.incl));
  return {dlon, tonode, sinc, A, ATNODE};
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
  const std::int32_t n = geometry::node_positions(q.nrsteps);
  for (std::int32_t k = 0; k < n; ++k) {
    const NodeTriangle node = reference::node_triangle(k, lat, q);
    for (int l = 0; l < ELEVATIONS; ++l) {
      const PassArc pass = reference::pass_arc(node.tonode, q.mindist[l], node.ATNODE);
      if (pass.crosses) arcrad[l] += pass.artest;
    }
  }
}

std::unique_ptr<geometry::RowScans> ReferenceScanner::start(const RunQuantities& q, const real* lat, int) const {
  return std::make_unique<ReferenceRows>(q, lat);
}

}  // namespace reference
