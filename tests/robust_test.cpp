// Whole-program runs with what a plain pipe of answers does not show: a
// standard output that cannot be written or whose reader goes, a standard
// input that cannot be read, standard descriptors that are closed, a person
// answering at a terminal, answers in strange shapes, long runs of white
// space, answers that arrive late on a non-blocking pipe. Where a run is
// held against a golden case, the same answers in plain form must give
// exactly the golden output.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "golden_case.hpp"
#include "program_runner.hpp"

namespace {

using testing_support::Exchange;
using testing_support::GoldenCase;
using testing_support::ProgramOptions;
using testing_support::ProgramRun;
using testing_support::run_program;

const std::string write_failed = "skycov: the report could not be written to standard output\n";
const std::string height_prompt = "\nskycov:  input LEO mean height above earth (Km):  ";
const std::string prompts[] = {height_prompt, "\nskycov:  input LEO inclination:  ",
                               "\nskycov:  input granularity of scan (degrees of latitude):  "};

GoldenCase golden(const std::string& name) {
  return testing_support::load_case(std::string(SKYCOV_GOLDEN_DIR) + "/" + name + ".case");
}

std::vector<std::string> answers_of(const GoldenCase& plain) {
  std::istringstream words(plain.input);
  std::vector<std::string> answers;
  for (std::string word; words >> word;) answers.push_back(word);
  return answers;
}

// --- standard output that cannot be written --------------------------------

struct WriteCase {
  const char* golden;
  const char* stdout_path;  // "-": closed
};

void PrintTo(const WriteCase& write_case, std::ostream* os) {
  *os << write_case.golden << " > " << write_case.stdout_path;
}

class FailedWrite : public ::testing::TestWithParam<WriteCase> {};

// The run goes as it would, and at its end says on standard error that the
// report was lost; a run that would have ended with 0 ends with 2, any other
// status stays. The program holds its output back until the end of the run
// (standard output is no terminal here), so the failure shows only then.
TEST_P(FailedWrite, IsReportedAndNeverEndsWithZero) {
  const GoldenCase plain = golden(GetParam().golden);
  ProgramOptions options;
  options.stdout_path = GetParam().stdout_path;
  const ProgramRun run = run_program(plain.input, options);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, plain.err + write_failed);
  EXPECT_EQ(run.status, plain.status == 0 ? 2 : plain.status);
}

INSTANTIATE_TEST_SUITE_P(Runs, FailedWrite,
                         ::testing::Values(WriteCase{"report-800-98-1", "/dev/full"}, WriteCase{"report-800-98-1", "-"},
                                           WriteCase{"inclination-1e12", "/dev/full"},
                                           WriteCase{"refuse-zero-step", "/dev/full"},
                                           WriteCase{"refuse-zero-step", "-"},
                                           WriteCase{"input-ends-before-height", "/dev/full"},
                                           WriteCase{"step-infinite", "/dev/full"}, WriteCase{"step-infinite", "-"},
                                           WriteCase{"height-minus-rearth", "/dev/full"}),
                         [](const ::testing::TestParamInfo<WriteCase>& param_info) {
                           std::string name = std::string(param_info.param.golden) +
                                              (param_info.param.stdout_path[0] == '-' ? "_closed" : "_full");
                           for (char& ch : name) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           return name;
                         });

// A reader that has gone ends the run by SIGPIPE, as for any filter: no
// message of a lost report, nothing on standard error beyond what the run
// wrote there before. The test process ignores SIGPIPE, which the program
// inherits; it must set the default back itself.
TEST(ReaderGone, EndsTheRunQuietlyBySigpipe) {
  for (const char* name : {"report-800-98-1", "inclination-1e12", "step-infinite", "refuse-zero-step"}) {
    SCOPED_TRACE(name);
    const GoldenCase plain = golden(name);
    ProgramOptions options;
    options.stdout_reader_gone = true;
    const ProgramRun run = run_program(plain.input, options);
    EXPECT_EQ(run.err, plain.err);
    EXPECT_EQ(run.status, 128 + SIGPIPE);
  }
}

// A reader that takes a little and goes once the report is written (as
// `head -c 10`) has not cut the run short: standard output is no terminal,
// so the program writes its whole output at the end in one piece, and the
// run ends with its own status.
TEST(ReaderGone, AfterTheWholeReportTheRunEndsWithItsOwnStatus) {
  for (const char* name : {"report-800-98-1", "inclination-1e12", "height-minus-rearth", "refuse-zero-step"}) {
    SCOPED_TRACE(name);
    const GoldenCase plain = golden(name);
    ProgramOptions options;
    options.stdout_read_limit = 10;
    const ProgramRun run = run_program(plain.input, options);
    EXPECT_EQ(run.out, plain.out.substr(0, 10));
    EXPECT_EQ(run.err, plain.err);
    EXPECT_EQ(run.status, plain.status);
  }
}

// --- standard input that cannot be read -------------------------------------

struct ReadFailure {
  const char* name;
  const char* stdin_path;   // "-": closed
  const char* stdout_path;  // "" captured
  int error;                // what reading it fails with
};

void PrintTo(const ReadFailure& failure, std::ostream* os) { *os << failure.name; }

class UnreadableInput : public ::testing::TestWithParam<ReadFailure> {};

// Not the end of input: the dialogue stops after the first prompt, standard
// error says why in the system's words, and the status is 3 (also when the
// prompt itself could not be written).
TEST_P(UnreadableInput, StopsTheDialogueWithStatus3) {
  ProgramOptions options;
  options.stdin_path = GetParam().stdin_path;
  options.stdout_path = GetParam().stdout_path;
  const ProgramRun run = run_program("", options);
  const std::string unread = std::string("skycov: the answers could not be read from standard input: ") +
                             std::strerror(GetParam().error) + "\n";
  const bool captured = GetParam().stdout_path[0] == '\0';
  EXPECT_EQ(run.out, captured ? height_prompt : "");
  EXPECT_EQ(run.err, captured ? unread : unread + write_failed);
  EXPECT_EQ(run.status, 3);
}

INSTANTIATE_TEST_SUITE_P(Runs, UnreadableInput,
                         ::testing::Values(ReadFailure{"directory", ".", "", EISDIR},
                                           ReadFailure{"closed", "-", "", EBADF},
                                           ReadFailure{"directory_output_full", ".", "/dev/full", EISDIR}),
                         [](const ::testing::TestParamInfo<ReadFailure>& param_info) { return param_info.param.name; });

// --- standard descriptors that the program is started without ----------------

// What runs: the dialogue, or a command line (a sweep) whose table comes
// alone, beside a plot to a file, or beside a plot to a FIFO that a reader
// reads.
enum class RunKind { dialogue, table, plot_file, plot_fifo };
enum class ErrorSide { pipe, terminal, closed };

struct ClosedCase {
  RunKind kind;
  bool in_closed;
  bool out_closed;
  ErrorSide err;
};

std::string name_of(const ClosedCase& c) {
  const char* kinds[] = {"dialogue", "table", "plot_file", "plot_fifo"};
  const char* errs[] = {"err_pipe", "err_terminal", "err_closed"};
  return std::string(kinds[static_cast<int>(c.kind)]) + (c.in_closed ? "_in_closed" : "_in_open") +
         (c.out_closed ? "_out_closed" : "_out_open") + "_" + errs[static_cast<int>(c.err)];
}

void PrintTo(const ClosedCase& c, std::ostream* os) { *os << name_of(c); }

// Reads a FIFO to its end on a thread of its own, once a writer opens it.
class FifoReader {
 public:
  explicit FifoReader(std::string path) : path_(std::move(path)) {
    thread_ = std::thread([this] {
      const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
      char buffer[4096];
      for (ssize_t got; fd >= 0 && ((got = ::read(fd, buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR));)
        if (got > 0) text_.append(buffer, static_cast<std::size_t>(got));
      if (fd >= 0) ::close(fd);
      done_ = true;
    });
  }
  // What came. A writer that never came is stood in for, so that the
  // reader is not left waiting for one.
  std::string finish() {
    while (!done_) {
      const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) ::close(fd);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    thread_.join();
    return text_;
  }
  ~FifoReader() {
    if (thread_.joinable()) finish();
  }

 private:
  std::string path_;
  std::string text_;
  std::atomic<bool> done_{false};
  std::thread thread_;
};

class ClosedDescriptor : public ::testing::TestWithParam<ClosedCase> {};

// A closed standard descriptor is as unusable to the run as it was, and no
// file of the program's own takes its place: a closed standard input cannot
// be read (status 3, the dialogue stops at its first prompt; the command line
// does not read it), a closed standard output cannot be written (status 2
// and its line, the plot written all the same), a closed standard error
// says nothing; each the same whatever else is closed and whether standard
// error is a terminal. Otherwise the run is the run with every descriptor
// open: the golden dialogue, the table that the sweep writes alone, the plot
// that it writes with --plot -.
TEST_P(ClosedDescriptor, StaysClosedToTheRunAndIsTakenByNoFileOfItsOwn) {
  const ClosedCase c = GetParam();
  const std::vector<std::string> sweep = {
      "--height", "300:1500:300", "--inclination", "0:180:45", "--latitudes", "0,42", "--step", "1", "--format", "csv"};
  std::string input, out, err, plot;
  int status = 0;
  if (c.kind == RunKind::dialogue) {
    const GoldenCase plain = golden("report-800-98-1");
    input = plain.input;
    out = plain.out;
    err = plain.err;
    status = plain.status;
  } else {
    ProgramOptions alone;
    alone.arguments = sweep;
    const ProgramRun table = run_program("", alone);
    ASSERT_EQ(table.status, 0) << table.err;
    ASSERT_EQ(table.out.rfind("height_km,", 0), 0u);
    out = table.out;
    alone.arguments.insert(alone.arguments.end(), {"--plot", "-"});
    plot = run_program("", alone).out;
    ASSERT_EQ(plot.rfind("<?xml", 0), 0u);
  }
  if (c.kind == RunKind::dialogue && c.in_closed) {
    out = height_prompt;
    err = std::string("skycov: the answers could not be read from standard input: ") + std::strerror(EBADF) + "\n";
    status = 3;
  }
  if (c.out_closed) {
    out = "";
    err += write_failed;
    if (status == 0) status = 2;
  }
  if (c.err == ErrorSide::closed) err = "";

  const std::string folder = ::testing::TempDir() + "skycov-closed-" + name_of(c);
  ::mkdir(folder.c_str(), 0777);
  const std::string plot_path = folder + "/plot.svg";
  std::remove(plot_path.c_str());
  ProgramOptions options;
  if (c.kind != RunKind::dialogue) options.arguments = sweep;
  if (c.kind == RunKind::plot_file || c.kind == RunKind::plot_fifo)
    options.arguments.insert(options.arguments.end(), {"--plot", plot_path});
  std::unique_ptr<FifoReader> reader;
  if (c.kind == RunKind::plot_fifo) {
    ASSERT_EQ(::mkfifo(plot_path.c_str(), 0600), 0) << std::strerror(errno);
    reader = std::make_unique<FifoReader>(plot_path);
  }
  if (c.in_closed) options.stdin_path = "-";
  if (c.out_closed) options.stdout_path = "-";
  options.stderr_terminal = c.err == ErrorSide::terminal;
  options.stderr_closed = c.err == ErrorSide::closed;
  // A run that waits for what never comes is ended after 5 s.
  const auto started = std::chrono::steady_clock::now();
  options.signal = SIGKILL;
  options.signal_when = [started](const ProgramRun&) {
    return std::chrono::steady_clock::now() - started > std::chrono::seconds(5);
  };
  const ProgramRun run = run_program(input, options);
  EXPECT_EQ(run.out, out);
  EXPECT_EQ(run.err, err);
  EXPECT_EQ(run.status, status);
  if (c.kind == RunKind::plot_fifo) {
    EXPECT_TRUE(reader->finish() == plot) << "the FIFO's reader did not get the plot alone";
  }
  if (c.kind == RunKind::plot_file) {
    std::ifstream file(plot_path, std::ios::binary);
    EXPECT_TRUE(std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>()) == plot)
        << plot_path << " does not hold the plot";
  }
  std::remove(plot_path.c_str());
  EXPECT_EQ(::rmdir(folder.c_str()), 0) << "files left beside the plot in " << folder;
}

std::vector<ClosedCase> closed_cases() {
  std::vector<ClosedCase> cases;
  for (RunKind kind : {RunKind::dialogue, RunKind::table, RunKind::plot_file, RunKind::plot_fifo})
    for (bool in_closed : {false, true})
      for (bool out_closed : {false, true})
        for (ErrorSide err : {ErrorSide::pipe, ErrorSide::terminal, ErrorSide::closed})
          cases.push_back({kind, in_closed, out_closed, err});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Runs, ClosedDescriptor, ::testing::ValuesIn(closed_cases()),
                         [](const ::testing::TestParamInfo<ClosedCase>& param_info) {
                           return name_of(param_info.param);
                         });

// A closed standard output writes no file: a plot to the device that takes
// its place is no plot to standard output, and is written; the table is not.
TEST(ClosedDescriptor, StandardOutputClosedIsNoFileThatAPlotCouldName) {
  ProgramOptions options;
  options.arguments = {"--height", "800", "--inclination", "98", "--plot", "/dev/null"};
  options.stdout_path = "-";
  const ProgramRun run = run_program("", options);
  EXPECT_EQ(run.err, write_failed);
  EXPECT_EQ(run.status, 2);
}

// --- a person at a terminal -------------------------------------------------

// Standard input is a terminal and standard output a pipe (as in
// `skycov | tee report.txt`): each answer is typed only once its prompt has
// come through the pipe, so the run can go on only if every prompt is
// delivered before its answer is awaited. The end-of-file key follows the
// last answer. Without a terminal on either side the prompts are held back:
// none comes, and the run is stopped.
TEST(PersonAtATerminal, SeesEachPromptThroughAPipeBeforeAnswering) {
  for (const char* name : {"report-800-98-1", "refuse-zero-step", "input-ends-before-inclination"}) {
    SCOPED_TRACE(name);
    const GoldenCase plain = golden(name);
    const std::vector<std::string> answers = answers_of(plain);
    ProgramOptions options;
    options.stdin_terminal = true;
    for (std::size_t i = 0; i < answers.size(); ++i) options.conversation.push_back({prompts[i], answers[i] + "\n"});
    const ProgramRun run = run_program("", options);
    EXPECT_EQ(run.answered, answers.size());
    EXPECT_EQ(run.out, plain.out);
    EXPECT_EQ(run.err, plain.err);
    EXPECT_EQ(run.status, plain.status);

    options.stdin_terminal = false;
    options.conversation_wait_ms = 300;
    const ProgramRun held_back = run_program("", options);
    EXPECT_EQ(held_back.answered, 0u);
    EXPECT_EQ(held_back.status, 128 + SIGKILL);
  }
}

// --- answers in other shapes give the same run ------------------------------

// Reshapes a plain input "A B C" into another that the reading rule reads as
// the same three answers.
struct Reshape {
  const char* name;
  std::string (*input)(const std::vector<std::string>& answers);
};

// Line ends of CR LF, as from a file written on another system.
std::string crlf_lines(const std::vector<std::string>& answers) {
  std::string text;
  for (const std::string& answer : answers) text += answer + "\r\n";
  return text;
}

// Every answer padded with leading zeros to the 64 characters that one answer
// takes, run together with no white space into one number of 10,000 digits:
// the first 64 are the height, the next 64 the inclination, the next 64 the
// step, and the rest is never read.
std::string digits_10000(const std::vector<std::string>& answers) {
  std::string text;
  for (const std::string& answer : answers) text += std::string(64 - answer.size(), '0') + answer;
  text.append(10000 - text.size(), '7');
  return text;
}

// Every kind of white space before, between and after the answers.
std::string all_white_space(const std::vector<std::string>& answers) {
  std::string text;
  for (const std::string& answer : answers) text += " \t\n\r\v\f" + answer;
  return text + "\v\f\r\n";
}

// NUL bytes after the last answer are never read.
std::string nul_after_last(const std::vector<std::string>& answers) {
  std::string text;
  for (const std::string& answer : answers) text += answer + " ";
  text.back() = '\n';
  return text + std::string(100, '\0');
}

const Reshape reshapes[] = {
    {"crlf_lines", crlf_lines},
    {"digits_10000", digits_10000},
    {"all_white_space", all_white_space},
    {"nul_after_last", nul_after_last},
};

struct ReshapeCase {
  const char* golden;
  const Reshape* reshape;
};

void PrintTo(const ReshapeCase& reshape_case, std::ostream* os) {
  *os << reshape_case.golden << " as " << reshape_case.reshape->name;
}

class ReshapedInput : public ::testing::TestWithParam<ReshapeCase> {};

TEST_P(ReshapedInput, GivesTheGoldenRun) {
  const GoldenCase plain = golden(GetParam().golden);
  const std::vector<std::string> answers = answers_of(plain);
  ASSERT_EQ(answers.size(), 3u);
  const std::string input = GetParam().reshape->input(answers);
  const ProgramRun run = run_program(input);
  EXPECT_EQ(run.out, plain.out);
  EXPECT_EQ(run.err, plain.err);
  EXPECT_EQ(run.status, plain.status);
}

std::vector<ReshapeCase> reshape_cases() {
  std::vector<ReshapeCase> cases;
  for (const char* name : {"report-800-98-1", "report-500-51.6-1", "report-35786-0-2", "refuse-zero-step"}) {
    for (const Reshape& reshape : reshapes) cases.push_back({name, &reshape});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Runs, ReshapedInput, ::testing::ValuesIn(reshape_cases()),
                         [](const ::testing::TestParamInfo<ReshapeCase>& param_info) {
                           std::string name =
                               std::string(param_info.param.golden) + "_" + param_info.param.reshape->name;
                           for (char& ch : name) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           return name;
                         });

// --- long and late input -----------------------------------------------------

// 64 MiB of white space are skipped as they stream by: the program's memory
// does not grow with them.
TEST(LongInput, WhiteSpaceBeforeTheFirstAnswerStreamsInSmallMemory) {
  const GoldenCase plain = golden("report-800-98-1");
  const ProgramRun baseline = run_program(plain.input);
  ProgramOptions options;
  options.input_generator = testing_support::white_space_then(plain.input, 64);
  const ProgramRun run = run_program("", options);
  EXPECT_EQ(run.out, plain.out);
  EXPECT_EQ(run.err, plain.err);
  EXPECT_EQ(run.status, plain.status);
  EXPECT_LT(run.max_rss_kib, baseline.max_rss_kib + 8 * 1024)
      << "peak memory " << run.max_rss_kib << " KiB against " << baseline.max_rss_kib << " KiB without the white space";
}

// A height with 10,000 decimals: "800." and 60 zeros are the height, the
// next 64 zeros the inclination and the next 64 the step, which is 0 and
// refused; " 98 1" is never read.
TEST(LongInput, TenThousandDecimalsFeedTheNextAnswers) {
  const GoldenCase refused = golden("refuse-zero-step");
  const ProgramRun run = run_program("800." + std::string(10000, '0') + " 98 1\n");
  EXPECT_EQ(run.out, refused.out);
  EXPECT_EQ(run.err, refused.err);
  EXPECT_EQ(run.status, refused.status);
}

// The answers arrive a while after the program started, on a pipe that does
// not block: reading must wait for them, not take the empty pipe for the end.
TEST(LateInput, OnANonBlockingPipeIsWaitedFor) {
  const GoldenCase plain = golden("report-800-98-1");
  ProgramOptions options;
  options.stdin_nonblocking = true;
  bool first = true;
  options.input_generator = [&](std::string& chunk) {
    std::this_thread::sleep_for(std::chrono::milliseconds(first ? 200 : 50));
    chunk = first ? "800 9" : "8 1\n";
    const bool more = first;
    first = false;
    return more;
  };
  const ProgramRun run = run_program("", options);
  EXPECT_EQ(run.out, plain.out);
  EXPECT_EQ(run.err, plain.err);
  EXPECT_EQ(run.status, plain.status);
}

}  // namespace
