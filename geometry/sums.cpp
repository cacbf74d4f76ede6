#include <cstddef>

#include "geometry/constants.hpp"
#include "geometry/scan.hpp"

namespace geometry {

using num::extended;
using num::store_unchecked;

// An arc that does not cross adds 0.0: artest is never negative, so the sum
// stays what it was. The sums are independent; each takes its arcs in order
// of k, formed in the extended format and rounded to double on every
// addition, like arcrad[l] += artest. No addition can fault: every arc is
// finite and in [0, PI], so no sum of fewer than 2^31 of them overflows.
namespace {

// Where each circle's node positions lie: circle after circle, count apart
// (as scan_nodes leaves them), or packed as keep_what_counts leaves them.
// length(l): circle l's node positions; step(l): from the start of circle
// l's to the start of circle l + 1's.
struct Spread {
  std::int32_t count;
  std::int32_t length(int) const { return count; }
  std::ptrdiff_t step(int) const { return count; }
};
struct Packed {
  const std::int32_t* kept;
  std::int32_t length(int l) const { return kept[l]; }
  std::ptrdiff_t step(int l) const { return kept[l]; }
};

template <class Layout>
void add_arcs_of(const real* artest, int circles, real* arcrad, const Layout& layout) {
  // Each addition waits for the one before it in its sum, so the sums of up
  // to eight circles are formed side by side, node position by node
  // position: their additions overlap where one chain alone would stall.
  // Past the shortest of them, each goes on alone.
  constexpr int side_by_side = 8;
  std::ptrdiff_t at = 0;  // where circle l0 + i starts
  for (int l0 = 0; l0 < circles; l0 += side_by_side) {
    const int width = circles - l0 < side_by_side ? circles - l0 : side_by_side;
    double sum[side_by_side];
    const real* arcs[side_by_side];
    std::int32_t length[side_by_side];
    std::int32_t common = 0;
    for (int i = 0; i < width; ++i) {
      sum[i] = arcrad[l0 + i].value();
      arcs[i] = artest + at;
      at += layout.step(l0 + i);
      length[i] = layout.length(l0 + i);
      if (i == 0 || length[i] < common) common = length[i];
    }
    for (std::int32_t k = 0; k < common; ++k) {
      for (int i = 0; i < width; ++i) sum[i] = store_unchecked(extended(sum[i]) + arcs[i][k].value());
    }
    for (int i = 0; i < width; ++i) {
      for (std::int32_t k = common; k < length[i]; ++k) sum[i] = store_unchecked(extended(sum[i]) + arcs[i][k].value());
    }
    for (int i = 0; i < width; ++i) arcrad[l0 + i] = sum[i];
  }
}

template <class Layout>
void add_crossings_of(const real* artest, const std::uint8_t* crossed, int circles, std::int64_t* crossings,
                      real* longest, const Layout& layout) {
  std::ptrdiff_t row = 0;
  for (int l = 0; l < circles; row += layout.step(l), ++l) {
    std::int64_t passes = crossings[l];
    double widest = longest[l].value();
    for (std::int32_t k = 0; k < layout.length(l); ++k) {
      if (crossed[row + k] == 0) continue;
      ++passes;
      if (artest[row + k].value() > widest) widest = artest[row + k].value();
    }
    crossings[l] = passes;
    longest[l] = widest;
  }
}

}  // namespace

void add_arcs(const real* artest, std::int32_t count, int circles, real* arcrad) {
  add_arcs_of(artest, circles, arcrad, Spread{count});
}

void add_crossings(const real* artest, const std::uint8_t* crossed, std::int32_t count, int circles,
                   std::int64_t* crossings, real* longest) {
  add_crossings_of(artest, crossed, circles, crossings, longest, Spread{count});
}

void keep_what_counts(const real* artest, const std::uint8_t* crossed, std::int32_t count, int circles, real* kept_arcs,
                      std::uint8_t* kept_crossed, std::int32_t* kept) {
  std::ptrdiff_t n = 0;
  for (int l = 0; l < circles; ++l) {
    const std::ptrdiff_t row = static_cast<std::ptrdiff_t>(l) * count;
    const std::ptrdiff_t first = n;
    for (std::int32_t k = 0; k < count; ++k) {
      const bool crosses = crossed != nullptr && crossed[row + k] != 0;
      if (artest[row + k].value() == 0.0 && !crosses) continue;
      kept_arcs[n] = artest[row + k];
      if (crossed != nullptr) kept_crossed[n] = crossed[row + k];
      ++n;
    }
    kept[l] = static_cast<std::int32_t>(n - first);
  }
}

void add_arcs(const real* artest, const std::int32_t* kept, int circles, real* arcrad) {
  add_arcs_of(artest, circles, arcrad, Packed{kept});
}

void add_crossings(const real* artest, const std::uint8_t* crossed, const std::int32_t* kept, int circles,
                   std::int64_t* crossings, real* longest) {
  add_crossings_of(artest, crossed, circles, crossings, longest, Packed{kept});
}

real average_time(real arcrad, real nrsteps) { return arcrad / nrsteps / TWOPI * MINPERDAY; }

}  // namespace geometry
