// The progress line of long scans: quiet for the first second, redrawn at
// most four times a second on a line of its own below the cursor, never
// wider than the terminal, erased (the cursor put back where it was) before
// anything else reaches the terminal and at the end.
#include "skycov/progress.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "console/streams.hpp"

namespace {

using skycov::ProgressLine;
using std::chrono::milliseconds;

const std::string first_draw(ProgressLine::first_draw);
const std::string redraw(ProgressLine::redraw);
const std::string clear_rest(ProgressLine::clear_rest);
const std::string erasing(ProgressLine::erasing);

TEST(ProgressLine, TextNamesTheRowTheShareAndTheTimeLeft) {
  EXPECT_EQ(ProgressLine::text("42.0000", 3, 6, 0.5, std::chrono::seconds(80)),
            "skycov: latitude 42.0000 (row 4 of 6), 50% done, about 1 min 20 s left");
  EXPECT_EQ(ProgressLine::text("-33.9000", 0, 1, 0.9, std::chrono::seconds(9)),
            "skycov: latitude -33.9000 (row 1 of 1), 90% done, about 1 s left");
  EXPECT_EQ(ProgressLine::text("0.1000", 0, 2, 0.25, std::chrono::hours(1)),
            "skycov: latitude 0.1000 (row 1 of 2), 25% done, about 3 h 00 min left");
  // Nothing done yet: no estimate; all but done: never 100 % while it runs.
  EXPECT_EQ(ProgressLine::text("1.0000", 0, 1, 0.0, std::chrono::seconds(2)),
            "skycov: latitude 1.0000 (row 1 of 1), 0% done");
  EXPECT_EQ(ProgressLine::text("1.0000", 0, 1, 0.9999, std::chrono::seconds(2)).substr(0, 44),
            "skycov: latitude 1.0000 (row 1 of 1), 99% do");
}

// The terminal's sequences themselves: the cursor saved on its line after a
// line below it was made (index down, reverse index: the screen scrolls if
// the cursor stood on its last line), the line drawn below, and on erasing
// cleared and the cursor restored, whatever its line holds.
TEST(ProgressLine, SavesTheCursorDrawsBelowAndRestoresIt) {
  EXPECT_EQ(first_draw,
            "\x1b"
            "D\x1bM\x1b"
            "7\x1b"
            "D\r");
  EXPECT_EQ(redraw, "\r");
  EXPECT_EQ(clear_rest, "\x1b[K");
  EXPECT_EQ(erasing,
            "\r\x1b[K\x1b"
            "8");
}

TEST(ProgressLine, QuietForASecondThenRedrawnFourTimesASecondAndErased) {
  console::MemoryOutput terminal;
  const ProgressLine::Clock::time_point t0{};
  {
    ProgressLine line(terminal);
    line.begin({"0.1000", "20.0000"}, t0);
    line.advanced(0, 10, 100, t0 + milliseconds(999));
    EXPECT_EQ(terminal.text(), "");  // not yet a second
    line.advanced(0, 50, 100, t0 + milliseconds(1000));
    EXPECT_EQ(terminal.text(),
              first_draw + "skycov: latitude 0.1000 (row 1 of 2), 25% done, about 3 s left" + clear_rest);
    line.advanced(1, 0, 100, t0 + milliseconds(1200));
    EXPECT_EQ(terminal.text().find("row 2"), std::string::npos);  // not a quarter second later
    std::size_t before = terminal.text().size();
    line.advanced(1, 0, 100, t0 + milliseconds(1250));
    EXPECT_EQ(terminal.text().substr(before),
              redraw + "skycov: latitude 20.0000 (row 2 of 2), 50% done, about 1 s left" + clear_rest);
    before = terminal.text().size();
    line.erase();
    line.erase();  // once is enough
    EXPECT_EQ(terminal.text().substr(before), erasing);
    // Drawn anew after an erasing: the cursor saved again, at once.
    before = terminal.text().size();
    line.advanced(1, 50, 100, t0 + milliseconds(1300));
    EXPECT_EQ(terminal.text().substr(before, first_draw.size()), first_draw);
  }
  // The line drawn last is erased at the end.
  EXPECT_EQ(terminal.text().substr(terminal.text().size() - erasing.size()), erasing);
}

TEST(ProgressLine, NeverAsWideAsTheTerminal) {
  // A line that reached the last column would wrap, and erasing would leave
  // its first part on the screen.
  for (int columns : {40, 20, 2}) {
    SCOPED_TRACE(columns);
    console::MemoryOutput terminal;
    const ProgressLine::Clock::time_point t0{};
    ProgressLine line(terminal, [columns] { return columns; });
    line.begin({"-33.9000"}, t0);
    line.advanced(0, 1, 2, t0 + std::chrono::seconds(2));
    const std::string full = ProgressLine::text("-33.9000", 0, 1, 0.5, std::chrono::seconds(2));
    EXPECT_EQ(terminal.text(), first_draw + full.substr(0, static_cast<std::size_t>(columns - 1)) + clear_rest);
  }
  // A terminal that tells no width (0) leaves the line whole.
  console::MemoryOutput terminal;
  ProgressLine line(terminal, [] { return 0; });
  line.begin({"1.0000"}, {});
  line.advanced(0, 1, 2, ProgressLine::Clock::time_point{} + std::chrono::seconds(2));
  EXPECT_NE(terminal.text().find(" left" + clear_rest), std::string::npos);
}

TEST(ProgressLine, ErasedBeforeReportsAndRowsWhichComeOnce) {
  // One screen: rows held back until delivered, reports at once.
  console::MemoryOutput screen;
  console::MemoryOutput rows;
  const ProgressLine::Clock::time_point t0{};
  ProgressLine line(screen);
  skycov::ClearingOutput err(screen, line, /*held=*/false);
  skycov::ClearingOutput out(rows, line, /*held=*/true);
  out.write("\n    0.1000          53.1");
  out.deliver();
  line.begin({"20.0000"}, t0);
  out.write("\n   20.0000  ");  // held back while the row is scanned
  EXPECT_EQ(rows.text(), "\n    0.1000          53.1");
  line.advanced(0, 1, 2, t0 + std::chrono::seconds(2));
  err.write("asin: DOMAIN error\n");
  const std::string progress = "skycov: latitude 20.0000 (row 1 of 1), 50% done, about 2 s left";
  EXPECT_EQ(screen.text(), first_draw + progress + clear_rest + erasing + "asin: DOMAIN error\n");
  line.advanced(0, 2, 2, t0 + std::chrono::seconds(3));
  out.write("        56.9");
  EXPECT_EQ(rows.text(), "\n    0.1000          53.1");  // held: the line is still drawn
  const std::size_t before = screen.text().size();
  out.deliver();
  // Erased before the row went on; the row itself once, whole.
  EXPECT_EQ(screen.text().substr(before), erasing);
  EXPECT_EQ(rows.text(), "\n    0.1000          53.1\n   20.0000          56.9");
  // Delivering nothing more erases nothing.
  out.deliver();
  EXPECT_EQ(screen.text().size(), before + erasing.size());
}

// The share from the node positions that the scan's threads computed, or
// from the rows handed on where that is more; the line first drawn by
// whichever comes once the scan has run for a second.
TEST(ProgressLine, ShareOfTheWorkOfAllThreadsOrOfTheRowsHandedOn) {
  console::MemoryOutput terminal;
  const ProgressLine::Clock::time_point t0{};
  ProgressLine line(terminal);
  line.begin({"0.1000", "20.0000"}, t0);
  line.computed(30, 100, t0 + milliseconds(999));
  EXPECT_EQ(terminal.text(), "");  // not yet a second
  line.computed(40, 100, t0 + milliseconds(1000));
  EXPECT_EQ(terminal.text(),
            first_draw + "skycov: latitude 0.1000 (row 1 of 2), 40% done, about 2 s left" + clear_rest);
  // The first row handed on: half the rows, more than the work told.
  std::size_t before = terminal.text().size();
  line.advanced(0, 100, 100, t0 + milliseconds(2000));
  EXPECT_EQ(terminal.text().substr(before),
            redraw + "skycov: latitude 0.1000 (row 1 of 2), 50% done, about 2 s left" + clear_rest);
  before = terminal.text().size();
  line.computed(80, 100, t0 + milliseconds(4000));
  EXPECT_EQ(terminal.text().substr(before),
            redraw + "skycov: latitude 0.1000 (row 1 of 2), 80% done, about 1 s left" + clear_rest);
  // Units computed again count again: never beyond the whole.
  before = terminal.text().size();
  line.computed(130, 100, t0 + milliseconds(5000));
  EXPECT_EQ(terminal.text().substr(before),
            redraw + "skycov: latitude 0.1000 (row 1 of 2), 99% done, about 0 s left" + clear_rest);
  // A new scan starts from nothing: what was computed before is not its own.
  line.begin({"42.0000"}, t0 + milliseconds(6000));
  before = terminal.text().size();
  line.computed(10, 100, t0 + milliseconds(6500));
  line.advanced(0, 0, 100, t0 + milliseconds(6900));
  EXPECT_EQ(terminal.text().substr(before), "");
  line.advanced(0, 0, 100, t0 + milliseconds(7000));
  EXPECT_EQ(terminal.text().substr(before),
            first_draw + "skycov: latitude 42.0000 (row 1 of 1), 10% done, about 9 s left" + clear_rest);
  // Nothing is drawn without a scan of rows, whatever the threads tell.
  line.begin({}, t0 + milliseconds(8000));
  before = terminal.text().size();
  line.computed(50, 100, t0 + milliseconds(10000));
  EXPECT_EQ(terminal.text().substr(before), "");
}

// The scan's threads tell their work while the calling thread writes to
// the same terminal: the line is never drawn between its erasing and the
// text that goes there, and every text arrives whole, once.
TEST(ProgressLine, ThreadsThatDrawItNeverCutIntoOtherText) {
  console::MemoryOutput screen;
  const ProgressLine::Clock::time_point t0{};
  ProgressLine line(screen);
  skycov::ClearingOutput err(screen, line, /*held=*/false);
  skycov::ClearingOutput out(screen, line, /*held=*/true);
  line.begin({"1.0000", "2.0000"}, t0);
  constexpr int threads = 4, texts = 4000;
  std::atomic<bool> written_all{false};
  std::atomic<int> telling_threads{0};
  std::vector<std::thread> telling;
  for (int t = 0; t < threads; ++t) {
    telling.emplace_back([&line, &written_all, &telling_threads, t0, t] {
      // Each telling due: a quarter second after the one before, until the
      // texts are written.
      for (long long i = 1; !written_all.load(); ++i) {
        line.computed(i % 1000, 1000, t0 + std::chrono::seconds(1) + milliseconds(250) * (i * threads + t));
        if (i == 1) ++telling_threads;
      }
    });
  }
  while (telling_threads.load() < threads) std::this_thread::yield();
  std::string written;
  for (int i = 0; i < texts; ++i) {
    const std::string text = "text " + std::to_string(i) + "\n";
    written += text;
    if (i % 2 == 0) {
      err.write(text);
    } else {
      out.write(text);
      out.deliver();
    }
  }
  written_all = true;
  for (std::thread& t : telling) t.join();
  line.erase();
  // The screen as the terminal reads it: each drawing (first or again) runs
  // to its clear_rest, and text comes only while no line is drawn.
  const std::string& bytes = screen.text();
  std::string text;
  bool drawn = false;
  int drawings = 0;
  for (std::size_t at = 0; at < bytes.size();) {
    if (bytes.compare(at, first_draw.size(), first_draw) == 0 ||
        (drawn && bytes.compare(at, erasing.size(), erasing) != 0 && bytes.compare(at, redraw.size(), redraw) == 0)) {
      const bool first = bytes.compare(at, first_draw.size(), first_draw) == 0;
      ASSERT_EQ(first, !drawn) << "at byte " << at;
      const std::size_t end = bytes.find(clear_rest, at);
      ASSERT_NE(end, std::string::npos) << "a drawing cut short at byte " << at;
      ASSERT_EQ(bytes.compare(at + (first ? first_draw : redraw).size(), 17, "skycov: latitude "), 0)
          << "at byte " << at;
      at = end + clear_rest.size();
      drawn = true;
      ++drawings;
    } else if (bytes.compare(at, erasing.size(), erasing) == 0) {
      ASSERT_TRUE(drawn) << "an erasing of no line at byte " << at;
      at += erasing.size();
      drawn = false;
    } else {
      ASSERT_FALSE(drawn) << "text while the line is drawn, at byte " << at;
      text += bytes[at++];
    }
  }
  EXPECT_FALSE(drawn);
  EXPECT_EQ(text, written);
  EXPECT_GT(drawings, 0);
}

}  // namespace
