// A check of a fuzz target: on failure it names the broken rule, shows the
// input that broke it and aborts, so that libFuzzer keeps the input as a crash.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace fuzz {

// The bytes of the current input, shown when a check fails.
inline std::string_view current_input;

[[noreturn]] inline void fail(const char* rule, const char* file, int line) {
  std::fprintf(stderr, "\n%s:%d: check failed: %s\ninput (%zu bytes):", file, line, rule, current_input.size());
  for (std::size_t i = 0; i < current_input.size() && i < 512; ++i) {
    const unsigned char ch = static_cast<unsigned char>(current_input[i]);
    if (ch >= 0x20 && ch < 0x7f && ch != '\\') {
      std::fputc(ch, stderr);
    } else {
      std::fprintf(stderr, "\\x%02x", ch);
    }
  }
  std::fputc('\n', stderr);
  std::abort();
}

}  // namespace fuzz

#define FUZZ_CHECK(condition)                                       \
  do {                                                              \
    if (!(condition)) ::fuzz::fail(#condition, __FILE__, __LINE__); \
  } while (false)
