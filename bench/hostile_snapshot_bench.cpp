// What the snapshot readers cost on large and hostile recordings, at growing sizes: each should
// grow in step with its input, never with its square. bench/hostile_recordings.py writes the
// same recordings as files, to measure whole commands and their peak memory.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <limits>
#include <string>

#include "checks/hidden_process_artefact.hpp"
#include "foundation/property_list.hpp"
#include "foundation/xml_plist_check.hpp"
#include "platform/snapshot/snapshot_device.hpp"
#include "platform/snapshot/snapshot_file.hpp"

namespace tarnwick {
namespace {

Value linuxRecording(Value::Dictionary keys) {
    keys.emplace_back("formatVersion", Value::integer(1));
    keys.emplace_back("profile", Value::string("linux"));
    return Value::dictionary(std::move(keys));
}

// An XML list of n booleans behind a comment that holds a closing tag, scanned before libplist
// builds it.
void XmlCheckOfALongList(benchmark::State& state) {
    std::string text = "<plist><array ><!--</array>-->";
    for (std::int64_t i = 0; i < state.range(0); ++i)
        text += "<true/>";
    text += "</array></plist>";
    for (auto _ : state)
        benchmark::DoNotOptimize(xmlPropertyListProblem(text, 256));
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(XmlCheckOfALongList)->RangeMultiplier(4)->Range(1 << 12, 200000)->Complexity();

// A recording's `packages` or kernel `modules` of n keys.
void ReadManyKeys(benchmark::State& state, bool modules) {
    Value::Dictionary entries;
    for (std::int64_t i = 0; i < state.range(0); ++i)
        entries.emplace_back("/usr/lib/l" + std::to_string(i) + ".so", Value::string("p"));
    const Value recording =
        modules ? linuxRecording({{"kernelIntegrity",
                                   Value::dictionary({{"modules", Value::dictionary(entries)}})}})
                : linuxRecording({{"packages", Value::dictionary(entries)}});
    for (auto _ : state)
        benchmark::DoNotOptimize(readSnapshot(recording, std::nullopt));
    state.SetComplexityN(state.range(0));
}
BENCHMARK_CAPTURE(ReadManyKeys, packages, false)
    ->RangeMultiplier(4)
    ->Range(1 << 10, 200000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
BENCHMARK_CAPTURE(ReadManyKeys, modules, true)
    ->RangeMultiplier(4)
    ->Range(1 << 10, 200000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

// A recording of n accounts and n start-up entries, every field given: the records' readers
// over their descriptions.
void ReadManyRecords(benchmark::State& state) {
    Value::Array accounts, entries;
    for (std::int64_t i = 0; i < state.range(0); ++i) {
        const std::string n = std::to_string(i);
        accounts.push_back(Value::dictionary(
            {{"name", Value::string("u" + n)},
             {"user", Value::integer(i)},
             {"password", Value::string("locked")},
             {"shell", Value::string("/bin/sh")},
             {"home", Value::string("/home/u" + n)},
             {"groups", Value::array({Value::string("u" + n), Value::string("users")})}}));
        entries.push_back(
            Value::dictionary({{"file", Value::string("/etc/cron.d/j" + n)},
                               {"line", Value::integer(1)},
                               {"command", Value::string("/usr/bin/j" + n)},
                               {"programs", Value::array({Value::string("/usr/bin/j" + n)})}}));
    }
    const Value recording = linuxRecording({{"accounts", Value::array(std::move(accounts))},
                                            {"persistence", Value::array(std::move(entries))}});
    for (auto _ : state)
        benchmark::DoNotOptimize(readSnapshot(recording, std::nullopt));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(ReadManyRecords)
    ->RangeMultiplier(8)
    ->Range(1 << 10, 1 << 16)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

// n processes, each holding a listening socket and a packet socket of its own: every process's
// sockets asked for, as the socket facts and diff ask.
void SocketsOfEveryProcess(benchmark::State& state) {
    const std::int64_t n = state.range(0);
    Value::Array processes, listening, packet;
    for (std::int64_t i = 0; i < n; ++i) {
        const Value pid = Value::integer(i + 2);
        processes.push_back(Value::dictionary({{"pid", pid}}));
        listening.push_back(Value::dictionary({{"protocol", Value::string("TCP")},
                                               {"port", Value::integer(1 + i % 65535)},
                                               {"holders", Value::array({pid})}}));
        packet.push_back(Value::dictionary(
            {{"socket", Value::integer(n + 1 + i)}, {"holders", Value::array({pid})}}));
    }
    SnapshotDevice device(linuxRecording({{"processes", Value::array(std::move(processes))},
                                          {"listeningSockets", Value::array(std::move(listening))},
                                          {"packetSockets", Value::array(std::move(packet))}}));
    for (auto _ : state) {
        for (std::int64_t i = 0; i < n; ++i)
            benchmark::DoNotOptimize(device.socketsOfProcess(static_cast<std::int32_t>(i + 2)));
    }
    state.SetComplexityN(n);
}
BENCHMARK(SocketsOfEveryProcess)
    ->RangeMultiplier(4)
    ->Range(1 << 10, 200000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

// A recording whose threads do not add up, with one process near the largest id: the hidden-
// process probe once asked every id up to it.
void HiddenProcessProbeOfAFarPid(benchmark::State& state) {
    const auto far = static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::max()) - 1;
    setCurrentDevice(std::make_shared<SnapshotDevice>(linuxRecording({
        {"processes",
         Value::array(
             {Value::dictionary({{"pid", Value::integer(1)}, {"threads", Value::integer(1)}}),
              Value::dictionary({{"pid", Value::integer(far)}, {"threads", Value::integer(1)}})})},
        {"probes", Value::dictionary({{"processListing", Value::boolean(true)},
                                      {"largestPid", Value::integer(far + 1)},
                                      {"taskCount", Value::integer(3)}})},
    })));
    HiddenProcessArtefact probe;
    for (auto _ : state)
        benchmark::DoNotOptimize(probe.getFact());
}
BENCHMARK(HiddenProcessProbeOfAFarPid)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tarnwick
