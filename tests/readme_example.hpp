// An example of the README: an indented command line "    $ skycov ..." and
// the lines of its output shown under it, for the tests that hold them to
// what the program writes.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace testing_support {

struct ReadmeExample {
  std::vector<std::string> arguments;  // after "skycov"; none: no such example
  std::vector<std::string> shown;      // the lines under it, without their indent (an empty line as "")
  bool cut = false;                    // it ends with "    ...", which stands for the rest
};

// The first example whose command line holds `marker`; its lines run to a
// line "    ..." or to the first line that is neither indented nor empty,
// without the empty lines at their end.
inline ReadmeExample readme_example(const std::string& path, const std::string& marker) {
  std::ifstream readme(path);
  ReadmeExample example;
  for (std::string line; std::getline(readme, line);) {
    if (example.arguments.empty()) {
      if (line.rfind("    $ skycov ", 0) != 0 || line.find(marker) == std::string::npos) continue;
      std::istringstream words(line.substr(13));
      for (std::string word; words >> word;) example.arguments.push_back(word);
      continue;
    }
    if (line == "    ...") {
      example.cut = true;
      break;
    }
    if (!line.empty() && line.rfind("    ", 0) != 0) break;
    example.shown.push_back(line.empty() ? line : line.substr(4));
  }
  while (!example.shown.empty() && example.shown.back().empty()) example.shown.pop_back();
  return example;
}

}  // namespace testing_support
