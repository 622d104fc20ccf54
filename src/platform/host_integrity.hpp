#pragma once

// The questions a host answers about where its code came from and what was injected into it,
// for hosts without code signatures (Linux answers them from its package database and /proc).
// Each is answered by the current device backend; a phone answers none of them.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/device.hpp"

namespace tarnwick {

std::optional<Provenance> provenanceOfPid(std::int32_t pid);
std::optional<std::string> packageOfFile(const std::string& path);
// "LD_PRELOAD=/path" and "LD_AUDIT=/path", one entry per injected library.
std::vector<std::string> loaderVariablesOfPid(std::int32_t pid);
std::vector<std::string> preloadedLibraries();
bool processAnswers(std::int32_t pid);
std::vector<std::int32_t> answeringIds(std::int32_t last);
// The process an id belongs to (itself, or the process of which it is a thread); nothing when
// the device does not say.
std::optional<std::int32_t> threadGroupOfPid(std::int32_t pid);
std::int32_t largestPid();
// How many threads the kernel runs in all, and how many one process runs (0: not said).
std::optional<std::int64_t> taskCount();
std::int32_t threadCountOfPid(std::int32_t pid);
Answer<KernelIntegrity> kernelIntegrity();
Answer<std::vector<ListeningSocket>> listeningSockets();
std::vector<std::uint64_t> socketsOfPid(std::int32_t pid);
Answer<std::vector<Account>> accounts();
Answer<std::vector<SetIdProgram>> setIdPrograms();
Answer<std::vector<PersistenceEntry>> persistenceEntries();
Answer<AccessConfiguration> accessConfiguration();
Answer<std::vector<DeviceFolderStray>> deviceFolderStrays();
Answer<PackagedCodeIntegrity> packagedCodeIntegrity();
std::optional<ProcessTraces> processTracesOfPid(std::int32_t pid);
// The process that started it (or adopted it); nothing when the device does not say.
std::optional<std::int32_t> parentOfPid(std::int32_t pid);

}  // namespace tarnwick
