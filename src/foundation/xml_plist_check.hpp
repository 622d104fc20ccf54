#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarnwick {

// What an XML property list would cost libplist to build, counted before libplist sees it. The
// scan reads the text as libplist's parser does, token for token: processing instructions, the
// document type, comments, CDATA inside values, spaces and attributes inside tags, empty
// containers (`<array/>`, `<dict />`), a key that stands as a value, and the end of the top
// container, after which libplist reads nothing more. It keeps a stack of open containers
// only, never the tree, so its memory stays small however deep or wide the file. Answers why the
// file is refused (nesting beyond maxDepth, a list or dictionary of more than
// kMaxPropertyListEntries entries, more than kMaxPropertyListNodes values in all, text libplist
// cannot read), or none.
std::optional<std::string> xmlPropertyListProblem(std::string_view text, int maxDepth);

}  // namespace tarnwick
