#include "reference_scan.hpp"

namespace reference {

using geometry::ELEVATIONS;

namespace {

class ReferenceRows final : public geometry::RowScans {
 public:
  ReferenceRows(const RunQuantities& q, const real* lat) : q_(q), lat_(lat) {}
  void scan_row(int j, real arcrad[ELEVATIONS]) override { reference::scan_latitude(lat_[j], q_, arcrad); }

 private:
  RunQuantities q_;
  const real* lat_;
};

}  // namespace

void scan_latitude(real lat, const RunQuantities& q, real arcrad[ELEVATIONS]) {
  for (int l = 0; l < ELEVATIONS; ++l) arcrad[l] = 0.0;
  const std::int32_t n = geometry::node_positions(q.nrsteps);
  for (std::int32_t k = 0; k < n; ++k) {
    const geometry::NodeTriangle node = geometry::node_triangle(k, lat, q);
    for (int l = 0; l < ELEVATIONS; ++l) {
      const geometry::PassArc pass = geometry::pass_arc(node.tonode, q.mindist[l], node.ATNODE);
      if (pass.crosses) arcrad[l] += pass.artest;
    }
  }
}

std::unique_ptr<geometry::RowScans> ReferenceScanner::start(const RunQuantities& q, const real* lat, int) const {
  return std::make_unique<ReferenceRows>(q, lat);
}

}  // namespace reference
