// Whole-program golden tests: every tests/golden/*.case file holds one run of
// the real binary, its standard input and the exact standard output, standard
// error and exit status it must give.
//
// A case file is a comment (lines starting with '#') saying what the case
// guards, then sections opened by a marker line:
//     === stdin          (or "=== stdin escaped": \n \r \t \v \f \0 \\ \xHH decoded)
//     === stdout
//     === stderr
//     === status
// A section's text is every line between its marker and the next one, joined
// by line feeds, less the line feed that ends its last line. So a text that
// ends with a line feed shows one empty line before the next marker.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "program_runner.hpp"

namespace {

namespace fs = std::filesystem;

struct GoldenCase {
  std::string name;
  std::string input;
  std::string out;
  std::string err;
  int status = -1;
};

std::string decode_escapes(const std::string& text) {
  std::string bytes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      bytes += text[i];
      continue;
    }
    const char code = text[++i];
    switch (code) {
      case 'n':
        bytes += '\n';
        break;
      case 'r':
        bytes += '\r';
        break;
      case 't':
        bytes += '\t';
        break;
      case 'v':
        bytes += '\v';
        break;
      case 'f':
        bytes += '\f';
        break;
      case '0':
        bytes += '\0';
        break;
      case 'x':
        bytes += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
        i += 2;
        break;
      default:
        bytes += code;
    }
  }
  return bytes;
}

GoldenCase load_case(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream whole;
  whole << file.rdbuf();
  const std::string text = whole.str();

  GoldenCase golden;
  golden.name = path.stem().string();
  std::map<std::string, std::string> sections;
  std::string current;
  std::size_t start = 0;
  bool in_section = false;
  auto close_section = [&](std::size_t end) {
    if (!in_section) return;
    std::string body = text.substr(start, end - start);
    if (!body.empty() && body.back() == '\n') body.pop_back();
    sections[current] = body;
  };
  for (std::size_t pos = 0; pos < text.size();) {
    std::size_t eol = text.find('\n', pos);
    if (eol == std::string::npos) eol = text.size();
    const std::string line = text.substr(pos, eol - pos);
    if (line.rfind("=== ", 0) == 0) {
      close_section(pos);
      current = line.substr(4);
      in_section = true;
      start = std::min(eol + 1, text.size());
    }
    pos = eol + 1;
  }
  close_section(text.size());

  if (sections.count("stdin escaped")) {
    golden.input = decode_escapes(sections["stdin escaped"]);
  } else {
    golden.input = sections["stdin"];
  }
  golden.out = sections["stdout"];
  golden.err = sections["stderr"];
  golden.status = std::stoi(sections.at("status"));
  return golden;
}

std::vector<fs::path> case_files() {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(SKYCOV_GOLDEN_DIR)) {
    if (entry.path().extension() == ".case") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

class Golden : public ::testing::TestWithParam<fs::path> {};

TEST_P(Golden, ProgramGivesExactOutput) {
  const GoldenCase golden = load_case(GetParam());
  const testing_support::ProgramRun run = testing_support::run_program(golden.input);
  EXPECT_EQ(run.out, golden.out);
  EXPECT_EQ(run.err, golden.err);
  EXPECT_EQ(run.status, golden.status);
}

INSTANTIATE_TEST_SUITE_P(Cases, Golden, ::testing::ValuesIn(case_files()),
                         [](const ::testing::TestParamInfo<fs::path>& case_info) {
                           std::string name = case_info.param.stem().string();
                           std::replace_if(
                               name.begin(), name.end(),
                               [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); }, '_');
                           return name;
                         });

TEST(GoldenCases, ArePresent) { EXPECT_GE(case_files().size(), 10u); }

}  // namespace
