// Test support: SVG documents read back with expat, and the pieces of a
// plot read off them (path points, tick labels).
#pragma once

#include <expat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

// One element of the document, with its attributes and its own text.
struct Element {
  std::string name;
  std::map<std::string, std::string> attributes;
  std::string text;
  std::vector<Element> children;

  std::string operator[](const std::string& attribute) const {
    const auto it = attributes.find(attribute);
    return it == attributes.end() ? std::string() : it->second;
  }
  // Every element below this one (not itself) with the name and, when given,
  // the class.
  void find(const std::string& element, const std::string& cls, std::vector<const Element*>& found) const {
    for (const Element& child : children) {
      if (child.name == element && (cls.empty() || child["class"] == cls)) found.push_back(&child);
      child.find(element, cls, found);
    }
  }
  std::vector<const Element*> all(const std::string& element, const std::string& cls = "") const {
    std::vector<const Element*> found;
    find(element, cls, found);
    return found;
  }
};

struct Parsed {
  bool ok;
  std::string error;  // the parser's message and line when not ok
  Element root;
};

// Parses the document with expat; the root is a pseudo-element whose only
// child is the document element.
inline Parsed parse(const std::string& xml) {
  struct State {
    Element root;
    std::vector<Element*> open;
  } state;
  state.open.push_back(&state.root);
  XML_Parser parser = XML_ParserCreate("UTF-8");
  XML_SetUserData(parser, &state);
  XML_SetElementHandler(
      parser,
      [](void* data, const XML_Char* name, const XML_Char** attributes) {
        auto* s = static_cast<State*>(data);
        Element element;
        element.name = name;
        for (int k = 0; attributes[k] != nullptr; k += 2) element.attributes[attributes[k]] = attributes[k + 1];
        s->open.back()->children.push_back(std::move(element));
        s->open.push_back(&s->open.back()->children.back());
      },
      [](void* data, const XML_Char*) { static_cast<State*>(data)->open.pop_back(); });
  XML_SetCharacterDataHandler(parser, [](void* data, const XML_Char* text, int length) {
    static_cast<State*>(data)->open.back()->text.append(text, static_cast<std::size_t>(length));
  });
  Parsed parsed;
  parsed.ok = XML_Parse(parser, xml.data(), static_cast<int>(xml.size()), 1) == XML_STATUS_OK;
  if (!parsed.ok)
    parsed.error = std::string(XML_ErrorString(XML_GetErrorCode(parser))) + " at line " +
                   std::to_string(XML_GetCurrentLineNumber(parser));
  XML_ParserFree(parser);
  parsed.root = std::move(state.root);
  return parsed;
}

inline double number(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

struct Point {
  double x, y;
};

// A pixel coordinate as the plot writes it: digits, a point, two decimals.
inline bool two_decimals(std::string_view text) {
  const std::size_t point = text.find('.');
  if (point == std::string_view::npos || point == 0 || text.size() != point + 3) return false;
  const auto digits = [&](std::size_t from, std::size_t to) {
    for (std::size_t k = from; k < to; ++k)
      if (text[k] < '0' || text[k] > '9') return false;
    return true;
  };
  return digits(0, point) && digits(point + 1, text.size());
}

// The points of a path "Mx,y Lx,y Lx,y ..."; `well_formed` tells whether the
// whole of it has that form, with two decimals in every coordinate.
inline std::vector<Point> path_points(const std::string& d, bool* well_formed = nullptr) {
  std::vector<Point> points;
  bool ok = !d.empty();
  std::istringstream words(d);
  std::string word;
  while (words >> word) {
    const std::size_t comma = word.find(',');
    const char command = points.empty() ? 'M' : 'L';
    if (word[0] != command || comma == std::string::npos) {
      ok = false;
      break;
    }
    const std::string x = word.substr(1, comma - 1), y = word.substr(comma + 1);
    ok = ok && two_decimals(x) && two_decimals(y);
    points.push_back({number(x), number(y)});
  }
  if (well_formed != nullptr) *well_formed = ok;
  return points;
}

// A tick label: its value (the text without the degree sign) and position.
struct Tick {
  double value, x, y;
};

inline std::vector<Tick> ticks(const Element& svg, const std::string& cls) {
  std::vector<Tick> found;
  for (const Element* t : svg.all("text", cls))
    found.push_back({number(t->text), number((*t)["x"]), number((*t)["y"])});
  return found;
}

// The pieces of a path "Mx,y Lx,y ... Mx,y Lx,y ...": a new piece at each M.
inline std::vector<std::vector<Point>> path_pieces(const std::string& d) {
  std::vector<std::vector<Point>> pieces;
  std::istringstream words(d);
  for (std::string word; words >> word;) {
    const std::size_t comma = word.find(',');
    if (word[0] == 'M') pieces.emplace_back();
    if (pieces.empty() || comma == std::string::npos || (word[0] != 'M' && word[0] != 'L')) return {};
    pieces.back().push_back({number(word.substr(1, comma - 1)), number(word.substr(comma + 1))});
  }
  return pieces;
}

// A rectangle of pixels.
struct Rect {
  double left, top, right, bottom;
  bool holds(double x, double y) const { return x >= left && x <= right && y >= top && y <= bottom; }
};

// The rectangles of a path of pieces "Mx0,y0Hx1Vy1Hx0Z", a blank between two
// of them; empty when the path has another form.
inline std::vector<Rect> path_rects(const std::string& d) {
  std::vector<Rect> rects;
  for (std::size_t at = 0; at < d.size();) {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0, x2 = 0;
    int used = 0;
    const char* format = at == 0 ? "M%lf,%lfH%lfV%lfH%lfZ%n" : " M%lf,%lfH%lfV%lfH%lfZ%n";
    if (std::sscanf(d.c_str() + at, format, &x0, &y0, &x1, &y1, &x2, &used) != 5 || x2 != x0) return {};
    rects.push_back({std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)});
    at += static_cast<std::size_t>(used);
  }
  return rects;
}

// The polygons of a path "Mx,y Lx,y ... Z Mx,y ... Z"; empty when the path
// has another form.
inline std::vector<std::vector<Point>> path_polygons(const std::string& d) {
  std::vector<std::vector<Point>> polygons;
  std::istringstream words(d);
  for (std::string word; words >> word;) {
    const bool closed = word.back() == 'Z';
    if (closed) word.pop_back();
    const std::size_t comma = word.find(',');
    if (comma == std::string::npos || (word[0] != 'M' && word[0] != 'L')) return {};
    if (word[0] == 'M') polygons.emplace_back();
    if (polygons.empty()) return {};
    polygons.back().push_back({number(word.substr(1, comma - 1)), number(word.substr(comma + 1))});
  }
  return polygons;
}

// The winding number of the polygons around a point (nonzero: inside).
inline int winding(const std::vector<std::vector<Point>>& polygons, Point p) {
  int w = 0;
  for (const auto& polygon : polygons) {
    for (std::size_t k = 0; k < polygon.size(); ++k) {
      const Point a = polygon[k], b = polygon[(k + 1) % polygon.size()];
      const double cross = (b.x - a.x) * (p.y - a.y) - (p.x - a.x) * (b.y - a.y);
      if (a.y <= p.y && b.y > p.y && cross > 0) ++w;
      if (a.y > p.y && b.y <= p.y && cross < 0) --w;
    }
  }
  return w;
}

// The signed area of the polygons (shoelace), positive for those that run
// clockwise on the screen (counterclockwise with y up).
inline double area(const std::vector<std::vector<Point>>& polygons) {
  double twice = 0.0;
  for (const auto& polygon : polygons)
    for (std::size_t k = 0; k < polygon.size(); ++k) {
      const Point a = polygon[k], b = polygon[(k + 1) % polygon.size()];
      twice += a.x * b.y - b.x * a.y;
    }
  return -twice / 2.0;
}

}  // namespace testing_support
