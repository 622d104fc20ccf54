/*
 * Checks the text a Linux device gives when it cannot read a source, first from the device's own
 * calls and then from the facts built on them. A fixture makes empty folders and points the
 * device's roots at them, so a failed read comes from those folders and not from the machine
 * running the test. One test asks ten traces in turn and compares the reasons word for word; the
 * other loads two artefacts against such a device and looks for the reasons in their details.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "checks/packet_capture_artefact.hpp"
#include "checks/root_account_artefact.hpp"
#include "core/artefact_manager.hpp"
#include "core/profile.hpp"
#include "platform/linux/linux_device.hpp"
#include "support/test_support.hpp"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

// A host whose /proc, /sys, /etc and files lie below a folder that holds nothing: every trace
// that has a source of its own finds it missing.
class LinuxReasonsTest : public testing::TarnwickTest {
  protected:
    void SetUp() override {
        TarnwickTest::SetUp();
        // The process id keeps two test processes that run at once out of each other's folder.
        root = fs::temp_directory_path() / ("tarnwick-reasons-" + std::to_string(::getpid()));
        for (const char* folder : {"proc", "sys", "etc"})
            fs::create_directories(root / folder);
    }
    void TearDown() override {
        fs::remove_all(root);
        TarnwickTest::TearDown();
    }
    std::shared_ptr<LinuxDevice> host() {
        LinuxRoots roots;
        roots.proc = root / "proc";
        roots.sys = root / "sys";
        roots.etc = root / "etc";
        // Paths outside /proc, /sys and /etc are looked up under this root. SetUp makes neither
        // dev nor var/lib/dpkg there, which is what their reasons report.
        roots.files = root;
        return std::make_shared<LinuxDevice>(roots);
    }
    fs::path root;
};

template <typename T>
std::string reasonOf(const Answer<T>& answer) {
    // No expected reason reads "answered", so a trace that succeeds by surprise fails the
    // comparison.
    return answer ? "answered" : std::string(answer.reason());
}

// Each trace says which file or folder it could not read and why, naming it as the host does
// (never by where the test put it).
TEST_F(LinuxReasonsTest, EachTraceWithoutItsSourceNamesItAndWhy) {
    // Ends the reasons of sources that are one file each. The folder listings below give the bare
    // error without "cannot open", and sockets spread over several files get one reason for the
    // whole set.
    const std::string absent = ": cannot open: No such file or directory";
    const struct {
        const char* trace;
        std::function<std::string(LinuxDevice&)> ask;
        std::string reason;
    } cases[] = {
        {"accounts", [](LinuxDevice& d) { return reasonOf(d.accounts()); },
         "not read: /etc/passwd" + absent},
        {"mounts", [](LinuxDevice& d) { return reasonOf(d.mounts()); },
         "not read: /proc/self/mountinfo" + absent},
        {"packet sockets", [](LinuxDevice& d) { return reasonOf(d.packetSockets()); },
         "not read: /proc/net/packet" + absent},
        {"interfaces", [](LinuxDevice& d) { return reasonOf(d.networkInterfaces()); },
         "not read: /sys/class/net: No such file or directory"},
        {"/dev", [](LinuxDevice& d) { return reasonOf(d.deviceFolderStrays()); },
         "not read: /dev: No such file or directory"},
        {"raw sockets", [](LinuxDevice& d) { return reasonOf(d.rawSockets()); },
         "not read: /proc/net/raw and raw6: neither can be read"},
        {"listening sockets", [](LinuxDevice& d) { return reasonOf(d.listeningSockets()); },
         "not read: /proc/net/tcp, tcp6, udp and udp6: none can be read"},
        {"connected sockets", [](LinuxDevice& d) { return reasonOf(d.connectedSockets()); },
         "not read: /proc/net/tcp, tcp6, udp and udp6: none can be read"},
        {"packaged code", [](LinuxDevice& d) { return reasonOf(d.packagedCodeIntegrity()); },
         "not read: /var/lib/dpkg: the host has no package database there"},
        {"trust store", [](LinuxDevice& d) { return reasonOf(d.trustedCertificates()); },
         "not read: /var/lib/dpkg: the host has no package database there"},
    };
    auto linux = host();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.trace);
        EXPECT_EQ(c.ask(*linux), c.reason);
    }
}

// A password file an intruder swapped for a pipe is not waited on: it is named, and the facts
// that read the accounts carry the reason in their details.
TEST_F(LinuxReasonsTest, AFactCarriesTheReasonInItsDetails) {
    // Opening a pipe for reading blocks by default until a writer comes, so a reader that took
    // this path for an ordinary file would hang the test. /proc/net/packet is simply missing,
    // which gives the second fact a different reason.
    ASSERT_EQ(::mkfifo((root / "etc" / "passwd").c_str(), 0600), 0);
    setCurrentProfile(Profile::linuxHost());
    setCurrentDevice(host());
    load({&RootAccountArtefact::load, &PacketCaptureArtefact::load});
    // The lambda returns a value, so the ASSERT macros, which leave with a bare return, cannot be
    // used in it. A missing fact is recorded as a failure and gives an empty list instead of a
    // null dereference.
    const auto lines = [](const std::string& identifier) {
        const auto fact = ArtefactManager::getArtefact(identifier);
        EXPECT_NE(fact, nullptr) << identifier;
        if (!fact) return std::vector<std::string>{};
        // A source that could not be read is no finding: the fact stays false, and its details
        // tell what was not examined.
        EXPECT_FALSE(fact->getFact()) << identifier;
        return fact->details().value_or(std::vector<std::string>{});
    };
    const auto account = lines("vexmoor.artefact.rootaccount");
    EXPECT_NE(
        std::find(account.begin(), account.end(),
                  "not examined: the accounts (not read: /etc/passwd: is not a regular file)"),
        account.end())
        << ::testing::PrintToString(account);
    const auto capture = lines("vexmoor.artefact.packetcapture");
    EXPECT_NE(std::find(capture.begin(), capture.end(),
                        "not examined: the packet sockets (not read: /proc/net/packet: cannot "
                        "open: No such file or directory)"),
              capture.end())
        << ::testing::PrintToString(capture);
}

}  // namespace
}  // namespace tarnwick
