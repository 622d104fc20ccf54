#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <type_traits>

#include "platform/darwin.hpp"
#include "platform/device.hpp"
#include "platform/records.hpp"

namespace tarnwick {
namespace {

template <auto Found, auto Libc>
constexpr bool kSameFunction = std::is_same_v<std::integral_constant<decltype(Found), Found>,
                                              std::integral_constant<decltype(Libc), Libc>>;

// Inside the project's namespace an unqualified C library call is the C library's: no platform
// header declares a name that hides it (the platform's own calls say darwin::).
static_assert(kSameFunction<&stat, &::stat>);
static_assert(kSameFunction<&lstat, &::lstat>);
static_assert(kSameFunction<&uname, &::uname>);
static_assert(kSameFunction<&getpid, &::getpid>);
static_assert(kSameFunction<&time, &::time>);
static_assert(kSameFunction<&getloadavg, &::getloadavg>);
static_assert(std::is_same_v<pid_t, ::pid_t>);

TEST(PlatformNames, DarwinCallsAreQualified) {
    EXPECT_EQ(getpid(), ::getpid());
}

}  // namespace
}  // namespace tarnwick
