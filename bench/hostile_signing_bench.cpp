// What the signature readers cost on crafted hostile inputs, at growing sizes: each should grow
// in step with its input (linear or n log n), never with its square.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "foundation/crypto_library.hpp"
#include "foundation/file_tree.hpp"
#include "foundation/format.hpp"
#include "foundation/macho.hpp"
#include "signing/code_requirement.hpp"
#include "signing/der_entitlements.hpp"
#include "signing/provisioning_profile.hpp"
#include "signing/resource_seal.hpp"

namespace tarnwick {
namespace {

// Writes the most significant byte first, so 0x01020304 becomes the bytes 01 02 03 04; the
// requirement blobs and the long DER lengths below are built with it.
void putBig(std::string& to, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        to += static_cast<char>((value >> shift) & 0xff);
}

// The same word with its least significant byte first, as the Mach-O image below is laid out.
void putLittle(std::string& to, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        to += static_cast<char>((value >> shift) & 0xff);
}

// Wraps content in one tag and length. Under 128 bytes the length is a single byte; from 128 up it
// is 0x84 followed by four big-endian bytes, so 200 bytes of content get 84 00 00 00 C8. Nesting
// calls builds nested elements, innermost first.
std::string der(std::uint8_t tag, const std::string& content) {
    std::string out(1, static_cast<char>(tag));
    if (content.size() < 128) {
        out += static_cast<char>(content.size());
    } else {
        out += static_cast<char>(0x84);
        putBig(out, static_cast<std::uint32_t>(content.size()));
    }
    return out + content;
}

// The pointer goes into the string's own buffer, so the string has to stay alive and unchanged
// while a reader uses the view.
BlobView view(const std::string& bytes) {
    return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}

// DER entitlements of n distinct keys, each true.
void DerDictionaryOfManyKeys(benchmark::State& state) {
    std::string entries;
    for (std::int64_t i = 0; i < state.range(0); ++i) {
        // A sequence of a UTF-8 key and a boolean. Six padded digits keep each key at 10 bytes and
        // the keys in ascending order, so each entry takes 17 bytes and 1024 keys make 17,408.
        entries += der(0x30, der(0x0C, format("key.%06lld", static_cast<long long>(i))) +
                                 der(0x01, std::string(1, '\xff')));
    }
    const std::string blob = der(0x70, der(0x02, std::string(1, '\x01')) + der(0xB0, entries));
    std::string problem;
    for (auto _ : state)
        benchmark::DoNotOptimize(derDictionary(view(blob), problem));
    // The n that Complexity() fits the measured times against: keys here, not bytes.
    state.SetComplexityN(state.range(0));
}
BENCHMARK(DerDictionaryOfManyKeys)->RangeMultiplier(4)->Range(1 << 10, 90000)->Complexity();

// A profile granting n choices to n requested values.
void ProfileGrantsManyChoices(benchmark::State& state) {
    Value::Array choices;
    Value::Array wanted;
    for (std::int64_t i = 0; i < state.range(0); ++i) {
        // Both lists hold the same values in the same order. Searching the choices from the front
        // for each request would take n(n+1)/2 comparisons, 524,800 at n = 1024, which the fit
        // would show as a square.
        choices.push_back(Value::string(format("TEAM.group.%lld", static_cast<long long>(i))));
        wanted.push_back(Value::string(format("TEAM.group.%lld", static_cast<long long>(i))));
    }
    // No requested value starts with "TEAM.other.", so this pattern covers none of them; each has
    // its exact twin among the other choices.
    choices.push_back(Value::string("TEAM.other.*"));
    ProvisioningProfile profile;
    profile.entitlements =
        Value::dictionary({{"keychain-access-groups", Value::array(std::move(choices))}});
    const Value entitlements =
        Value::dictionary({{"keychain-access-groups", Value::array(std::move(wanted))}});
    for (auto _ : state)
        benchmark::DoNotOptimize(provisioningProblems(profile, "", &entitlements, 0));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(ProfileGrantsManyChoices)->RangeMultiplier(4)->Range(1 << 10, 100000)->Complexity();

// A profile granting n entitlements that the signature asks for in the reverse order: each
// wanted key once looked through every granted key before it.
void ProfileKeysInReverseOrder(benchmark::State& state) {
    Value::Dictionary granted, wanted;
    for (std::int64_t i = 0; i < state.range(0); ++i)
        granted.emplace_back(format("key.%06lld", static_cast<long long>(i)), Value::boolean(true));
    for (auto it = granted.rbegin(); it != granted.rend(); ++it)
        wanted.push_back(*it);
    ProvisioningProfile profile;
    profile.entitlements = Value::dictionary(std::move(granted));
    const Value entitlements = Value::dictionary(std::move(wanted));
    for (auto _ : state)
        benchmark::DoNotOptimize(provisioningProblems(profile, "", &entitlements, 0));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(ProfileKeysInReverseOrder)->RangeMultiplier(4)->Range(1 << 10, 40000)->Complexity();

// A signature's two forms of n entitlements, one in the reverse order of the other, compared.
void EntitlementFormsCompared(benchmark::State& state) {
    Value::Dictionary xml, der;
    for (std::int64_t i = 0; i < state.range(0); ++i)
        xml.emplace_back(format("key.%06lld", static_cast<long long>(i)), Value::boolean(true));
    for (auto it = xml.rbegin(); it != xml.rend(); ++it)
        der.push_back(*it);
    const Value xmlForm = Value::dictionary(std::move(xml));
    const Value derForm = Value::dictionary(std::move(der));
    for (auto _ : state)
        benchmark::DoNotOptimize(entitlementDifferences(xmlForm, derForm));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(EntitlementFormsCompared)->RangeMultiplier(4)->Range(1 << 10, 40000)->Complexity();

// A requirement set of n entries that all name one requirement of a 32 KB identifier.
void RequirementSetRepeatingOneEntry(benchmark::State& state) {
    const std::string identifier(32768, 'i');
    std::string requirement;
    putBig(requirement, kRequirementMagic);
    // Five words of four bytes precede the identifier, giving 32,788 in all. The identifier's
    // length is a multiple of four, so no padding is needed after it.
    putBig(requirement, static_cast<std::uint32_t>(20 + identifier.size()));
    putBig(requirement, 1);
    putBig(requirement, 2);  // the identifier operator
    putBig(requirement, static_cast<std::uint32_t>(identifier.size()));
    requirement += identifier;
    const auto count = static_cast<std::uint32_t>(state.range(0));
    // Three header words, then a type and an offset for each entry: 64 entries put the requirement
    // at byte 524.
    const std::uint32_t head = 12 + 8 * count;
    std::string set;
    putBig(set, kRequirementSetMagic);
    putBig(set, head + static_cast<std::uint32_t>(requirement.size()));
    putBig(set, count);
    for (std::uint32_t i = 0; i < count; ++i) {
        putBig(set, 3);
        // Each entry points at the same bytes. With 4000 entries the set is only 64,800 bytes, yet
        // writing the identifier out for each would produce 131,072,000.
        putBig(set, head);
    }
    set += requirement;
    std::string problem;
    for (auto _ : state)
        benchmark::DoNotOptimize(requirementSetText(view(set), problem));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(RequirementSetRepeatingOneEntry)->RangeMultiplier(4)->Range(64, 4000)->Complexity();

// A Mach-O image with n code-signature commands, each naming the same 32 KB signature.
void ManyCodeSignatureCommands(benchmark::State& state) {
    const auto count = static_cast<std::uint32_t>(state.range(0));
    // The signature starts after a 32-byte header and 16 bytes for each command, at byte 1056 for
    // 64 commands.
    const std::uint32_t offset = 32 + 16 * count;
    const std::uint32_t length = 32768;
    std::string image;
    // The fifth and sixth words give the number of commands and their total size, and must agree
    // with what the loop below appends.
    for (const std::uint32_t word : {0xFEEDFACFu, 0x0100000Cu, 0u, 2u, count, 16 * count, 0u, 0u})
        putLittle(image, word);
    for (std::uint32_t i = 0; i < count; ++i) {
        for (const std::uint32_t word : {0x1Du, 16u, offset, length})
            putLittle(image, word);
    }
    // These bytes put the range named by the commands inside the image. At 60,000 commands the
    // image is under 1 MB, while reading the signature anew for each would cover almost 2 GB.
    image += std::string(length, '\0');
    std::string problem;
    for (auto _ : state)
        benchmark::DoNotOptimize(readMachO(view(image), problem));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(ManyCodeSignatureCommands)->RangeMultiplier(4)->Range(64, 60000)->Complexity();

// n file names, none of which can be opened: only the rules are at work.
class Names : public FileTree {
  public:
    // Spreads the names over folders d0 to d99: number 205 becomes "d5/", 200 times "a", then
    // "205".
    explicit Names(std::int64_t count) : FileTree(TreeLimits{}) {
        for (std::int64_t i = 0; i < count; ++i)
            add(format("d%lld/%s%lld", static_cast<long long>(i % 100), std::string(200, 'a'),
                       static_cast<long long>(i)),
                TreeEntry{});
    }
    std::unique_ptr<MachOSource> open(const std::string&, std::string& problem) override {
        problem = "is not there";
        return nullptr;
    }
};

// 256 rules, one of them catastrophic for a backtracking matcher, against n long names.
void SealRulesAgainstManyFiles(benchmark::State& state) {
    const CryptoLibrary* crypto = CryptoLibrary::get();
    // The pointer is dereferenced in the loop below, so the benchmark ends here when the library
    // is absent.
    if (!crypto) {
        state.SkipWithError("no libcrypto");
        return;
    }
    ResourceSeal seal;
    // The anchored folder gives names in d5 only rule 5 of these; rules 100 to 254 fit no name, as
    // the folders stop at d99.
    for (int i = 0; i < 255; ++i)
        seal.rules.push_back({format("^d%d/a+[0-9]+(\\.x)?$", i), true});
    // The digits after the run of "a" keep "$" from matching there, so a backtracking matcher
    // would try every way of splitting 200 letters between the two stars.
    seal.rules.push_back({"(a*)*$"});
    Names tree(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(resourceSealProblems(
            tree, "", seal, {}, [](const std::string&) { return std::vector<std::string>(); },
            *crypto));
    }
    state.SetComplexityN(state.range(0));
}
// The largest size pairs 256 rules with 100,000 names, 25.6 million pairs in one pass, hence the
// milliseconds.
BENCHMARK(SealRulesAgainstManyFiles)
    ->RangeMultiplier(10)
    ->Range(100, 100000)
    ->Complexity()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tarnwick
