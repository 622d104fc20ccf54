/*
 * Runs the built program through a shell and checks its exit status and printed text for each
 * command. A small helper joins standard error to the output and discards the diagnostic log;
 * tests that need other redirections, a set COLUMNS or a very long argument start the program
 * themselves. Where figures must hold still, a recorded sample device is named; other runs read
 * the host itself. Status 0 means success, 1 a finding, a difference or failed work, and 2 misuse
 * or input that cannot be used. Files written here carry the process id in their path, so that
 * test processes running side by side do not meet.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "foundation/text.hpp"
#include "support/test_bundle.hpp"
#include "support/test_support.hpp"
#include "tui/text_layout.hpp"

namespace tarnwick {
namespace {

using testing::Outcome;
using testing::shell;

// Runs the real program with the given arguments; standard error joins standard output.
Outcome tarnwick(const std::string& arguments) {
    // The arguments reach the shell as they are, so callers quote paths and titles that hold
    // blanks. The log option comes last, which matters twice: after an option without its value
    // the next word is --log, and after a bare -- both log words count as plain arguments.
    return shell(testing::quoted(TARNWICK_BINARY) + " " + arguments + " --log /dev/null 2>&1");
}

TEST(TarnwickCommand, AboutScreenAsTextAndJson) {
    const Outcome text = tarnwick("show about");
    ASSERT_EQ(text.status, 0) << text.out;
    // The line breaks inside the needles pin each header to a line of its own, so the title on the
    // first line cannot stand in for the ABOUT header.
    for (const char* expected : {"About\n", "\nABOUT\n", "\nAPP INFORMATION\n", "Vexmoor GmbH",
                                 "Tarnwick", "https://www.vexmoor.example/  >"}) {
        EXPECT_NE(text.out.find(expected), std::string::npos) << expected;
    }
    const Outcome json = tarnwick("show about --json");
    ASSERT_EQ(json.status, 0);
    // The first section has an empty header, so a reader of the JSON must accept sections without
    // a name.
    EXPECT_NE(json.out.find(R"x({"format":1,"title":"About","sections":[{"header":"","rows":)x"),
              std::string::npos);
    EXPECT_NE(json.out.find(R"x("header":"ABOUT")x"), std::string::npos);
    EXPECT_NE(json.out.find(R"x("header":"APP INFORMATION")x"), std::string::npos);
    // The value ends in a parenthesis followed by a quote, which would close a plain raw string;
    // the x delimiter keeps the needle whole.
    EXPECT_NE(json.out.find(R"x("title":"Version","value":"0.1.0 (1)")x"), std::string::npos)
        << json.out;
    // The build date is a date alone: no time of day.
    const std::string needle = R"x("title":"Build Date","value":")x";
    const auto at = json.out.find(needle);
    ASSERT_NE(at, std::string::npos);
    // The date is what lies between the needle's end and the next quote. The assertion before this
    // must stop the test when the needle is absent, or the sum would start from npos.
    const auto start = at + needle.size();
    const std::string date = json.out.substr(start, json.out.find('"', start) - start);
    EXPECT_EQ(date.find(':'), std::string::npos) << date;
    // An empty value would pass the check for a colon as well, so the length is pinned too.
    EXPECT_EQ(date.size(), 8u) << date;
}

TEST(TarnwickCommand, FollowingRows) {
    const Outcome page = tarnwick("show about --open 'Home Page'");
    EXPECT_EQ(page.status, 0);
    // The whole output is compared: following a link prints its target on one line, with no screen
    // around it.
    EXPECT_EQ(page.out, "Home Page opens https://www.vexmoor.example/\n");
    const Outcome missing = tarnwick("show about --open Nothing");
    // A row that cannot be found counts as misuse, hence 2 and not 1, and the message names both
    // the row and the screen searched.
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.out, "tarnwick: no row 'Nothing' on the About screen\n");
    const Outcome still = tarnwick("show about --open Developer");
    EXPECT_EQ(still.status, 2);
}

// A one-shot run has one sample of each history and says so; the renderers show the screens as
// filtered, narrowed to failed facts or sorted.
TEST(TarnwickCommand, HistoriesFiltersFailedFactsAndOrders) {
    // The device option stands before the command here and after it in other tests; the program
    // takes both orders.
    const std::string taurine =
        "--device " + testing::quoted(std::string(TARNWICK_DEVICES) + "/iphone6s-taurine.plist");
    const Outcome cpu = tarnwick(taurine + " show overview --open CPU --json");
    ASSERT_EQ(cpu.status, 0) << cpu.out;
    EXPECT_TRUE(cpu.out.starts_with(R"x({"format":1,"title":"CPU busy",)x")) << cpu.out;
    EXPECT_NE(cpu.out.find(R"x("series":{"minimum":0,"maximum":100,"samples":[{"time":)x"),
              std::string::npos);
    // The needle checked just above already holds a first time, and this search starts one
    // character past it. Without that earlier check a missing time would give npos, npos + 1 wraps
    // to 0, and the second search would find nothing and pass.
    const auto firstTime = cpu.out.find(R"x("time":)x");
    EXPECT_EQ(cpu.out.find(R"x("time":)x", firstTime + 1), std::string::npos);  // exactly one
    EXPECT_NE(cpu.out.find("1: the history grows by one a second"), std::string::npos);
    EXPECT_EQ(tarnwick(taurine + " show overview --open Memory").status, 0);
    // The row is titled Used but its screen Disk used; the ten characters compared are that title
    // and its line break.
    EXPECT_EQ(tarnwick(taurine + " show overview --open Used").out.substr(0, 10), "Disk used\n");

    // The check mark belongs to facts that hold, so a single one in this output would mean that
    // the narrowing let a passed fact through.
    const Outcome failed = tarnwick(taurine + " show overview --open Jailbreak --failed-only");
    EXPECT_TRUE(failed.out.starts_with("Jailbreak · failed only\n")) << failed.out;
    EXPECT_EQ(failed.out.find("✓"), std::string::npos);
    EXPECT_NE(failed.out.find("/.installed_taurine"), std::string::npos);
    // The stock device has no failed anomaly fact, so the narrowing leaves no row, and the screen
    // must say so instead of ending after its title.
    const Outcome none = tarnwick(
        "--device " + testing::quoted(std::string(TARNWICK_DEVICES) + "/iphone6s-stock.plist") +
        " show overview --open Anomalies --failed-only");
    EXPECT_NE(none.out.find("No fact failed"), std::string::npos) << none.out;

    // A fact with no counterpart on the device is neither a pass nor green, as text and JSON.
    const std::string linux =
        "--device " + testing::quoted(std::string(TARNWICK_DEVICES) + "/debian-intruded.plist");
    const std::string facts = tarnwick(linux + " show overview --open Jailbreak").out;
    const auto rootFs = facts.find("RootFS mounted read-only");
    ASSERT_NE(rootFs, std::string::npos) << facts;
    // Only the text from the title to the end of its line is kept, because other facts on the same
    // screen may rightly carry a check mark.
    const std::string line = facts.substr(rootFs, facts.find('\n', rootFs) - rootFs);
    EXPECT_NE(line.find(" n/a"), std::string::npos) << line;
    EXPECT_EQ(line.find("✓"), std::string::npos) << line;
    EXPECT_EQ(line.find("green"), std::string::npos) << line;
    // In JSON such a fact still reads true, so a reader that counts false facts does not count it
    // as failed. The state field and the grey colour are what set it apart from a pass.
    EXPECT_NE(tarnwick(linux + " show overview --open Jailbreak --json")
                  .out.find(R"x("title":"RootFS mounted read-only","value":"","titleLines":2,)x"
                            R"x("valueLines":1,"color":"lightGrayColor","accessory":"disclosure",)x"
                            R"x("fact":true,"state":"n/a")x"),
              std::string::npos);

    // The filter ignores case: LAUNCH finds launchd. The title names the filter first and the
    // order second, and the whole output is compared, so a second matching process would fail the
    // test.
    const Outcome sorted =
        tarnwick(taurine + " show overview --open Processes --sort name --filter LAUNCH");
    EXPECT_EQ(sorted.out,
              "Processes · filter: LAUNCH · by name\n\n\n  launchd (1)                   "
              "/sbin/launchd  >\n");
    // This reads the live host, so only titles and headers are checked, not figures. The MEMORY
    // header stays for the rows that match, while the Wire row is dropped.
    const Outcome filtered = tarnwick("show overview --filter total --json");
    EXPECT_NE(filtered.out.find(R"x("notes":["filter: total"])x"), std::string::npos);
    EXPECT_NE(filtered.out.find(R"x("header":"MEMORY")x"), std::string::npos);
    EXPECT_EQ(filtered.out.find(R"x("title":"Wire")x"), std::string::npos);

    // Each pair holds the arguments and the start of the message. Only the start is compared, so a
    // message may be cut short here, as the one that ends in "name or" is.
    const std::pair<std::string, std::string> misuses[] = {
        {"facts --filter x", "tarnwick: --filter and --sort go with show"},
        {"items --failed-only", "tarnwick: --failed-only goes with show or facts"},
        {"show details --failed-only", "tarnwick: --failed-only goes with a screen of facts"},
        {"show overview --sort name", "tarnwick: --sort goes with the Processes screen"},
        {"show overview --open Processes --sort size", "tarnwick: --sort needs pid, name or"},
    };
    // The message must be the first thing printed: any screen text before it would fail the
    // comparison, since both streams arrive as one.
    for (const auto& [arguments, message] : misuses) {
        const Outcome run = tarnwick(arguments);
        EXPECT_EQ(run.status, 2) << arguments;
        EXPECT_TRUE(run.out.starts_with(message)) << arguments << ": " << run.out;
    }
}

TEST(TarnwickCommand, BadArgumentsAndDeviceFilesFailCleanlyWithStatusTwo) {
    // Names such as a, x and y need not exist, because the option mistake is what the output must
    // begin with. For "show about --device" the helper's --log is the next word, and the program
    // must not take it as the device. In the last pair both recordings are readable, as other
    // tests show, so it is their pairing that is refused.
    const std::pair<std::string, std::string> cases[] = {
        {"show", "tarnwick: show needs one screen"},
        {"show nowhere", "tarnwick: unknown screen 'nowhere'"},
        {"--bogus", "tarnwick: unknown option '--bogus'"},
        {"show about --device", "tarnwick: --device needs a value"},
        {"show about --device " + testing::quoted(testing::fixture("not-a-plist.txt")),
         "tarnwick: cannot use device file: "},
        {"show about --device /nonexistent.plist",
         "tarnwick: cannot use device file: /nonexistent.plist"},
        {"metrics --json", "tarnwick: --open and --json do not go with metrics"},
        {"metrics extra", "tarnwick: metrics takes no further arguments"},
        {"facts -o facts.txt", "tarnwick: -o goes with snapshot or metrics"},
        {"metrics --force", "tarnwick: --samples and --force go with snapshot"},
        {"facts --verify", "tarnwick: --browse, --verify and --budget go with codesign"},
        {"codesign x --budget 8Q",
         "tarnwick: --budget needs a size such as 8G, up to 1024T, not '8Q'"},
        {"codesign x --budget 0", "tarnwick: --budget needs a size such as 8G"},
        {"diff", "tarnwick: diff needs a recording OLD and at most one NEW"},
        {"diff a b --device c", "tarnwick: diff takes NEW or --device, not both"},
        {"show --json=yes about", "tarnwick: --json takes no value"},
        {"show about --width=", "tarnwick: --width needs a number of points"},
        {"codesign x --device y", "tarnwick: --device, --no-cache and --width do not go with"},
        {"show about --jsonl a", "tarnwick: --jsonl goes with facts or metrics"},
        {"facts --json --jsonl a", "tarnwick: --json and --jsonl exclude each other"},
        {"items --baseline a", "tarnwick: --baseline goes with metrics, facts, show or the"},
        {"facts --baseline /nonexistent.plist", "tarnwick: cannot use baseline file: "},
        {"diff /nonexistent.plist", "tarnwick: cannot use baseline file: /nonexistent.plist"},
        {"diff " + testing::quoted(testing::sampleDevice("debian-intruded.plist")) + " " +
             testing::quoted(testing::sampleDevice("iphone6s-stock.plist")),
         "tarnwick: cannot use baseline file: "},
    };
    for (const auto& [arguments, message] : cases) {
        const Outcome run = tarnwick(arguments);
        // Even an unusable file gives 2 here and not 1, so that for facts and diff a script can
        // tell trouble from a finding or a difference.
        EXPECT_EQ(run.status, 2) << arguments;
        EXPECT_TRUE(run.out.starts_with(message)) << arguments << ": " << run.out;
    }
    // The first line break must also be the last character, so the message is a single line: in an
    // output of 80 bytes it sits at index 79. Each side runs the program anew, which works because
    // the same bad file gives the same message.
    EXPECT_EQ(
        tarnwick("show details --device " + testing::quoted(testing::fixture("not-a-plist.txt")))
            .out.find('\n'),
        tarnwick("show details --device " + testing::quoted(testing::fixture("not-a-plist.txt")))
                .out.size() -
            1);
}

// "--name=value" is "--name value", and "--" ends the options: what follows is an argument even
// where it begins with a dash.
TEST(TarnwickCommand, AttachedValuesAndTheEndOfOptions) {
    // The path is already quoted for the shell, which joins it to the text before it, so --device=
    // and the path arrive as one argument.
    const std::string stock = testing::quoted(testing::sampleDevice("iphone6s-stock.plist"));
    const Outcome attached = tarnwick("--device=" + stock + " show overview --open=Jailbreak");
    EXPECT_EQ(attached.status, 0) << attached.out;
    // Comparing with the spaced form, not with a fixed text, keeps this check valid when the
    // screen itself changes.
    EXPECT_EQ(attached.out, tarnwick("--device " + stock + " show overview --open Jailbreak").out);
    // An attached value may begin with dashes and is still a value. The options here also stand
    // between the command and its screen name.
    EXPECT_TRUE(tarnwick("--filter=--x show --device " + stock + " details")
                    .out.starts_with("Details · filter: --x\n"));
    // After the bare -- the word --verify is a path, so the run ends with 1 for a file it cannot
    // read, not with 2 for misuse. The helper's log words follow the -- and are paths as well, so
    // the message is searched for and not compared with the whole output.
    const Outcome ended = tarnwick("codesign -- --verify");
    EXPECT_EQ(ended.status, 1);
    EXPECT_NE(ended.out.find("--verify: "), std::string::npos) << ended.out;
}

TEST(TarnwickCommand, ItemsListEveryRegisteredItemWithItsValue) {
    // A recorded device fixes the figures, so that even running counters such as the TCP totals
    // can be compared as text.
    const Outcome items = tarnwick("items --json --device " +
                                   testing::quoted(testing::sampleDevice("iphone6s-stock.plist")));
    ASSERT_EQ(items.status, 0) << items.out;
    // The kernel values no screen lists are there too, and graphs give their segments.
    for (
        const char* expected : {
            R"x({"identifier":"vexmoor.infoItem.sysctl.net.inet.tcp.stats","title":"TCP Stats","section":"Support","orderNr":23,"live":false,"value":"tx: 45.98 MB, rx: 697.37 MB"})x",
            R"x({"identifier":"vexmoor.infoItem.memory.graph","title":"Graph","section":"Support","orderNr":23,"live":true,"value":null,"segments":[{"end":88,"color":"redColor"},)x",
        }) {
        EXPECT_NE(items.out.find(expected), std::string::npos) << expected;
    }
    int listed = 0;
    // Each search starts one character past the last hit, so no key is counted twice; the loop
    // ends when find returns npos.
    for (auto at = items.out.find("\"identifier\":"); at != std::string::npos;
         at = items.out.find("\"identifier\":", at + 1)) {
        ++listed;
    }
    // The number is exact on purpose of the listing: whoever adds or removes an item must change
    // it here too.
    EXPECT_EQ(listed, 102);
    EXPECT_EQ(tarnwick("items extra").status, 2);
}

TEST(TarnwickCommand, OutputThatCannotBeWrittenIsAFailure) {
    // The helper is not used, since its own redirection and log option would get in the way of the
    // ones under test.
    const std::string binary = testing::quoted(TARNWICK_BINARY);
    // Redirections take effect from left to right: standard error first joins the captured output,
    // and only then does standard output move away. In the other order the message would be lost
    // with it. Writing to /dev/full fails as on a full disk, and >&- starts the program with
    // standard output closed. The last case turns this round: the screen can be written and the
    // log cannot.
    const std::pair<std::string, std::string> cases[] = {
        {binary + " show about 2>&1 >/dev/full", "tarnwick: cannot write the output\n"},
        {binary + " facts --json --device " +
             testing::quoted(testing::sampleDevice("iphone6s-stock.plist")) + " 2>&1 >&-",
         "tarnwick: cannot write the output\n"},
        {binary + " metrics 2>&1 >/dev/full", "tarnwick: cannot write the output\n"},
        {binary + " --version 2>&1 >/dev/full", "tarnwick: cannot write the output\n"},
        {binary + " --help 2>&1 >/dev/full", "tarnwick: cannot write the output\n"},
        {binary + " show about --log /dev/full 2>&1 >/dev/null",
         "tarnwick: cannot write the diagnostic lines to /dev/full\n"},
    };
    for (const auto& [line, message] : cases) {
        const Outcome run = shell(line);
        // For facts 1 is a finding: trouble is 2.
        EXPECT_EQ(run.status, line.find(" facts ") != std::string::npos ? 2 : 1) << line;
        // The whole text is compared, so the failure must be reported once and with nothing beside
        // it.
        EXPECT_EQ(run.out, message) << line;
    }
}

TEST(TarnwickCommand, EchoedInputIsCutAndJsonIsAlwaysUtf8) {
    // Given without a shell: the kernel takes up to 128 KiB in one argument, whatever the path.
    const Outcome longScreen =
        testing::run({TARNWICK_BINARY, "show", std::string(100000, 'x'), "--log", "/dev/null"});
    // The screen name is unknown, hence 2. The message may quote only the beginning of the name,
    // so its size stays below 250 bytes for an input of 100000, and it gives the full length in
    // brackets.
    EXPECT_EQ(longScreen.status, 2);
    EXPECT_LT(longScreen.out.size(), 250u) << longScreen.out.substr(0, 300);
    EXPECT_NE(longScreen.out.find("…' (100000 bytes)"), std::string::npos) << longScreen.out;

    const std::string device =
        ::testing::TempDir() + "tarnwick-latin1-" + std::to_string(::getpid()) + ".plist";
    // Neither byte is valid UTF-8 where it stands: E9 opens a sequence of three bytes but a blank
    // follows, and FF never occurs. The file holds no key but osVersion, and the screen must still
    // open with status 0.
    std::ofstream(device) << "<plist><dict><key>osVersion</key><string>Version 9\xE9 \xFF"
                             "</string></dict></plist>";
    const Outcome json = tarnwick("show details --json --device " + testing::quoted(device));
    ASSERT_EQ(json.status, 0) << json.out;
    EXPECT_TRUE(isValidUtf8(json.out));
    // Each bad byte becomes one replacement character, written as an ASCII escape. The doubled
    // backslash is a single one in the output.
    EXPECT_NE(json.out.find("Version 9\\ufffd \\ufffd"), std::string::npos) << json.out;
}

TEST(TarnwickCommand, CodesignReadsEveryMachOAndNamesWhatItCannot) {
    namespace fs = std::filesystem;
    // The tool goes into a subfolder so that finding it proves that folders are searched in depth.
    const fs::path folder =
        fs::path(::testing::TempDir()) / ("tarnwick-codesign-" + std::to_string(::getpid()));
    fs::create_directories(folder / "nested");
    // A thin 64-bit arm64 image whose one load command points at esbuild's real signature.
    std::ifstream in(testing::fixture("macho/esbuild-0.20.2-darwin-arm64.sig"), std::ios::binary);
    // The extra parentheses around the first iterator keep this a variable with a value; without
    // them it would declare a function.
    const std::string signature((std::istreambuf_iterator<char>(in)), {});
    // The unnamed stream is closed at the end of the statement, so the file is complete before the
    // program reads it.
    std::ofstream(folder / "nested" / "tool", std::ios::binary)
        << testing::thinMachO(0x0100000C, signature);
    std::ofstream(folder / "README") << "not a binary";
    // Java class files share the universal magic: a version (here 52, Java 8) where the
    // architecture count would be, and nothing that leads to a Mach-O image.
    std::string javaClass("\xCA\xFE\xBA\xBE\x00\x00\x00\x34", 8);
    // The length is given with each literal because the bytes hold zeros, at which a plain C
    // string would end. The 200 rounds add 1600 bytes to the 8 before them, so there is plenty of
    // data behind the header to be misread.
    for (int i = 0; i < 200; ++i)
        javaClass += std::string("\x0A\x00\x02\x00\x03\x07\x00\x04", 8);
    std::ofstream(folder / "Main.class", std::ios::binary) << javaClass;
    // Read as a count of architectures, the second four bytes give 3 * 65536 + 45 = 196653, far
    // more than a file of 8 + 64 = 72 bytes could describe.
    std::ofstream(folder / "Big.class", std::ios::binary)
        << std::string("\xCA\xFE\xBA\xBE\x00\x03\x00\x2D", 8) << std::string(64, '\x01');

    // Files met while searching a folder are skipped when they are not Mach-O, so the run still
    // ends with 0. The same files named directly are errors, as the next runs show.
    const Outcome folderRun = tarnwick("codesign --json " + testing::quoted(folder.string()));
    EXPECT_EQ(folderRun.status, 0) << folderRun.out;
    EXPECT_NE(folderRun.out.find(R"x("architecture":"arm64","details":{"Ident":"a.out")x"),
              std::string::npos)
        << folderRun.out;
    EXPECT_EQ(folderRun.out.find("README"), std::string::npos);  // skipped silently
    EXPECT_EQ(folderRun.out.find(".class"), std::string::npos);

    // The unreadable file comes first and a good one second: the run must go on after the failure,
    // show the tool's details, which are checked further down, and still end with 1.
    const Outcome named = tarnwick("codesign " + testing::quoted((folder / "README").string()) +
                                   " " + testing::quoted((folder / "nested" / "tool").string()));
    EXPECT_EQ(named.status, 1);
    EXPECT_NE(named.out.find("README: not a Mach-O file\n"), std::string::npos) << named.out;
    const Outcome java = tarnwick("codesign " + testing::quoted((folder / "Main.class").string()));
    EXPECT_EQ(java.status, 1);
    EXPECT_NE(java.out.find("Main.class: not a Mach-O file: its universal header leads to no "
                            "Mach-O image\n"),
              std::string::npos)
        << java.out;
    // These lines belong to the run with both names and prove that the second file was read after
    // the first had failed.
    EXPECT_NE(named.out.find("tool (arm64)\n  Ident                a.out\n"), std::string::npos);
    EXPECT_NE(named.out.find("CD SHA1 Hash         7FE08E9DAABB53828975B99A33116205A0EE8A14"),
              std::string::npos);
    // No path at all is misuse and gives 2, unlike a path that cannot be read.
    EXPECT_EQ(tarnwick("codesign").status, 2);
    // A folder with nothing to read says so and fails the run.
    fs::create_directories(folder / "empty");
    std::ofstream(folder / "empty" / "notes.txt") << "text";
    const Outcome empty = tarnwick("codesign " + (folder / "empty").string());
    EXPECT_EQ(empty.status, 1);
    EXPECT_NE(empty.out.find("empty: no Mach-O file, bundle or app archive in the folder\n"),
              std::string::npos)
        << empty.out;
    // The signature was made for another binary: shown without failing, refused with --verify.
    const std::string tool = testing::quoted((folder / "nested" / "tool").string());
    // The same file gives 0 here and 1 with the option below, so it is the option alone that turns
    // a bad signature into a failure.
    EXPECT_EQ(tarnwick("codesign " + tool).status, 0);
    const Outcome verified = tarnwick("codesign --verify " + tool);
    EXPECT_EQ(verified.status, 1);
    // The signature covers more bytes than this small image has, so the check stops at the code
    // limit.
    EXPECT_NE(verified.out.find("tool (arm64): the code limit lies beyond the file\n"),
              std::string::npos)
        << verified.out;
    fs::remove_all(folder);
}

TEST(TarnwickCommand, CodesignVerifiesABundleFolderAndListsEveryProblem) {
    namespace fs = std::filesystem;
    // The name must end in .app, since a message checked below is expected to show that ending
    // before the architecture.
    const fs::path app = fs::path(::testing::TempDir()) /
                         ("tarnwick-codesign-" + std::to_string(::getpid()) + ".app");
    testing::TestBundle bundle;
    bundle.resources = {{"Resources/a.txt", "alpha"}, {"Resources/b.txt", "beta"}};
    bundle.writeTo(app);
    // The untouched bundle is verified first, so that the problems found later can come only from
    // the two changes made in between.
    const Outcome valid = tarnwick("codesign --verify " + testing::quoted(app.string()));
    EXPECT_EQ(valid.status, 0) << valid.out;
    EXPECT_NE(valid.out.find("  Resources            valid\n"), std::string::npos) << valid.out;

    // Both changes go past the signature, which still lists the two resources as they were: one
    // now has other contents, the other is gone.
    std::ofstream(app / "Contents/Resources/a.txt") << "changed";
    fs::remove(app / "Contents/Resources/b.txt");
    const Outcome json = tarnwick("codesign --json " + testing::quoted(app.string()));
    EXPECT_EQ(json.status, 0) << json.out;
    // Both problems appear in one list, so the first does not end the check. Without --verify they
    // are only reported and the status stays 0.
    EXPECT_NE(json.out.find(R"("Problems":["resource Resources/a.txt was changed after signing",)"
                            R"("resource Resources/b.txt is missing"])"),
              std::string::npos)
        << json.out;
    const Outcome refused = tarnwick("codesign --verify " + testing::quoted(app.string()));
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.out.find(".app (arm64): resource Resources/a.txt was changed after signing"),
              std::string::npos)
        << refused.out;
    fs::remove_all(app);
}

TEST(TarnwickCommand, InspectorNeedsATerminal) {
    // With no command the program starts its inspector, but here its output is captured and is no
    // terminal, so it refuses with 2 and points to the command that prints a screen.
    const Outcome run = tarnwick("");
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.out.find("use 'tarnwick show SCREEN'"), std::string::npos);
}

TEST(TarnwickCommand, DetailsOfTheSampleDevice) {
    const Outcome run = tarnwick("show details --device " +
                                 testing::quoted(testing::sampleDevice("iphone6s-stock.plist")));
    ASSERT_EQ(run.status, 0) << run.out;
    // Labels are padded to 30 columns, as in "Page Size" with 9 characters and 21 blanks, so these
    // needles fail on a changed column width as well as on a changed value.
    for (const char* expected :
         {"Device Name                   iPhone8,1",
          "Processor                     S8003 (A9 TSMC)", "Pysical Memory                1.957 GB",
          "Page Size                     16.0 kB", "av: 0 B enc: 1 B ps: 16.0 kB\n"}) {
        EXPECT_NE(run.out.find(expected), std::string::npos) << expected << "\n" << run.out;
    }
}

}  // namespace
}  // namespace tarnwick

namespace tarnwick {
namespace {

// The JSON text of one row's title and value, as `show --json` writes it.
std::string jsonRow(const std::string& title, const std::string& value) {
    // The closing brace is left out because more fields may follow the value. Nothing is escaped,
    // so this suits only texts without quotes or backslashes.
    return "{\"title\":\"" + title + "\",\"value\":\"" + value + "\"";
}

// How many facts of the usage the facts listing shows as failed.
int failedFacts(const std::string& json, int usage) {
    // The comma after the number keeps usage 1 from matching 10 or 12.
    const std::string needle = "\"usage\":" + std::to_string(usage) + ",";
    int failed = 0;
    for (std::size_t at = json.find(needle); at != std::string::npos;
         at = json.find(needle, at + 1)) {
        // The first closing brace may belong to an evidence entry inside the fact and not to the
        // fact itself. The count is still right because the fact field is written after the usage
        // and before the evidence; a change of that order would break it.
        const std::size_t end = json.find('}', at);
        if (json.substr(at, end - at).find("\"fact\":false") != std::string::npos) ++failed;
    }
    return failed;
}

TEST(TarnwickCommand, SampleDevicesVerdictsAndFacts) {
    // What one sample must show: the two verdict texts as the overview prints them, and how many
    // facts of each usage fail.
    struct Expected {
        const char* device;
        const char* jailbreak;
        const char* anomalies;
        int failedJailbreakFacts;
        int failedAnomalyFacts;
    };
    // Verdicts and counts go together: a "No" verdict stands beside 0 failed facts, and each other
    // verdict beside at least one. A new fact that fails on a sample changes its count here, and
    // perhaps its verdict and the status as well.
    const Expected samples[] = {
        {"iphone6s-stock.plist", "No Jailbreak found", "No anomaly detected", 0, 0},
        {"iphone6s-taurine.plist", "Taurine", "Anomaly detected", 12, 2},
        {"iphone6s-debugged.plist", "No Jailbreak found", "Anomaly detected", 0, 2},
        {"iphone6s-tampered.plist", "Custom Jailbreak", "Anomaly detected", 1, 1},
        {"iphone6s-custom.plist", "Custom Jailbreak", "No anomaly detected", 2, 0},
        {"debian-intruded.plist", "Custom Jailbreak", "Anomaly detected", 6, 9},
    };
    for (const auto& sample : samples) {
        const std::string device =
            " --device " + testing::quoted(testing::sampleDevice(sample.device));
        const Outcome overview = tarnwick("show overview --json" + device);
        ASSERT_EQ(overview.status, 0) << overview.out;
        EXPECT_NE(overview.out.find(jsonRow("Jailbreak", sample.jailbreak)), std::string::npos)
            << sample.device;
        EXPECT_NE(overview.out.find(jsonRow("Anomalies", sample.anomalies)), std::string::npos)
            << sample.device;
        const Outcome facts = tarnwick("facts --json" + device);
        // 0 only when neither verdict finds anything.
        EXPECT_EQ(facts.status, sample.failedJailbreakFacts + sample.failedAnomalyFacts > 0 ? 1 : 0)
            << sample.device;
        EXPECT_TRUE(facts.out.starts_with(R"x({"format":1,"verdicts":{"jailbreak":")x" +
                                          std::string(sample.jailbreak) + R"x(","anomaly":")x" +
                                          sample.anomalies))
            << facts.out.substr(0, 200);
        // Usage 1 marks the jailbreak facts and usage 0 the anomaly facts. For the Taurine sample
        // that gives 12 and 2, and their sum of 14 is why the status above must be 1.
        EXPECT_EQ(failedFacts(facts.out, 1), sample.failedJailbreakFacts) << sample.device;
        EXPECT_EQ(failedFacts(facts.out, 0), sample.failedAnomalyFacts) << sample.device;
    }
    const Outcome taurine =
        tarnwick("facts --json --device " +
                 testing::quoted(testing::sampleDevice("iphone6s-taurine.plist")));
    // The backslashes are part of the JSON, where the quotes in the title are escaped. The needle
    // stops where the advice begins, so its wording may change freely.
    EXPECT_NE(
        taurine.out.find(
            R"x({"usage":1,"usageName":"jailbreak","orderNr":12,"identifier":"vexmoor.artefact.fileDoesNotExists./.installed_taurine","fact":false,"title":"File \"/.installed_taurine\" exist","why":")x"),
        std::string::npos)
        << taurine.out;
    const Outcome tampered =
        tarnwick("facts --json --device " +
                 testing::quoted(testing::sampleDevice("iphone6s-tampered.plist")));
    // Unlike the file fact above, this one has details and evidence, which stand between the title
    // and the advice.
    EXPECT_NE(
        tampered.out.find(
            R"x({"usage":1,"usageName":"jailbreak","orderNr":601,"identifier":"vexmoor.artefact.csviafcntl","fact":false,"title":"CodeSigning was tampered with","details":["The kernel accepted an altered signature"],"evidence":[{"subject":"The kernel accepted an altered signature"}],"why":")x"),
        std::string::npos);
    // The verdict rows open the fact screens; a failing fact with details opens its lines.
    const Outcome jailbreak =
        tarnwick("show overview --open Jailbreak --json --device " +
                 testing::quoted(testing::sampleDevice("iphone6s-taurine.plist")));
    EXPECT_NE(
        jailbreak.out.find(
            R"x("title":"Found fake signed application","value":"","titleLines":2,"valueLines":1,"color":"redColor","accessory":"disclosure","fact":false)x"),
        std::string::npos)
        << jailbreak.out;
    // The options are followed in order: the first opens the screen of anomaly facts, the second a
    // row on that screen.
    const Outcome injected =
        tarnwick("show overview --open Anomalies --open 'Found Injected libraries' --device " +
                 testing::quoted(testing::sampleDevice("iphone6s-debugged.plist")));
    EXPECT_TRUE(injected.out.starts_with(
        "Details\n\n\n  Injected library: /Developer/usr/lib/libMainThreadChecker.dylib\n"
        "  Why it matters: "))
        << injected.out;
    // The fact by its identifier; on a device where it holds, its row says so.
    const Outcome byIdentifier =
        tarnwick("show overview --open Anomalies --open vexmoor.artefact.injected --device " +
                 testing::quoted(testing::sampleDevice("iphone6s-debugged.plist")));
    // Title and identifier must lead to the same lines, so a script can use the identifier, which
    // does not depend on the wording of the title.
    EXPECT_EQ(byIdentifier.out, injected.out);
    const Outcome holds =
        tarnwick("show overview --open Anomalies --open 'Found Injected libraries' --device " +
                 testing::quoted(testing::sampleDevice("iphone6s-stock.plist")));
    EXPECT_EQ(holds.status, 0);
    // The row is asked for by the title of the failing fact, yet on this device it reads as the
    // passing one. It is found all the same, so a script's command works on both devices and ends
    // with 0.
    EXPECT_EQ(holds.out, "No injected libraries found ✓\n  No details to show.\n");

    const Outcome text = tarnwick("facts --device " +
                                  testing::quoted(testing::sampleDevice("iphone6s-stock.plist")));
    // The text stops before the total, so facts can be added without a change here; the tampered
    // sample below pins the totals to 66 and 5.
    EXPECT_TRUE(text.out.starts_with("Jailbreak  No Jailbreak found  (0 of ")) << text.out;
    EXPECT_NE(text.out.find("\n\nUSAGE     ORDER  FACT    IDENTIFIER"), std::string::npos);
    // Failed facts alone, on lines that fit the width, each with its evidence and advice.
    const Outcome failed =
        shell("COLUMNS=70 " + testing::quoted(TARNWICK_BINARY) + " facts --failed-only --device " +
              testing::quoted(testing::sampleDevice("iphone6s-tampered.plist")));
    EXPECT_EQ(failed.status, 1);
    // The title is cut to fit: the columns before it take 54 places and "CodeSigning was…" takes
    // 16, which makes exactly the 70 set in COLUMNS.
    EXPECT_TRUE(failed.out.starts_with(
        "Jailbreak  Custom Jailbreak  (1 of 66 jailbreak facts failed)\n"
        "Anomalies  Anomaly detected  (1 of 5 anomaly facts failed)\n\n"
        "USAGE     ORDER  FACT    IDENTIFIER                   TITLE\n"
        "jailbreak   601  failed  vexmoor.artefact.csviafcntl  CodeSigning was…\n"
        "    The kernel accepted an altered signature\n"
        "    Why: "))
        << failed.out;
    std::istringstream lines(failed.out);
    // Columns are measured, not bytes, because the ellipsis takes three bytes in UTF-8 but one
    // place on the line.
    for (std::string line; std::getline(lines, line);)
        EXPECT_LE(displayWidth(line), 70) << line;
    const Outcome none = tarnwick("facts --failed-only --device " +
                                  testing::quoted(testing::sampleDevice("iphone6s-stock.plist")));
    EXPECT_EQ(none.status, 0);
    // With no failed fact the table and its header are left out, and the sentence alone follows
    // the verdict lines.
    EXPECT_TRUE(none.out.ends_with("\n\nNo fact failed.\n")) << none.out;
}

// A jailbreak between two recordings of one phone: the update first, then the verdict, the facts
// that flipped with their evidence, the new files and programs; a recording against the device it
// was made from shows nothing.
TEST(TarnwickCommand, DiffOfTwoPhonesNamesTheJailbreakAndARecordingMatchesItsDevice) {
    const std::string stock = testing::quoted(testing::sampleDevice("iphone6s-stock.plist"));
    const std::string taurine = testing::quoted(testing::sampleDevice("iphone6s-taurine.plist"));
    // The older recording comes first. Swapped, the entries would read "disappeared" or have old
    // and new exchanged.
    const Outcome json = tarnwick("diff " + stock + " " + taurine + " --json");
    // As with facts, 1 means that something was found, here a difference, and not that the run
    // failed.
    EXPECT_EQ(json.status, 1) << json.out;
    // A changed entry carries old and new in its field, while one that appeared carries only new.
    // The needle for the program stops after its key, leaving its fields open.
    for (
        const char* expected : {
            R"x({"kind":"identity","change":"changed","key":"system","fields":[{"name":"value","old":"Version 9.3.2 (Build 13F69)","new":"Version 14.3 (Build 18C66)"}],"notes":[]})x",
            R"x({"kind":"verdict","change":"changed","key":"jailbreak","fields":[{"name":"verdict","old":"No Jailbreak found","new":"Taurine"}],"notes":[]})x",
            R"x({"kind":"facts","change":"changed","key":"vexmoor.artefact.fileDoesNotExists./.installed_taurine","fields":[{"name":"fact","old":"passed","new":"failed"}],"notes":["File \"/.installed_taurine\" exist"]})x",
            R"x({"kind":"files","change":"appeared","key":"/.installed_taurine","fields":[{"name":"type","new":"file"}],"notes":[]})x",
            R"x("kind":"programs","change":"appeared","key":"/taurine/jailbreakd")x",
        }) {
        EXPECT_NE(json.out.find(expected), std::string::npos) << expected << "\n" << json.out;
    }
    // The newer side may be a second path or the --device option, and both lead to the same
    // comparison.
    const Outcome text = tarnwick("diff " + stock + " --device " + taurine);
    EXPECT_EQ(text.status, 1);
    EXPECT_TRUE(text.out.starts_with("identity\n  changed     ")) << text.out;
    EXPECT_NE(text.out.find("\nfacts\n"), std::string::npos) << text.out;

    const Outcome same = tarnwick("diff " + stock + " " + stock);
    EXPECT_EQ(same.status, 0) << same.out;
    EXPECT_EQ(same.out, "No differences.\n");
    // The recording goes to the temporary folder under a name with the process id, and is removed
    // at the end.
    const auto recording = std::filesystem::temp_directory_path() /
                           ("tarnwick-diff-taurine-" + std::to_string(::getpid()) + ".plist");
    // Without --force the program refuses to replace an existing file, so a recording left by an
    // earlier process with the same id would fail the test.
    ASSERT_EQ(tarnwick("--device " + taurine + " snapshot --force -o " +
                       testing::quoted(recording.string()))
                  .status,
              0);
    // The fresh recording is the old side and the sample it was made from the new one, so any
    // value lost or altered while recording would show up as a difference.
    const Outcome replayed =
        tarnwick("diff " + testing::quoted(recording.string()) + " --device " + taurine);
    EXPECT_EQ(replayed.status, 0) << replayed.out;
    std::filesystem::remove(recording);
}

}  // namespace
}  // namespace tarnwick

namespace tarnwick {
namespace {

// Graph rows carry their segments' ends, in segment order, on the width the layout assumes.
TEST(TarnwickCommand, JsonGraphRowsOnTheGivenWidth) {
    // The width is given because the graph's frame depends on it: 320 points lead to the 285 by 25
    // frame checked below.
    const Outcome run = tarnwick("show overview --json --width 320 --device " +
                                 testing::quoted(testing::sampleDevice("iphone6s-stock.plist")));
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find(R"x("graph":{"frame":[0,0,285,25])x"), std::string::npos) << run.out;
    const auto segments = run.out.find(R"x("segments":[{"end":)x");
    ASSERT_NE(segments, std::string::npos);
    // Each colour is searched from the start of the segments, so the same name in an earlier row
    // does not count. The positions then show the order: green, orange, blue.
    const auto green = run.out.find("greenColor", segments);
    const auto orange = run.out.find("orangeColor", segments);
    const auto blue = run.out.find("blueColor", segments);
    EXPECT_LT(green, orange);
    EXPECT_LT(orange, blue);
    // The needle ends after the decimal point, which leaves the digits behind it free.
    EXPECT_NE(run.out.find(R"x({"title":"Wire","value":"(25.)x"), std::string::npos);
    // Text names no colour: a row that explains a bar's colour shows the bar's character.
    const Outcome text = tarnwick("show overview --device " +
                                  testing::quoted(testing::sampleDevice("iphone6s-stock.plist")));
    // Colour names such as greenColor belong to the JSON alone, so the bare word must not occur
    // anywhere in the text.
    EXPECT_EQ(text.out.find("Color"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("MB  [%]  >\n"), std::string::npos) << text.out;
}

}  // namespace
}  // namespace tarnwick
