/*
 * Builds the set of details shown for a file's signature out of its superblob. The best-ranked
 * code directory supplies the identifier, team, flags and hash; then entitlements, constraints and
 * requirements are decoded, each on its own, so that one unreadable part becomes a text and the
 * others still appear. When the slice's bytes are at hand, the code hashes of each directory are
 * checked as well. Those results must be complete before the final verdict, which gathers them
 * first and then adds the problems of the signer's signature.
 */
#include "signing/file_signature.hpp"

#include <array>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>

#include "foundation/bundle.hpp"
#include "foundation/cpu_types.hpp"
#include "foundation/crypto_library.hpp"
#include "foundation/format.hpp"
#include "foundation/macho.hpp"
#include "foundation/property_list.hpp"
#include "process/hash_types.hpp"
#include "process/process_details.hpp"
#include "process/signer.hpp"
#include "signing/code_hashes.hpp"
#include "signing/code_requirement.hpp"
#include "signing/der_entitlements.hpp"
#include "signing/signature_check.hpp"

namespace tarnwick {
namespace {

constexpr std::uint32_t kEntitlementsSlot = 5;
constexpr std::uint32_t kEntitlementsMagic = 0xFADE7171;

// How the kernel ranks a directory's hash type; unknown types last.
int rank(std::uint8_t hashType) {
    const HashType* type = hashTypeOf(hashType);
    return type ? type->rank : 0;
}

// The directory's bytes as its own length field gives them, within the copy.
std::optional<BlobView> wholeBlob(BlobView blob) {
    const auto length = bigEndianWord(blob, 4);
    // Eight bytes is the header alone, the least a blob can be; callers subtract those 8 bytes
    // from the size without a further test.
    if (!length || *length < 8 || *length > blob.size()) return std::nullopt;
    return blob.first(*length);
}

// The hash covers the directory's own bytes. "none" stands for a missing crypto library, an
// unknown hash type or a failed digest alike.
std::string hashText(BlobView directory, std::uint8_t hashType) {
    const CryptoLibrary* crypto = CryptoLibrary::get();
    const HashType* type = hashTypeOf(hashType);
    const EVP_MD* digest = crypto && type ? type->digest(*crypto) : nullptr;
    if (!digest) return "none";
    std::array<unsigned char, EVP_MAX_MD_SIZE> out{};
    unsigned int length = 0;
    if (!crypto->EVP_Digest(directory.data(), directory.size(), out.data(), &length, digest,
                            nullptr)) {
        return "none";
    }
    std::string text;
    // Code directory hashes are cut to 20 bytes whatever the digest: SHA-1 gives all of its 20,
    // SHA-256 the first 20 of 32, so the text has 40 digits either way.
    for (unsigned int i = 0; i < std::min(length, 20u); ++i)
        text += format("%02X", out[i]);
    return text;
}

std::optional<std::string> identifierOf(BlobView directory) {
    // The word at byte 20 is the identifier's offset, counted from the start of the directory.
    const auto offset = bigEndianWord(directory, 20);
    if (!offset || *offset >= directory.size()) return std::nullopt;
    const auto* start = reinterpret_cast<const char*>(directory.data() + *offset);
    // The length is bounded by the directory's end, so an identifier without a closing zero byte
    // stops there and does not run on into other memory.
    return std::string(start, strnlen(start, directory.size() - *offset));
}

Value strings(const std::vector<std::string>& texts) {
    Value::Array list;
    for (const auto& text : texts)
        list.push_back(Value::string(text));
    return Value::array(std::move(list));
}

// The trusted roots shipped with the program, read once.
const std::string& rootCertificates() {
    // The initializer of a local static runs once, even when several threads arrive together. A
    // file that cannot be opened gives an empty text, and that too is kept until the program ends.
    static const std::string text = [] {
        const auto path = Bundle::main().pathForResource("AppleRootCertificates", "pem");
        std::ifstream in(path.value_or(""), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }();
    return text;
}

// The verdict on the whole signature: the code hashes (already in the details), then the CMS
// signature, its time stamp and its chain when the signature has a signer; every problem is
// kept, the first one is the verdict.
void addSignatureCheck(Value& details, BlobView superBlob, const Value::Array& directories,
                       const CryptoLibrary& crypto) {
    std::vector<std::string> problems;
    for (const Value& directory : directories) {
        const Value* hashes = directory.find("Code Hashes");
        // A directory's "Code Hashes" is a list only when there are problems; when all match it is
        // the string "valid", for which `asArray()` gives null.
        if (const auto* list = hashes ? hashes->asArray() : nullptr) {
            for (const Value& problem : *list)
                problems.push_back(*problem.asString());
        }
    }
    if (directories.empty()) problems.push_back("no code directory");
    const auto wrapper = findSignatureWrapper(superBlob);
    const auto payload = wrapper ? signatureWrapperPayload(*wrapper) : std::nullopt;
    // Without a payload there is no signer to check, as with an ad hoc signature, and the verdict
    // rests on the code hashes alone.
    if (payload && !payload->empty()) {
        const SignatureCheck check =
            checkSignature(superBlob, *wrapper, rootCertificates(), std::time(nullptr), crypto);
        problems.insert(problems.end(), check.problems.begin(), check.problems.end());
        if (check.signingTime)
            details.set("Signing Time", Value::string(utcText(*check.signingTime)));
        if (check.timestamp) {
            details.set("Time Stamp", Value::string(utcText(*check.timestamp) + " by " +
                                                    check.timestampAuthority.value_or("unknown")));
        }
        details.set("Certificate Chain", Value::string(check.chain));
        Value::Array windows;
        for (const auto& certificate : check.certificates) {
            windows.push_back(Value::string(certificate.subject + ": " +
                                            utcText(certificate.notBefore).substr(0, 10) + " to " +
                                            utcText(certificate.notAfter).substr(0, 10)));
        }
        details.set("Certificate Validity", Value::array(std::move(windows)));
    }
    // Hash problems were added first, so a changed page is named before any trouble with the
    // certificates.
    details.set("Signature", Value::string(problems.empty() ? "valid" : problems.front()));
    if (!problems.empty()) details.set("Problems", strings(problems));
}

}  // namespace

std::optional<CodeDirectoryChoice> preferredCodeDirectory(BlobView superBlob) {
    std::optional<CodeDirectoryChoice> best;
    for (const BlobView directory : codeDirectories(superBlob)) {
        const auto fields = codeDirectoryFields(directory);
        if (!fields) continue;
        // Only a strictly higher rank replaces the choice, so the earlier of two equals stays. A
        // directory of unknown type can still be chosen when nothing better is there.
        if (!best || rank(fields->hashType) > rank(best->hashType)) {
            best = CodeDirectoryChoice{directory, fields->hashType, ""};
        }
    }
    // Hashed once, for the directory that won, not for each candidate.
    if (best) best->hash = hashText(best->directory, best->hashType);
    return best;
}

Value fileSignatureDetails(BlobView superBlob, std::int32_t cpuType,
                           const std::optional<SliceContents>& slice) {
    Value details = Value::dictionary();
    const auto chosen = preferredCodeDirectory(superBlob);
    // Without a readable directory the default fields stand in, so the lines below need no test of
    // their own for the flags.
    const CodeDirectoryFields fields =
        chosen ? codeDirectoryFields(chosen->directory).value_or(CodeDirectoryFields{})
               : CodeDirectoryFields{};
    details.set("Ident", Value::string(chosen ? identifierOf(chosen->directory).value_or("")
                                              : std::string()));
    details.set("Process Type", Value::string(processTypeText(cpuType)));
    if (chosen) {
        if (auto team = teamIdentifierOfCodeDirectory(chosen->directory)) {
            details.set("Team", Value::string(*team));
        }
    }
    // The value is the chosen directory's hash whatever its type, despite the key's name; the next
    // entry tells which digest made it.
    details.set("CD SHA1 Hash", Value::string(chosen ? chosen->hash : "none"));
    details.set("CD Hash Type", Value::string(chosen ? hashTypeName(fields.hashType) : "none"));
    const auto wrapper = findSignatureWrapper(superBlob);
    details.set("Signed by", codeSignerValue(wrapper, fields.flags));
    details.set("CS Blob Flags", strings(csFlagNames(fields.flags)));
    details.set("CS Blob Flags Value", Value::string(format("0x%x", fields.flags)));
    std::optional<Value> xmlEntitlements;
    if (const auto blob = findBlob(superBlob, kEntitlementsSlot, kEntitlementsMagic)) {
        if (const auto whole = wholeBlob(*blob)) {
            // A malformed property list throws; catching it here keeps the details gathered so far
            // and lets the rest go on.
            try {
                const Value parsed = parseEmbeddedPropertyList(std::string_view(
                    reinterpret_cast<const char*>(whole->data() + 8), whole->size() - 8));
                if (parsed.asDictionary()) details.set("Entitlements", parsed);
                // Kept even when the parsed value is not a dictionary; the comparison further down
                // tests for that.
                xmlEntitlements = parsed;
            } catch (const PropertyListError& e) {
                details.set("Entitlements", Value::string(std::string("unreadable: ") + e.what()));
            }
        }
    }
    // Entitlements and constraints in DER, each decoded where the signature holds one.
    static const std::pair<std::uint32_t, const char*> kDerBlobs[] = {
        {7, "DER Entitlements"},          {8, "Launch Constraints"},
        {9, "Parent Launch Constraints"}, {10, "Responsible Launch Constraints"},
        {11, "Library Constraints"},
    };
    for (const auto& [slot, name] : kDerBlobs) {
        const auto blob = findSlot(superBlob, slot);
        if (!blob) continue;
        std::string problem;
        // Skips the blob's 8-byte header, as the decoder expects the DER body alone.
        const auto decoded = derDictionary(blob->subspan(8), problem);
        // A failed decoding is stored as a string under the same name, so a later reader must test
        // the type before using it as a dictionary.
        details.set(name, decoded ? *decoded : Value::string("unreadable: " + problem));
    }
    // Points into `details`, and is therefore used up before the next `set` on it.
    const Value* derEntitlements = details.find("DER Entitlements");
    // Both forms must have decoded to dictionaries, because `entitlementDifferences()` does not
    // test them.
    if (xmlEntitlements && xmlEntitlements->asDictionary() && derEntitlements &&
        derEntitlements->asDictionary()) {
        const auto differences = entitlementDifferences(*xmlEntitlements, *derEntitlements);
        if (!differences.empty()) details.set("Entitlements Differ", strings(differences));
    }
    if (const auto set = findBlob(superBlob, kRequirementsSlot, kRequirementSetMagic)) {
        std::string problem;
        const auto text = requirementSetText(*set, problem);
        details.set("Requirements", Value::string(text ? *text : "unreadable: " + problem));
    }
    Value::Array directories;
    std::optional<std::string> firstProblem;
    // Null for two reasons: no slice was given, or the library could not be loaded. The summary
    // below tells them apart by looking at `slice`.
    const CryptoLibrary* crypto = slice ? CryptoLibrary::get() : nullptr;
    for (const BlobView directory : codeDirectories(superBlob)) {
        const auto f = codeDirectoryFields(directory);
        // A directory whose fields cannot be read gets no entry, so a signature with only such
        // directories counts as having none.
        if (!f) continue;
        Value entry =
            Value::dictionary({{"Hash Type", Value::string(hashTypeName(f->hashType))},
                               {"Hash", Value::string(hashText(directory, f->hashType))},
                               {"Flags", Value::string(codeDirectoryFlagsText(f->flags))}});
        if (crypto) {
            const auto problems =
                codeHashProblems(slice->read, slice->size, superBlob, directory, *crypto);
            // Keeps the first problem across all directories for the summary; each entry still
            // lists its own in full.
            if (!problems.empty() && !firstProblem) firstProblem = problems.front();
            // The change of type, a string for success and a list for problems, is what
            // `addSignatureCheck()` goes by.
            entry.set("Code Hashes", problems.empty() ? Value::string("valid") : strings(problems));
        }
        directories.push_back(std::move(entry));
    }
    // Without a slice the key is left out altogether, so its absence means that no check was asked
    // for.
    if (slice) {
        details.set("Code Hashes",
                    Value::string(!crypto               ? "not checked: " + CryptoLibrary::problem()
                                  : firstProblem        ? *firstProblem
                                  : directories.empty() ? "no code directory"
                                                        : "valid"));
    }
    // Must come before the next line, which moves `directories` away. Without the library there is
    // no "Signature" entry at all.
    if (crypto) addSignatureCheck(details, superBlob, directories, *crypto);
    details.set("Code Directories", Value::array(std::move(directories)));
    details.set("Certificates", strings(certificateSubjects(wrapper)));
    return details;
}

}  // namespace tarnwick
