#pragma once

#include <string>
#include <string_view>

namespace tarnwick {

// Whether a line break in the text is one the text's own writer made (a two-line row value)
// and stays a break, or is shown like any other control character.
enum class LineBreaks { Escaped, Kept };

// Text from the device as a terminal may show it: nothing in it can move the cursor, change
// colours or titles, or reverse the order of what follows. Control characters (C0, DEL, C1) are
// written as escapes ("\e", "\n", "\r", "\x7f", "<U+009B>"), the bidirectional controls and the
// Unicode line and paragraph separators by their code point ("<U+202E>"), a byte that is not
// UTF-8 as "\xff", and the backslash as "\\", so what is shown reads back unambiguously. JSON
// output does not use this: it keeps the exact text.
std::string displayText(std::string_view text, LineBreaks breaks = LineBreaks::Escaped);

}  // namespace tarnwick
