// Writes a property list file in the binary form, for the shipped resources that the program
// reads at every start: the XML stays the one edited, the binary form is read faster.
// Usage: tarnwick_binary_property_list SOURCE TARGET
#include <cstdio>
#include <fstream>

#include "foundation/property_list.hpp"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s SOURCE TARGET\n", argv[0]);
        return 2;
    }
    try {
        const std::string bytes =
            tarnwick::toBinaryPropertyList(tarnwick::readPropertyListFile(argv[1]));
        std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out.flush()) {
            std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[2]);
            return 1;
        }
    } catch (const tarnwick::PropertyListError& e) {
        std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
        return 1;
    }
    return 0;
}
