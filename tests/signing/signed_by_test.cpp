#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "process/signer.hpp"
#include "support/test_support.hpp"

namespace tarnwick {
namespace {

using Bytes = std::vector<std::uint8_t>;

// An empty signature slot: the 8-byte header of a wrapper and no CMS.
const Bytes kEmptyWrapper{0xFA, 0xDE, 0x0B, 0x01, 0, 0, 0, 8};

// codesign tells an ad hoc slice from an unsigned one; the process screen keeps its own texts.
TEST(SignedBy, CodesignNamesAdHocAndLinkerSignedSlices) {
    const struct {
        std::optional<Bytes> wrapper;
        std::uint32_t flags;
        const char* codesign;
        const char* processScreen;
    } cases[] = {
        {std::nullopt, CS_ADHOC, "ad hoc", "not signed"},
        {std::nullopt, CS_ADHOC | kLinkerSignedFlag, "ad hoc, linker-signed", "not signed"},
        {std::nullopt, 0, "not signed", "not signed"},
        {kEmptyWrapper, 0, "ad hoc", "adhoc"},
        {kEmptyWrapper, CS_ADHOC | kLinkerSignedFlag, "ad hoc, linker-signed", "adhoc"},
    };
    for (const auto& [wrapper, flags, codesign, processScreen] : cases) {
        const auto view = wrapper ? std::optional<BlobView>(*wrapper) : std::nullopt;
        EXPECT_EQ(codeSignerValue(view, flags), Value::string(codesign)) << codesign;
        EXPECT_EQ(signerValue(view), Value::string(processScreen)) << processScreen;
    }
}

TEST(SignedBy, ALinkerSignedFileReadsTheSameAsTextAndJson) {
    std::string image = testing::adHocSignedMachO("org.example.linked", {});
    // The code directory's flags: after the 64-byte image head, the SuperBlob's 20-byte index
    // and the directory's magic, length and version.
    constexpr std::size_t kFlags = 64 + 20 + 12;
    image[kFlags + 1] = 0x02;  // 0x00020002: linker-signed, ad hoc
    const std::string file = ::testing::TempDir() + "/linker-signed-" + std::to_string(::getpid());
    std::ofstream(file, std::ios::binary) << image;
    const auto run = [&](const std::string& options) {
        return testing::shell(testing::quoted(TARNWICK_BINARY) + " codesign " + options +
                              testing::quoted(file) + " --log /dev/null 2>&1");
    };
    const auto text = run("--verify ");
    EXPECT_EQ(text.status, 0) << text.out;
    EXPECT_NE(text.out.find("  Signed by            ad hoc, linker-signed\n"), std::string::npos)
        << text.out;
    EXPECT_NE(run("--json ").out.find(R"("Signed by":"ad hoc, linker-signed")"), std::string::npos);
    std::filesystem::remove(file);
}

}  // namespace
}  // namespace tarnwick
