/*
 * Gives tests a controlled process, ways to run other programs, and small signed Mach-O images.
 * The TarnwickTest fixture swaps the process-wide log, clock and device for ones it holds, and its
 * CountingDevice counts questions before SnapshotDevice answers them. The functions shell and run
 * both collect output through readAll and report status through statusOf. Images are built in
 * layers: adHocDirectory makes the code directory, adHocSignedMachO puts it in a SuperBlob, and
 * thinMachO places that behind a header.
 */
#include "support/test_support.hpp"

#include <fcntl.h>
#include <openssl/sha.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/fact_evaluation.hpp"
#include "core/profile.hpp"
#include "foundation/process_wide.hpp"
#include "platform/asked_questions.hpp"
#include "platform/snapshot/snapshot_recorder.hpp"

namespace tarnwick::testing {

// Returns a path and creates nothing. It must be called while a test is running, since
// current_test_info() is null otherwise. The process id keeps parallel runs apart, but two tests
// of the same name in different suites of one process share the folder.
std::filesystem::path scratchFolder(std::string_view prefix) {
    return std::filesystem::temp_directory_path() /
           (std::string(prefix) + "-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
}

CountingDevice::CountingDevice() : SnapshotDevice(SnapshotContents{}) {
    // A phone that lets the application list its processes.
    contents().pageSize = 16384;
    contents().osVersion = "Version 9.3.2 (Build 13F69)";
    contents().documents = "/var/mobile/Documents";
    contents().processListing = true;
}

// The question is counted before it is answered, so one without an answer counts as well. A name
// seen for the first time starts from zero.
std::optional<Bytes> CountingDevice::sysctlValue(std::string_view name) {
    ++sysctlQueries[std::string(name)];
    return SnapshotDevice::sysctlValue(name);
}

std::optional<std::vector<std::uint32_t>> CountingDevice::processorLoadTicks() {
    ++tickQueries;
    return SnapshotDevice::processorLoadTicks();
}

std::optional<VmStatistics> CountingDevice::vmStatistics() {
    ++vmQueries;
    return SnapshotDevice::vmStatistics();
}

// One counter serves all processes and all kinds of query.
std::optional<Bytes> CountingDevice::codeSigning(std::int32_t pid, CodeSigningQuery query) {
    ++processQueries;
    return SnapshotDevice::codeSigning(pid, query);
}

std::optional<std::vector<std::int32_t>> CountingDevice::processIds() {
    ++listQueries;
    return SnapshotDevice::processIds();
}

// The reset comes first, so that nothing left by an earlier test in this process survives into the
// new setup. The fixture keeps its own pointers to the log, clock and device, through which a test
// can steer or inspect them.
void TarnwickTest::SetUp() {
    resetProcessWideState();
    setCurrentProfile(Profile::phone());
    log = std::make_shared<MemoryLog>();
    Log::setSink(log);
    clock = std::make_shared<ManualClock>();
    Clock::setCurrent(clock);
    device = std::make_shared<CountingDevice>();
    setCurrentDevice(device);
}

void TarnwickTest::TearDown() {
    resetProcessWideState();
    Clock::setCurrent(nullptr);
    setCurrentDevice(nullptr);
    // The log gets a fresh sink where the clock and device get null, so later messages do not land
    // in the finished test's log.
    Log::setSink(std::make_shared<MemoryLog>());
}

// Counts lines equal to the whole text; a line that merely contains it does not count.
int TarnwickTest::countLog(const std::string& line) const {
    return static_cast<int>(std::count(log->lines.begin(), log->lines.end(), line));
}

void TarnwickTest::load(std::initializer_list<void (*)()> hooks) {
    for (auto hook : hooks)
        hook();
}

namespace {

// The status a shell would report: the exit code, or 128 and the signal that ended the program.
int statusOf(int waitStatus) {
    // An exit code of 3 stays 3, and a program killed by signal 9 gives 128 + 9 = 137.
    return WIFSIGNALED(waitStatus) ? 128 + WTERMSIG(waitStatus) : WEXITSTATUS(waitStatus);
}

// The start of a long command line, enough to tell which one failed.
std::string opening(const std::string& line) {
    return line.size() <= 200 ? line : line.substr(0, 200) + "…";
}

// Reads until end of file, which on a pipe comes only when every write end is closed. An
// interrupted read is tried again; another error ends the loop and keeps what has arrived.
void readAll(int fd, std::string& out) {
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) != 0;) {
        if (n > 0)
            out.append(buffer, static_cast<std::size_t>(n));
        else if (errno != EINTR)
            break;
    }
}

}  // namespace

// Captures standard output only, so a command line that wants its errors in the result must
// redirect them itself. A status of -1 means the shell could not be started or waited for; the
// test is then marked as failed but continues.
Outcome shell(const std::string& line) {
    FILE* pipe = popen(line.c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "cannot start a shell for `" << opening(line)
                      << "`: " << std::strerror(errno);
        return {-1, {}};
    }
    std::string out;
    // Draining the pipe before pclose lets a program with much output finish, since it would
    // otherwise block on a full pipe or be cut off.
    readAll(fileno(pipe), out);
    const int status = pclose(pipe);
    // This -1 is no wait status, so it must not reach statusOf.
    if (status == -1) {
        ADD_FAILURE() << "cannot wait for `" << opening(line) << "`: " << std::strerror(errno);
        return {-1, out};
    }
    return {statusOf(status), out};
}

// Starts the program directly, so arguments need no quoting, and collects its standard output and
// errors together in one string. The list must not be empty, and its first entry must be a path,
// as posix_spawn does not search PATH.
Outcome run(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    // The pointers borrow the strings of `arguments`, which outlive the spawn.
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    int fds[2];
    // Close-on-exec keeps the original descriptors out of the program. The copies made by dup2 as
    // its output and error streams lack that flag and stay open.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "cannot make a pipe: " << std::strerror(errno);
        return {-1, {}};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
    pid_t pid = 0;
    // posix_spawn returns its error number instead of setting errno, hence strerror(failed) below.
    const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (failed != 0) {
        ::close(fds[0]);
        ADD_FAILURE() << "cannot start " << argv[0] << ": " << std::strerror(failed);
        return {-1, {}};
    }
    std::string out;
    // This can end only because the parent's own write end was closed above. Reading comes before
    // waiting, or a program with more output than the pipe holds would never exit.
    readAll(fds[0], out);
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) == -1)
        if (errno != EINTR) {
            ADD_FAILURE() << "cannot wait for " << argv[0] << ": " << std::strerror(errno);
            return {-1, out};
        }
    return {statusOf(status), out};
}

// A quote inside the text closes the string, adds an escaped quote and opens it again: it's
// becomes 'it'\''s'. Empty text still yields one empty argument.
std::string quoted(std::string_view text) {
    std::string out = "'";
    for (const char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Without a signature the image is a bare 32-byte header with no load commands. With one, a
// 16-byte code signature command follows at 32, zeros pad to 64, and the signature starts there:
// 300 bytes of it give an image of 364.
std::string thinMachO(std::int32_t cpuType, const std::string& signature) {
    std::string image(signature.empty() ? 32 : 64, '\0');
    // Mach-O header fields are little-endian here, unlike the signature blobs, which use
    // putBigEndian.
    const auto put = [&](std::size_t at, std::uint32_t v) {
        for (std::size_t i = 0; i < 4; ++i)
            image[at + i] = static_cast<char>(v >> (8 * i));
    };
    put(0, 0xFEEDFACF);
    put(4, static_cast<std::uint32_t>(cpuType));
    if (!signature.empty()) {
        put(16, 1);
        put(20, 16);
        put(32, 0x1D);
        put(36, 16);
        put(40, 64);
        put(44, static_cast<std::uint32_t>(signature.size()));
    }
    return image + signature;
}

namespace {

void putBigEndian(std::string& bytes, std::size_t at, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<char>(value >> (24 - 8 * i));
}

// The raw 32 bytes, not hexadecimal text.
std::string sha256Of(std::string_view bytes) {
    std::string out(SHA256_DIGEST_LENGTH, '\0');
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
           reinterpret_cast<unsigned char*>(out.data()));
    return out;
}

// A code directory of version 0x20400 (88 bytes of fields) over `code` in one 4 KiB page.
std::string adHocDirectory(const std::string& identifier, const std::string& team,
                           const std::string& code,
                           const std::map<std::uint32_t, std::string>& specialSlots) {
    // The map is ordered, so its last key is the highest slot. Lower slots without an entry still
    // take up space and stay zero: slots 1 and 3 reserve three hashes.
    const std::uint32_t special = specialSlots.empty() ? 0 : specialSlots.rbegin()->first;
    const std::size_t teamOffset = 88 + identifier.size() + 1;
    // Special hashes lie in front of this offset and the code hash at it. For "org.example.Demo"
    // without a team and with slots 1 and 3, the strings end at 88 + 16 + 1 = 105, the offset is
    // 105 + 96 = 201 and the directory has 233 bytes.
    const std::size_t hashOffset =
        teamOffset + (team.empty() ? 0 : team.size() + 1) + 32 * std::size_t{special};
    std::string cd(hashOffset + 32, '\0');
    putBigEndian(cd, 0, 0xFADE0C02);
    putBigEndian(cd, 4, static_cast<std::uint32_t>(cd.size()));
    putBigEndian(cd, 8, 0x20400);
    putBigEndian(cd, 12, 0x2);  // ad hoc
    putBigEndian(cd, 16, static_cast<std::uint32_t>(hashOffset));
    putBigEndian(cd, 20, 88);
    putBigEndian(cd, 24, special);
    putBigEndian(cd, 28, 1);
    putBigEndian(cd, 32, static_cast<std::uint32_t>(code.size()));
    // Hash size 32 and type 2 stand for SHA-256; the page size below is a power of two, 2^12 =
    // 4096.
    cd[36] = 32;
    cd[37] = 2;
    cd[39] = 12;
    cd.replace(88, identifier.size(), identifier);
    // With no team, the offset field stays zero and no string is stored.
    if (!team.empty()) {
        putBigEndian(cd, 48, static_cast<std::uint32_t>(teamOffset));
        cd.replace(teamOffset, team.size(), team);
    }
    // Special slots count backwards from the code hash: with an offset of 201, slot 1 sits at 169
    // and slot 3 at 105. Slot numbers must start at 1, as 0 would be the code hash itself.
    for (const auto& [slot, bytes] : specialSlots)
        cd.replace(hashOffset - 32 * slot, 32, sha256Of(bytes));
    cd.replace(hashOffset, 32, sha256Of(code));
    return cd;
}

}  // namespace

std::string adHocSignedMachO(const std::string& identifier,
                             std::map<std::uint32_t, std::string> specialSlots,
                             const std::string& team, const std::string& entitlements) {
    std::string entitlementsBlob;
    if (!entitlements.empty()) {
        entitlementsBlob.assign(8, '\0');
        putBigEndian(entitlementsBlob, 0, 0xFADE7171);
        putBigEndian(entitlementsBlob, 4, static_cast<std::uint32_t>(8 + entitlements.size()));
        entitlementsBlob += entitlements;
        // The hash covers the blob with its 8-byte header, not just the XML. It replaces a slot 5
        // given by the caller, whose map is untouched because it was passed by value.
        specialSlots[5] = entitlementsBlob;
    }
    // The header names the signature's size and the signature hashes the header: sign once to
    // learn the size, then again over the header that size gives.
    std::string code(64, '\0');
    std::string image;
    // Two passes are enough: the first hashes 64 zero bytes, but its signature already has the
    // final size. The second hashes the header carrying that size and yields the same header
    // again, so the hash holds.
    for (int pass = 0; pass < 2; ++pass) {
        const std::string cd = adHocDirectory(identifier, team, code, specialSlots);
        const std::size_t slots = entitlementsBlob.empty() ? 1 : 2;
        std::string superBlob(12 + 8 * slots, '\0');
        const std::size_t total = superBlob.size() + cd.size() + entitlementsBlob.size();
        putBigEndian(superBlob, 0, 0xFADE0CC0);
        putBigEndian(superBlob, 4, static_cast<std::uint32_t>(total));
        putBigEndian(superBlob, 8, static_cast<std::uint32_t>(slots));
        // The first entry's type, at byte 12, stays zero for the code directory. It follows the
        // index directly, at 20 with one slot or 28 with two, so at 84 or 92 in the image.
        putBigEndian(superBlob, 16, static_cast<std::uint32_t>(superBlob.size()));
        if (slots == 2) {
            putBigEndian(superBlob, 20, 5);
            putBigEndian(superBlob, 24, static_cast<std::uint32_t>(superBlob.size() + cd.size()));
        }
        image = thinMachO(0x0100000C, superBlob + cd + entitlementsBlob);
        code = image.substr(0, 64);
    }
    return image;
}

std::string fixture(const std::string& name) {
    return std::string(TARNWICK_FIXTURES) + "/" + name;
}
std::string sampleDevice(const std::string& name) {
    return std::string(TARNWICK_DEVICES) + "/" + name;
}

Value recordAsTheCommandDoes(const std::string& profile) {
    RecordingPlan plan;
    {
        // The recorder has to outlive the evaluation, whose rows are discarded because only the
        // questions they raise matter. The lists are copied into the plan before the recorder
        // goes.
        const QuestionRecorder recorder;
        {
            const FactEvaluation evaluation;
            (void)evaluation.rows();
        }
        const AskedQuestions& asked = recorder.asked();
        plan.sysctlNames.assign(asked.sysctlNames.begin(), asked.sysctlNames.end());
        plan.paths.assign(asked.paths.begin(), asked.paths.end());
        plan.packagePaths.assign(asked.packagePaths.begin(), asked.packagePaths.end());
    }
    plan.profile = profile;
    // One sample and a sleep that returns at once keep the recording from waiting in real time.
    plan.samples = 1;
    plan.sleep = [](double) {};
    return recordDevice(currentDevice(), plan);
}

}  // namespace tarnwick::testing
