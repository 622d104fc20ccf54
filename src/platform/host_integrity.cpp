/*
 * Passes questions about the host on to the backend that currentDevice() returns at the time of
 * the call, and keeps no answers of its own, so asking twice asks the device twice. Most functions
 * return the backend's answer unchanged. The thread group, thread count and parent of a process
 * are picked out of one processInfo record instead, and each treats a missing record in its own
 * way. packageOfFile also feeds the recording of asked questions.
 */
#include "platform/host_integrity.hpp"

#include "platform/asked_questions.hpp"

namespace tarnwick {

std::optional<Provenance> provenanceOfPid(std::int32_t pid) {
    return currentDevice().provenance(pid);
}

std::optional<std::string> packageOfFile(const std::string& path) {
    // The path is noted before the device is asked, so it is recorded even when no package owns
    // the file. A null pointer means nothing is being recorded.
    if (auto* asked = questionsBeingRecorded()) asked->packagePaths.insert(path);
    return currentDevice().packageOfFile(path);
}

std::vector<std::string> loaderVariablesOfPid(std::int32_t pid) {
    return currentDevice().loaderVariables(pid);
}

std::vector<std::string> preloadedLibraries() {
    return currentDevice().preloadedLibraries();
}

bool processAnswers(std::int32_t pid) {
    return currentDevice().processAnswers(pid);
}

std::optional<std::int32_t> threadGroupOfPid(std::int32_t pid) {
    const auto info = currentDevice().processInfo(pid);
    // A thread group of 0 counts as not said, just like a missing record, so a caller that gets a
    // value never gets 0.
    if (!info || info->threadGroup == 0) return std::nullopt;
    return info->threadGroup;
}

std::optional<std::int64_t> taskCount() {
    return currentDevice().taskCount();
}

std::int32_t threadCountOfPid(std::int32_t pid) {
    const auto info = currentDevice().processInfo(pid);
    // 0 also stands for a process the device has no record of.
    return info ? info->threads : 0;
}

std::vector<std::int32_t> answeringIds(std::int32_t last) {
    return currentDevice().answeringIds(last);
}

std::int32_t largestPid() {
    return currentDevice().largestPid();
}

std::optional<KernelIntegrity> kernelIntegrity() {
    return currentDevice().kernelIntegrity();
}

std::optional<std::vector<ListeningSocket>> listeningSockets() {
    return currentDevice().listeningSockets();
}

std::vector<std::uint64_t> socketsOfPid(std::int32_t pid) {
    return currentDevice().socketsOfProcess(pid);
}

std::optional<std::vector<Account>> accounts() {
    return currentDevice().accounts();
}

std::optional<std::vector<SetIdProgram>> setIdPrograms() {
    return currentDevice().setIdPrograms();
}

std::optional<std::vector<PersistenceEntry>> persistenceEntries() {
    return currentDevice().persistenceEntries();
}

std::optional<AccessConfiguration> accessConfiguration() {
    return currentDevice().accessConfiguration();
}

std::optional<std::vector<DeviceFolderStray>> deviceFolderStrays() {
    return currentDevice().deviceFolderStrays();
}

std::optional<PackagedCodeIntegrity> packagedCodeIntegrity() {
    return currentDevice().packagedCodeIntegrity();
}

std::optional<ProcessTraces> processTracesOfPid(std::int32_t pid) {
    return currentDevice().processTraces(pid);
}

std::optional<std::int32_t> parentOfPid(std::int32_t pid) {
    const auto info = currentDevice().processInfo(pid);
    if (!info) return std::nullopt;
    // Unlike the thread group, a 0 is passed on here: on Linux it is the parent of process 1.
    return info->parentPid;
}

}  // namespace tarnwick
