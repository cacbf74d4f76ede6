// PNG and PDF pictures: the SVG that the report room forms, drawn by the
// companion program skycov-render (built where librsvg and cairo were found;
// the program itself links neither). The companion is looked for beside the
// running program, then where it is installed.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace skycov {

// Whether this build has the companion (its installed place is known).
bool renderer_built();

// The companion's path, or nothing when it is neither beside the program nor
// at its installed place (or this build has none).
std::optional<std::string> find_renderer();

// Where the companion is looked for, for the message when it is not found:
// "'DIR/skycov-render' or 'INSTALLED'".
std::string renderer_places();

struct Rendering {
  bool done = false;
  std::string bytes;  // the PNG or PDF file, when done
  std::string why;    // else one line without its line feed: why not
};

// Runs the companion at `renderer` on `svg`, asking for `format` ("png" or
// "pdf"), with no shell between: its standard output is the picture, its
// standard error the reason when it fails.
Rendering render_svg(const std::string& renderer, std::string_view format, std::string_view svg);

}  // namespace skycov
