/*
 * Turns a name into one shell word, walking it one UTF-8 character at a time. Each step's length
 * comes from character_length, which gives 1 for a malformed byte, so the walk advances and stays
 * within the text. A first pass picks the plainest quoting that holds the name; a second builds it
 * in pieces when neither plain form will do.
 */
#include "cli/quoting.hpp"

#include <cstdio>

namespace cli {

namespace {

// The bounds test lets callers probe past the end, so a sequence cut short counts as malformed.
bool continues(std::string_view text, std::size_t at, unsigned char low = 0x80, unsigned char high = 0xbf) {
  if (at >= text.size()) return false;
  const auto ch = static_cast<unsigned char>(text[at]);
  return ch >= low && ch <= high;
}

// Whether the character of `length` bytes at text[at] is shown escaped.
bool escaped(std::string_view text, std::size_t at, std::size_t length) {
  // Needs the length character_length gave for this position: 2 means text[at + 1] exists.
  const auto first = static_cast<unsigned char>(text[at]);
  if (length == 1) return first < 0x20 || first >= 0x7f;  // C0, DEL, a byte of no character
  // The C1 controls, U+0080 to U+009F.
  return length == 2 && first == 0xc2 && static_cast<unsigned char>(text[at + 1]) <= 0x9f;
}

}  // namespace

std::size_t character_length(std::string_view text, std::size_t at) {
  const auto first = static_cast<unsigned char>(text[at]);
  // The well-formed sequences of Unicode's table: no overlong forms, no
  // surrogates, nothing beyond U+10FFFF.
  if (first >= 0xc2 && first <= 0xdf) return continues(text, at + 1) ? 2 : 1;
  if (first >= 0xe0 && first <= 0xef) {
    // E0 below A0 would be overlong and ED above 9F a surrogate: ED A0 80 gives 1, and its bytes
    // are then taken singly.
    const unsigned char low = first == 0xe0 ? 0xa0 : 0x80, high = first == 0xed ? 0x9f : 0xbf;
    return continues(text, at + 1, low, high) && continues(text, at + 2) ? 3 : 1;
  }
  if (first >= 0xf0 && first <= 0xf4) {
    const unsigned char low = first == 0xf0 ? 0x90 : 0x80, high = first == 0xf4 ? 0x8f : 0xbf;
    return continues(text, at + 1, low, high) && continues(text, at + 2) && continues(text, at + 3) ? 4 : 1;
  }
  return 1;
}

std::string quoted_name(std::string_view name) {
  bool escapes = false, apostrophe = false, unsafe_in_double = false;
  for (std::size_t i = 0; i < name.size();) {
    const std::size_t length = character_length(name, i);
    escapes = escapes || escaped(name, i, length);
    apostrophe = apostrophe || name[i] == '\'';
    unsafe_in_double = unsafe_in_double || (length == 1 && std::string_view("\"$`\\").find(name[i]) != name.npos);
    i += length;
  }
  // An empty name also ends here, as ''.
  if (!escapes && !apostrophe) return "'" + std::string(name) + "'";
  if (!escapes && !unsafe_in_double) return "\"" + std::string(name) + "\"";
  // Pieces: quoted ('...'), escaped ($'...'), or a lone \'.
  enum class Piece { none, quoted, escaped } open = Piece::none;
  std::string out;
  // Both kinds of piece close with the same apostrophe; staying in the open kind writes nothing.
  const auto enter = [&](Piece piece) {
    if (open == piece) return;
    if (open != Piece::none) out += '\'';
    if (piece == Piece::escaped) out += '$';
    if (piece != Piece::none) out += '\'';
    open = piece;
  };
  for (std::size_t i = 0; i < name.size();) {
    const std::size_t length = character_length(name, i);
    if (escaped(name, i, length)) {
      enter(Piece::escaped);
      // Every byte is escaped, so U+0085 becomes \302\205.
      for (std::size_t k = i; k < i + length; ++k) {
        const auto ch = static_cast<unsigned char>(name[k]);
        char code[5];
        std::snprintf(code, sizeof code, "\\%03o", ch);
        out += ch == '\n' ? "\\n" : ch == '\t' ? "\\t" : code;
      }
    } else if (name[i] == '\'') {
      // A backslash is literal inside '...', so the piece closes first: a'$b becomes 'a'\''$b'.
      enter(Piece::none);
      out += "\\'";
    } else {
      enter(Piece::quoted);
      out.append(name, i, length);
    }
    i += length;
  }
  // Closes the last piece, if one is open.
  enter(Piece::none);
  return out;
}

}  // namespace cli
