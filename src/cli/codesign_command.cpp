#include "cli/codesign_command.hpp"

#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <new>

#include "foundation/cpu_types.hpp"
#include "foundation/crypto_library.hpp"
#include "foundation/display_text.hpp"
#include "foundation/folder_tree.hpp"
#include "foundation/format.hpp"
#include "foundation/macho.hpp"
#include "foundation/value_text.hpp"
#include "foundation/zip_tree.hpp"
#include "render/json_writer.hpp"
#include "render/value_json.hpp"
#include "signing/app_archive.hpp"
#include "signing/bundle_signature.hpp"
#include "signing/signature_report.hpp"
#include "signing/verification_budget.hpp"
#include "tui/inspector.hpp"
#include "ui/recursive_dict_table_view_controller.hpp"

namespace tarnwick {
namespace fs = std::filesystem;
namespace {

void inspectFile(const fs::path& path, bool named, std::vector<SignatureReport>& reports) {
    MachOFileSource file(path);
    if (!file.problem().empty()) {
        if (named) reports.push_back({path.string(), "", std::nullopt, file.problem()});
        return;
    }
    // A named app archive is read as one, and so is one a folder walk finds by its name; any
    // other archive in a folder (a .jar, a .docx) holds no code of ours.
    const auto start = file.read(0, std::min<std::uint64_t>(file.size(), 4));
    if ((named || path.extension() == ".ipa") && start && looksLikeZip(*start)) {
        ZipTree archive(path);
        reportArchive(archive, path.string(), std::time(nullptr), reports);
        return;
    }
    reportMachO(file, path.string(), named, reports);
}

// A folder named on the command line is a bundle when it holds an information property list
// where a bundle keeps one; any other folder is searched for Mach-O files.
bool isBundleFolder(const fs::path& folder) {
    std::error_code error;
    return fs::is_regular_file(folder / "Contents" / "Info.plist", error) ||
           fs::is_regular_file(folder / "Info.plist", error) ||
           fs::is_symlink(folder / "Versions" / "Current", error);
}

// A folder a walk comes across is read as a bundle when it is named as one and holds an
// information property list and the main executable it names. A bundle of resources alone holds
// no code, and is walked like any folder.
bool hasBundleName(const fs::path& folder) {
    static const char* const kExtensions[] = {".app", ".framework", ".appex", ".xpc", ".bundle"};
    const auto extension = folder.extension();
    return std::any_of(std::begin(kExtensions), std::end(kExtensions),
                       [&](const char* known) { return extension == known; });
}

bool holdsMainExecutable(FileTree& tree) {
    const auto layout = bundleLayout(tree, "");
    std::string problem;
    return layout && bundleExecutable(tree, *layout, problem);
}

std::vector<SignatureReport> inspectAll(const std::vector<std::string>& names) {
    std::vector<SignatureReport> reports;
    const bool progress = ::isatty(STDERR_FILENO);
    std::size_t seen = 0;
    for (const auto& name : names) {
        std::error_code error;
        if (!fs::is_directory(name, error)) {
            inspectFile(name, true, reports);
            continue;
        }
        if (isBundleFolder(name)) {
            FolderTree tree(name);
            reportBundle(tree, "", name, reports);
            continue;
        }
        const std::size_t before = reports.size();
        for (fs::recursive_directory_iterator
                 it(name, fs::directory_options::skip_permission_denied, error),
             end;
             !error && it != end; it.increment(error)) {
            // A bundle is verified once, as a bundle: its code is not listed again file by file.
            std::error_code unread;
            if (it->is_directory(unread) && !it->is_symlink(unread)) {
                if (!hasBundleName(it->path())) continue;
                FolderTree tree(it->path());
                if (!holdsMainExecutable(tree)) continue;
                reportBundle(tree, "", it->path().string(), reports);
                it.disable_recursion_pending();
                continue;
            }
            if (!it->is_regular_file(error)) continue;
            inspectFile(it->path(), false, reports);
            if (progress && ++seen % 500 == 0) {
                std::cerr << "\r\033[Kinspecting: " << seen << " files" << std::flush;
            }
        }
        // A folder that held nothing to read fails the run, as a file that is no Mach-O does.
        if (reports.size() == before) {
            reports.push_back({name, "", std::nullopt,
                               error ? "cannot read the folder: " + error.message()
                                     : "no Mach-O file, bundle or app archive in the folder"});
        }
    }
    if (progress && seen >= 500) std::cerr << "\r\033[K" << std::flush;
    return reports;
}

int browse(Application& app, const std::vector<SignatureReport>& reports, bool colors) {
    std::vector<std::string> keys;
    Value::Array items;
    for (const auto& report : reports) {
        keys.push_back(report.title());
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
    return runInspector(app, colors);
}

}  // namespace

int inspectCodeSignatures(Application& app, const Options& options, std::ostream& out,
                          std::ostream& err) {
    // Hashes and signers come from libcrypto: without it every answer would be wrong.
    if (!CryptoLibrary::get()) {
        err << "tarnwick: " << CryptoLibrary::problem() << "\n";
        return 1;
    }
    const VerificationBudget budget(options.budget.value_or(kDefaultVerificationBytes));
    const auto reports = inspectAll(options.files);
    bool failed = budget.reached();
    if (failed) err << "tarnwick: " << displayText(budget.verdict()) << "\n";
    for (const auto& report : reports) {
        if (report.details) {
            // With --verify a slice whose signature does not verify fails the run, as one
            // that cannot be read does.
            if (options.verify && !report.verified()) {
                failed = true;
                err << "tarnwick: " << displayText(report.title()) << ": "
                    << displayText(valueText(*report.details->find("Signature"))) << "\n";
            }
            continue;
        }
        failed = true;
        err << "tarnwick: " << displayText(report.title()) << ": " << displayText(report.problem)
            << "\n";
    }
    if (options.browse) {
        const int status = browse(app, reports, wantsColor(options));
        return status != 0 ? status : failed ? 1 : 0;
    }
    if (options.json) {
        JsonWriter json;
        json.beginObject().key("format").value(kJsonFormat).key("files").beginArray();
        for (const auto& report : reports) {
            json.beginObject().key("file").value(report.file);
            json.key("architecture").value(report.architecture);
            if (report.details) {
                json.key("details");
                writeValueJson(json, *report.details);
            } else {
                json.key("error").value(report.problem);
            }
            json.endObject();
        }
        json.endArray().endObject();
        out << json.str() << "\n";
    } else {
        for (const auto& report : reports) {
            if (!report.details) continue;
            out << displayText(report.title()) << "\n";
            for (const auto& [key, value] : *report.details->asDictionary())
                out << format("  %-20s %@\n", displayText(key),
                              displayText(valueText(value), LineBreaks::Kept));
        }
    }
    return failed ? 1 : 0;
}

}  // namespace tarnwick
