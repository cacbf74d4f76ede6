// The manual page against the program: every message and exit status it
// lists is one that a run of the real binary gives, and its examples show the
// binary's own output.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "program_runner.hpp"

namespace {

using testing_support::ProgramOptions;
using testing_support::ProgramRun;
using testing_support::run_program;

std::vector<std::string> page_lines() {
  std::ifstream file(SKYCOV_MANUAL_PAGE);
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  return lines;
}

// The text that a line of the page stands for, for the escapes the page uses.
std::string unescape(const std::string& roff) {
  static const struct {
    const char* escape;
    const char* text;
  } escapes[] = {{"\\-", "-"}, {"\\&", ""}, {"\\(aq", "'"}, {"\\ ", " "}, {"\\(lq", "\""}, {"\\(rq", "\""}};
  std::string text;
  for (std::size_t i = 0; i < roff.size();) {
    bool matched = false;
    for (const auto& e : escapes) {
      const std::string escape = e.escape;
      if (roff.compare(i, escape.size(), escape) == 0) {
        text += e.text;
        i += escape.size();
        matched = true;
        break;
      }
    }
    if (!matched) text += roff[i++];
  }
  return text;
}

// The lines of one section (".SH name" up to the next ".SH").
std::vector<std::string> section(const std::vector<std::string>& lines, const std::string& name) {
  std::vector<std::string> body;
  bool inside = false;
  for (const std::string& line : lines) {
    if (line.rfind(".SH", 0) == 0) {
      inside = line == ".SH " + name || line == ".SH \"" + name + "\"";
      continue;
    }
    if (inside) body.push_back(line);
  }
  return body;
}

// The texts set in bold on lines of their own (".B text") in a section.
std::set<std::string> bold_lines(const std::vector<std::string>& lines) {
  std::set<std::string> texts;
  for (const std::string& line : lines)
    if (line.rfind(".B ", 0) == 0) texts.insert(unescape(line.substr(3)));
  return texts;
}

// The example display (.EX to .EE) that follows the first line containing
// `after`, its lines joined by line feeds.
std::string example_after(const std::vector<std::string>& lines, const std::string& after) {
  std::size_t i = 0;
  while (i < lines.size() && lines[i].find(after) == std::string::npos) ++i;
  while (i < lines.size() && lines[i] != ".EX") ++i;
  std::string text;
  for (++i; i < lines.size() && lines[i] != ".EE"; ++i) text += (text.empty() ? "" : "\n") + unescape(lines[i]);
  return text;
}

// One run for each message the page lists; the message is a whole line of
// the stream named.
struct MessageCase {
  const char* input;
  const char* stdout_path;  // "" to capture standard output
  bool on_stderr;
  const char* message;
  int status;
  const char* stdin_path = "";  // "" for the input string
  std::vector<std::string> arguments = {};
  // Run under a limit on the address space that leaves the program room to
  // start, not to scan.
  bool short_of_memory = false;
};

const MessageCase message_cases[] = {
    {"0 98 10", "", true, "sqrt: DOMAIN error", 0},
    {"-1 98 10", "", true, "asin: DOMAIN error", 0},
    {"800 1.3e11 10", "", true, "sin: TLOSS error", 0},
    {"800 2.5e11 10", "", true, "cos: TLOSS error", 0},
    {"800 2.5e11 10", "", true, "atan2: DOMAIN error", 0},
    {"800 98 1e999", "", true, "run-time error M6101: MATH", 129},
    {"800 98 1e999", "", true, "- floating-point error: invalid", 129},
    {"-6378.145 98 1", "", true, "run-time error M6103: MATH", 131},
    {"-6378.145 98 1", "", true, "- floating-point error: divide by 0", 131},
    {"1e200 98 1", "", true, "run-time error M6104: MATH", 132},
    {"1e200 98 1", "", true, "- floating-point error: overflow", 132},
    {"800 98 1", "/dev/full", true, "skycov: the report could not be written to standard output", 2},
    {"800 98 0", "", false, "zero or negative scan step size is not allowed", 1},
    {"800 98 1e-8", "", false, "scan step too small: more than 2147483647 node positions", 1},
    {"x", "", false, "height is not a number", 1},
    {"800 x", "", false, "inclination is not a number", 1},
    {"800 98 x", "", false, "scan step is not a number", 1},
    {"", "", false, "input ended before the height was given", 1},
    {"800", "", false, "input ended before the inclination was given", 1},
    {"800 98", "", false, "input ended before the scan step was given", 1},
    {"", "", true, "skycov: the answers could not be read from standard input: Is a directory", 3, "."},
    {"", "", true, "Try 'skycov --help'.", 64, "", {"--height", "800km", "--inclination", "98"}},
    {"",
     "",
     true,
     "skycov: out of memory",
     71,
     "",
     // The plot keeps a figure per cell, 1.3 MB of them, far beyond the
     // room the limit leaves, whatever the build's arithmetic costs.
     {"--height", "800", "--inclination", "98", "--latitudes", "-90:90:0.1", "--elevations", "0:89:1", "--step", "10",
      "--plot", "-"},
     true},
    {"",
     "",
     true,
     "skycov: the plot could not be written to '/dev/full': No space left on device",
     4,
     "",
     {"--height", "800", "--inclination", "98", "--plot", "/dev/full"}},
    {"",
     "",
     true,
     "skycov: --plot-from: '/dev/null' is not skycov's CSV: its first line is not the header of skycov's CSV",
     65,
     "",
     {"--plot-from", "/dev/null", "--plot", "-"}},
    {"",
     "",
     true,
     "skycov: --plot-from: '/nonexistent/sweep.csv' could not be read: No such file or directory",
     66,
     "",
     {"--plot-from", "/nonexistent/sweep.csv", "--plot", "-"}},
};

bool has_line(const std::string& text, const std::string& line) {
  std::istringstream lines(text);
  for (std::string l; std::getline(lines, l);)
    if (l == line) return true;
  return false;
}

TEST(ManualPage, EveryListedMessageIsOneTheProgramGives) {
  const std::vector<std::string> lines = page_lines();
  ASSERT_FALSE(lines.empty()) << SKYCOV_MANUAL_PAGE;
  std::set<std::string> listed = bold_lines(section(lines, "DIAGNOSTICS"));
  for (const std::string& text : bold_lines(section(lines, "EXIT STATUS")))
    if (text.find_first_not_of("0123456789") != std::string::npos) listed.insert(text);

  std::set<std::string> checked;
  for (const MessageCase& c : message_cases) {
    ProgramOptions options;
    options.stdout_path = c.stdout_path;
    options.stdin_path = c.stdin_path;
    options.arguments = c.arguments;
    if (c.short_of_memory) {
      checked.insert(c.message);
      if (!testing_support::address_space_limits_apply()) continue;
      options.address_space_kib = testing_support::address_space_to_start_kib() + 256;
    }
    const ProgramRun run = run_program(c.input, options);
    EXPECT_TRUE(has_line(c.on_stderr ? run.err : run.out, c.message))
        << "input \"" << c.input << "\" does not give \"" << c.message << "\"\nstdout:\n"
        << run.out << "\nstderr:\n"
        << run.err;
    EXPECT_EQ(run.status, c.status) << c.input;
    checked.insert(c.message);
  }
  EXPECT_EQ(listed, checked) << "the page lists other messages than those the program was run for";
}

TEST(ManualPage, EveryListedExitStatusOccurs) {
  std::set<std::string> listed;
  for (const std::string& text : bold_lines(section(page_lines(), "EXIT STATUS")))
    if (text.find_first_not_of("0123456789") == std::string::npos) listed.insert(text);
  std::set<std::string> seen;
  for (const MessageCase& c : message_cases) seen.insert(std::to_string(c.status));
  EXPECT_EQ(listed, seen);
}

TEST(ManualPage, ExamplesShowTheProgramsOutput) {
  const std::vector<std::string> lines = page_lines();
  // The here-document: its answers, then what the run writes after the
  // empty first line.
  EXPECT_EQ(example_after(lines, "A scripted run"), "$ skycov <<EOF\n800\n98\n1\nEOF");
  const ProgramRun report = run_program("800\n98\n1\n");
  EXPECT_EQ("\n" + example_after(lines, "writes, after an empty first line"), report.out);

  // The refused step, followed by the status that echo appends.
  const ProgramRun refused = run_program("800 98 0");
  EXPECT_EQ(example_after(lines, "A refused step"), "$ printf '800 98 0' | skycov; echo \" [status $?]\"\n" +
                                                        refused.out + " [status " + std::to_string(refused.status) +
                                                        "]");
}

// The command-line examples: the command after "$ skycov ", run with its
// words, then exactly what it writes in the sound evaluation, whose figures
// the page says it shows.
TEST(ManualPage, CommandLineExamplesShowTheProgramsOutput) {
  for (const char* intro : {"From the command line", "for three", "A station's passes"}) {
    const std::string example = example_after(page_lines(), intro);
    const std::string command = example.substr(0, example.find('\n'));
    ASSERT_EQ(command.rfind("$ skycov ", 0), 0u) << command;
    ProgramOptions options;
    std::istringstream words(command.substr(9));
    for (std::string word; words >> word;) options.arguments.push_back(word);
    options.arguments.insert(options.arguments.end(), {"--evaluation", "sound"});
    const ProgramRun run = run_program("", options);
    EXPECT_EQ(run.status, 0) << intro << ": " << run.err;
    // The page shows a CSV's lines without their carriage returns.
    std::string out = run.out;
    out.erase(std::remove(out.begin(), out.end(), '\r'), out.end());
    EXPECT_EQ(example.substr(command.size() + 1) + "\n", out) << intro;
  }
}

// The exit statuses that the manual page lists are those that --help and
// the README list.
TEST(ManualPage, ExitStatusesAreThoseOfTheHelpAndTheReadme) {
  std::set<std::string> page;
  for (const std::string& text : bold_lines(section(page_lines(), "EXIT STATUS")))
    if (text.find_first_not_of("0123456789") == std::string::npos) page.insert(text);

  // --help: the numbers that begin the lines after "Exit status:".
  ProgramOptions help_options;
  help_options.arguments = {"--help"};
  const std::string help = run_program("", help_options).out;
  std::set<std::string> listed_by_help;
  std::istringstream help_lines(help.substr(help.find("Exit status:\n")));
  for (std::string line; std::getline(help_lines, line);) {
    std::istringstream words(line);
    for (std::string word; words >> word && word.find_first_not_of("0123456789,") == std::string::npos;) {
      if (word.back() == ',') word.pop_back();
      listed_by_help.insert(word);
    }
  }
  EXPECT_EQ(listed_by_help, page) << help;

  // The README: the first cell of each row of the table under "### Exit status".
  std::ifstream readme(SKYCOV_README);
  std::set<std::string> listed_by_readme;
  bool inside = false;
  for (std::string line; std::getline(readme, line);) {
    if (line.rfind("#", 0) == 0) inside = line == "### Exit status";
    if (!inside || line.rfind("| ", 0) != 0) continue;
    const std::string cell = line.substr(2, line.find(' ', 2) - 2);
    if (!cell.empty() && cell.find_first_not_of("0123456789") == std::string::npos) listed_by_readme.insert(cell);
  }
  EXPECT_EQ(listed_by_readme, page);
}

}  // namespace
