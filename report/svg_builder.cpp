/*
 * Builds an SVG document as one growing string, with a stack of the element names still to be
 * closed. An element writes straight into its document's string, so the order of calls is the
 * order of the bytes: attributes first, then text, open or destruction to end the tag, and only
 * then the next element. Path data is gathered apart and passed in as an attribute. Finishing
 * closes what is open and moves the string out, so the document is spent afterwards.
 */
#include "report/svg_builder.hpp"

#include <charconv>
#include <cmath>
#include <system_error>

namespace report::svg {

// ---- Numbers and text

std::string fixed(double value, int decimals) {
  // The largest double has 309 digits before the point; with a sign, the point and two decimals
  // that makes 313 characters.
  char text[400];  // room for any double in fixed notation with two decimals
  const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
  return result.ec == std::errc() ? std::string(text, result.ptr) : std::string("?");
}

std::string px(double value) { return fixed(value, 2); }

std::string escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // One pass over the input, so the & of an entity just written is not escaped again. The bytes of
  // multibyte UTF-8 characters match no case and pass through.
  for (const char c : text) switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        out += c;
    }
  return out;
}

// ---- The builder

Element::Element(Document& document, const char* name) : document_(document), name_(name) {
  document_.text_ += '<';
  document_.text_ += name_;
}

Element::Element(Element&& other) noexcept : document_(other.document_), name_(other.name_), ended_(other.ended_) {
  // Without this the destructor of the emptied element would write a second end into the tag.
  other.ended_ = true;
}

Element::~Element() {
  if (!ended_) document_.text_ += "/>\n";
}

Element& Element::attr(const char* name, std::string_view value) {
  std::string& out = document_.text_;
  out += ' ';
  out += name;
  out += "=\"";
  out += escaped(value);
  out += '"';
  return *this;
}

Element& Element::attr(const char* name, double pixels) { return attr(name, px(pixels)); }

// Picked for whole literals: 12 is written as 12, while 12.0 goes to the overload above and
// becomes 12.00.
Element& Element::attr(const char* name, int whole) { return attr(name, std::to_string(whole)); }

void Element::text(std::string_view content) {
  std::string& out = document_.text_;
  out += '>';
  out += escaped(content);
  out += "</";
  out += name_;
  out += ">\n";
  ended_ = true;
}

void Element::open() {
  document_.text_ += ">\n";
  document_.open_.push_back(name_);
  ended_ = true;
}

Document::Document(double width, double height, std::string_view title) {
  const std::string w = fixed(std::ceil(width), 0), h = fixed(std::ceil(height), 0);
  text_ = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  add("svg")
      .attr("xmlns", "http://www.w3.org/2000/svg")
      .attr("width", w)
      .attr("height", h)
      .attr("viewBox", "0 0 " + w + " " + h)
      .attr("font-family", "sans-serif")
      .attr("font-size", 12)
      .open();
  add("title").text(title);
  // The background comes before other shapes, since it would cover whatever was painted earlier.
  add("rect").attr("width", "100%").attr("height", "100%").attr("fill", "#ffffff");
  add("text")
      .attr("x", width / 2.0)
      .attr("y", 30.0)
      .attr("text-anchor", "middle")
      .attr("class", "title")
      .attr("font-size", 15)
      .text(title);
}

Element Document::add(const char* name) { return Element(*this, name); }

void Document::close() {
  // The bottom of the stack is the svg element, so one close too many ends the document's root.
  if (open_.empty()) return;
  text_ += "</";
  text_ += open_.back();
  text_ += ">\n";
  open_.pop_back();
}

std::string Document::finish() {
  while (!open_.empty()) close();
  return std::move(text_);
}

Path& Path::point(char command, double x, double y) {
  if (!data_.empty()) data_ += ' ';
  data_ += command;
  data_ += px(x);
  data_ += ',';
  data_ += px(y);
  return *this;
}

Path& Path::move(double x, double y) { return point('M', x, y); }
Path& Path::line(double x, double y) { return point('L', x, y); }

Path& Path::across(double x) {
  data_ += 'H';
  data_ += px(x);
  return *this;
}

Path& Path::down(double y) {
  data_ += 'V';
  data_ += px(y);
  return *this;
}

Path& Path::close() {
  data_ += 'Z';
  return *this;
}

}  // namespace report::svg
