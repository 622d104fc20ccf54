/*
 * Turns the bytes of a SuperBlob and a CPU type into a dictionary of details. codeDirectories
 * gathers the well-formed directories, preferredCodeDirectory ranks them by hash type and hashes
 * the winner, and fileSignatureDetails takes the identity, team and flags from that winner before
 * listing the directories side by side. The directories are views into the caller's bytes, which
 * must outlive them. A bad length or offset drops only the item concerned, so a damaged signature
 * still gives a dictionary.
 */
#include "process/file_signature.hpp"

#include <array>
#include <cstring>

#include "foundation/crypto_library.hpp"
#include "foundation/format.hpp"
#include "foundation/macho.hpp"
#include "foundation/property_list.hpp"
#include "process/process_details.hpp"
#include "process/signer.hpp"

namespace tarnwick {
namespace {

constexpr std::uint32_t kAlternateDirectorySlot = 0x1000;
constexpr std::uint32_t kEntitlementsSlot = 5;
constexpr std::uint32_t kEntitlementsMagic = 0xFADE7171;

// Higher is preferred, as the kernel ranks them.
int priority(std::uint8_t hashType) {
    // An unknown type ranks 0, below the known ones, but its directory can still be chosen when no
    // known type is present.
    switch (hashType) {
        case 1:
            return 1;  // SHA-1
        case 3:
            return 2;  // SHA-256, truncated
        case 2:
            return 3;  // SHA-256
        case 4:
            return 4;  // SHA-384
        default:
            return 0;
    }
}

// Types 2 and 3 share one algorithm, because truncation only shortens what is kept of the result.
// An unknown type gives null, which hashText turns into "none".
const EVP_MD* digestOf(const CryptoLibrary& crypto, std::uint8_t hashType) {
    switch (hashType) {
        case 1:
            return crypto.EVP_sha1();
        case 2:
        case 3:
            return crypto.EVP_sha256();
        case 4:
            return crypto.EVP_sha384();
        default:
            return nullptr;
    }
}

// The directory's bytes as its own length field gives them, within the copy.
std::optional<BlobView> wholeBlob(BlobView blob) {
    // Bytes 4 to 7 hold the length, counted from the start of the blob. Less than 8 could not even
    // cover the magic and the length itself, and more than the view would reach past its end: in a
    // 100-byte view 8 to 100 pass and 101 gives nothing.
    const auto length = bigEndianWord(blob, 4);
    if (!length || *length < 8 || *length > blob.size()) return std::nullopt;
    return blob.first(*length);
}

// The digest covers the whole directory, so the view must already be cut to its own length:
// trailing bytes would change the hash.
std::string hashText(BlobView directory, std::uint8_t hashType) {
    const CryptoLibrary* crypto = CryptoLibrary::get();
    const EVP_MD* digest = crypto ? digestOf(*crypto, hashType) : nullptr;
    if (!digest) return "none";
    std::array<unsigned char, EVP_MAX_MD_SIZE> out{};
    unsigned int length = 0;
    if (!crypto->EVP_Digest(directory.data(), directory.size(), out.data(), &length, digest,
                            nullptr)) {
        return "none";
    }
    std::string text;
    // At most 20 bytes are shown, so a 32-byte SHA-256 and a 20-byte SHA-1 both give 40 hex
    // digits.
    for (unsigned int i = 0; i < std::min(length, 20u); ++i)
        text += format("%02X", out[i]);
    return text;
}

std::vector<BlobView> codeDirectories(BlobView superBlob) {
    std::vector<BlobView> found;
    // The order counts: the primary slot comes first, then 0x1000 to 0x1004, and
    // preferredCodeDirectory settles ties by it.
    for (std::uint32_t slot :
         {kCodeDirectorySlot, kAlternateDirectorySlot, kAlternateDirectorySlot + 1,
          kAlternateDirectorySlot + 2, kAlternateDirectorySlot + 3, kAlternateDirectorySlot + 4}) {
        if (const auto blob = findBlob(superBlob, slot, kCodeDirectoryMagic)) {
            if (const auto whole = wholeBlob(*blob)) found.push_back(*whole);
        }
    }
    return found;
}

std::optional<std::string> identifierOf(BlobView directory) {
    const auto offset = bigEndianWord(directory, 20);
    // The offset counts from the directory's start. The text ends at a zero byte or at the
    // directory's end: with 100 bytes and an offset of 88, at most 12 are read.
    if (!offset || *offset >= directory.size()) return std::nullopt;
    const auto* start = reinterpret_cast<const char*>(directory.data() + *offset);
    return std::string(start, strnlen(start, directory.size() - *offset));
}

Value strings(const std::vector<std::string>& texts) {
    Value::Array list;
    for (const auto& text : texts)
        list.push_back(Value::string(text));
    return Value::array(std::move(list));
}

}  // namespace

std::optional<CodeDirectoryChoice> preferredCodeDirectory(BlobView superBlob) {
    std::optional<CodeDirectoryChoice> best;
    for (const BlobView directory : codeDirectories(superBlob)) {
        const auto fields = codeDirectoryFields(directory);
        if (!fields) continue;
        // The comparison is strict, so of two equal ranks the earlier slot stays. With SHA-1 in
        // the primary slot and SHA-256 in an alternate, 3 beats 1 and the alternate wins.
        if (!best || priority(fields->hashType) > priority(best->hashType)) {
            best = CodeDirectoryChoice{directory, fields->hashType, ""};
        }
    }
    // Hashing waits until the loop is over, so only the winner is digested.
    if (best) best->hash = hashText(best->directory, best->hashType);
    return best;
}

Value fileSignatureDetails(BlobView superBlob, std::int32_t cpuType) {
    Value details = Value::dictionary();
    const auto chosen = preferredCodeDirectory(superBlob);
    const CodeDirectoryFields fields =
        chosen ? codeDirectoryFields(chosen->directory).value_or(CodeDirectoryFields{})
               : CodeDirectoryFields{};
    details.set("Ident", Value::string(chosen ? identifierOf(chosen->directory).value_or("")
                                              : std::string()));
    // Any other type is shown in hex, so 18 would read "0x12".
    details.set("Process Type",
                Value::string(cpuType == 7 || cpuType == 12 ? "32 bit"
                              : cpuType == 0x01000007 || cpuType == 0x0100000C
                                  ? "64 bit"
                                  : format("0x%x", static_cast<std::uint32_t>(cpuType))));
    if (chosen) {
        if (auto team = teamIdentifierOfCodeDirectory(chosen->directory)) {
            details.set("Team", Value::string(*team));
        }
    }
    details.set("CD SHA1 Hash", Value::string(chosen ? chosen->hash : "none"));
    details.set("CD Hash Type", Value::string(chosen ? hashTypeName(fields.hashType) : "none"));
    const auto wrapper = findSignatureWrapper(superBlob);
    details.set("Signed by", signerValue(wrapper));
    details.set("CS Blob Flags", strings(csFlagNames(fields.flags)));
    details.set("CS Blob Flags Value", Value::string(format("0x%x", fields.flags)));
    if (const auto blob = findBlob(superBlob, kEntitlementsSlot, kEntitlementsMagic)) {
        if (const auto whole = wholeBlob(*blob)) {
            // Text that does not parse, or parses to something other than a dictionary, leaves the
            // key out, and the entries below are still added.
            try {
                // The property list follows the 8 bytes of magic and length. wholeBlob has refused
                // lengths under 8, so the subtraction cannot wrap.
                const Value parsed = parsePropertyList(std::string_view(
                    reinterpret_cast<const char*>(whole->data() + 8), whole->size() - 8));
                if (parsed.asDictionary()) details.set("Entitlements", parsed);
            } catch (const PropertyListError&) {
            }
        }
    }
    // Lists each readable directory in slot order, the chosen one among them, so its hash appears
    // here a second time.
    Value::Array directories;
    for (const BlobView directory : codeDirectories(superBlob)) {
        const auto f = codeDirectoryFields(directory);
        if (!f) continue;
        directories.push_back(
            Value::dictionary({{"Hash Type", Value::string(hashTypeName(f->hashType))},
                               {"Hash", Value::string(hashText(directory, f->hashType))}}));
    }
    details.set("Code Directories", Value::array(std::move(directories)));
    details.set("Certificates", strings(certificateSubjects(wrapper)));
    return details;
}

}  // namespace tarnwick
