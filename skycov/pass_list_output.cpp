/*
 * Turns the passes that engine::list_passes hands over into CSV or JSON text, gathered in one
 * buffer and written in blocks; end() must come last, as it closes the JSON and writes what the
 * buffer still holds.
 */
#include "skycov/pass_list_output.hpp"

#include <cstddef>
#include <iterator>
#include <string>

#include "console/numio.hpp"
#include "engine/pass_list.hpp"

namespace skycov {

std::string pass_list_header() {
  std::string header;
  for (const char* column : engine::pass_columns) header += (header.empty() ? "" : ",") + std::string(column);
  return header + "\r\n";
}

namespace {

class Writer final : public engine::PassListSink {
 public:
  Writer(bool json, console::Output& out) : json_(json), out_(out) {
    if (json_) {
      text_ = "{\"passes\": [";
    } else {
      text_ = pass_list_header();
    }
  }
  bool pass(const engine::ListedPass& p) override {
    const engine::PassRecord record = engine::record_of(p);
    // The comma goes before a record, not after it, so none trails the last.
    if (json_) text_ += first_ ? "\n  {" : ",\n  {";
    for (std::size_t c = 0; c < std::size(engine::pass_columns); ++c) {
      if (c > 0) text_ += json_ ? ", " : ",";
      if (json_) text_.append("\"").append(engine::pass_columns[c]).append("\": ");
      // Whole numbers fill the leading columns, figures the rest: with wholes at 2, column 3 takes
      // figure[1].
      text_ += c < record.wholes ? std::to_string(record.whole[c])
                                 : console::format_shortest(record.figure[c - record.wholes]);
    }
    text_ += json_ ? "}" : "\r\n";
    first_ = false;
    if (text_.size() >= 65536) flush();
    // False once the output has failed, which ends the listing early.
    return !out_.failed();
  }
  void end() {
    // Without a single pass the text is {"passes": []} on one line.
    if (json_) text_ += first_ ? "]}\n" : "\n]}\n";
    flush();
  }

 private:
  void flush() {
    out_.write(text_);
    text_.clear();
  }
  bool json_;
  console::Output& out_;
  std::string text_;
  bool first_ = true;
};

}  // namespace

void write_pass_list(const request::Request& request, bool json, console::Output& out) {
  Writer writer(json, out);
  engine::list_passes(request, writer);
  writer.end();
}

}  // namespace skycov
