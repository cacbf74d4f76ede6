// The user's text as the program's messages show it: each message one line,
// with nothing cut in the middle of a character.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace cli {

// The length in bytes of the character that begins at text[at]: that of a
// well-formed UTF-8 sequence, else 1 (a byte that begins none, which stands
// for itself).
std::size_t character_length(std::string_view text, std::size_t at);

// A file's name as a message shows it, in the quotes of a shell, so that it
// reads back as the same bytes: 'NAME' as a rule; "NAME" when it holds a '
// and none of " $ ` \; with control characters (C0, DEL, C1) and bytes of
// no UTF-8 character written as $'\n', $'\t' or $'\ooo' (an octal byte)
// between quoted pieces, so that the message stays one line:
// 'a'$'\n''b.svg'. A ' amid other quoted pieces is '\''.
std::string quoted_name(std::string_view name);

}  // namespace cli
