#include "cli/codesign_command.hpp"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <new>

#include "foundation/cpu_types.hpp"
#include "foundation/crypto_library.hpp"
#include "foundation/format.hpp"
#include "foundation/macho.hpp"
#include "process/file_signature.hpp"
#include "render/json_writer.hpp"
#include "tui/inspector.hpp"
#include "ui/recursive_dict_table_view_controller.hpp"

namespace tarnwick {
namespace fs = std::filesystem;
namespace {

struct SliceReport {
    std::string file;
    std::string architecture;
    std::optional<Value> details;
    std::string problem;
};

// Whether a file a folder walk comes across is a Mach-O binary worth a report: other formats
// share the universal magic (a Java class file starts with it too), and a universal header none
// of whose entries leads to a Mach-O image is one of them.
bool isMachOBinary(const MachOFile& file) {
    return !file.universal || std::any_of(file.slices.begin(), file.slices.end(),
                                          [](const MachOSlice& slice) { return slice.image; });
}

void inspectFile(const fs::path& path, bool named, std::vector<SliceReport>& reports) {
    MachOFileSource file(path);
    if (!file.problem().empty()) {
        if (named) reports.push_back({path.string(), "", std::nullopt, file.problem()});
        return;
    }
    std::string problem;
    std::optional<MachOFile> macho;
    try {
        macho = readMachO(file, problem);
    } catch (const std::bad_alloc&) {
        problem = "not enough memory to read it";
    }
    // Others in a folder are skipped: no Mach-O magic, or a universal header that does not
    // check out; a file that shrank while it was read is reported all the same.
    const bool skipped = !macho ? problem != kMachOFileChanged : !isMachOBinary(*macho);
    if (!named && skipped) return;
    if (macho && skipped) {
        macho.reset();
        problem = "not a Mach-O file: its universal header leads to no Mach-O image";
    }
    if (!macho) {
        reports.push_back({path.string(), "", std::nullopt, problem});
        return;
    }
    for (const auto& slice : macho->slices) {
        SliceReport report{path.string(), architectureName(slice.cpuType), std::nullopt, ""};
        if (slice.problem) {
            report.problem = *slice.problem;
        } else if (!slice.signature) {
            report.problem = "has no code signature";
        } else {
            // The image is read piece by piece to check its hashes, however large it is.
            const SliceContents contents{
                [&file, &slice](std::uint64_t offset, std::span<std::uint8_t> into) {
                    return file.readInto(slice.offset + offset, into);
                },
                slice.size};
            try {
                report.details = fileSignatureDetails(*slice.signature, slice.cpuType, contents);
            } catch (const std::bad_alloc&) {
                report.problem = "not enough memory to read its signature";
            }
        }
        reports.push_back(std::move(report));
    }
}

std::vector<SliceReport> inspectAll(const std::vector<std::string>& names) {
    std::vector<SliceReport> reports;
    const bool progress = ::isatty(STDERR_FILENO);
    std::size_t seen = 0;
    for (const auto& name : names) {
        std::error_code error;
        if (!fs::is_directory(name, error)) {
            inspectFile(name, true, reports);
            continue;
        }
        for (fs::recursive_directory_iterator
                 it(name, fs::directory_options::skip_permission_denied, error),
             end;
             !error && it != end; it.increment(error)) {
            if (!it->is_regular_file(error)) continue;
            inspectFile(it->path(), false, reports);
            if (progress && ++seen % 500 == 0) {
                std::cerr << "\r\033[Kinspecting: " << seen << " files" << std::flush;
            }
        }
    }
    if (progress && seen >= 500) std::cerr << "\r\033[K" << std::flush;
    return reports;
}

void writeValue(JsonWriter& json, const Value& value) {
    if (const auto* text = value.asString()) {
        json.value(std::string_view(*text));
    } else if (const auto* flag = value.asBoolean()) {
        json.value(*flag);
    } else if (const auto* integer = value.asInteger()) {
        json.value(static_cast<double>(*integer));
    } else if (const auto* real = value.asReal()) {
        json.value(*real);
    } else if (const auto* list = value.asArray()) {
        json.beginArray();
        for (const auto& item : *list)
            writeValue(json, item);
        json.endArray();
    } else if (const auto* dictionary = value.asDictionary()) {
        json.beginObject();
        for (const auto& [key, item] : *dictionary) {
            json.key(key);
            writeValue(json, item);
        }
        json.endObject();
    } else {
        json.null();
    }
}

std::string textOf(const Value& value) {
    if (const auto* text = value.asString()) return *text;
    if (const auto* flag = value.asBoolean()) return *flag ? "True" : "False";
    if (const auto* integer = value.asInteger()) return std::to_string(*integer);
    if (const auto* list = value.asArray()) {
        std::string out;
        for (const auto& item : *list)
            out += (out.empty() ? "" : ", ") + textOf(item);
        return out;
    }
    if (const auto* dictionary = value.asDictionary()) {
        std::string out;
        for (const auto& [key, item] : *dictionary)
            out += (out.empty() ? "" : ", ") + key + "=" + textOf(item);
        return out;
    }
    return "";
}

std::string titleOf(const SliceReport& report) {
    return report.architecture.empty() ? report.file
                                       : report.file + " (" + report.architecture + ")";
}

int browse(Application& app, const std::vector<SliceReport>& reports) {
    std::vector<std::string> keys;
    Value::Array items;
    for (const auto& report : reports) {
        keys.push_back(titleOf(report));
        items.push_back(report.details ? *report.details : Value::string(report.problem));
    }
    auto& nav = app.rootViewController()->selectedNavigationController();
    auto viewer = std::dynamic_pointer_cast<RecursiveDictTableViewController>(
        app.storyboard()->instantiateViewControllerWithIdentifier("PropertyList"));
    if (!viewer) return 1;
    viewer->setKeys(std::move(keys));
    viewer->setItems(std::move(items));
    viewer->setTitle("Code Signatures");
    nav.pushViewController(viewer);
    return runInspector(app);
}

}  // namespace

int inspectCodeSignatures(Application& app, const Options& options, std::ostream& out,
                          std::ostream& err) {
    // Hashes and signers come from libcrypto: without it every answer would be wrong.
    if (!CryptoLibrary::get()) {
        err << "tarnwick: " << CryptoLibrary::problem() << "\n";
        return 1;
    }
    const auto reports = inspectAll(options.files);
    bool failed = false;
    for (const auto& report : reports) {
        if (report.details) {
            // With --verify a slice whose signature does not verify fails the run, as one
            // that cannot be read does.
            const Value* verdict = report.details->find("Signature");
            if (options.verify && verdict && verdict->asString() &&
                *verdict->asString() != "valid") {
                failed = true;
                err << "tarnwick: " << titleOf(report) << ": " << *verdict->asString() << "\n";
            }
            continue;
        }
        failed = true;
        err << "tarnwick: " << titleOf(report) << ": " << report.problem << "\n";
    }
    if (options.browse) {
        const int status = browse(app, reports);
        return status != 0 ? status : failed ? 1 : 0;
    }
    if (options.json) {
        JsonWriter json;
        json.beginArray();
        for (const auto& report : reports) {
            json.beginObject().key("file").value(report.file);
            json.key("architecture").value(report.architecture);
            if (report.details) {
                json.key("details");
                writeValue(json, *report.details);
            } else {
                json.key("error").value(report.problem);
            }
            json.endObject();
        }
        json.endArray();
        out << json.str() << "\n";
    } else {
        for (const auto& report : reports) {
            if (!report.details) continue;
            out << titleOf(report) << "\n";
            for (const auto& [key, value] : *report.details->asDictionary())
                out << format("  %-20s %@\n", key, textOf(value));
        }
    }
    return failed ? 1 : 0;
}

}  // namespace tarnwick
