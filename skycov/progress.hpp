// A progress line for long scans on a terminal: once a scan has run for a
// second, one line on standard error tells the row being scanned, the share
// done and an estimate of the time left, redrawn a few times a second. It is
// erased before anything else reaches the terminal and at the end, so that
// it never stays in what the person reads or copies.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "console/streams.hpp"

namespace skycov {

class ProgressLine {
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
  void advanced(int row, std::int64_t done, std::int64_t total, Clock::time_point now = Clock::now());
  // Takes the line off the terminal, if it is drawn.
  void erase();

  // The line for a share done after `elapsed` (without the carriage return).
  static std::string text(const std::string& row, int index, int rows, double share, Clock::duration elapsed);

 private:
  console::Output& terminal_;
  std::vector<std::string> rows_;
  Clock::time_point started_{};
  Clock::time_point drawn_at_{};
  bool drawn_ = false;
  bool active_ = false;
};

// Standard error or standard output with the progress line erased before
// each write (standard error) or delivery (standard output) reaches the
// terminal.
class ClearingOutput final : public console::Output {
 public:
  ClearingOutput(console::Output& inner, ProgressLine& line, bool erase_on_write)
      : inner_(inner), line_(line), erase_on_write_(erase_on_write) {}
  void write(std::string_view text) override {
    if (erase_on_write_) line_.erase();
    inner_.write(text);
  }
  void deliver() override {
    line_.erase();
    inner_.deliver();
  }
  bool failed() const override { return inner_.failed(); }

 private:
  console::Output& inner_;
  ProgressLine& line_;
  bool erase_on_write_;
};

}  // namespace skycov
