#include "report/contour_bands.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <utility>

namespace report::contour {

namespace {

constexpr std::size_t NONE = static_cast<std::size_t>(-1);

// The edges of a square, counterclockwise: 0 bottom (corner 0 to 1), 1
// right (1 to 2), 2 top (2 to 3), 3 left (3 to 0); corners 0 (r, c), 1
// (r, c + 1), 2 (r + 1, c + 1), 3 (r + 1, c).
struct Square {
  std::array<double, 4> z;
  std::array<Point, 4> corner;
  bool none() const { return std::isnan(z[0]) || std::isnan(z[1]) || std::isnan(z[2]) || std::isnan(z[3]); }
};

Square square(const Grid& grid, std::size_t r, std::size_t c) {
  const double x0 = grid.xs[c], x1 = grid.xs[c + 1], y0 = grid.ys[r], y1 = grid.ys[r + 1];
  return {{grid.at(r, c), grid.at(r, c + 1), grid.at(r + 1, c + 1), grid.at(r + 1, c)},
          {Point{x0, y0}, Point{x1, y0}, Point{x1, y1}, Point{x0, y1}}};
}

// Where the level crosses edge e of the square. The interpolation runs from
// the edge's lower-numbered grid node (left or bottom) to the other, so that
// the two squares beside an edge find the same point.
Point crossing(const Square& s, int e, double level) {
  int a = e, b = (e + 1) % 4;
  if (e >= 2) std::swap(a, b);  // the top and left edges run from corner 3
  const double share = (level - s.z[a]) / (s.z[b] - s.z[a]);
  const Point p = s.corner[a], q = s.corner[b];
  return {p.x + (q.x - p.x) * share, p.y + (q.y - p.y) * share};
}

// The two edges of a square that the contour crosses, by which corners are
// at or above its level (bit k for corner k), where it crosses one piece.
constexpr int CROSSED[16][2] = {{0, 0}, {3, 0}, {0, 1}, {3, 1}, {1, 2}, {0, 0}, {0, 2}, {3, 2},
                                {3, 2}, {0, 2}, {0, 0}, {1, 2}, {3, 1}, {0, 1}, {3, 0}, {0, 0}};

// The pieces of the contour at `level` through a square as pairs of edges:
// none, one or two.
int pieces(const Square& s, double level, int (&edges)[2][2]) {
  int index = 0;
  for (int k = 0; k < 4; ++k)
    if (s.z[k] >= level) index |= 1 << k;
  if (index == 0 || index == 15) return 0;
  if (index == 5 || index == 10) {
    // A saddle: the mean of the corners decides which corners the two pieces
    // cut off.
    const bool centre_high = (s.z[0] + s.z[1] + s.z[2] + s.z[3]) / 4.0 >= level;
    const bool low_corners_cut = (index == 5) == centre_high;  // corners 1 and 3 cut off
    const int cuts[2][2][2] = {{{3, 0}, {1, 2}}, {{0, 1}, {2, 3}}};
    for (int k = 0; k < 2; ++k)
      for (int m = 0; m < 2; ++m) edges[k][m] = cuts[low_corners_cut][k][m];
    return 2;
  }
  edges[0][0] = CROSSED[index][0];
  edges[0][1] = CROSSED[index][1];
  return 1;
}

// The grid's edge that edge e of square (r, c) is: horizontal edges
// 2 (r columns + c), vertical ones 2 (r columns + c) + 1.
std::size_t grid_edge(std::size_t columns, std::size_t r, std::size_t c, int e) {
  switch (e) {
    case 0:
      return 2 * (r * columns + c);
    case 1:
      return 2 * (r * columns + c + 1) + 1;
    case 2:
      return 2 * ((r + 1) * columns + c);
    default:
      return 2 * (r * columns + c) + 1;
  }
}

}  // namespace

int state(double value, const std::vector<double>& levels) {
  int s = 0;
  while (s < static_cast<int>(levels.size()) && value >= levels[static_cast<std::size_t>(s)]) ++s;
  return s;
}

std::vector<std::vector<Point>> lines(const Grid& grid, double level) {
  const std::size_t columns = grid.xs.size(), rows = grid.ys.size();
  // The pieces, each between two grid edges, and the (at most two) pieces
  // at each grid edge.
  struct Piece {
    std::size_t edge[2];
    Point point[2];
  };
  std::vector<Piece> found;
  std::vector<std::array<std::size_t, 2>> at(2 * rows * columns, {NONE, NONE});
  for (std::size_t r = 0; r + 1 < rows; ++r) {
    for (std::size_t c = 0; c + 1 < columns; ++c) {
      const Square s = square(grid, r, c);
      if (s.none()) continue;
      int edges[2][2];
      const int count = pieces(s, level, edges);
      for (int k = 0; k < count; ++k) {
        Piece piece;
        for (int m = 0; m < 2; ++m) {
          piece.edge[m] = grid_edge(columns, r, c, edges[k][m]);
          piece.point[m] = crossing(s, edges[k][m], level);
          std::array<std::size_t, 2>& slot = at[piece.edge[m]];
          slot[slot[0] == NONE ? 0 : 1] = found.size();
        }
        found.push_back(piece);
      }
    }
  }
  std::vector<bool> used(found.size(), false);
  const auto other = [&](std::size_t edge, std::size_t piece) {
    const std::array<std::size_t, 2>& slot = at[edge];
    return slot[0] == piece ? slot[1] : slot[0];
  };
  // The polyline from piece `first` entered at its end m, joined piece by
  // piece until an end without a neighbour or a piece already taken.
  const auto trace = [&](std::size_t first, int m) {
    std::vector<Point> line = {found[first].point[m]};
    std::size_t piece = first;
    int enter = m;
    for (;;) {
      used[piece] = true;
      const Piece& p = found[piece];
      line.push_back(p.point[1 - enter]);
      const std::size_t edge = p.edge[1 - enter], next = other(edge, piece);
      if (next == NONE || used[next]) break;
      enter = found[next].edge[0] == edge ? 0 : 1;
      piece = next;
    }
    return line;
  };
  std::vector<std::vector<Point>> traced;
  for (std::size_t k = 0; k < found.size(); ++k)
    for (int m = 0; m < 2 && !used[k]; ++m)
      if (other(found[k].edge[m], k) == NONE) traced.push_back(trace(k, m));
  for (std::size_t k = 0; k < found.size(); ++k)
    if (!used[k]) traced.push_back(trace(k, 0));
  return traced;
}

namespace {

using Polygons = std::vector<std::vector<Point>>;

// The four quarters of a square with a corner that is none, each of its
// corner's state; `none` is the state of none.
void quarters(const Square& s, const std::vector<double>& levels, std::size_t none, std::vector<Polygons>& out) {
  const auto middle = [](Point a, Point b) { return Point{(a.x + b.x) / 2.0, (a.y + b.y) / 2.0}; };
  const Point centre = middle(s.corner[0], s.corner[2]);
  for (int k = 0; k < 4; ++k) {
    const Point before = middle(s.corner[(k + 3) % 4], s.corner[k]), after = middle(s.corner[k], s.corner[(k + 1) % 4]);
    const std::size_t st = std::isnan(s.z[k]) ? none : static_cast<std::size_t>(state(s.z[k], levels));
    out[st].push_back({s.corner[k], after, centre, before});
  }
}

// The polygons of each state that a square crossed by contours holds: the
// square's boundary walked counterclockwise, turning along a contour's
// piece wherever the boundary leaves the state.
void crossed_square(const Square& s, const std::vector<double>& levels, std::vector<Polygons>& out) {
  struct Boundary {
    Point p;
    int after;                   // the state of the boundary from here to the next point
    int level;                   // the level crossed here, -1 at a corner
    int edge;                    // the square's edge it lies on
    std::size_t partner = NONE;  // the other end of the contour's piece
  };
  int st[4];
  for (int k = 0; k < 4; ++k) st[k] = state(s.z[k], levels);
  std::vector<Boundary> points;
  for (int e = 0; e < 4; ++e) {
    const int a = st[e], b = st[(e + 1) % 4];
    points.push_back({s.corner[e], a, -1, e});
    for (int m = a; m < b; ++m) points.push_back({crossing(s, e, levels[static_cast<std::size_t>(m)]), m + 1, m, e});
    for (int m = a - 1; m >= b; --m) points.push_back({crossing(s, e, levels[static_cast<std::size_t>(m)]), m, m, e});
  }
  const auto find = [&](int level, int edge) {
    for (std::size_t k = 0; k < points.size(); ++k)
      if (points[k].level == level && points[k].edge == edge) return k;
    return NONE;
  };
  int low = st[0], high = st[0];
  for (const int v : st) low = std::min(low, v), high = std::max(high, v);
  for (int m = low; m < high; ++m) {
    int edges[2][2];
    const int count = pieces(s, levels[static_cast<std::size_t>(m)], edges);
    for (int k = 0; k < count; ++k) {
      const std::size_t a = find(m, edges[k][0]), b = find(m, edges[k][1]);
      if (a == NONE || b == NONE) continue;
      points[a].partner = b;
      points[b].partner = a;
    }
  }
  const std::size_t n = points.size();
  std::vector<bool> visited(n, false);
  for (std::size_t start = 0; start < n; ++start) {
    if (visited[start]) continue;
    const int band = points[start].after;
    std::vector<Point> polygon;
    std::size_t q = start;
    for (std::size_t guard = 0; guard < 2 * n; ++guard) {
      visited[q] = true;
      polygon.push_back(points[q].p);
      const std::size_t next = (q + 1) % n;
      if (points[next].level >= 0) {
        // The boundary leaves the state here: along the contour's piece to
        // where it comes back.
        polygon.push_back(points[next].p);
        q = points[next].partner;
        if (q == NONE || q == start) break;
      } else {
        q = next;
        if (q == start) break;
      }
    }
    out[static_cast<std::size_t>(band)].push_back(std::move(polygon));
  }
}

// The outlines of the union of polygons that run counterclockwise and
// overlap at most along their edges: every edge that two of them share (in
// opposite directions) is left out, the others joined end to end into
// closed outlines (a hole runs clockwise), points along a straight edge of
// the grid left out.
Polygons merged(const Polygons& polygons) {
  using Key = std::pair<double, double>;
  const auto key = [](const Point& p) { return Key{p.x, p.y}; };
  std::map<std::pair<Key, Key>, int> edges;  // how many times each edge is left
  for (const auto& polygon : polygons) {
    for (std::size_t k = 0; k < polygon.size(); ++k) {
      const Key a = key(polygon[k]), b = key(polygon[(k + 1) % polygon.size()]);
      if (a == b) continue;
      const auto reverse = edges.find({b, a});
      if (reverse != edges.end()) {
        if (--reverse->second == 0) edges.erase(reverse);
      } else {
        ++edges[{a, b}];
      }
    }
  }
  std::map<Key, std::vector<Key>> from;
  for (const auto& [edge, count] : edges)
    for (int k = 0; k < count; ++k) from[edge.first].push_back(edge.second);
  Polygons outlines;
  for (auto start = from.begin(); start != from.end(); start = from.begin()) {
    std::vector<Point> outline;
    Key at = start->first;
    for (;;) {
      auto out = from.find(at);
      if (out == from.end()) break;
      outline.push_back({at.first, at.second});
      const Key next = out->second.back();
      out->second.pop_back();
      if (out->second.empty()) from.erase(out);
      at = next;
    }
    // A point between two others on one grid line, going on the same way.
    std::vector<Point> kept;
    const std::size_t n = outline.size();
    for (std::size_t k = 0; k < n; ++k) {
      const Point a = outline[(k + n - 1) % n], b = outline[k], c = outline[(k + 1) % n];
      const bool along_x = a.y == b.y && b.y == c.y && (b.x - a.x) * (c.x - b.x) > 0.0;
      const bool along_y = a.x == b.x && b.x == c.x && (b.y - a.y) * (c.y - b.y) > 0.0;
      if (!along_x && !along_y) kept.push_back(b);
    }
    if (kept.size() >= 3) outlines.push_back(std::move(kept));
  }
  return outlines;
}

}  // namespace

std::vector<Polygons> regions(const Grid& grid, const std::vector<double>& levels) {
  const std::size_t columns = grid.xs.size(), rows = grid.ys.size(), none = levels.size() + 1;
  std::vector<Polygons> out(none + 1);
  const auto uniform = [&](const Square& s, int& st) {
    if (s.none()) return false;
    st = state(s.z[0], levels);
    for (int k = 1; k < 4; ++k)
      if (state(s.z[k], levels) != st) return false;
    return true;
  };
  for (std::size_t r = 0; r + 1 < rows; ++r) {
    for (std::size_t c = 0; c + 1 < columns;) {
      const Square s = square(grid, r, c);
      int st = 0;
      if (s.none()) {
        quarters(s, levels, none, out);
        ++c;
      } else if (uniform(s, st)) {
        out[static_cast<std::size_t>(st)].push_back({s.corner[0], s.corner[1], s.corner[2], s.corner[3]});
        ++c;
      } else {
        crossed_square(s, levels, out);
        ++c;
      }
    }
  }
  for (Polygons& polygons : out) polygons = merged(polygons);
  return out;
}

}  // namespace report::contour
