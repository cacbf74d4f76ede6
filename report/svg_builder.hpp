// The builder of SVG documents: numbers and text as the document holds
// them, its elements and their attributes, and path data.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace report::svg {

// ---- Numbers and text

// A value in fixed notation with the decimals given ("?" when it does not fit).
std::string fixed(double value, int decimals);

// A pixel coordinate: two decimals.
std::string px(double value);

// The text with &, <, >, " and ' replaced by their XML entities.
std::string escaped(std::string_view text);

// ---- The builder

class Document;

// An element as it is written into its document: the start tag, then its
// attributes one by one, then ended with text, opened for the elements
// inside it (which Document::close ends), or, when it is left alone, ended
// empty ("/>") as it goes. One element is written at a time: an element is
// ended before the next is added.
// Notes:
//  1. The name is a literal: the element keeps the pointer until closed.
class Element {
 public:
  Element(Element&& other) noexcept;  // the other is then ended
  Element(const Element&) = delete;
  Element& operator=(const Element&) = delete;
  Element& operator=(Element&&) = delete;
  ~Element();

  Element& attr(const char* name, std::string_view value);  // the value escaped
  Element& attr(const char* name, double pixels);           // two decimals
  Element& attr(const char* name, int whole);
  // The content escaped, then the end tag and a new line.
  void text(std::string_view content);
  // The start tag ended and a new line; the document closes the element.
  void open();

 private:
  friend class Document;
  Element(Document& document, const char* name);
  Document& document_;
  const char* name_;
  bool ended_ = false;
};

// A self-contained SVG document being written: the XML declaration, the
// <svg> element width by height pixels (whole pixels, rounded up) with a
// sans-serif font of 12, its <title>, a white background and the title
// written centred at the top in 15.
class Document {
 public:
  Document(double width, double height, std::string_view title);
  Element add(const char* name);
  // Ends the innermost element left open.
  void close();
  // The whole document, every element left open closed.
  std::string finish();

 private:
  friend class Element;
  std::string text_;
  std::vector<const char*> open_;
};

// The data of a <path>: commands with pixel coordinates, a blank before each
// move and line after the first command ("M1.00,2.00 L3.00,4.00").
class Path {
 public:
  Path& move(double x, double y);
  Path& line(double x, double y);
  Path& across(double x);  // "H": a horizontal line to x
  Path& down(double y);    // "V": a vertical line to y
  Path& close();           // "Z"
  bool empty() const { return data_.empty(); }
  const std::string& data() const { return data_; }

 private:
  Path& point(char command, double x, double y);
  std::string data_;
};

}  // namespace report::svg
