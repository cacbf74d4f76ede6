#include "reference_scan.hpp"

namespace reference {

namespace {

class ReferenceRows final : public geometry::RowScans {
 public:
  ReferenceRows(const RunQuantities& q, std::vector<real> lat) : q_(q), lat_(std::move(lat)) {}
  std::vector<real> scan_row(int j) override { return reference::scan_latitude(lat_[static_cast<std::size_t>(j)], q_); }

 private:
  RunQuantities q_;
  std::vector<real> lat_;
};

}  // namespace

std::vector<real> scan_latitude(real lat, const RunQuantities& q) {
  std::vector<real> arcrad(q.mindist.size(), real(0.0));
  const std::int32_t n = geometry::node_positions(q.nrsteps);
  for (std::int32_t k = 0; k < n; ++k) {
    const geometry::NodeTriangle node = geometry::node_triangle(k, lat, q);
    for (std::size_t l = 0; l < q.mindist.size(); ++l) {
      const geometry::PassArc pass = geometry::pass_arc(node.tonode, q.mindist[l], node.ATNODE);
      if (pass.crosses) arcrad[l] += pass.artest;
    }
  }
  return arcrad;
}

std::unique_ptr<geometry::RowScans> ReferenceScanner::start(const RunQuantities& q, std::vector<real> lat) const {
  return std::make_unique<ReferenceRows>(q, std::move(lat));
}

std::vector<real> scan_row(real lat, const RunQuantities& q, const geometry::Scanner& scanner) {
  return scanner.start(q, {lat})->scan_row(0);
}

}  // namespace reference
