// The dialogue in-process: prompts reach a terminal before each answer is
// awaited, and rows as soon as they are known; input that cannot be read
// stops the dialogue.
#include "skycov/dialogue.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "console/streams.hpp"
#include "engine/row_scans.hpp"
#include "geometry/scan.hpp"

namespace {

// Standard output that records what had been delivered each time.
class DeliveryLog final : public console::Output {
 public:
  void write(std::string_view text) override { pending_.append(text); }
  void deliver() override {
    delivered_ += pending_;
    pending_.clear();
    snapshots.push_back(delivered_);
  }
  const std::string& delivered() const { return delivered_; }
  std::vector<std::string> snapshots;  // what had been delivered at each delivery

 private:
  std::string pending_, delivered_;
};

// Answers that note, whenever the program starts to read one, what had
// reached the screen by then.
class WatchingInput final : public console::Input {
 public:
  WatchingInput(std::vector<std::string> answers, const DeliveryLog& screen)
      : answers_(std::move(answers)), screen_(screen) {}
  std::vector<std::string> seen_at_each_read;

 private:
  bool refill() override {
    if (next_answer_ == answers_.size()) return false;
    seen_at_each_read.push_back(screen_.delivered());
    const std::string& answer = answers_[next_answer_++];
    next_ = answer.data();
    end_ = answer.data() + answer.size();
    return true;
  }
  std::vector<std::string> answers_;
  std::size_t next_answer_ = 0;
  const DeliveryLog& screen_;
};

TEST(Dialogue, PromptIsOnTheScreenBeforeEachAnswerIsAwaited) {
  DeliveryLog screen;
  WatchingInput typed({"800\n", "98\n", "1\n"}, screen);
  console::MemoryOutput err;
  skycov::Console io{typed, screen, err, /*interactive=*/true};
  EXPECT_EQ(skycov::run(io), 0);
  ASSERT_EQ(typed.seen_at_each_read.size(), 3u);
  const std::string height_prompt = "\nskycov:  input LEO mean height above earth (Km):  ";
  const std::string inclination_prompt = "\nskycov:  input LEO inclination:  ";
  const std::string step_prompt = "\nskycov:  input granularity of scan (degrees of latitude):  ";
  EXPECT_EQ(typed.seen_at_each_read[0], height_prompt);
  EXPECT_EQ(typed.seen_at_each_read[1], height_prompt + inclination_prompt);
  EXPECT_EQ(typed.seen_at_each_read[2], height_prompt + inclination_prompt + step_prompt);
}

// Each latitude row is delivered on its own, as soon as its cells are known:
// on the calling thread (a coarse step) and from the pool of threads (a fine
// one, whose later rows are computed ahead).
TEST(Dialogue, EachRowReachesTheScreenOnItsOwn) {
  for (const char* step : {"1\n", "0.05\n"}) {
    DeliveryLog screen;
    WatchingInput typed({"800\n", "98\n", step}, screen);
    console::MemoryOutput err;
    skycov::Console io{typed, screen, err, /*interactive=*/true};
    EXPECT_EQ(skycov::run(io, engine::FastScanner(4)), 0);
    const std::string& all = screen.delivered();
    std::size_t row_start = all.find("\nlatitudes") + 10;
    for (int row = 0; row < 6; ++row) {
      const std::size_t row_end = all.find('\n', row_start + 1);
      const std::string through_row = all.substr(0, row_end == std::string::npos ? all.size() : row_end);
      EXPECT_NE(std::find(screen.snapshots.begin(), screen.snapshots.end(), through_row), screen.snapshots.end())
          << "step " << step << " row " << row;
      row_start = row_end;
    }
  }
}

TEST(Dialogue, OutputToAFileIsHeldBackUntilTheEnd) {
  DeliveryLog file;
  WatchingInput typed({"800\n", "98\n", "1\n"}, file);
  console::MemoryOutput err;
  skycov::Console io{typed, file, err, /*interactive=*/false};
  EXPECT_EQ(skycov::run(io), 0);
  for (const std::string& seen : typed.seen_at_each_read) EXPECT_EQ(seen, "");
  EXPECT_NE(file.delivered().find("89.9000"), std::string::npos);
}

// Bytes that can be read, then a read that fails with `error`.
class FailingInput final : public console::Input {
 public:
  FailingInput(std::string bytes, int error) : bytes_(std::move(bytes)), failure_(error) {}

 private:
  bool refill() override {
    if (!given_ && !bytes_.empty()) {
      given_ = true;
      next_ = bytes_.data();
      end_ = bytes_.data() + bytes_.size();
      return true;
    }
    error_ = failure_;
    return false;
  }
  std::string bytes_;
  int failure_;
  bool given_ = false;
};

struct FailedReadCase {
  const char* readable;  // what comes before the failing read
  int prompts;           // the prompts written
  const char* stop;      // what ends standard output after them (status 0: the report)
  int status;
  const char* why;
};

const FailedReadCase failed_read_cases[] = {
    {"", 1, "", 3, "the first read fails"},
    {"800\n", 2, "", 3, "the failure comes where the inclination would be"},
    {"800 9", 2, "", 3, "the failure might have cut the inclination short: it is not 9"},
    {"800 98 1", 3, "", 3, "nor is the step 1"},
    {"800 98 1\n", 3, "", 0, "the step ends before the failure, which is never met"},
    {"800 x", 2, "\ninclination is not a number", 1, "an answer that is not a number stops the dialogue first"},
};

TEST(Dialogue, AFailedReadStopsTheDialogueWithStatus3) {
  const std::string prompts[] = {
      "\nskycov:  input LEO mean height above earth (Km):  ", "\nskycov:  input LEO inclination:  ",
      "\nskycov:  input granularity of scan (degrees of latitude):  "};
  const std::string unread =
      std::string("skycov: the answers could not be read from standard input: ") + std::strerror(EIO) + "\n";
  for (const FailedReadCase& c : failed_read_cases) {
    SCOPED_TRACE(c.why);
    FailingInput typed(c.readable, EIO);
    console::MemoryOutput out, err;
    skycov::Console io{typed, out, err, /*interactive=*/false};
    const int status = skycov::run(io);
    EXPECT_EQ(status, c.status);
    std::string asked;
    for (int i = 0; i < c.prompts; ++i) asked += prompts[i];
    if (c.status == 0) {
      EXPECT_EQ(out.text().substr(0, asked.size()), asked);
      EXPECT_NE(out.text().find("\n   89.9000  "), std::string::npos);
      EXPECT_EQ(err.text(), "");
    } else {
      EXPECT_EQ(out.text(), asked + c.stop);
      EXPECT_EQ(err.text(), c.status == 3 ? unread : "");
    }
  }
}

}  // namespace
