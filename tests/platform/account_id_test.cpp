#include <gtest/gtest.h>
#include <pwd.h>
#include <stdio.h>

#include <string>

#include "platform/linux/startup/trace_parsers.hpp"

namespace tarnwick {
namespace {

// The id the C library reads from a passwd line holding the field, with the parser that serves
// getent and every login (fgetpwent shares it with the files module), or nothing when it skips
// the line.
std::optional<std::uint32_t> systemReading(const std::string& field) {
    std::string line = "probe:x:" + field + ":0::/root:/bin/sh\n";
    FILE* stream = ::fmemopen(line.data(), line.size(), "r");
    if (!stream) return std::nullopt;
    const passwd* entry = ::fgetpwent(stream);
    std::optional<std::uint32_t> id;
    if (entry) id = entry->pw_uid;
    ::fclose(stream);
    return id;
}

TEST(AccountId, ReadsEverySpellingAsTheSystemDoes) {
    const struct {
        std::string field;
        std::optional<std::uint32_t> id;
    } cases[] = {
        {"0", 0},
        {"00", 0},
        {"+0", 0},
        {"-0", 0},
        {" 0", 0},
        {"\t0", 0},
        {"\v0", 0},
        {" +7", 7},
        {"007", 7},
        {"08", 8},
        {"4294967295", 4294967295u},
        {"4294967296", {}},
        {"-1", {}},
        {"-4294967296", {}},
        {"0x0", {}},
        {"1e0", {}},
        {"0 ", {}},
        {"+ 0", {}},
        {"+-0", {}},
        {"", {}},
        {"18446744073709551615", {}},
    };
    for (const auto& [field, id] : cases) {
        EXPECT_EQ(linux_text::accountId(field), id) << "'" << field << "'";
        EXPECT_EQ(systemReading(field), id) << "the C library reads '" << field << "' otherwise";
    }
}

TEST(AccountId, AnAccountWrittenAsZeroByAnotherSpellingIsRoot) {
    const auto accounts = linux_text::accounts(
        "root:x:0:0::/root:/bin/sh\n"
        "toor:x:00:0::/root:/bin/sh\n"
        "sign:x:+0:0::/root:/bin/sh\n"
        "skip:x:0x0:0::/root:/bin/sh\n",
        std::nullopt);
    ASSERT_EQ(accounts.size(), 3u);
    for (const auto& account : accounts)
        EXPECT_EQ(account.user, 0u) << account.name;
}

}  // namespace
}  // namespace tarnwick
