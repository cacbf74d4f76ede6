#include <cstddef>
#include <cstdint>
#include <cstring>

#include "geometry/arithmetic.hpp"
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
//
// The additions are made in double and checked, not in the extended format:
// an extended sum rounded to double is the double sum except where the
// extended rounding lands on a midpoint of two doubles that the exact sum is
// not on, and those few additions are found and made again in the extended
// format (see settle).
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

// Each addition waits for the one before it in its sum, so the sums of up to
// eight circles are formed side by side, node position by node position:
// their additions overlap where one chain alone would stall. A piece of
// each sum's additions is made at a time, its partial sums kept for the
// check.
constexpr int side_by_side = 8;
constexpr std::int32_t piece = 256;

// One circle's sum: its arcs, their number and the sum so far.
struct Chain {
  const real* arcs;
  std::int32_t length;
  double sum;
};

// Whether the double sum t = prev + arc might differ from the extended sum
// rounded to double.
// Notes:
//  1. prev + arc = t + e exactly (Knuth's two-sum, exact in double whatever
//     the magnitudes). With t of exponent E (2^E <= |t| < 2^(E+1)) and u =
//     2^(E-52) its unit in the last place, |e| <= u/2, and the exact sum
//     lies in t's binade, or below a power of two t by at most u/4.
//  2. The extended format rounds the exact sum to a multiple of u/2048 in
//     t's binade; the rounding to double then gives t except where that
//     multiple is the midpoint t +- u/2 and t is odd, which needs |e| >=
//     u/2 - u/4096. Below a power of two t the midpoint t - u/4 goes to the
//     even t. So |e| <= u/2 - u/2048 gives t.
//  3. The bound u/2 - u/2048 = 2^E (2^-53 - 2^-63) is exact for E >= -1011.
//     Below, e is a multiple of 2^-1074 (as every double there), which is
//     more than u/4096: no addition rounds otherwise, whatever the bound.
inline bool suspect(double prev, double arc, double t) {
  const double back = t - prev;
  const double e = (prev - (t - back)) + (arc - back);
  std::uint64_t bits;
  std::memcpy(&bits, &t, sizeof bits);
  bits &= 0x7ff0000000000000u;  // 2^E
  double binade;
  std::memcpy(&binade, &bits, sizeof binade);
  return num::bare::fabs(e) > binade * (0x1p-53 - 0x1p-63);
}

// Whether any addition of a piece from its from-th on is suspect: the
// j-th adds arcs[j] to partial[j - 1] (to start, the first), giving
// partial[j].
SKYCOV_WIDEST bool any_suspect(double start, const real* arcs, const double* partial, std::int32_t from,
                               std::int32_t n) {
  std::uint64_t any = from == 0 && suspect(start, arcs[0].value(), partial[0]) ? 1u : 0u;
  for (std::int32_t j = from > 0 ? from : 1; j < n; ++j)
    any |= suspect(partial[j - 1], arcs[j].value(), partial[j]) ? 1u : 0u;
  return any != 0;
}

// A piece of n > 0 of one chain's additions made in double (partial, as
// any_suspect reads it) and checked: each suspect addition is made again in
// the extended format; where that differs, it and the additions after it are
// made again. Returns the sum after the piece.
double settle(double start, const real* arcs, double* partial, std::int32_t n) {
  const auto before = [&](std::int32_t j) { return j == 0 ? start : partial[j - 1]; };
  for (std::int32_t j = 0; any_suspect(start, arcs, partial, j, n); ++j) {
    while (!suspect(before(j), arcs[j].value(), partial[j])) ++j;
    const double exact = store_unchecked(extended(before(j)) + arcs[j].value());
    if (std::memcmp(&exact, &partial[j], sizeof exact) == 0) continue;
    partial[j] = exact;
    for (std::int32_t m = j + 1; m < n; ++m) partial[m] = partial[m - 1] + arcs[m].value();
  }
  return partial[n - 1];
}

// The additions k .. k + n - 1 of `width` chains side by side, then each
// chain's piece settled.
template <int width>
void add_side_by_side(Chain* const* chains, std::int32_t k, std::int32_t n, double (*partial)[piece]) {
  double sum[width];
  const real* arcs[width];
  for (int i = 0; i < width; ++i) {
    sum[i] = chains[i]->sum;
    arcs[i] = chains[i]->arcs + k;
  }
  for (std::int32_t j = 0; j < n; ++j) {
    for (int i = 0; i < width; ++i) partial[i][j] = sum[i] = sum[i] + arcs[i][j].value();
  }
  for (int i = 0; i < width; ++i) chains[i]->sum = settle(chains[i]->sum, arcs[i], partial[i], n);
}

using SideBySide = void (*)(Chain* const*, std::int32_t, std::int32_t, double (*)[piece]);
constexpr SideBySide side_by_side_of[side_by_side + 1] = {nullptr,
                                                          add_side_by_side<1>,
                                                          add_side_by_side<2>,
                                                          add_side_by_side<3>,
                                                          add_side_by_side<4>,
                                                          add_side_by_side<5>,
                                                          add_side_by_side<6>,
                                                          add_side_by_side<7>,
                                                          add_side_by_side<8>};

// The sums of up to eight chains: all side by side up to the shortest's
// length, then those that go on, up to the next shortest, and so on.
void add_chains(Chain* chains, int width) {
  Chain* order[side_by_side];  // longest first
  for (int i = 0; i < width; ++i) {
    int at = i;
    for (; at > 0 && order[at - 1]->length < chains[i].length; --at) order[at] = order[at - 1];
    order[at] = chains + i;
  }
  double partial[side_by_side][piece];
  int running = width;
  std::int32_t k = 0;
  for (;;) {
    while (running > 0 && order[running - 1]->length <= k) --running;
    if (running == 0) return;
    const std::int32_t end = order[running - 1]->length;
    for (; k < end; k += piece) {
      const std::int32_t n = end - k < piece ? end - k : piece;
      side_by_side_of[running](order, k, n, partial);
    }
    k = end;
  }
}

template <class Layout>
void add_arcs_of(const real* artest, int circles, real* arcrad, const Layout& layout) {
  std::ptrdiff_t at = 0;  // where circle l0 + i starts
  for (int l0 = 0; l0 < circles; l0 += side_by_side) {
    const int width = circles - l0 < side_by_side ? circles - l0 : side_by_side;
    Chain chains[side_by_side];
    for (int i = 0; i < width; ++i) {
      chains[i] = {artest + at, layout.length(l0 + i), arcrad[l0 + i].value()};
      at += layout.step(l0 + i);
    }
    add_chains(chains, width);
    for (int i = 0; i < width; ++i) arcrad[l0 + i] = chains[i].sum;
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
