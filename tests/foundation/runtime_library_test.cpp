#include <gtest/gtest.h>

#include "foundation/crypto_library.hpp"
#include "foundation/zip_library.hpp"

namespace tarnwick {
namespace {

// The libraries opened at run time: the ones the program was built against bind every function,
// and one that cannot be opened, or lacks a function, is a reason, not a crash.
TEST(RuntimeLibraries, LoadTheBuiltAgainstLibraryOrSayWhyNot) {
    ASSERT_NE(CryptoLibrary::get(), nullptr) << CryptoLibrary::problem();
    EXPECT_EQ(CryptoLibrary::problem(), "");
    EXPECT_NE(CryptoLibrary::get()->EVP_sha256(), nullptr);
    ASSERT_NE(ZipLibrary::get(), nullptr) << ZipLibrary::problem();
    EXPECT_EQ(ZipLibrary::problem(), "");

    std::string problem;
    EXPECT_FALSE(CryptoLibrary::load("libtarnwick-absent.so.0", problem));
    EXPECT_NE(problem.find("cannot load libtarnwick-absent.so.0"), std::string::npos) << problem;
    EXPECT_FALSE(CryptoLibrary::load("libm.so.6", problem));
    EXPECT_EQ(problem, "libm.so.6 lacks BIO_new_mem_buf");
    EXPECT_FALSE(ZipLibrary::load("libtarnwick-absent.so.0", problem));
    EXPECT_NE(problem.find("cannot load libtarnwick-absent.so.0"), std::string::npos) << problem;
    EXPECT_FALSE(ZipLibrary::load("libm.so.6", problem));
    EXPECT_EQ(problem, "libm.so.6 lacks zip_open");
}

}  // namespace
}  // namespace tarnwick
