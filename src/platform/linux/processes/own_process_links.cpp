/*
 * Finds the mapped code images that the program's own links do not account for. The names the
 * program needs, opens or is interpreted by are the start; each image that answers a wanted name
 * adds the names it needs itself, and the rounds go on until one adds nothing. The images left
 * over are the result.
 */
#include "platform/linux/processes/own_process_links.hpp"

#include <set>
#include <string_view>

namespace tarnwick::linux_text {
namespace {

std::string fileNameOf(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace

std::vector<std::string> unlinkedImages(const ElfLinks& program,
                                        const std::vector<MappedImage>& mapped,
                                        const std::vector<std::string>& opened) {
    std::set<std::string> wanted(program.needed.begin(), program.needed.end());
    wanted.insert(opened.begin(), opened.end());
    if (!program.interpreter.empty()) wanted.insert(fileNameOf(program.interpreter));
    std::set<std::string> answered;
    std::vector<bool> reached(mapped.size(), false);
    // Each round reaches at least one more image or ends: at most one round per image.
    for (bool grew = true; grew;) {
        // One pass is not enough, as an image may stand in the list before the one that needs it.
        grew = false;
        for (std::size_t i = 0; i < mapped.size(); ++i) {
            if (reached[i]) continue;
            const MappedImage& image = mapped[i];
            std::string name = image.links && !image.links->soname.empty() ? image.links->soname
                                                                           : fileNameOf(image.path);
            // A name is answered once. A second image with the soname libc.so.6 finds it taken and
            // is tried once more under its file name; if that is unwanted or taken too, it stays
            // unreached.
            if (!wanted.contains(name) || answered.contains(name)) {
                name = fileNameOf(image.path);
                if (!wanted.contains(name) || answered.contains(name)) continue;
            }
            answered.insert(name);
            reached[i] = grew = true;
            // An image whose links could not be read is still reached, but brings no further
            // names.
            if (image.links) wanted.insert(image.links->needed.begin(), image.links->needed.end());
        }
    }
    std::vector<std::string> unlinked;
    for (std::size_t i = 0; i < mapped.size(); ++i) {
        if (!reached[i]) unlinked.push_back(mapped[i].path);
    }
    return unlinked;
}

}  // namespace tarnwick::linux_text
