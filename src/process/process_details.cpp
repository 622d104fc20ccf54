/*
 * Builds the labelled rows for one listed process. Identity, hash, status flags and signature blob
 * come from the record as it was stored, while process type, entitlements, provenance and mapped
 * code are looked up by pid during the call. The blob is parsed once into views and header fields,
 * and the rows are then added in display order.
 */
#include "process/process_details.hpp"

#include "foundation/format.hpp"
#include "platform/device.hpp"
#include "process/code_signature.hpp"
#include "process/hash_types.hpp"
#include "process/provenance_text.hpp"
#include "process/signer.hpp"

namespace tarnwick {
namespace {

Value flagList(std::uint32_t flags) {
    Value::Array names;
    for (auto& name : csFlagNames(flags))
        names.push_back(Value::string(std::move(name)));
    return Value::array(std::move(names));
}

// Two digits per byte keep leading zeros, so the 20 bytes always give 40 characters.
std::string hashText(const CdHash& hash) {
    std::string text;
    for (const std::uint8_t byte : hash)
        text += format("%02X", byte);
    return text;
}

// Each file the process maps as code, with where it came from: "/usr/lib/x86_64-linux-gnu/
// libc.so.6: package libc6 (verified)".
Value libraryList(const std::vector<Provenance>& code) {
    Value::Array lines;
    for (const auto& p : code)
        lines.push_back(Value::string(p.path + ": " + signedByText(p)));
    return Value::array(std::move(lines));
}

}  // namespace

ProcessDetails detailsOfRecord(const ProcessRecord& record) {
    const auto entitlements = entitlementsOfPid(record.pid);
    // Both views point into the record's blob and are used only within this call; without a blob
    // they stay empty.
    std::optional<BlobView> codeDirectory, wrapper;
    if (record.blob) {
        codeDirectory = findCodeDirectory(*record.blob);
        wrapper = findSignatureWrapper(*record.blob);
    }
    const auto fields = codeDirectory ? codeDirectoryFields(*codeDirectory) : std::nullopt;
    const auto team = codeDirectory ? teamIdentifierOfCodeDirectory(*codeDirectory) : std::nullopt;

    ProcessDetails details;
    // Keys and items grow together, so the same index in both arrays is one row; add rows only
    // through here.
    const auto add = [&](std::string key, Value value) {
        details.keys.push_back(std::move(key));
        details.items.push_back(std::move(value));
    };
    add("Ident", Value::string(record.identity));
    add("Process Type", Value::string(processTypeOfPid(record.pid)));
    if (team) add("Team", Value::string(*team));
    add("CD SHA1 Hash", Value::string(record.cdHash ? hashText(*record.cdHash) : "none"));
    add("CD Hash Type", Value::string(fields ? hashTypeName(fields->hashType) : "none"));
    // A host without code signatures says where the program came from instead.
    const auto provenance = currentDevice().provenance(record.pid);
    // Provenance takes precedence; the signature's wrapper, possibly empty, is consulted only
    // without it.
    add("Signed by", provenance ? Value::string(signedByText(*provenance)) : signerValue(wrapper));
    // These flags come from the signed directory, the next row's from the process status; both are
    // named by the same table.
    add("CS Blob Flags", flagList(fields ? fields->flags : 0));
    add("CS Process Flags", flagList(record.csStatus));
    add("Entitlements", entitlements ? *entitlements : Value::string("none"));
    // Where a host answers by provenance, the code the process maps beside its program.
    if (provenance) {
        if (const auto code = currentDevice().mappedCode(record.pid))
            add("Libraries", libraryList(*code));
    }
    details.title = record.name;
    return details;
}

}  // namespace tarnwick
