/*
 * Judges a small recorded host on which the code that runs and the file at its path have parted.
 * recorded() builds the host as one tree of values, and use() makes it the current device before
 * it loads the four checks. details() then fetches one fact by its identifier, expects it to have
 * failed and hands back its lines for an exact comparison. The last test goes around the checks
 * and asks the device directly, to show that the two flags behind these judgements are still there
 * when a provenance is written out again.
 */
#include <gtest/gtest.h>

#include "checks/ldid_signed_artefact.hpp"
#include "checks/non_apple_daemon_artifact.hpp"
#include "checks/scratch_program_artefact.hpp"
#include "checks/strange_library_artefact.hpp"
#include "core/artefact_manager.hpp"
#include "core/profile.hpp"
#include "platform/snapshot/snapshot_device.hpp"
#include "platform/snapshot/trace_records.hpp"
#include "support/test_support.hpp"

namespace tarnwick {
namespace {

using Lines = std::vector<std::string>;

// What runs against what its path holds now: a program replaced while it ran, by its package
// (pid 10) or behind it (pid 11); a library one namespace maps where the host's path holds the
// packaged file (pid 12, changed; pid 13, the same bytes); a library replaced behind its package
// (pid 14); a program chrooted into a folder of the host (pid 15).
Value recorded() {
    // Program and libraries are kept apart: provenance describes the executable itself, code lists
    // what else the process maps. A case can therefore have a verified program with a bad library,
    // as pid 12 does.
    const auto process = [](int pid, const char* path, Value provenance, Value::Array code) {
        return Value::dictionary({{"pid", Value::integer(pid)},
                                  {"ppid", Value::integer(1)},
                                  {"path", Value::string(path)},
                                  {"provenance", std::move(provenance)},
                                  {"mappedCode", Value::array(std::move(code))}});
    };
    // The package is coreutils for every path given here, the library of pid 14 included, which is
    // why the expected line for libacl.so.1 names coreutils too.
    const auto deleted = [](const char* path, bool behind) {
        Value p = Value::dictionary({{"origin", Value::string("deleted")},
                                     {"path", Value::string(path)},
                                     {"package", Value::string("coreutils")},
                                     {"replaced", Value::boolean(true)}});
        // The key is written only when it is true, so pid 10 also covers a record without it: a
        // missing key has to read as an ordinary package upgrade.
        if (behind) p.set("replacedBehindPackage", Value::boolean(true));
        return p;
    };
    // The verdict follows from the first character of the found digest. The expected digest is 32
    // zeros, so a found digest of zeros gives "verified" and one of f's gives "modified". This
    // works for the two digests used below; another digest that starts with 0 would be called
    // verified although it differs.
    const auto packaged = [](const char* path, const char* found, bool elsewhere) {
        Value p =
            Value::dictionary({{"origin", Value::string("package")},
                               {"path", Value::string(path)},
                               {"package", Value::string("libpam-modules")},
                               {"check", Value::string(found[0] == '0' ? "verified" : "modified")},
                               {"expectedDigest", Value::string(std::string(32, '0'))},
                               {"foundDigest", Value::string(found)}});
        // Set for the copy that a process maps while the path, seen from the host, holds another
        // file. It says nothing about the bytes: pid 12 and pid 13 both have it, and only pid 12
        // has a wrong digest.
        if (elsewhere) p.set("pathLeadsElsewhere", Value::boolean(true));
        return p;
    };
    // Thirty-two characters is the length of an MD5 digest in hexadecimal. The parentheses matter:
    // with braces the string would hold two characters instead of 32 repeated ones.
    const std::string same(32, '0'), changed(32, 'f');
    const char* const pam = "/usr/lib/x86_64-linux-gnu/security/pam_unix.so";
    // Pid 13 maps the same library path twice, once flagged as leading elsewhere and once not,
    // both with the expected digest. Neither may appear in a result, and neither may hide or
    // absorb the changed copy of pid 12, although all three share one path.
    return Value::dictionary(
        {{"profile", Value::string("linux")},
         {"probes", Value::dictionary({{"processListing", Value::boolean(true)}})},
         {"processes",
          Value::array({
              process(10, "/usr/bin/sleep", deleted("/usr/bin/sleep", false), {}),
              process(11, "/usr/bin/tail", deleted("/usr/bin/tail", true), {}),
              process(12, "/usr/bin/login", packaged("/usr/bin/login", same.c_str(), false),
                      {packaged(pam, changed.c_str(), true)}),
              process(13, "/usr/bin/su", packaged("/usr/bin/su", same.c_str(), false),
                      {packaged(pam, same.c_str(), true), packaged(pam, same.c_str(), false)}),
              process(14, "/usr/bin/cat", packaged("/usr/bin/cat", same.c_str(), false),
                      {deleted("/usr/lib/x86_64-linux-gnu/libacl.so.1", true)}),
              process(15, "/var/tmp/.x/bin/kthreadd",
                      Value::dictionary({{"origin", Value::string("noPackage")},
                                         {"path", Value::string("/var/tmp/.x/bin/kthreadd")},
                                         {"chrootFolder", Value::string("/var/tmp/.x")}}),
                      {}),
          })}});
}

class ReplacedCodeSnapshotTest : public testing::TarnwickTest {
  protected:
    // Profile and device are set before the checks are loaded, so that whatever a check reads
    // while loading already belongs to this snapshot.
    void use(const Value& snapshot) {
        setCurrentProfile(Profile::linuxHost());
        setCurrentDevice(std::make_shared<SnapshotDevice>(snapshot));
        load({&LDIDSignedArtefact::load, &StrangeLibraryArtefact::load,
              &NonAppleDaemonArtifact::load, &ScratchProgramArtefact::load});
    }
    // Suits only facts that are meant to fail, since a fact that holds is itself reported as an
    // error here. An unknown identifier gives an empty list, so the caller's comparison fails as
    // well instead of a null pointer being followed.
    Lines details(const std::string& identifier) {
        const auto fact = ArtefactManager::getArtefact(identifier);
        EXPECT_NE(fact, nullptr) << identifier;
        if (!fact) return {};
        EXPECT_FALSE(fact->getFact()) << identifier;
        return fact->details().value_or(Lines{});
    }
};

// The comparisons are exact, so they also prove what is absent: no line for the unchanged copies
// of pid 13 and none for a verified program. Order counts too: pid 11 comes before pid 10 although
// the recording lists them the other way round, because the counted finding precedes the one that
// is only named.
TEST_F(ReplacedCodeSnapshotTest, WhatRunsIsJudgedNotWhatItsPathHoldsNow) {
    use(recorded());
    // The upgrade is named beside, not counted; the replacement behind the package counts.
    EXPECT_EQ(details("vexmoor.artefact.nonappledaemon"),
              (Lines{"Non Apple Daemon: pid 11 runs deleted executable /usr/bin/tail, replaced on "
                     "disk, not by package coreutils",
                     "Non Apple Daemon: pid 10 runs deleted executable /usr/bin/sleep, replaced "
                     "by package coreutils (updated while it ran)"}));
    // The changed copy is its own library beside the packaged one of the same path.
    EXPECT_EQ(details("vexmoor.artefact.ldidsigned"),
              Lines{"Fake signed: /usr/lib/x86_64-linux-gnu/security/pam_unix.so, package "
                    "libpam-modules, MD5 expected 00000000000000000000000000000000, found "
                    "ffffffffffffffffffffffffffffffff, another file at its path now, mapped by "
                    "pid 12 (/usr/bin/login)"});
    // The folder in the line is the scratch folder /var/tmp/, while the chroot folder /var/tmp/.x
    // is added in brackets. Without it a reader could not tell that the program sees a different
    // root.
    EXPECT_EQ(details("vexmoor.artefact.scratchprogram"),
              Lines{"Program in /var/tmp/: pid 15 runs /var/tmp/.x/bin/kthreadd (chrooted into "
                    "/var/tmp/.x)"});
    // The program cat is verified, so the finding must come from its mapped library alone, with
    // the process named only as the one that maps it.
    EXPECT_EQ(details("vexmoor.artefact.strangelibrary"),
              Lines{"Code deleted while mapped: /usr/lib/x86_64-linux-gnu/libacl.so.1, replaced "
                    "on disk, not by package coreutils, mapped by pid 14 (/usr/bin/cat)"});
}

TEST_F(ReplacedCodeSnapshotTest, TheTwoViewsSurviveARecording) {
    // The device is queried directly and never made the current one, so no checks take part. Each
    // flag is read in by the device and written out by provenanceRecord(), and a field forgotten
    // on either side would show up here.
    SnapshotDevice host(recorded());
    using snapshot_records::provenanceRecord;
    const Value program = recordValue(provenanceRecord(), host.provenance(11).value());
    const Value library = recordValue(provenanceRecord(), host.mappedCode(12).value().at(0));
    // These two assertions stop the test at once, because the lines below dereference the same
    // pointers.
    ASSERT_NE(program.find("replacedBehindPackage"), nullptr);
    ASSERT_NE(library.find("pathLeadsElsewhere"), nullptr);
    EXPECT_EQ(*program.find("replacedBehindPackage"), Value::boolean(true));
    EXPECT_EQ(*library.find("pathLeadsElsewhere"), Value::boolean(true));
}

}  // namespace
}  // namespace tarnwick
