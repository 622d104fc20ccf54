/*
 * Checks the search for mapped libraries that no link accounts for, and the ELF reader that gives
 * a file's links. The search is handed a made-up program, a list of mapped images and the names
 * opened at run time, and returns the paths that neither the program nor those names lead to. The
 * reader is run on real files and on a hand-built image spoilt in one place at a time. The last
 * test asks a device about the test program's own process.
 */
#include "platform/linux/processes/own_process_links.hpp"

#include <elf.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/direct_calls.hpp"
#include "foundation/elf_links.hpp"
#include "platform/linux/linux_device.hpp"

namespace tarnwick {
namespace {

using linux_text::MappedImage;
using linux_text::unlinkedImages;

ElfLinks links(std::string soname, std::vector<std::string> needed) {
    return {std::move(soname), std::move(needed), ""};
}

TEST(UnlinkedImages, OnlyWhatNoChainOfLinksReaches) {
    ElfLinks program = links("", {"libstdc++.so.6", "libc.so.6"});
    program.interpreter = "/lib64/ld-linux-x86-64.so.2";
    // Every image here is reached: the program needs libstdc++ and libc, libstdc++ brings libm,
    // libc brings ld-linux, and the name libzip.so.4 passed to the search brings libzip and
    // through it libz. The libstdc++ file ends in .6.0.30, so it has to be matched by its soname
    // and not by its file name.
    const std::vector<MappedImage> stock = {
        {"/usr/lib/x86_64-linux-gnu/libstdc++.so.6.0.30",
         links("libstdc++.so.6", {"libm.so.6", "libc.so.6"})},
        {"/usr/lib/x86_64-linux-gnu/libm.so.6", links("libm.so.6", {"libc.so.6"})},
        {"/usr/lib/x86_64-linux-gnu/libc.so.6", links("libc.so.6", {"ld-linux-x86-64.so.2"})},
        {"/usr/lib/x86_64-linux-gnu/ld-linux-x86-64.so.2", links("ld-linux-x86-64.so.2", {})},
        // Opened by name at run time, and what it needs.
        {"/usr/lib/x86_64-linux-gnu/libzip.so.4.0", links("libzip.so.4", {"libz.so.1"})},
        // No readable headers: known by its file name.
        {"/usr/lib/x86_64-linux-gnu/libz.so.1", std::nullopt},
    };
    EXPECT_TRUE(unlinkedImages(program, stock, {"libzip.so.4"}).empty());

    struct Case {
        const char* what;
        MappedImage planted;
        const char* named;
    };
    // Neither a system folder, nor a need for a linked library, nor a linked library's name clears
    // an image. Links count from the program outwards: libselinux.so.9 needs libc, but nothing
    // needs libselinux.so.9.
    const Case cases[] = {
        {"a preloaded library in a system folder",
         {"/usr/lib/x86_64-linux-gnu/libselinux.so.9", links("libselinux.so.9", {"libc.so.6"})},
         "/usr/lib/x86_64-linux-gnu/libselinux.so.9"},
        {"one that deleted itself after loading",
         {"/tmp/.x.so (deleted)", std::nullopt},
         "/tmp/.x.so (deleted)"},
        {"a second library that bears a linked name",
         {"/dev/shm/libc.so.6", links("libc.so.6", {})},
         "/dev/shm/libc.so.6"},
        {"a memory file", {"/memfd:kit (deleted)", std::nullopt}, "/memfd:kit (deleted)"},
    };
    for (const auto& c : cases) {
        // A fresh copy keeps the plants apart. The match with a one-element list also shows that
        // no stock image, the first libc included, is reported along with the plant.
        auto mapped = stock;
        mapped.push_back(c.planted);
        EXPECT_EQ(unlinkedImages(program, mapped, {"libzip.so.4"}),
                  std::vector<std::string>{c.named})
            << c.what;
    }
    // What only an unlinked library needs is reached by nothing either.
    auto mapped = stock;
    mapped.push_back({"/opt/kit/libkit.so", links("libkit.so", {"libhelper.so"})});
    mapped.push_back({"/opt/kit/libhelper.so", links("libhelper.so", {})});
    EXPECT_EQ(unlinkedImages(program, mapped, {"libzip.so.4"}),
              (std::vector<std::string>{"/opt/kit/libkit.so", "/opt/kit/libhelper.so"}));
}

std::optional<ElfLinks> linksOf(const std::string& bytes) {
    return readElfLinks([&](std::uint64_t offset, void* buffer, std::size_t size) {
        // The order of the two tests matters: once offset is known to lie within the bytes, the
        // subtraction cannot wrap, whereas offset + size could for huge values taken from a spoilt
        // header.
        if (offset > bytes.size() || size > bytes.size() - offset) return false;
        std::memcpy(buffer, bytes.data() + offset, size);
        return true;
    });
}

std::optional<ElfLinks> linksOfPath(const char* path) {
    const int fd = direct::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    const auto read = readElfLinks([fd](std::uint64_t offset, void* buffer, std::size_t size) {
        // A short read counts as a failure, so the reader is not told that a half-filled buffer is
        // good.
        return direct::pread(fd, buffer, size, static_cast<off_t>(offset)) ==
               static_cast<ssize_t>(size);
    });
    direct::close(fd);
    return read;
}

TEST(ElfLinksReader, ReadsTheTestProgramsOwnLinks) {
    const auto own = linksOfPath("/proc/self/exe");
    ASSERT_TRUE(own);
    EXPECT_FALSE(own->interpreter.empty());
    EXPECT_NE(std::find(own->needed.begin(), own->needed.end(), "libc.so.6"), own->needed.end());
    // Not every distribution or architecture has this path, so a libc that cannot be opened is
    // passed over.
    const auto libc = linksOfPath("/lib/x86_64-linux-gnu/libc.so.6");
    if (libc) {
        EXPECT_EQ(libc->soname, "libc.so.6");
    }
}

TEST(ElfLinksReader, HostileHeadersReadAsNothing) {
    // The image has its file header at 0, two program headers at 64, three dynamic entries at 1024
    // and the string table at 2048. The PT_LOAD segment maps addresses 0 to 4095 onto the same
    // file offsets, so the table's address 2048 is also its place in the file.
    std::string file(4096, '\0');
    auto* header = reinterpret_cast<Elf64_Ehdr*>(file.data());
    std::memcpy(header->e_ident, ELFMAG, SELFMAG);
    header->e_ident[EI_CLASS] = ELFCLASS64;
    header->e_ident[EI_DATA] = ELFDATA2LSB;
    header->e_phentsize = sizeof(Elf64_Phdr);
    header->e_phoff = 64;
    header->e_phnum = 2;
    auto* segments = reinterpret_cast<Elf64_Phdr*>(file.data() + 64);
    segments[0] = {PT_LOAD, 0, 0, 0, 0, 4096, 4096, 4096};
    // The 48 bytes are exactly the three 16-byte entries set below.
    segments[1] = {PT_DYNAMIC, 0, 1024, 1024, 1024, 48, 48, 8};
    auto* dynamic = reinterpret_cast<Elf64_Dyn*>(file.data() + 1024);
    dynamic[0] = {DT_STRTAB, {2048}};
    dynamic[1] = {DT_STRSZ, {16}};
    // Offset 1 skips the NUL that opens the string table and lands on libkit.so.
    dynamic[2] = {DT_NEEDED, {1}};
    std::memcpy(file.data() + 2048, "\0libkit.so\0", 11);
    // The unspoilt image must read well first, or the refusals below could come from a mistake in
    // building it.
    ASSERT_TRUE(linksOf(file));
    EXPECT_EQ(linksOf(file)->needed, std::vector<std::string>{"libkit.so"});

    struct Case {
        const char* what;
        void (*spoil)(std::string&);
    };
    // Each case changes one field of a good copy. 60000 headers of 56 bytes would end at 3360064,
    // far past the 4096-byte file; name offset 99 lies outside the 16-byte string table; address
    // 1ull << 40 is not covered by the one PT_LOAD segment.
    const Case cases[] = {
        {"too many program headers",
         [](std::string& f) { reinterpret_cast<Elf64_Ehdr*>(f.data())->e_phnum = 60000; }},
        {"a string table past the file's end",
         [](std::string& f) {
             reinterpret_cast<Elf64_Dyn*>(f.data() + 1024)[1].d_un.d_val = 1u << 30;
         }},
        {"a name outside the string table",
         [](std::string& f) { reinterpret_cast<Elf64_Dyn*>(f.data() + 1024)[2].d_un.d_val = 99; }},
        {"a string table that maps nowhere",
         [](std::string& f) {
             reinterpret_cast<Elf64_Dyn*>(f.data() + 1024)[0].d_un.d_ptr = 1ull << 40;
         }},
        {"a 32-bit file", [](std::string& f) { f[EI_CLASS] = ELFCLASS32; }},
    };
    for (const auto& c : cases) {
        std::string spoilt = file;
        c.spoil(spoilt);
        EXPECT_FALSE(linksOf(spoilt)) << c.what;
    }
}

TEST(UnlinkedImages, NoneInTheTestProgramItself) {
    // A host that preloads a library into every program (or a run under LD_PRELOAD) has one.
    std::ifstream preload("/etc/ld.so.preload");
    // The peek tells an empty preload file, which loads nothing, from one with content; an empty
    // one does not skip the test.
    if (std::getenv("LD_PRELOAD") || (preload && preload.peek() != EOF))
        GTEST_SKIP() << "this host preloads libraries";
    EXPECT_EQ(LinuxDevice().unlinkedImages(), std::vector<std::string>{});
}

}  // namespace
}  // namespace tarnwick
