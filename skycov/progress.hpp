// A progress line for long scans on a terminal: once a scan has run for a
// second, one line on standard error tells the row being scanned, the share
// done and an estimate of the time left, redrawn a few times a second. It is
// drawn on a line of its own below the terminal's open line (the report's
// lines begin with their line feed, so the last row stays open while the
// next is scanned) and erased, the cursor put back at the end of the open
// line, before anything else reaches the terminal and at the end, so that it
// never stays in what the person reads or copies.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "console/streams.hpp"
#include "engine/row_scans.hpp"

namespace skycov {

class ProgressLine final : public engine::ScanProgress {
 public:
  using Clock = std::chrono::steady_clock;

  // Draws on `terminal` (standard error, a terminal).
  explicit ProgressLine(console::Output& terminal) : terminal_(terminal) {}
  ~ProgressLine() { erase(); }
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // A scan of these rows (their labels, such as "42.0000") begins now.
  void begin(std::vector<std::string> rows, Clock::time_point now = Clock::now());
  // Row `row` has `done` of its `total` node positions; redraws when it is
  // time to.
  void advanced(int row, std::int64_t done, std::int64_t total, Clock::time_point now);
  void advanced(int row, std::int64_t done, std::int64_t total) override { advanced(row, done, total, Clock::now()); }
  // Takes the line off the terminal, if it is drawn, and puts back the
  // terminal's open line that it covered.
  void erase();
  // Text that reached the terminal otherwise: what follows its last line
  // feed is the open line.
  void shown(std::string_view text);

  // The line for a share done after `elapsed` (without the carriage return).
  static std::string text(const std::string& row, int index, int rows, double share, Clock::duration elapsed);

 private:
  console::Output& terminal_;
  std::vector<std::string> rows_;
  Clock::time_point started_{};
  Clock::time_point drawn_at_{};
  bool drawn_ = false;
  bool active_ = false;
  std::string open_line_;  // the terminal's last line, which has no line feed yet
  bool below_ = false;     // drawn on a line of its own below the open line
};

// Standard output or standard error as they reach the terminal: the
// progress line is erased before any of their text does, and the line that
// the text leaves open is told to the progress line, which draws over it and
// puts it back when it erases itself.
class ClearingOutput final : public console::Output {
 public:
  // held: the text reaches the terminal when it is delivered (standard
  // output); else at each write (standard error).
  ClearingOutput(console::Output& inner, ProgressLine& line, bool held) : inner_(inner), line_(line), held_(held) {}
  void write(std::string_view text) override {
    if (held_) {
      pending_.append(text);
      return inner_.write(text);
    }
    line_.erase();
    inner_.write(text);
    line_.shown(text);
  }
  void deliver() override {
    line_.erase();
    inner_.deliver();
    line_.shown(pending_);
    pending_.clear();
  }
  bool failed() const override { return inner_.failed(); }

 private:
  console::Output& inner_;
  ProgressLine& line_;
  bool held_;
  std::string pending_;  // written, not yet delivered
};

}  // namespace skycov
