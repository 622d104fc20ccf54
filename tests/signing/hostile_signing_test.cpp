// Crafted hostile bundles and archives: each must be answered with a named problem, quickly and
// in bounded memory. Their speed is measured in bench/; the tests only say what is reported.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "foundation/folder_tree.hpp"
#include "foundation/zip_tree.hpp"
#include "signing/bundle_signature.hpp"
#include "signing/provisioning_profile.hpp"
#include "signing/verification_budget.hpp"
#include "support/test_bundle.hpp"
#include "support/test_support.hpp"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using testing::TestBundle;
using Problems = std::vector<std::string>;

class HostileBundle : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ = testing::scratchFolder("tarnwick-hostile");
        fs::remove_all(root_);
        app_.resources = {{"Resources/" + std::string(250, 'a'), "alpha"}};
    }
    void TearDown() override { fs::remove_all(root_); }

    std::vector<SignatureReport> verify() {
        fs::remove_all(root_);
        app_.writeTo(root_);
        FolderTree tree(root_);
        std::vector<SignatureReport> reports;
        reportBundle(tree, "", "Demo.app", reports);
        return reports;
    }
    static Problems problemsOf(const SignatureReport& report) {
        if (!report.details) return {report.problem};
        return stringsOf(report.details->find("Problems"));
    }

    fs::path root_;
    TestBundle app_;
};

TEST_F(HostileBundle, ASealRuleTheMatcherRefusesIsNamedAndTheRestStillApply) {
    const struct {
        const char* pattern;
        const char* refusal;  // how the problem ends, or "" for a rule that is usable
    } cases[] = {
        {"(|)(\\1\\1)*", "invalid escape sequence: \\1"},
        {"(a*)*\\1$", "invalid escape sequence: \\1"},
        {"((a{1,100}){1,100}){1,100}", "{1,100}"},
        {"(a*)*$", ""},  // exponential for a backtracking matcher, linear here
        {"(a|aa)+$", ""},
    };
    for (const auto& [pattern, refusal] : cases) {
        app_.rules.set(pattern, Value::boolean(true));
        const auto reports = verify();
        app_.rules = TestBundle().rules;
        ASSERT_EQ(reports.size(), 1u) << pattern;
        const Problems problems = problemsOf(reports[0]);
        if (*refusal == '\0') {
            EXPECT_TRUE(reports[0].verified())
                << pattern << ": " << ::testing::PrintToString(problems);
            continue;
        }
        // The refused rule is named, and the others still seal the resources.
        ASSERT_EQ(problems.size(), 1u) << pattern << ": " << ::testing::PrintToString(problems);
        EXPECT_TRUE(problems[0].starts_with("the seal's rule \"" + std::string(pattern) +
                                            "\" cannot be used: "))
            << problems[0];
        EXPECT_TRUE(problems[0].ends_with(refusal)) << problems[0];
    }
}

TEST_F(HostileBundle, TheRunsBudgetStopsHashingAndSaysWhere) {
    app_.resources = {{"Resources/large.bin", std::string(1 << 20, 'x')}};
    {
        const VerificationBudget budget(1 << 16);
        const auto reports = verify();
        ASSERT_TRUE(budget.reached());
        EXPECT_EQ(budget.verdict(),
                  "not verified: the budget of 65536 bytes was reached at "
                  "Contents/Resources/large.bin");
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_FALSE(reports[0].verified());
        EXPECT_THAT(problemsOf(reports[0]),
                    ::testing::Contains("resource Resources/large.bin " + budget.verdict()));
    }
    {
        // The budget is shared: the executable's pages, hashed after the seal, find it spent.
        const VerificationBudget budget((1 << 20) + 10);
        const auto reports = verify();
        ASSERT_TRUE(budget.reached());
        EXPECT_EQ(budget.verdict(),
                  "not verified: the budget of 1048586 bytes was reached at Demo.app");
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(*reports[0].details->find("Code Hashes")->asString(), budget.verdict());
    }
    const VerificationBudget enough(8 << 20);
    EXPECT_TRUE(verify().at(0).verified());
    EXPECT_FALSE(enough.reached());
    // The command says so and fails; raised, the same bundle verifies.
    const std::string codesign = testing::quoted(TARNWICK_BINARY) + " codesign --verify " +
                                 testing::quoted(root_.string()) + " --budget ";
    const auto spent = testing::shell(codesign + "64K 2>&1 >/dev/null");
    EXPECT_EQ(spent.status, 1);
    EXPECT_NE(spent.out.find("tarnwick: not verified: the budget of 65536 bytes was reached at "
                             "Contents/Resources/large.bin\n"),
              std::string::npos)
        << spent.out;
    EXPECT_EQ(testing::shell(codesign + "2M >/dev/null 2>&1").status, 0);
}

TEST_F(HostileBundle, AFileSwappedForALinkAfterTheListingIsNeverReadThrough) {
    const std::string name = "Resources/" + std::string(250, 'a');
    app_.writeTo(root_);
    FolderTree tree(root_);
    const fs::path outside = root_.parent_path() / (root_.filename().string() + "-outside");
    fs::create_directories(outside);
    std::ofstream(outside / "secret") << "outside";
    // The file itself, then a folder on its way.
    fs::remove(root_ / "Contents" / name);
    fs::create_symlink(outside / "secret", root_ / "Contents" / name);
    std::string problem;
    EXPECT_EQ(tree.open("Contents/" + name, problem), nullptr);
    EXPECT_EQ(problem, kReplacedByLink);
    fs::rename(root_ / "Contents" / "Resources", outside / "Resources");
    fs::create_symlink(outside / "Resources", root_ / "Contents" / "Resources");
    problem.clear();
    EXPECT_EQ(tree.open("Contents/" + name, problem), nullptr);
    EXPECT_EQ(problem, kReplacedByLink);
    std::vector<SignatureReport> reports;
    reportBundle(tree, "", "Demo.app", reports);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_THAT(problemsOf(reports[0]),
                ::testing::Contains("resource " + name + " " + kReplacedByLink));
    fs::remove_all(outside);
}

// An archive whose entries overlap: N local headers, then the compressed bytes, and every
// entry's compressed range runs from its own header to the end of those bytes, so the entries
// share them. Each entry claims 1000 times its compressed size, which deflate can give; all of
// them together claim far more than the archive's bytes can hold.
std::string overlappingArchive(std::size_t entries) {
    constexpr std::uint32_t kData = 64 * 1024;
    constexpr std::uint32_t kHeader = 30 + 10;  // a local header and its 10-character name
    std::string out;
    const auto put = [](std::string& to, std::uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            to += static_cast<char>((value >> (8 * i)) & 0xff);
    };
    const auto name = [](std::size_t i) {
        return "Payload/" + std::string(1, static_cast<char>('0' + i / 10)) +
               static_cast<char>('0' + i % 10);
    };
    const auto compressed = [&](std::size_t i) {
        return static_cast<std::uint32_t>((entries - 1 - i) * kHeader + kData);
    };
    // The fields local and central headers share, from the version needed to the name length.
    const auto shared = [&](std::string& to, std::size_t i) {
        put(to, 20, 2);
        put(to, 0, 2);
        put(to, 8, 2);  // deflated
        put(to, 0, 4);
        put(to, 0, 4);
        put(to, compressed(i), 4);
        put(to, std::uint64_t{1000} * compressed(i), 4);
        put(to, 10, 2);
        put(to, 0, 2);
    };
    for (std::size_t i = 0; i < entries; ++i) {
        out += "PK\x03\x04";
        shared(out, i);
        out += name(i);
    }
    out += std::string(kData, 'k');
    const std::size_t directory = out.size();
    for (std::size_t i = 0; i < entries; ++i) {
        out += "PK\x01\x02";
        put(out, 20, 2);
        shared(out, i);
        put(out, 0, 6);  // comment length, disk, internal attributes
        put(out, 0, 4);  // external attributes
        put(out, i * kHeader, 4);
        out += name(i);
    }
    const std::size_t directorySize = out.size() - directory;
    out += "PK\x05\x06";
    put(out, 0, 4);
    put(out, entries, 2);
    put(out, entries, 2);
    put(out, directorySize, 4);
    put(out, directory, 4);
    put(out, 0, 2);
    return out;
}

TEST(HostileArchive, OverlappingEntriesCannotMultiplyTheExpansion) {
    const std::string one = overlappingArchive(1);
    EXPECT_EQ(
        ZipTree(std::span(reinterpret_cast<const std::uint8_t*>(one.data()), one.size())).problem(),
        "");
    const std::string bomb = overlappingArchive(30);
    EXPECT_EQ(ZipTree(std::span(reinterpret_cast<const std::uint8_t*>(bomb.data()), bomb.size()))
                  .problem(),
              "its entries would expand to more than 1032 times the archive's own size: more "
              "than any compression gives");
}

// An archive of one empty stored entry with the given name.
std::string archiveOfOneEntry(const std::string& name) {
    const auto put = [](std::string& to, std::uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            to += static_cast<char>((value >> (8 * i)) & 0xff);
    };
    // Version needed, flags, method (stored), time and date, digest, sizes, name length, extra.
    const auto shared = [&](std::string& to) {
        put(to, 20, 2);
        put(to, 0, 2);
        put(to, 0, 2);
        put(to, 0, 4);
        put(to, 0, 4);
        put(to, 0, 4);
        put(to, 0, 4);
        put(to, name.size(), 2);
        put(to, 0, 2);
    };
    std::string out = "PK\x03\x04";
    shared(out);
    out += name;
    const std::size_t directory = out.size();
    out += "PK\x01\x02";
    put(out, 20, 2);
    shared(out);
    put(out, 0, 6);  // comment length, disk, internal attributes
    put(out, 0, 4);  // external attributes
    put(out, 0, 4);  // the local header's offset
    out += name;
    const std::size_t directorySize = out.size() - directory;
    out += "PK\x05\x06";
    put(out, 0, 4);
    put(out, 1, 2);
    put(out, 1, 2);
    put(out, directorySize, 4);
    put(out, directory, 4);
    put(out, 0, 2);
    return out;
}

// Each folder an entry lies in is a path of the tree: one entry 32,000 folders deep once made
// 32,000 paths of up to 64 KB each, a gigabyte. The names are bounded together.
TEST(HostileArchive, AnEntryThousandsOfFoldersDeepIsBoundedByItsNames) {
    std::string deep;
    for (int i = 0; i < 32000; ++i)
        deep += "a/";
    const std::string archive = archiveOfOneEntry(deep + "f");
    const ZipTree tree(
        std::span(reinterpret_cast<const std::uint8_t*>(archive.data()), archive.size()));
    EXPECT_EQ(tree.problem(),
              "its file and folder names add up to more than 64 MiB; the rest were not read");
    EXPECT_LT(tree.entries().size(), 9000u);
    const std::string shallow = archiveOfOneEntry("Payload/Demo.app/Info.plist");
    EXPECT_EQ(
        ZipTree(std::span(reinterpret_cast<const std::uint8_t*>(shallow.data()), shallow.size()))
            .entries()
            .size(),
        3u);
}

TEST(HostileProfile, ManyGrantedChoicesAreLookedUpAsASet) {
    Value::Array choices{Value::string("TEAM.shared.*")};
    Value::Array wanted{Value::string("TEAM.shared.anything")};
    for (int i = 0; i < 50000; ++i) {
        choices.push_back(Value::string("TEAM.group." + std::to_string(i)));
        wanted.push_back(Value::string("TEAM.group." + std::to_string(49999 - i)));
    }
    ProvisioningProfile profile;
    profile.signatureHolds = true;
    profile.entitlements = Value::dictionary({{"keychain-access-groups", Value::array(choices)}});
    const auto problemsFor = [&](const Value::Array& asked) {
        const Value entitlements =
            Value::dictionary({{"keychain-access-groups", Value::array(asked)}});
        return provisioningProblems(profile, "", &entitlements, 0);
    };
    EXPECT_EQ(problemsFor(wanted), Problems{});
    wanted.push_back(Value::string("TEAM.group"));
    EXPECT_EQ(problemsFor(wanted),
              Problems{"entitlement keychain-access-groups asks for more than the provisioning "
                       "profile grants"});
}

}  // namespace
}  // namespace tarnwick
