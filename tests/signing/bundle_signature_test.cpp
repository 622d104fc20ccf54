/*
 * Writes a signed bundle to a scratch folder, alters it and compares the reported problems with an
 * exact list. verify() rebuilds the bundle from app_, runs the caller's change, opens the folder
 * as a FolderTree and hands it to reportBundle, which puts the outer bundle's report first and
 * those of nested code after it. Whatever is to be signed goes into app_ before verify() is
 * called; what happens after signing goes into the callback.
 */
#include "signing/bundle_signature.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "foundation/folder_tree.hpp"
#include "support/test_bundle.hpp"
#include "support/test_support.hpp"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using testing::TestBundle;
using Problems = std::vector<std::string>;

class BundleSignature : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ = testing::scratchFolder("tarnwick-bundle");
        fs::remove_all(root_);
        app_.resources = {{"Resources/a.txt", "alpha"},
                          {"Resources/b.txt", "beta"},
                          {"optional/extra.txt", "maybe"}};
        app_.links = {{"Resources/current", "a.txt"}};
    }
    void TearDown() override { fs::remove_all(root_); }

    // The reports of the bundle as written, after a change to its files.
    std::vector<SignatureReport> verify(const std::function<void(const fs::path&)>& change = {}) {
        // Starting from an empty folder keeps one case's change from reaching the next, since a
        // test may call verify() many times.
        fs::remove_all(root_);
        app_.writeTo(root_);
        if (change) change(root_);
        // Opened only after the change, so the tree sees the altered files.
        FolderTree tree(root_);
        std::vector<SignatureReport> reports;
        reportBundle(tree, "", "Demo.app", reports);
        return reports;
    }
    static Problems problemsOf(const SignatureReport& report) {
        // A bundle that could not be examined has no details, just one problem. Wrapping that in a
        // list lets both outcomes be compared alike, as the case of the Info.plist without an
        // executable needs.
        if (!report.details) return {report.problem};
        return stringsOf(report.details->find("Problems"));
    }

    fs::path root_;
    TestBundle app_;
};

TEST_F(BundleSignature, AnUntouchedBundleVerifiesWithItsLinksListed) {
    const auto reports = verify();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(reports[0].verified()) << ::testing::PrintToString(problemsOf(reports[0]));
    EXPECT_EQ(reports[0].title(), "Demo.app (arm64)");
    EXPECT_EQ(*reports[0].details->find("Executable")->asString(), "Contents/MacOS/Demo");
    EXPECT_EQ(*reports[0].details->find("Resources")->asString(), "valid");
    EXPECT_EQ(stringsOf(reports[0].details->find("Symbolic Links")),
              Problems{"Contents/Resources/current -> a.txt"});
}

// Replaces the whole content, as an ofstream truncates by default, but does not create missing
// folders. The temporary stream closes at the end of the statement, so the bytes are in the file
// before the tree is opened.
void write(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

TEST_F(BundleSignature, EveryChangeAfterSigningIsNamed) {
    const struct {
        const char* what;
        std::function<void(const fs::path&)> change;
        // Compared whole and in order, so an unexpected extra finding fails the case too. The link
        // out gives two: from Contents/Resources, ../../../etc climbs past the bundle's root, and
        // the link itself was never sealed.
        Problems problems;
    } cases[] = {
        {"changed",
         [](const fs::path& r) { write(r / "Contents/Resources/a.txt", "ALPHA"); },
         {"resource Resources/a.txt was changed after signing"}},
        {"removed",
         [](const fs::path& r) { fs::remove(r / "Contents/Resources/b.txt"); },
         {"resource Resources/b.txt is missing"}},
        {"added",
         [](const fs::path& r) { write(r / "Contents/Resources/c.txt", "new"); },
         {"resource Resources/c.txt was added after signing"}},
        {"retargeted",
         [](const fs::path& r) {
             // create_symlink throws if the path exists, so the old link has to go first. The new
             // target is relative to the link's own folder.
             fs::remove(r / "Contents/Resources/current");
             fs::create_symlink("b.txt", r / "Contents/Resources/current");
         },
         {"symbolic link Resources/current leads to \"b.txt\", sealed as \"a.txt\""}},
        {"link out",
         [](const fs::path& r) { fs::create_symlink("../../../etc", r / "Contents/Resources/x"); },
         {"symbolic link Resources/x leads out of the bundle",
          "resource Resources/x was added after signing"}},
        {"property list",
         [](const fs::path& r) { write(r / "Contents/Info.plist", "<plist><dict/></plist>"); },
         {"its Info.plist names no CFBundleExecutable"}},
        {"seal",
         [](const fs::path& r) {
             // A trailing space leaves the property list readable but changes its hash, so the
             // resources still match and only the seal is reported.
             std::ofstream(r / "Contents/_CodeSignature/CodeResources", std::ios::app) << " ";
         },
         {"the resource seal was changed after signing"}},
        {"no seal",
         [](const fs::path& r) { fs::remove_all(r / "Contents/_CodeSignature"); },
         {"the signed resource seal is missing",
          "the resources are not sealed: there is no Contents/_CodeSignature/CodeResources"}},
        {"file at the root",
         [](const fs::path& r) { write(r / "notes.txt", "beside Contents"); },
         {"unsealed content in the bundle root: notes.txt"}},
        {"folder and link at the root",
         [](const fs::path& r) {
             // Only the top level is named: Extra gets one line and the folder deep inside it
             // none. Demo is listed before Extra although it is created after it.
             fs::create_directories(r / "Extra/deep");
             fs::create_symlink("Contents/MacOS/Demo", r / "Demo");
         },
         {"unsealed content in the bundle root: Demo",
          "unsealed content in the bundle root: Extra"}},
        {"omitted and optional",
         [](const fs::path& r) {
             // Neither change counts: the seal leaves out .DS_Store, and the file under optional
             // may be absent. The empty list shows that nothing else is raised either.
             write(r / "Contents/Resources/.DS_Store", "finder");
             fs::remove(r / "Contents/optional/extra.txt");
         },
         {}},
    };
    for (const auto& [what, change, problems] : cases) {
        const auto reports = verify(change);
        ASSERT_EQ(reports.size(), 1u) << what;
        EXPECT_EQ(problemsOf(reports[0]), problems) << what;
    }
}

TEST_F(BundleSignature, AChangedInformationListBreaksTheSignatureThatBindsIt) {
    const auto reports = verify([](const fs::path& r) {
        // CFBundleExecutable stays as it was, because a list without it ends the examination
        // before the signature is compared. Only the identifier differs.
        std::string info = toXmlPropertyList(
            Value::dictionary({{"CFBundleExecutable", Value::string("Demo")},
                               {"CFBundleIdentifier", Value::string("org.example.Other")}}));
        write(r / "Contents/Info.plist", info);
    });
    EXPECT_EQ(problemsOf(reports.at(0)),
              Problems{"the information property list was changed after signing"});
}

TEST_F(BundleSignature, NestedCodeIsVerifiedInTurnAndMustBeTheCodeSealed) {
    TestBundle kit;
    kit.contents = "";
    kit.executable = "Kit";
    kit.resources = {{"strings.txt", "hello"}};
    // The key is the path within the app's contents folder. It comes back in the problems of the
    // app, while the nested report's title holds the full path.
    app_.nested = {{"Frameworks/Kit.framework", kit}};
    auto reports = verify();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_TRUE(reports[0].verified()) << ::testing::PrintToString(problemsOf(reports[0]));
    EXPECT_EQ(reports[1].title(), "Demo.app/Contents/Frameworks/Kit.framework (arm64)");
    EXPECT_TRUE(reports[1].verified()) << ::testing::PrintToString(problemsOf(reports[1]));

    // Another genuine signature in its place: valid itself, but not the one the app sealed.
    reports = verify([](const fs::path& r) {
        write(r / "Contents/Frameworks/Kit.framework/Kit",
              testing::adHocSignedMachO("org.example.Other", {}));
    });
    EXPECT_EQ(problemsOf(reports.at(0)),
              Problems{"nested code Frameworks/Kit.framework is not the code that was sealed"});
    // The replacement's own report finds neither the property list nor the seal bound to its
    // signature. The extra parentheses keep the comma between the braces from splitting the
    // macro's arguments.
    EXPECT_EQ(problemsOf(reports.at(1)),
              (Problems{"the information property list is not bound to the signature",
                        "the resource seal is not bound to the signature"}));

    reports = verify([](const fs::path& r) {
        write(r / "Contents/Frameworks/Kit.framework/strings.txt", "changed");
    });
    EXPECT_EQ(problemsOf(reports.at(1)),
              Problems{"resource strings.txt was changed after signing"});
    // The app seals the kit's code and not each file in it. A changed resource therefore shows in
    // the kit's own report, while its executable is still the sealed one and the app verifies.
    EXPECT_TRUE(reports.at(0).verified());
}

TEST_F(BundleSignature, CodeThatTwoSealsNameIsVerifiedOnce) {
    TestBundle inner;
    inner.contents = "";
    inner.executable = "B";
    TestBundle outer;
    outer.contents = "";
    outer.executable = "A";
    outer.nested.emplace("Frameworks/B.framework", inner);
    app_.nested.emplace("Frameworks/A.framework", outer);
    // The same inner bundle is sealed twice, by A and by the app directly. Following both seals
    // without remembering the path would give four reports and not three.
    app_.nested.emplace("Frameworks/A.framework/Frameworks/B.framework", inner);
    const auto reports = verify();
    ASSERT_EQ(reports.size(), 3u);
    for (const auto& report : reports)
        EXPECT_TRUE(report.verified()) << report.title();
    EXPECT_EQ(reports[2].title(),
              "Demo.app/Contents/Frameworks/A.framework/Frameworks/B.framework (arm64)");
}

// A plug-in holding a plug-in, `levels` deep.
TestBundle plugIns(int levels) {
    TestBundle plugIn;
    plugIn.contents = "";
    // Zero levels is a plug-in with nothing inside, so plugIns(n) makes n + 1 bundles, one within
    // the other.
    if (levels > 0) plugIn.nested.emplace("PlugIns/P.bundle", plugIns(levels - 1));
    return plugIn;
}

TEST_F(BundleSignature, NestingIsFollowedOnlySoDeep) {
    app_.nested.emplace("PlugIns/P.bundle", plugIns(kMaxBundleDepth));
    const auto reports = verify();
    // With a limit of 8, plugIns(8) gives nine plug-ins and the app makes ten, which is the limit
    // plus 2. The innermost lies at depth 9, one too deep, and still gets a report that says so.
    ASSERT_EQ(reports.size(), static_cast<std::size_t>(kMaxBundleDepth) + 2);
    EXPECT_EQ(reports.back().problem, "nested more than 8 levels deep: not verified");
}

}  // namespace
}  // namespace tarnwick
