#include "skycov/progress.hpp"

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
  erase();
  rows_ = std::move(rows);
  started_ = now;
  active_ = !rows_.empty();
}

void ProgressLine::advanced(int row, std::int64_t done, std::int64_t total, Clock::time_point now) {
  if (!active_ || now - started_ < quiet_start || (drawn_ && now - drawn_at_ < redraw_every)) return;
  const double rows = static_cast<double>(rows_.size());
  const double within = total > 0 ? static_cast<double>(done) / static_cast<double>(total) : 1.0;
  const double share = (row + within) / rows;
  // The first time on a line of its own below the open line (when that
  // holds text), later back to its start; the new text, and the rest of
  // the old one cleared.
  const char* to_start = "\r";
  if (!drawn_) {
    below_ = !open_line_.empty();
    if (below_) to_start = "\n";
  }
  terminal_.write(
      to_start +
      text(rows_[static_cast<std::size_t>(row)], row, static_cast<int>(rows_.size()), share, now - started_) +
      "\x1b[K");
  drawn_ = true;
  drawn_at_ = now;
}

void ProgressLine::erase() {
  if (!drawn_) return;
  drawn_ = false;
  // Cleared; then, when it stood below the open line, up to that line, which
  // is written again so that the cursor stands at its end as before.
  terminal_.write(below_ ? "\r\x1b[K\x1b[A\r" + open_line_ : std::string("\r\x1b[K"));
}

void ProgressLine::shown(std::string_view text) {
  const std::size_t feed = text.rfind('\n');
  if (feed == std::string_view::npos) {
    open_line_.append(text);
  } else {
    open_line_.assign(text.substr(feed + 1));
  }
}

}  // namespace skycov
