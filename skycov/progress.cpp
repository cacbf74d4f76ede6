#include "skycov/progress.hpp"

#include <algorithm>
#include <cstdio>

namespace skycov {

namespace {

// Shown once a scan has run this long, and redrawn this often.
constexpr auto quiet_start = std::chrono::seconds(1);
constexpr auto redraw_every = std::chrono::milliseconds(250);

// "1 h 02 min", "3 min 20 s", "12 s".
std::string duration_text(double seconds) {
  char text[40];
  const auto whole = static_cast<long long>(seconds + 0.5);
  if (whole >= 3600) {
    std::snprintf(text, sizeof text, "%lld h %02lld min", whole / 3600, whole % 3600 / 60);
  } else if (whole >= 60) {
    std::snprintf(text, sizeof text, "%lld min %02lld s", whole / 60, whole % 60);
  } else {
    std::snprintf(text, sizeof text, "%lld s", whole);
  }
  return text;
}

}  // namespace

std::string ProgressLine::text(const std::string& row, int index, int rows, double share, Clock::duration elapsed) {
  const double seconds = std::chrono::duration<double>(elapsed).count();
  char head[96];
  std::snprintf(head, sizeof head, "skycov: latitude %s (row %d of %d), %.0f%% done", row.c_str(), index + 1, rows,
                share * 100.0 < 99.0 ? share * 100.0 : 99.0);
  std::string line = head;
  if (share > 0.0) line += ", about " + duration_text(seconds / share * (1.0 - share)) + " left";
  return line;
}

void ProgressLine::begin(std::vector<std::string> rows, Clock::time_point now) {
  const auto lock = erased();
  rows_ = std::move(rows);
  started_ = now;
  active_ = !rows_.empty();
  row_ = 0;
  rows_share_ = 0.0;
  work_share_ = 0.0;
}

void ProgressLine::advanced(int row, std::int64_t done, std::int64_t total, Clock::time_point now) {
  const auto lock = cleanup_.hold();
  if (!active_) return;
  const double within = total > 0 ? static_cast<double>(done) / static_cast<double>(total) : 1.0;
  row_ = row;
  rows_share_ = (row + within) / static_cast<double>(rows_.size());
  draw_when_due(now);
}

void ProgressLine::computed(std::int64_t done, std::int64_t total, Clock::time_point now) {
  std::unique_lock<std::timed_mutex> lock = cleanup_.hold_if_free();
  if (!lock.owns_lock() || !active_ || total <= 0) return;
  work_share_ = std::min(1.0, static_cast<double>(done) / static_cast<double>(total));
  draw_when_due(now);
}

void ProgressLine::draw_when_due(Clock::time_point now) {
  if (!active_ || now - started_ < quiet_start || (drawn_ && now - drawn_at_ < redraw_every)) return;
  const double share = std::max(rows_share_, work_share_);
  std::string line =
      text(rows_[static_cast<std::size_t>(row_)], row_, static_cast<int>(rows_.size()), share, now - started_);
  // A line as wide as the terminal would wrap, and erasing would leave its
  // first part.
  const int columns = columns_ ? columns_() : 0;
  if (columns > 1 && line.size() > static_cast<std::size_t>(columns - 1))
    line.resize(static_cast<std::size_t>(columns - 1));
  // The first time on a line of its own below the cursor, later back to its
  // start; the new text, and the rest of the old one cleared.
  terminal_.write(std::string(drawn_ ? redraw : first_draw) + line + std::string(clear_rest));
  drawn_ = true;
  drawn_at_ = now;
}

void ProgressLine::erase() { erased(); }

std::unique_lock<std::timed_mutex> ProgressLine::erased() {
  std::unique_lock<std::timed_mutex> lock = cleanup_.hold();
  if (drawn_) {
    drawn_ = false;
    terminal_.write(erasing);
  }
  return lock;
}

}  // namespace skycov
