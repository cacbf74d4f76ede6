/*
 * Reads a golden case file whole and cuts it at its marker lines into a map from section name to
 * text, from which the fields of a GoldenCase are filled. Text before the first marker is dropped,
 * and of two sections with one name the later wins. Only escaped standard input passes through the
 * decoder; the other sections are taken byte for byte.
 */
#include "golden_case.hpp"

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

namespace testing_support {

std::string decode_escapes(const std::string& text) {
  std::string bytes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A lone backslash at the very end has nothing to escape and is kept.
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
        // Stops on the second digit, as the loop's own step moves past it: in \x41 at 0, i goes
        // from 1 to 3, then 4.
        i += 2;
        break;
      default:
        bytes += code;
    }
  }
  return bytes;
}

GoldenCase load_case(const std::filesystem::path& path) {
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
      // A marker that ends the file without a line feed would put start one past the end, where
      // substr throws.
      start = std::min(eol + 1, text.size());
    }
    pos = eol + 1;
  }
  close_section(text.size());

  if (sections.count("arguments")) {
    std::istringstream lines(sections["arguments"]);
    for (std::string argument; std::getline(lines, argument);) golden.arguments.push_back(argument);
  }
  if (sections.count("stdin escaped")) {
    golden.input = decode_escapes(sections["stdin escaped"]);
  } else {
    golden.input = sections["stdin"];
  }
  golden.out = sections["stdout"];
  golden.err = sections["stderr"];
  // Unlike the sections above, which default to empty, a missing status throws; so does a file
  // that cannot be opened, since it gives no sections.
  golden.status = std::stoi(sections.at("status"));
  return golden;
}

}  // namespace testing_support
