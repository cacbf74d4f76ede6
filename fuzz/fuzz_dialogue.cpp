// Fuzz target of the whole dialogue and report: arbitrary bytes are the
// answers on standard input, and the run goes in-process against memory
// streams. Every run must end with 0, 1, 129, 131 or 132, and what it wrote
// must have the shape that status promises:
//  - standard output begins with the height prompt, and holds exactly the
//    prompts that were answered before the run stopped;
//  - 0: the whole report, six rows of five cells, and nothing after it;
//  - 1: the prompts and one of the texts of refusal, and nothing else;
//  - 129, 131, 132: the report cut off between two of its pieces, and
//    standard error ends with the one matching fault report;
//  - standard error otherwise holds only whole math-function report lines.
// Each input runs a second time with a standard output that fails after a
// number of bytes and that counts as a terminal: the run must then say so on
// standard error and end with 2 where it would have ended with 0, and must
// never read input while a prompt is held back.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "check.hpp"
#include "console/numio.hpp"
#include "console/streams.hpp"
#include "numeric/real.hpp"
#include "skycov/dialogue.hpp"

namespace {

// The scan's work grows as 360 / step node positions per row; a step that
// takes long is fine for the program but not for a fuzzer. Steps that the
// dialogue refuses for too many positions (2^31 and more) cost nothing.
constexpr double max_positions = 2000.0;
constexpr double refused_positions = 2147483648.0;

constexpr std::string_view prompts[3] = {
    "\nskycov:  input LEO mean height above earth (Km):  ",
    "\nskycov:  input LEO inclination:  ",
    "\nskycov:  input granularity of scan (degrees of latitude):  ",
};
constexpr std::string_view not_a_number[3] = {
    "\nheight is not a number",
    "\ninclination is not a number",
    "\nscan step is not a number",
};
constexpr std::string_view ended[3] = {
    "\ninput ended before the height was given",
    "\ninput ended before the inclination was given",
    "\ninput ended before the scan step was given",
};
constexpr std::string_view refusal = "\nzero or negative scan step size is not allowed";
constexpr std::string_view too_many = "\nscan step too small: more than 2147483647 node positions";
constexpr std::string_view write_failed = "skycov: the report could not be written to standard output\n";
constexpr std::string_view math_reports[] = {
    "sqrt: DOMAIN error\n", "asin: DOMAIN error\n", "acos: DOMAIN error\n", "atan2: DOMAIN error\n",
    "sin: TLOSS error\n",   "cos: TLOSS error\n",   "tan: TLOSS error\n",
};
constexpr std::string_view latitude_labels[6] = {
    "\n    0.1000  ", "\n   20.0000  ", "\n   34.0000  ", "\n   42.0000  ", "\n   64.0000  ", "\n   89.9000  ",
};

bool starts_with(std::string_view text, std::string_view head) { return text.substr(0, head.size()) == head; }
bool ends_with(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// Takes one printed number of the form "%W.1lf" from the front of text:
// blanks, an optional minus, digits, a point, one decimal; right-aligned in
// at least W characters and never padded beyond them.
bool take_number(std::string_view& text, std::size_t width) {
  std::size_t at = 0;
  while (at < text.size() && text[at] == ' ') ++at;
  const std::size_t blanks = at;
  if (at < text.size() && text[at] == '-') ++at;
  const std::size_t digits_from = at;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
  if (at == digits_from || at + 2 > text.size() || text[at] != '.') return false;
  if (text[at + 1] < '0' || text[at + 1] > '9') return false;
  at += 2;
  if (at < width || (blanks > 0 && at != width)) return false;
  text.remove_prefix(at);
  return true;
}

bool take(std::string_view& text, std::string_view piece) {
  if (!starts_with(text, piece)) return false;
  text.remove_prefix(piece.size());
  return true;
}

// How far a report got: false when the text is not the report cut off
// between two of its pieces; complete when all of it is there.
struct ReportShape {
  bool well_formed = false;
  bool complete = false;
};

ReportShape report_shape(std::string_view text, double height) {
  ReportShape shape;
  const std::string height_line = "\nSatellite mean height " + console::format_fixed(height, 6, 1) + " Km";
  shape.well_formed = true;
  if (text.empty()) return shape;
  shape.well_formed = false;
  if (!take(text, "\nAVERAGE TIME SATELLITE SPENDS ABOVE ELEVATION MINUTES PER DAY")) return shape;
  if (text.empty()) return shape.well_formed = true, shape;
  if (!take(text, height_line)) return shape;
  if (text.empty()) return shape.well_formed = true, shape;
  if (!take(text, "\nMaximum slant range (at horizon) ") || !take_number(text, 6) || !take(text, " Km")) return shape;
  if (text.empty()) return shape.well_formed = true, shape;
  if (!take(text, "\n\n elevations ")) return shape;
  for (std::string_view cell : {"         0.0", "         5.0", "        10.0", "        30.0", "        70.0"}) {
    if (text.empty()) return shape.well_formed = true, shape;
    if (!take(text, cell)) return shape;
  }
  if (text.empty()) return shape.well_formed = true, shape;
  if (!take(text, "\nlatitudes")) return shape;
  for (std::string_view label : latitude_labels) {
    if (text.empty()) return shape.well_formed = true, shape;
    if (!take(text, label)) return shape;
    for (int cell = 0; cell < 5; ++cell) {
      if (text.empty()) return shape.well_formed = true, shape;
      if (!take_number(text, 12)) return shape;
    }
  }
  shape.well_formed = text.empty();
  shape.complete = text.empty();
  return shape;
}

// Standard error without its trailing fault report: only whole math reports.
bool only_math_reports(std::string_view text) {
  while (!text.empty()) {
    bool known = false;
    for (std::string_view line : math_reports) known = known || take(text, line);
    if (!known) return false;
  }
  return true;
}

// A standard output that takes `limit` bytes and then fails, and that holds
// text back until it is delivered.
class FailingOutput final : public console::Output {
 public:
  explicit FailingOutput(std::size_t limit) : limit_(limit) {}
  void write(std::string_view text) override {
    if (failed_) return;
    if (text_.size() + text.size() > limit_) {
      text_.append(text.substr(0, limit_ - text_.size()));
      failed_ = true;
      return;
    }
    text_.append(text);
    held_ += text.size();
  }
  void deliver() override { held_ = 0; }
  bool failed() const override { return failed_; }
  const std::string& text() const { return text_; }
  std::size_t held() const { return failed_ ? 0 : held_; }

 private:
  std::size_t limit_;
  std::string text_;
  std::size_t held_ = 0;
  bool failed_ = false;
};

// Hands the answers on one byte at a time and checks, at each read, that
// nothing the terminal should already show is still held back.
class WatchedInput final : public console::Input {
 public:
  WatchedInput(std::string_view bytes, const FailingOutput& out) : bytes_(bytes), out_(out) {}

 private:
  bool refill() override {
    FUZZ_CHECK(out_.held() == 0);
    if (at_ == bytes_.size()) return false;
    next_ = bytes_.data() + at_;
    end_ = next_ + 1;
    ++at_;
    return true;
  }
  std::string_view bytes_;
  const FailingOutput& out_;
  std::size_t at_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  fuzz::current_input = bytes;

  // The answers as the reading rule gives them, to know where the dialogue
  // must stop and to bound the work.
  std::string head;
  double answer[3] = {0.0, 0.0, 0.0};
  int answered = 0;
  std::string_view stop;  // the text that ends a dialogue stopped before the report
  console::MemoryInput answers(bytes);
  for (; answered < 3; ++answered) {
    head += prompts[answered];
    const console::ReadResult read = console::read_number(answers);
    if (read.status != console::ReadStatus::number) {
      stop = read.status == console::ReadStatus::end_of_input ? ended[answered] : not_a_number[answered];
      break;
    }
    answer[answered] = read.value;
  }
  if (answered == 3 && !(answer[2] > 0.0)) stop = refusal;
  if (answered == 3 && stop.empty()) {
    const double positions = 360.0 / answer[2];
    if (positions > max_positions && positions < refused_positions * 1.000001) return -1;
  }

  console::MemoryInput in(bytes);
  console::MemoryOutput out;
  console::MemoryOutput err;
  skycov::Console io{in, out, err, false};
  const int status = skycov::run(io);
  const std::string_view o = out.text();
  const std::string_view e = err.text();

  FUZZ_CHECK(status == 0 || status == 1 || status == 129 || status == 131 || status == 132);
  FUZZ_CHECK(starts_with(o, prompts[0]));
  FUZZ_CHECK(starts_with(o, head));
  if (!stop.empty()) {
    FUZZ_CHECK(status == 1);
    FUZZ_CHECK(o == head + std::string(stop));
    FUZZ_CHECK(e.empty());
  } else if (status == 1) {
    // Only a step so small that the count of node positions would not fit.
    FUZZ_CHECK(360.0 / answer[2] >= refused_positions * 0.999999);
    FUZZ_CHECK(o == head + std::string(too_many));
    FUZZ_CHECK(e.empty());
  } else {
    const ReportShape shape = report_shape(o.substr(head.size()), answer[0]);
    FUZZ_CHECK(shape.well_formed);
    FUZZ_CHECK(shape.complete == (status == 0));
    if (status == 0) {
      FUZZ_CHECK(only_math_reports(e));
    } else {
      const std::string_view fault = num::fault_report(status == 129   ? num::Fault::invalid
                                                       : status == 131 ? num::Fault::divide_by_zero
                                                                       : num::Fault::overflow);
      FUZZ_CHECK(ends_with(e, fault));
      FUZZ_CHECK(only_math_reports(e.substr(0, e.size() - fault.size())));
    }
  }
  // The run takes exactly the answers it needs and no byte after them.
  FUZZ_CHECK(in.rest() == answers.rest());

  // Again, on a terminal whose standard output fails after `limit` bytes.
  std::uint32_t hash = 2166136261u;
  for (unsigned char ch : bytes) hash = (hash ^ ch) * 16777619u;
  const std::size_t limit = hash % (o.size() + 16);
  FailingOutput failing(limit);
  WatchedInput watched(bytes, failing);
  console::MemoryOutput err2;
  skycov::Console io2{watched, failing, err2, true};
  const int status2 = skycov::run(io2);
  FUZZ_CHECK(failing.text() == o.substr(0, limit));
  if (limit < o.size()) {
    FUZZ_CHECK(failing.failed());
    FUZZ_CHECK(status2 == (status == skycov::exit_report ? skycov::exit_write_failed : status));
    FUZZ_CHECK(err2.text() == std::string(e) + std::string(write_failed));
  } else {
    FUZZ_CHECK(!failing.failed());
    FUZZ_CHECK(status2 == status);
    FUZZ_CHECK(err2.text() == e);
  }
  return 0;
}
