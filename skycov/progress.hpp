// A progress line for long scans on a terminal: once a scan has run for a
// second, one line on standard error tells the row being scanned, the share
// done and an estimate of the time left, redrawn a few times a second. The
// share is that of the node positions computed on all the scan's threads
// (or of the rows handed on, where that is more), and the line is drawn by
// whichever thread of the scan tells it first once it is due, also while
// the calling thread waits for a row. It is
// drawn on a line of its own below the cursor, which it saves first and puts
// back when it erases itself: whatever the cursor's line holds (the report's
// open row, a prompt and the answer typed to it) stays as it was, and
// nothing is written twice. It is erased before anything else reaches the
// terminal, at the end, and before SIGINT or SIGTERM ends the run, so that
// it never stays in what the person reads or copies.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "console/streams.hpp"
#include "engine/row_scans.hpp"
#include "skycov/interrupts.hpp"

namespace skycov {

class ProgressLine final : public engine::ScanProgress {
 public:
  using Clock = std::chrono::steady_clock;

  // Draws on `terminal` (standard error, a terminal) lines of at most
  // columns() - 1 characters, when given.
  explicit ProgressLine(console::Output& terminal, std::function<int()> columns = {})
      : terminal_(terminal), columns_(std::move(columns)) {}
  ~ProgressLine() { erase(); }
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // A scan of these rows (their labels, such as "42.0000") begins now.
  void begin(std::vector<std::string> rows, Clock::time_point now = Clock::now());
  // Row `row` has `done` of its `total` node positions; redraws when it is
  // time to. On the thread that began the scan.
  void advanced(int row, std::int64_t done, std::int64_t total, Clock::time_point now);
  void advanced(int row, std::int64_t done, std::int64_t total) override { advanced(row, done, total, Clock::now()); }
  // Of the scan's `total` node positions, `done` are computed on all its
  // threads; redraws when it is time to. On any thread, several at once: a
  // thread that finds the line busy (drawn, erased or written past by
  // another) goes on without it.
  void computed(std::int64_t done, std::int64_t total, Clock::time_point now);
  void computed(std::int64_t done, std::int64_t total) override { computed(done, total, Clock::now()); }
  // Takes the line off the terminal, if it is drawn, and puts the cursor
  // back where it was.
  void erase();
  // As erase(), and keeps the line off the terminal until the lock returned
  // is let go: for text written to that terminal meanwhile.
  std::unique_lock<std::timed_mutex> erased();

  // The line for a share done after `elapsed` (without the carriage return).
  static std::string text(const std::string& row, int index, int rows, double share, Clock::duration elapsed);

  // What reaches the terminal: the first drawing (the cursor saved, a line
  // below it made and taken), a redrawing, and the erasing.
  static constexpr std::string_view first_draw =
      "\x1b"
      "D"
      "\x1b"
      "M"
      "\x1b"
      "7"
      "\x1b"
      "D\r";
  static constexpr std::string_view redraw = "\r";
  static constexpr std::string_view clear_rest = "\x1b[K";
  static constexpr std::string_view erasing =
      "\r\x1b[K\x1b"
      "8";

 private:
  // Draws the line if it is time to, under the cleanup's lock.
  void draw_when_due(Clock::time_point now);

  console::Output& terminal_;
  std::function<int()> columns_;
  // All that follows is read and changed under the cleanup's lock.
  std::vector<std::string> rows_;
  Clock::time_point started_{};
  Clock::time_point drawn_at_{};
  bool drawn_ = false;
  bool active_ = false;
  int row_ = 0;              // the row whose turn it is
  double rows_share_ = 0.0;  // of the rows handed on
  double work_share_ = 0.0;  // of the node positions computed
  // Erases the line when a signal ends the run.
  interrupts::Cleanup cleanup_{[this] {
    if (drawn_) terminal_.write(erasing);
  }};
};

// Standard output or standard error where their text may reach the
// terminal of the progress line: the line is erased before any of their
// text goes on.
class ClearingOutput final : public console::Output {
 public:
  // held: the text goes on when it is delivered (standard output), and all
  // of it is held until then; else at each write (standard error).
  ClearingOutput(console::Output& inner, ProgressLine& line, bool held) : inner_(inner), line_(line), held_(held) {}
  // The line stays off the terminal while the text goes on.
  void write(std::string_view text) override {
    if (held_) {
      pending_.append(text);
      return;
    }
    const auto erased = line_.erased();
    inner_.write(text);
  }
  void deliver() override {
    if (pending_.empty()) {
      inner_.deliver();
      return;
    }
    const auto erased = line_.erased();
    inner_.write(pending_);
    pending_.clear();
    inner_.deliver();
  }
  bool failed() const override { return inner_.failed(); }

 private:
  console::Output& inner_;
  ProgressLine& line_;
  bool held_;
  std::string pending_;  // written, not yet delivered
};

}  // namespace skycov
