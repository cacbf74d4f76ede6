// Fuzz target of the reading rule: arbitrary bytes are read as a sequence of
// answers until the input ends, and every answer is checked against a second,
// independent account of the rule.
//
// The independent account: the characters taken for one answer are the
// longest run after the white space that is still the beginning of a number,
// cut at 64. "The beginning of a number" is decided by the little state
// machine below, which knows nothing of how read_number is written. The value
// is what strtod makes of the taken text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "check.hpp"
#include "console/numio.hpp"
#include "console/streams.hpp"

namespace {

bool white(unsigned char ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\v' || ch == '\f'; }

// States of the form: sign? (digits ('.' digits?)? | '.' digits) ([eE] sign? digits)?
enum State : int {
  dead = -1,
  start,           // nothing yet
  signed_,         // a sign
  integer_digits,  // at least one digit, no point
  lone_point,      // a point with no digit before it
  fraction,        // a point and at least one digit in all
  exponent_letter,
  exponent_sign,
  exponent_digits,
};

State step(State s, unsigned char ch) {
  const bool digit = ch >= '0' && ch <= '9';
  const bool sign = ch == '+' || ch == '-';
  const bool letter = ch == 'e' || ch == 'E';
  switch (s) {
    case start:
      return sign ? signed_ : digit ? integer_digits : ch == '.' ? lone_point : dead;
    case signed_:
      return digit ? integer_digits : ch == '.' ? lone_point : dead;
    case integer_digits:
      return digit ? integer_digits : ch == '.' ? fraction : letter ? exponent_letter : dead;
    case lone_point:
      return digit ? fraction : dead;
    case fraction:
      return digit ? fraction : letter ? exponent_letter : dead;
    case exponent_letter:
      return sign ? exponent_sign : digit ? exponent_digits : dead;
    case exponent_sign:
    case exponent_digits:
      return digit ? exponent_digits : dead;
    case dead:
      break;
  }
  return dead;
}

bool has_mantissa_digit(State s) { return s >= integer_digits && s != lone_point; }

struct Expected {
  std::size_t white_space;  // bytes skipped before the answer
  std::size_t taken;        // bytes taken for the answer
  State last;               // the state after the taken bytes
};

Expected expect(std::string_view text) {
  Expected e{0, 0, start};
  while (e.white_space < text.size() && white(static_cast<unsigned char>(text[e.white_space]))) ++e.white_space;
  for (std::size_t at = e.white_space; at < text.size() && e.taken < console::max_number_length; ++at) {
    const State next = step(e.last, static_cast<unsigned char>(text[at]));
    if (next == dead) break;
    e.last = next;
    ++e.taken;
  }
  return e;
}

bool same_bits(double x, double y) { return std::memcmp(&x, &y, sizeof x) == 0; }

// Hands the bytes on in pieces of 1 to 8 bytes, so that every answer also
// meets the end of a buffer in the middle.
class PieceInput final : public console::Input {
 public:
  PieceInput(std::string_view bytes, std::uint32_t seed) : bytes_(bytes), seed_(seed | 1) {}

 private:
  bool refill() override {
    if (at_ == bytes_.size()) return false;
    seed_ ^= seed_ << 13;
    seed_ ^= seed_ >> 17;
    seed_ ^= seed_ << 5;
    std::size_t size = 1 + seed_ % 8;
    if (size > bytes_.size() - at_) size = bytes_.size() - at_;
    next_ = bytes_.data() + at_;
    end_ = next_ + size;
    at_ += size;
    return true;
  }
  std::string_view bytes_;
  std::uint32_t seed_;
  std::size_t at_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  fuzz::current_input = bytes;
  console::MemoryInput in(bytes);
  std::uint32_t seed = 2166136261u;
  for (unsigned char ch : bytes) seed = (seed ^ ch) * 16777619u;
  PieceInput pieces(bytes, seed);

  for (;;) {
    const std::string_view before = in.rest();
    const console::ReadResult got = console::read_number(in);
    const std::string_view after = in.rest();
    const Expected want = expect(before);

    // The rest is exactly what was not taken, and nothing else moved.
    FUZZ_CHECK(after.size() <= before.size());
    const std::size_t consumed = before.size() - after.size();
    FUZZ_CHECK(after == before.substr(consumed));
    FUZZ_CHECK(got.taken_size <= console::max_number_length);
    FUZZ_CHECK(consumed == want.white_space + got.taken_size);
    FUZZ_CHECK(got.text() == before.substr(want.white_space, got.taken_size));
    FUZZ_CHECK(got.taken_size == want.taken);

    // The end of input only when nothing but white space was left.
    FUZZ_CHECK((got.status == console::ReadStatus::end_of_input) == (want.white_space == before.size()));
    if (got.status == console::ReadStatus::end_of_input) {
      FUZZ_CHECK(got.taken_size == 0);
      FUZZ_CHECK(after.empty());
    } else {
      FUZZ_CHECK((got.status == console::ReadStatus::number) == has_mantissa_digit(want.last));
    }

    if (got.status == console::ReadStatus::number) {
      // Only the characters of the form: no infinity, not-a-number or hexadecimal.
      for (char ch : got.text()) FUZZ_CHECK(std::strchr("0123456789+-.eE", ch) != nullptr && ch != '\0');
      const std::string text(got.text());
      FUZZ_CHECK(same_bits(got.value, std::strtod(text.c_str(), nullptr)));
      // An exponent without digits counts as none: the value is the mantissa's.
      std::size_t converted = text.size();
      if (want.last == exponent_letter) converted -= 1;
      if (want.last == exponent_sign) converted -= 2;
      FUZZ_CHECK(same_bits(got.value, std::strtod(text.substr(0, converted).c_str(), nullptr)));
      FUZZ_CHECK(got.value == got.value);
    }

    // The same answer read from the same bytes handed on in pieces.
    const console::ReadResult piecewise = console::read_number(pieces);
    FUZZ_CHECK(piecewise.status == got.status);
    FUZZ_CHECK(piecewise.text() == got.text());
    if (got.status == console::ReadStatus::number) FUZZ_CHECK(same_bits(piecewise.value, got.value));

    if (got.status == console::ReadStatus::end_of_input) break;
    // A character that cannot begin a number stays in the input ("x" after
    // "-"); step over it, as a person retyping would, to read on.
    if (consumed == 0) {
      FUZZ_CHECK(got.status == console::ReadStatus::not_a_number);
      in.peek();
      in.advance();
      pieces.peek();
      pieces.advance();
    }
  }
  // Once ended, the input stays ended.
  FUZZ_CHECK(console::read_number(in).status == console::ReadStatus::end_of_input);
  FUZZ_CHECK(console::read_number(pieces).status == console::ReadStatus::end_of_input);
  return 0;
}
