// The golden case files of tests/golden: one run of the real binary each,
// its standard input and the exact standard output, standard error and exit
// status it must give.
//
// A case file is a comment (lines starting with '#') saying what the case
// guards, then sections opened by a marker line:
//     === arguments      (optional: the command line after the program's name, one argument a line)
//     === stdin          (or "=== stdin escaped": \n \r \t \v \f \0 \\ \xHH decoded)
//     === stdout
//     === stderr
//     === status
// A section's text is every line between its marker and the next one, joined
// by line feeds, less the line feed that ends its last line. So a text that
// ends with a line feed shows one empty line before the next marker.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

struct GoldenCase {
  std::string name;
  std::vector<std::string> arguments;
  std::string input;
  std::string out;
  std::string err;
  int status = -1;
};

// Decodes the escapes of a "stdin escaped" section.
std::string decode_escapes(const std::string& text);

GoldenCase load_case(const std::filesystem::path& path);

}  // namespace testing_support
