/*
 * The walk keeps a queue of names still to visit and the real path built so far. A name taken from
 * the front extends that path, shortens it, or, when it is a followed link, gives way to the names
 * of its target. What stands at each path comes from the caller's callbacks.
 */
#include "foundation/path_walk.hpp"

#include <algorithm>
#include <deque>
#include <vector>

namespace tarnwick {
namespace {

// The names between the slashes, in order; empty ones ("//", a last "/") left out.
std::vector<std::string> namesOf(std::string_view path) {
    std::vector<std::string> names;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        if (end > start) names.emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

}  // namespace

PathWalkEnd walkPath(std::string_view path, bool followLast, int linkLimit,
                     const std::function<bool(const std::string&)>& stop,
                     const std::function<PathStep(const std::string&)>& look) {
    if (!path.starts_with('/')) return {PathWalkEnd::Missing, std::string(path)};
    const auto names = namesOf(path);
    std::deque<std::string> rest(names.begin(), names.end());
    std::string real;
    PathStep::Kind last = PathStep::Folder;
    int links = 0;
    while (!rest.empty()) {
        const std::string name = std::move(rest.front());
        rest.pop_front();
        if (name == ".") continue;
        if (name == "..") {
            // At the root real is empty and rfind gives npos, which min turns into 0, so ".."
            // stays at the root.
            real.erase(std::min(real.size(), real.rfind('/')));
            last = PathStep::Folder;
            continue;
        }
        const std::string next = real + "/" + name;
        if (stop && stop(next)) return {PathWalkEnd::Stopped, next};
        const bool isLast = rest.empty();
        const PathStep step = look(next);
        if (step.kind == PathStep::Missing) return {PathWalkEnd::Missing, next};
        if (step.kind == PathStep::Link && (!isLast || followLast)) {
            if (++links > linkLimit) return {PathWalkEnd::TooManyLinks, next};
            // A relative target starts from the link's own folder, since real does not hold the
            // link's name yet: "/a/b" linking to "../c" leaves "/a" and queues "..", "c", which
            // ends at "/c".
            if (step.target.starts_with('/')) real.clear();
            const auto target = namesOf(step.target);
            rest.insert(rest.begin(), target.begin(), target.end());
            continue;
        }
        // Names still queued count even when they are dots, so "/f/.." fails if "/f" is a plain
        // file.
        if (!isLast && step.kind != PathStep::Folder) return {PathWalkEnd::NotAFolder, next};
        real = next;
        last = step.kind;
    }
    return {PathWalkEnd::Reached, real, last};
}

}  // namespace tarnwick
