/*
 * Parses the text of dpkg's lists and of kernel files into paths, digests and flags, and sorts
 * paths by whether they may hold code. The functions work on the text they are given, open no file
 * and share no state. listedPaths and conffilePaths return views into the caller's text, which
 * must outlive them. recordedDigest and conffileDigests return digests in lower case, whatever the
 * text used, so that they compare with computed ones.
 */
#include "platform/linux/packages/integrity_parsers.hpp"

#include <algorithm>
#include <cctype>
#include <iterator>

#include "platform/linux/text_scan.hpp"

namespace tarnwick::linux_text {
namespace {

constexpr std::size_t kMd5HexLength = 32;

std::string lowerCase(std::string_view text) {
    std::string lower(text);
    // tolower is undefined for negative values other than EOF, hence the unsigned char.
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

// The pieces of a text between any of the separators, empty ones left out.
std::vector<std::string> split(std::string_view text, std::string_view separators) {
    std::vector<std::string> pieces;
    while (!text.empty()) {
        // Capped to the size before 1 is added below: npos + 1 would wrap to 0 and the loop would
        // never end. Splitting a::b at colons gives a and b.
        const std::size_t end = std::min(text.find_first_of(separators), text.size());
        if (end > 0) pieces.emplace_back(text.substr(0, end));
        text.remove_prefix(std::min(end + 1, text.size()));
    }
    return pieces;
}

}  // namespace

bool neverRunsAsCode(std::string_view path) {
    // kLongestKind below must be the length of the longest entry, now desktop with 7; a longer one
    // would never match. Case counts, so PNG does not match png.
    static constexpr std::string_view kKinds[] = {
        "gz",  "h",   "hpp",   "hh",  "c",    "cc",   "cpp",     "py",  "pyc",  "pyi",
        "pm",  "pl",  "pod",   "rb",  "js",   "ts",   "map",     "css", "html", "htm",
        "md",  "rst", "txt",   "xml", "json", "yaml", "yml",     "png", "svg",  "svgz",
        "xpm", "jpg", "gif",   "ico", "ttf",  "otf",  "mo",      "qm",  "el",   "elc",
        "vim", "tcl", "cmake", "pc",  "a",    "o",    "desktop", "page"};
    // Every packaged path of a run passes here: only its last few bytes are looked at, back to a
    // dot no further than the longest kind, and to no slash.
    constexpr std::size_t kLongestKind = 7;
    // For a path of 20 bytes last is 12, so a dot at 12 with 7 bytes after it is still seen. Up to
    // 7 bytes the subtraction would wrap, so last is 0.
    const std::size_t last = path.size() > kLongestKind ? path.size() - kLongestKind - 1 : 0;
    for (std::size_t at = path.size(); at-- > last;) {
        if (path[at] == '/') return false;
        if (path[at] != '.') continue;
        const std::string_view kind = path.substr(at + 1);
        // The last dot decides: x.tar.gz is judged by gz, and libx.so.1 by 1, which is not listed.
        return std::find(std::begin(kKinds), std::end(kKinds), kind) != std::end(kKinds);
    }
    return false;
}

bool inProgramFolder(std::string_view path) {
    // The closing slash keeps /usr/binary out; files in deeper folders match too.
    static constexpr std::string_view kFolders[] = {"/usr/bin/", "/usr/sbin/", "/bin/", "/sbin/"};
    return std::any_of(std::begin(kFolders), std::end(kFolders),
                       [&](std::string_view folder) { return path.starts_with(folder); });
}

bool inLibraryFolder(std::string_view path) {
    static constexpr std::string_view kFolders[] = {
        "/usr/lib/", "/usr/lib32/", "/usr/lib64/", "/usr/libx32/", "/usr/libexec/",
        "/lib/",     "/lib32/",     "/lib64/",     "/libx32/",
    };
    return std::any_of(std::begin(kFolders), std::end(kFolders),
                       [&](std::string_view folder) { return path.starts_with(folder); });
}

// Errs towards yes: an unlisted or absent ending counts as code, and so does /usr/bin/tool.py, as
// the folder outweighs the ending.
bool mayBeCode(std::string_view path) {
    return inProgramFolder(path) || !neverRunsAsCode(path);
}

std::vector<std::string_view> listedPaths(std::string_view dpkgList) {
    std::vector<std::string_view> paths;
    eachLine(dpkgList, [&](std::string_view line) {
        if (line.size() > 1 && line.front() == '/' && line != "/.") paths.push_back(line);
    });
    return paths;
}

bool isMd5Digest(std::string_view text) {
    // By character ranges, not the locale's classes: thousands of digests a run pass here.
    return text.size() == kMd5HexLength && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
           });
}

// Checks the layout, not the digest, so callers still need isMd5Digest. The shortest line has 35
// bytes: 32 of digest, two separators and a name of one.
std::optional<DigestLine> splitDigestLine(std::string_view line) {
    // md5sum writes two blanks (or a blank and "*" for binary mode) before the name.
    if (line.size() < kMd5HexLength + 3 || line[kMd5HexLength] != ' ') return std::nullopt;
    return DigestLine{line.substr(0, kMd5HexLength), line.substr(kMd5HexLength + 2)};
}

// md5sums names files without the leading slash, so /usr/bin/ls is sought as usr/bin/ls. The first
// matching line wins.
std::optional<std::string> recordedDigest(std::string_view md5sums, std::string_view path) {
    if (!path.starts_with('/')) return std::nullopt;
    std::optional<std::string> found;
    eachLine(md5sums, [&](std::string_view line) {
        const auto entry = splitDigestLine(line);
        if (!found && entry && isMd5Digest(entry->digest) && entry->name == path.substr(1))
            found = lowerCase(entry->digest);
    });
    return found;
}

std::vector<std::string_view> conffilePaths(std::string_view conffiles) {
    std::vector<std::string_view> paths;
    eachLine(conffiles, [&](std::string_view line) {
        const std::size_t start = line.find('/');
        // The path must start the line or follow a blank: remove-on-upgrade /etc/a.conf gives
        // /etc/a.conf, while x/etc/a.conf is skipped. Testing start against 0 first keeps start -
        // 1 in range.
        if (start != 0 && (start == std::string_view::npos || line[start - 1] != ' ')) return;
        const std::string_view rest = line.substr(start);
        paths.push_back(rest.substr(0, rest.find(' ')));
    });
    return paths;
}

std::vector<ConffileDigest> conffileDigests(std::string_view status) {
    std::vector<ConffileDigest> found;
    bool inConffiles = false;
    eachLine(status, [&](std::string_view line) {
        // A field's continuation lines start with a blank; any other line starts a field.
        if (line.empty() || (line.front() != ' ' && line.front() != '\t')) {
            inConffiles = line.starts_with("Conffiles:");
            return;
        }
        if (!inConffiles) return;
        std::string_view rest = trim(line);
        // Searched from the right, so that a path with blanks stays whole.
        std::size_t blank = rest.rfind(' ');
        if (blank == std::string_view::npos) return;
        std::string_view digest = rest.substr(blank + 1);
        if (!isMd5Digest(digest)) {
            if (digest == "obsolete") return;
            // A flag such as "remove-on-upgrade" follows the digest.
            rest = trim(rest.substr(0, blank));
            blank = rest.rfind(' ');
            if (blank == std::string_view::npos) return;
            digest = rest.substr(blank + 1);
            // One flag is taken off; if the word before it is no digest either, as in obsolete
            // remove-on-upgrade, the line is dropped.
            if (!isMd5Digest(digest)) return;
        }
        const std::string_view path = trim(rest.substr(0, blank));
        if (path.starts_with('/')) found.push_back({path, lowerCase(digest)});
    });
    return found;
}

std::vector<Diversion> diversions(std::string_view text) {
    std::vector<std::string_view> lines;
    eachLine(text, [&](std::string_view line) { lines.push_back(line); });
    std::vector<Diversion> found;
    // Three lines make one diversion; 7 lines give two and the last is dropped. i never passes the
    // size, so the subtraction cannot wrap.
    for (std::size_t i = 0; lines.size() - i >= 3; i += 3)
        found.push_back({lines[i], lines[i + 1], lines[i + 2]});
    return found;
}

std::vector<std::string> loaderVariables(std::string_view environ) {
    std::vector<std::string> variables;
    // The length is given because a plain literal would end at its NUL and leave no separator.
    // LD_PRELOAD=/a.so:/b.so becomes LD_PRELOAD=/a.so and LD_PRELOAD=/b.so; an empty value gives
    // nothing.
    for (const auto& entry : split(environ, std::string_view("\0", 1))) {
        for (const std::string_view name : {"LD_PRELOAD=", "LD_AUDIT="}) {
            if (!entry.starts_with(name)) continue;
            for (const auto& library : split(std::string_view(entry).substr(name.size()), " \t:"))
                variables.push_back(std::string(name) + library);
        }
    }
    return variables;
}

std::vector<std::string> preloadEntries(std::string_view text) {
    std::vector<std::string> entries;
    eachLine(text, [&](std::string_view line) {
        line = line.substr(0, line.find('#'));
        for (auto& entry : split(line, " \t\r:"))
            entries.push_back(std::move(entry));
    });
    return entries;
}

std::vector<std::pair<std::string, std::string>> markedModules(std::string_view procModules) {
    std::vector<std::pair<std::string, std::string>> modules;
    eachLine(procModules, [&](std::string_view line) {
        // name size references users state address [(marks)]
        const auto f = fields(line);
        // An unmarked module has six fields and is skipped; (OE) gives OE, and empty brackets fail
        // the length test.
        if (f.size() < 7) return;
        const std::string_view marks = f[6];
        if (marks.size() < 3 || marks.front() != '(' || marks.back() != ')') return;
        modules.emplace_back(std::string(f[0]), std::string(marks.substr(1, marks.size() - 2)));
    });
    return modules;
}

std::optional<std::string> lockdownMode(std::string_view text) {
    const std::size_t open = text.find('[');
    // The text none [integrity] confidentiality gives integrity. Searching from the opening
    // bracket ignores an earlier closing one.
    const std::size_t close = text.find(']', open == std::string_view::npos ? 0 : open);
    if (open == std::string_view::npos || close == std::string_view::npos || close == open + 1)
        return std::nullopt;
    return std::string(text.substr(open + 1, close - open - 1));
}

std::optional<bool> secureBootState(std::string_view variable) {
    constexpr std::size_t kAttributeBytes = 4;
    if (variable.size() <= kAttributeBytes) return std::nullopt;
    // An EFI variable read through efivarfs starts with four attribute bytes, then the value. A
    // value byte other than 1 gives false, while a text without one gives nothing.
    return variable[kAttributeBytes] == 1;
}

// Other text, lower-case y and the empty text included, gives nothing rather than false.
std::optional<bool> yesOrNo(std::string_view text) {
    text = trim(text);
    if (text == "Y" || text == "1") return true;
    if (text == "N" || text == "0") return false;
    return std::nullopt;
}

}  // namespace tarnwick::linux_text
