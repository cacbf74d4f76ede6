// The progress line of long scans: quiet for the first second, redrawn at
// most four times a second, erased before anything else reaches the
// terminal and at the end.
#include "skycov/progress.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "console/streams.hpp"

namespace {

using skycov::ProgressLine;
using std::chrono::milliseconds;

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

TEST(ProgressLine, QuietForASecondThenRedrawnFourTimesASecondAndErased) {
  console::MemoryOutput terminal;
  const ProgressLine::Clock::time_point t0{};
  {
    ProgressLine line(terminal);
    line.begin({"0.1000", "20.0000"}, t0);
    line.advanced(0, 10, 100, t0 + milliseconds(999));
    EXPECT_EQ(terminal.text(), "");  // not yet a second
    line.advanced(0, 50, 100, t0 + milliseconds(1000));
    EXPECT_EQ(terminal.text(), "\rskycov: latitude 0.1000 (row 1 of 2), 25% done, about 3 s left\x1b[K");
    line.advanced(1, 0, 100, t0 + milliseconds(1200));
    EXPECT_EQ(terminal.text().find("row 2"), std::string::npos);  // not a quarter second later
    line.advanced(1, 0, 100, t0 + milliseconds(1250));
    EXPECT_NE(terminal.text().find("\rskycov: latitude 20.0000 (row 2 of 2), 50% done"), std::string::npos);
    const std::size_t before = terminal.text().size();
    line.erase();
    line.erase();  // once is enough
    EXPECT_EQ(terminal.text().substr(before), "\r\x1b[K");
    line.advanced(1, 50, 100, t0 + milliseconds(2000));
  }
  // The line drawn last is erased at the end.
  EXPECT_EQ(terminal.text().substr(terminal.text().size() - 4), "\r\x1b[K");
}

TEST(ProgressLine, DrawnOverTheOpenLineWhichReportsAndRowsGetBack) {
  // One screen: rows held back until delivered, reports at once.
  console::MemoryOutput screen;
  console::MemoryOutput rows;
  const ProgressLine::Clock::time_point t0{};
  ProgressLine line(screen);
  skycov::ClearingOutput err(screen, line, /*held=*/false);
  skycov::ClearingOutput out(rows, line, /*held=*/true);
  // The last row on the screen has no line feed yet: the next row brings it.
  out.write("\n    0.1000          53.1");
  out.deliver();
  line.begin({"20.0000"}, t0);
  out.write("\n   20.0000  ");  // held back while the row is scanned
  line.advanced(0, 1, 2, t0 + std::chrono::seconds(2));
  err.write("asin: DOMAIN error\n");
  const std::string progress = "\nskycov: latitude 20.0000 (row 1 of 1), 50% done, about 2 s left\x1b[K";
  // Drawn below the open row; erased, and back to the row's end, before the
  // report.
  EXPECT_EQ(screen.text(), progress + "\r\x1b[K\x1b[A\r    0.1000          53.1asin: DOMAIN error\n");
  line.advanced(0, 2, 2, t0 + std::chrono::seconds(3));
  out.write("        56.9");
  EXPECT_EQ(screen.text().substr(screen.text().size() - 3), "\x1b[K");  // held: not on the screen yet
  out.deliver();
  // Nothing was open after the report's line feed: drawn in its place, and
  // erased there.
  EXPECT_NE(screen.text().find("\n\rskycov: latitude 20.0000 (row 1 of 1), 99% done"), std::string::npos);
  EXPECT_EQ(screen.text().substr(screen.text().size() - 4), "\r\x1b[K");
  EXPECT_EQ(rows.text(), "\n    0.1000          53.1\n   20.0000          56.9");
  // The row now open on the screen is the one just delivered.
  line.advanced(0, 2, 2, t0 + std::chrono::seconds(4));
  line.erase();
  EXPECT_EQ(screen.text().substr(screen.text().size() - 32), "\r\x1b[K\x1b[A\r   20.0000          56.9");
}

}  // namespace
