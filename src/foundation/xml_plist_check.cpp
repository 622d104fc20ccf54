#include "foundation/xml_plist_check.hpp"

#include <cstddef>
#include <vector>

#include "foundation/property_list.hpp"

namespace tarnwick {
namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool isValueTag(std::string_view name) {
    for (const std::string_view tag :
         {"integer", "real", "true", "false", "string", "key", "data", "date"}) {
        if (name == tag) return true;
    }
    return false;
}

class XmlScan {
  public:
    XmlScan(std::string_view text, int maxDepth)
        : text_(text), maxDepth_(static_cast<std::size_t>(maxDepth)) {}

    std::optional<std::string> problem() {
        for (;;) {
            skipSpace();
            if (atEnd()) break;
            if (text_[at_] != '<' || ++at_ == text_.size()) return invalid();
            if (text_[at_] == '?') {
                if (!find("?>", true)) return invalid();
                at_ += 2;
                continue;
            }
            if (text_[at_] == '!') {
                if (!skipSpecialTag()) return invalid();
                continue;
            }
            const auto tag = readTag();
            if (!tag) return invalid();
            const auto [name, empty] = *tag;
            if (name == "plist") {
                // libplist stops at a second top-level plist.
                if (path_.empty() && rootSeen_) return std::nullopt;
                if (empty) return invalid();
                if (path_.size() >= 2 * maxDepth_) return tooDeep();
                path_.push_back("plist");
                continue;
            }
            if (name.starts_with('/')) {
                if (path_.empty() || path_.back() != name.substr(1)) return invalid();
                path_.pop_back();
                if (name == "/plist") continue;
                keyPending_ = false;
                parents_.pop_back();
                // The top container closed: libplist reads nothing after it.
                if (parents_.empty()) return std::nullopt;
                continue;
            }
            const bool container = name == "dict" || name == "array";
            if (!container && !isValueTag(name)) return invalid();
            if (!container && !empty && !skipValueText(name)) return invalid();
            if (name == "key" && !keyPending_ && !parents_.empty() && parents_.back().dictionary) {
                keyPending_ = true;
                continue;
            }
            if (auto refused = attach()) return refused;
            // A top value that holds nothing else is the whole file to libplist.
            if (parents_.empty() && !container) return std::nullopt;
            if (container) {
                // libplist takes an empty top container as the parent of what follows it.
                if (!empty || parents_.empty()) {
                    if (parents_.size() >= maxDepth_) return tooDeep();
                    parents_.push_back({name == "dict", 0});
                }
                if (!empty) {
                    if (path_.size() >= 2 * maxDepth_) return tooDeep();
                    path_.push_back(name);
                }
            }
            keyPending_ = false;
        }
        if (!rootSeen_ || !path_.empty()) return invalid();
        return std::nullopt;
    }

  private:
    struct Parent {
        bool dictionary;
        std::size_t entries;
    };

    bool atEnd() const { return at_ >= text_.size(); }

    void skipSpace() {
        while (!atEnd() && isSpace(text_[at_]))
            ++at_;
    }

    // Moves to the next of the characters, stepping over text in double quotes when told.
    bool findAny(std::string_view chars, bool skipQuotes) {
        for (; !atEnd(); ++at_) {
            if (skipQuotes && text_[at_] == '"') {
                const std::size_t close = text_.find('"', at_ + 1);
                if (close == std::string_view::npos) return false;
                at_ = close;
                continue;
            }
            if (chars.find(text_[at_]) != std::string_view::npos) return true;
        }
        return false;
    }

    // Moves to the start of the text, stepping over text in double quotes when told.
    bool find(std::string_view what, bool skipQuotes) {
        if (!skipQuotes) {
            at_ = text_.find(what, at_);
            return at_ != std::string_view::npos;
        }
        for (; at_ + what.size() <= text_.size(); ++at_) {
            if (text_.compare(at_, what.size(), what) == 0) return true;
            if (text_[at_] == '"') {
                const std::size_t close = text_.find('"', at_ + 1);
                if (close == std::string_view::npos) return false;
                at_ = close;
            }
        }
        return false;
    }

    bool skipComment() {
        if (!find("-->", false)) return false;
        at_ += 3;
        return true;
    }

    // A comment or the document type, at the '!'.
    bool skipSpecialTag() {
        const std::string_view rest = text_.substr(at_);
        if (rest.size() > 3 && rest.starts_with("!--")) {
            at_ += 3;
            return skipComment();
        }
        if (rest.size() <= 8 || !rest.starts_with("!DOCTYPE")) return false;
        at_ += 8;
        for (;;) {
            if (!findAny(" \t\r\n[>", true)) return false;
            if (text_[at_] == '[') break;
            if (text_[at_] == '>') {
                ++at_;
                return true;
            }
            skipSpace();
        }
        if (!find("]>", true)) return false;
        at_ += 2;
        return true;
    }

    // An element's tag after its '<': its name, and whether it ends in "/>" (an empty element).
    std::optional<std::pair<std::string_view, bool>> readTag() {
        const std::size_t start = at_;
        if (!findAny(" \r\n\t<>", false)) return std::nullopt;
        std::string_view name = text_.substr(start, at_ - start);
        if (text_[at_] != '>' && !findAny("<>", true)) return std::nullopt;
        if (text_[at_] != '>') return std::nullopt;
        const bool empty = text_[at_ - 1] == '/';
        if (empty) name = name.substr(0, at_ - start - 1);
        ++at_;
        return std::pair{name, empty};
    }

    // A value's text up to and past its closing tag: comments and CDATA blocks inside are text
    // to libplist, any other tag an error.
    bool skipValueText(std::string_view name) {
        for (;;) {
            const std::size_t open = text_.find('<', at_);
            if (open == std::string_view::npos || open + 1 >= text_.size()) return false;
            at_ = open + 1;
            if (text_[at_] == '/') break;
            if (text_[at_] != '!' || ++at_ + 1 >= text_.size()) return false;
            if (text_.compare(at_, 2, "--") == 0) {
                at_ += 2;
                if (!skipComment()) return false;
            } else if (text_.compare(at_, 7, "[CDATA[") == 0) {
                at_ += 7;
                if (!find("]]>", false)) return false;
                at_ += 3;
            } else {
                return false;
            }
        }
        ++at_;
        if (text_.compare(at_, name.size(), name) != 0) return false;
        at_ += name.size();
        skipSpace();
        if (atEnd() || text_[at_] != '>') return false;
        ++at_;
        return true;
    }

    // Counts a new value against its container and the whole file.
    std::optional<std::string> attach() {
        if (!rootSeen_) {
            rootSeen_ = true;
            ++nodes_;
            return std::nullopt;
        }
        if (parents_.empty()) return invalid();
        Parent& parent = parents_.back();
        // A dictionary's value needs its key; libplist keeps the key as a value of its own.
        if (parent.dictionary && !keyPending_) return invalid();
        nodes_ += parent.dictionary ? 2 : 1;
        if (++parent.entries > kMaxPropertyListEntries) {
            return "a list or dictionary holds more than " +
                   std::to_string(kMaxPropertyListEntries) + " entries";
        }
        if (nodes_ > kMaxPropertyListNodes) {
            return "the property list holds more than " + std::to_string(kMaxPropertyListNodes) +
                   " values in all";
        }
        return std::nullopt;
    }

    std::string invalid() const {
        return "not a valid XML property list (at byte " + std::to_string(at_) + ")";
    }
    static std::string tooDeep() { return "property list nests too deeply"; }

    std::string_view text_;
    std::size_t maxDepth_;
    std::size_t at_ = 0;
    // libplist's own two stacks: the open tags a closing tag must match, and the containers new
    // values go into. The containers' depth is what the trees recurse over and is held to the
    // bound; plist tags may open between them, each costing libplist a few bytes, so the tags
    // may be twice as deep.
    std::vector<std::string_view> path_;
    std::vector<Parent> parents_;
    bool rootSeen_ = false;
    bool keyPending_ = false;
    std::size_t nodes_ = 0;
};

}  // namespace

std::optional<std::string> xmlPropertyListProblem(std::string_view text, int maxDepth) {
    return XmlScan(text, maxDepth).problem();
}

}  // namespace tarnwick
