/*
 * Replays a hand-built recording through the packet capture check and compares the verdict and the
 * exact detail lines. The recording becomes the current device, the check is loaded against it,
 * and its fact is then fetched by identifier. The two recorded processes differ only in pid and
 * script, so a difference in how they are judged can come only from the script.
 */
#include <gtest/gtest.h>

#include "checks/packet_capture_artefact.hpp"
#include "core/artefact_manager.hpp"
#include "core/profile.hpp"
#include "platform/snapshot/snapshot_device.hpp"
#include "support/test_support.hpp"

namespace tarnwick {
namespace {

using Lines = std::vector<std::string>;

// The packaged python3 capturing for a script no package installed (pid 20), beside the same
// interpreter running a packaged script (pid 21).
Value recorded() {
    // The provenance given here belongs to the interpreter, not the script. The script's own
    // package comes from the "packages" table below: /usr/share/monitor/capture.py is listed there
    // and reads "package monitor", while /opt/sniff.py is not and reads "no package".
    const auto python = [](int pid, const char* script) {
        return Value::dictionary(
            {{"pid", Value::integer(pid)},
             {"path", Value::string("/usr/bin/python3.11")},
             {"traces", Value::dictionary({{"name", Value::string("python3")},
                                           {"script", Value::string(script)}})},
             {"provenance", Value::dictionary({{"origin", Value::string("package")},
                                               {"package", Value::string("python3.11-minimal")},
                                               {"check", Value::string("verified")}})}});
    };
    // The holder has to be a pid from the process list, since the report takes the path and script
    // from there. Protocol 3 is reported as "every protocol", and with neither interface nor user
    // recorded the text reads "every interface, user 0".
    const auto socket = [](int number, int holder) {
        return Value::dictionary({{"socket", Value::integer(number)},
                                  {"protocol", Value::integer(3)},
                                  {"holders", Value::array({Value::integer(holder)})}});
    };
    return Value::dictionary(
        {{"profile", Value::string("linux")},
         {"probes", Value::dictionary({{"processListing", Value::boolean(true)}})},
         {"packages",
          Value::dictionary({{"/usr/share/monitor/capture.py", Value::string("monitor")}})},
         {"processes",
          Value::array({python(20, "/opt/sniff.py"), python(21, "/usr/share/monitor/capture.py")})},
         {"interfaces", Value::array({})},
         {"packetSockets", Value::array({socket(1, 20), socket(2, 21)})}});
}

class InterpreterCaptureSnapshotTest : public testing::TarnwickTest {};

TEST_F(InterpreterCaptureSnapshotTest, APackagedInterpreterIsJudgedByTheScriptItRuns) {
    setCurrentProfile(Profile::linuxHost());
    setCurrentDevice(std::make_shared<SnapshotDevice>(recorded()));
    load({&PacketCaptureArtefact::load});
    const auto fact = ArtefactManager::getArtefact("vexmoor.artefact.packetcapture");
    ASSERT_NE(fact, nullptr);
    // False although the interpreter is packaged and verified: pid 20's script has no package, and
    // that alone decides it.
    EXPECT_FALSE(fact->getFact());
    // The packaged script's capture is named beside, not counted.
    EXPECT_EQ(fact->details().value_or(Lines{}),
              (Lines{"Packet socket (every protocol, every interface, user 0) held by pid 20 "
                     "(/usr/bin/python3.11, package python3.11-minimal (verified), script "
                     "/opt/sniff.py, no package)",
                     "Packet socket (every protocol, every interface, user 0) held by pid 21 "
                     "(/usr/bin/python3.11, package python3.11-minimal (verified), script "
                     "/usr/share/monitor/capture.py, package monitor)"}));
}

}  // namespace
}  // namespace tarnwick
