#pragma once

// Whether Tarnwick's own process holds code that it did not link: the dynamic loader maps the
// program's interpreter and the libraries its DT_NEEDED entries name, and theirs in turn; the
// program opens a few more by name at run time. A library mapped beside those came from a
// preload list (/etc/ld.so.preload, LD_PRELOAD) or was forced in, and whatever it answers for
// the C library it answers for Tarnwick too.

#include <optional>
#include <string>
#include <vector>

#include "foundation/elf_links.hpp"

namespace tarnwick::linux_text {

// A file mapped as code, with its links where its ELF headers could be read.
struct MappedImage {
    std::string path;
    std::optional<ElfLinks> links;
};

// The mapped images that no chain of links from the program (its needed libraries, its
// interpreter, the libraries it opens by name) reaches, in the order mapped. An image is
// reached when its soname, or failing that its file name, is a name a reached image needs; each
// name is answered by the first image that bears it, as the loader answers it.
std::vector<std::string> unlinkedImages(const ElfLinks& program,
                                        const std::vector<MappedImage>& mapped,
                                        const std::vector<std::string>& opened);

}  // namespace tarnwick::linux_text
