#include "console/numio.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace console {

namespace {

bool is_space(int ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\v' || ch == '\f'; }
bool is_digit(int ch) { return ch >= '0' && ch <= '9'; }

// Takes characters that fit the form of a number, at most 64 in all.
class Taker {
 public:
  Taker(Input& in, ReadResult& result) : in_(in), result_(result) {}
  // Takes the next character when it fits and fewer than 64 are taken.
  bool take_if(bool (*fits)(int)) {
    if (result_.taken_size == max_number_length) return false;
    const int ch = in_.peek();
    if (ch < 0 || !fits(ch)) return false;
    result_.taken[result_.taken_size++] = static_cast<char>(ch);
    in_.advance();
    return true;
  }
  std::size_t take_digits() {
    std::size_t count = 0;
    while (take_if(is_digit)) ++count;
    return count;
  }

 private:
  Input& in_;
  ReadResult& result_;
};

bool is_sign(int ch) { return ch == '+' || ch == '-'; }
bool is_point(int ch) { return ch == '.'; }
bool is_exponent_letter(int ch) { return ch == 'e' || ch == 'E'; }

// The answer as far as the bytes that could be read give it.
ReadResult read_form(Input& in) {
  ReadResult result{};
  while (is_space(in.peek())) in.advance();
  if (in.peek() < 0) {
    result.status = ReadStatus::end_of_input;
    return result;
  }

  Taker taker(in, result);
  taker.take_if(is_sign);
  std::size_t digits = taker.take_digits();
  if (taker.take_if(is_point)) digits += taker.take_digits();
  if (digits == 0) {
    result.status = ReadStatus::not_a_number;
    return result;
  }
  std::size_t number_size = result.taken_size;  // the part that is converted
  if (taker.take_if(is_exponent_letter)) {
    taker.take_if(is_sign);
    if (taker.take_digits() > 0) number_size = result.taken_size;
  }

  char text[max_number_length + 1];
  std::memcpy(text, result.taken, number_size);
  text[number_size] = '\0';
  result.value = std::strtod(text, nullptr);  // correctly rounded; ERANGE gives +-inf or a denormal/0
  result.status = ReadStatus::number;
  return result;
}

}  // namespace

ReadResult read_number(Input& in) {
  ReadResult result = read_form(in);
  if (in.error() != 0) result.status = ReadStatus::read_error;
  return result;
}

std::string format_fixed(double value, int width, int decimals) {
  std::string out;
  if (std::isinf(value)) {
    out = value < 0 ? "-inf" : "inf";
  } else if (std::isnan(value)) {
    out = "nan";
  } else {
    // 16 significant digits d0.d1...d15 times 10^exp10.
    char sci[32];
    const auto done = std::to_chars(sci, sci + sizeof sci - 1, std::fabs(value), std::chars_format::scientific, 15);
    *done.ptr = '\0';
    int digit[16];
    for (int i = 0, pos = 0; i < 16; ++pos) {
      if (is_digit(sci[pos])) digit[i++] = sci[pos] - '0';
    }
    const char* e = static_cast<const char*>(std::memchr(sci, 'e', static_cast<std::size_t>(done.ptr - sci)));
    const int exp10 = std::atoi(e + 1);

    // The printed places run from 10^top down to 10^-decimals; place p holds
    // digit[exp10 - p] where that index lies within the 16 digits, else 0.
    const int top = exp10 > 0 ? exp10 : 0;
    const int places = top + decimals + 1;
    std::string fixed(static_cast<std::size_t>(places), '0');
    auto digit_at = [&](int p) {
      const int index = exp10 - p;
      return index >= 0 && index < 16 ? digit[index] : 0;
    };
    for (int p = top, at = 0; p >= -decimals; --p, ++at)
      fixed[static_cast<std::size_t>(at)] = static_cast<char>('0' + digit_at(p));

    // Half away from zero: the first dropped place decides.
    if (digit_at(-decimals - 1) >= 5) {
      int at = places - 1;
      while (at >= 0 && fixed[static_cast<std::size_t>(at)] == '9') fixed[static_cast<std::size_t>(at--)] = '0';
      if (at >= 0) {
        ++fixed[static_cast<std::size_t>(at)];
      } else {
        fixed.insert(fixed.begin(), '1');
      }
    }
    std::size_t integer_digits = fixed.size() - static_cast<std::size_t>(decimals);
    std::size_t lead = 0;
    while (lead + 1 < integer_digits && fixed[lead] == '0') ++lead;
    if (value < 0.0) out = "-";
    out.append(fixed, lead, integer_digits - lead);
    if (decimals > 0) {
      out += '.';
      out.append(fixed, integer_digits, std::string::npos);
    }
  }
  if (out.size() < static_cast<std::size_t>(width)) out.insert(0, static_cast<std::size_t>(width) - out.size(), ' ');
  return out;
}

std::string format_shortest(double value) {
  std::string out;
  append_shortest(out, value);
  return out;
}

void append_shortest(std::string& out, double value) {
  char text[32];  // the longest shortest form, -2.2250738585072014e-308, has 24 characters
  const std::to_chars_result done = std::to_chars(text, text + sizeof text, value);
  out.append(text, done.ptr);
}

}  // namespace console
