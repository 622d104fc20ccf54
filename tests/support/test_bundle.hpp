#pragma once

// A signed bundle a test makes: resource files and links, sealed by a CodeResources property
// list and an ad hoc signature over the main executable that binds the information property
// list and the seal, as a signing tool leaves them. Tests change it after sealing.

#include <openssl/sha.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "foundation/property_list.hpp"
#include "support/test_support.hpp"

namespace tarnwick::testing {

inline Value::Bytes sha256Bytes(const std::string& bytes) {
    Value::Bytes out(SHA256_DIGEST_LENGTH);
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), out.data());
    return out;
}

struct TestBundle {
    // "Contents/" for a macOS application, "" for an iOS one or a flat framework.
    std::string contents = "Contents/";
    std::string executable = "Demo";
    std::string team;
    std::string entitlements;                      // an XML property list, or none
    std::map<std::string, std::string> resources;  // by path under the contents folder
    std::map<std::string, std::string> links;      // path -> target
    // Nested code sealed by its code-directory hash, by path under the contents folder.
    std::map<std::string, TestBundle> nested;
    Value rules = Value::dictionary({
        {"^.*", Value::boolean(true)},
        {"^optional/",
         Value::dictionary({{"optional", Value::boolean(true)}, {"weight", Value::integer(20)}})},
        {".*\\.DS_Store$",
         Value::dictionary({{"omit", Value::boolean(true)}, {"weight", Value::integer(2000)}})},
    });

    std::string executableFolder() const { return contents.empty() ? "" : contents + "MacOS/"; }

    // Every file of the sealed bundle by path, and its links; `cdhash` is set to the main
    // executable's code-directory hash (20 bytes).
    std::map<std::string, std::string> files(std::map<std::string, std::string>& allLinks,
                                             Value::Bytes& cdhash) const {
        std::map<std::string, std::string> out;
        Value::Dictionary sealed;
        for (const auto& [path, bytes] : resources) {
            out[contents + path] = bytes;
            const bool optional = path.starts_with("optional/");
            Value item = Value::dictionary({{"hash2", Value::data(sha256Bytes(bytes))}});
            if (optional) item.set("optional", Value::boolean(true));
            sealed.emplace_back(path, item);
        }
        for (const auto& [path, target] : links) {
            allLinks[contents + path] = target;
            sealed.emplace_back(path, Value::dictionary({{"symlink", Value::string(target)}}));
        }
        for (const auto& [path, code] : nested) {
            std::map<std::string, std::string> nestedLinks;
            Value::Bytes nestedHash;
            for (const auto& [file, bytes] : code.files(nestedLinks, nestedHash))
                out[contents + path + "/" + file] = bytes;
            for (const auto& [link, target] : nestedLinks)
                allLinks[contents + path + "/" + link] = target;
            sealed.emplace_back(path, Value::dictionary({{"cdhash", Value::data(nestedHash)}}));
        }
        const std::string info = toXmlPropertyList(Value::dictionary(
            {{"CFBundleExecutable", Value::string(executable)},
             {"CFBundleIdentifier", Value::string("org.example." + executable)}}));
        const std::string seal = toXmlPropertyList(Value::dictionary(
            {{"files2", Value::dictionary(std::move(sealed))}, {"rules2", rules}}));
        const std::string image = adHocSignedMachO("org.example." + executable,
                                                   {{1, info}, {3, seal}}, team, entitlements);
        // The code directory follows the 64-byte header and the SuperBlob's index.
        const std::size_t directory = entitlements.empty() ? 84 : 92;
        cdhash = sha256Bytes(image.substr(
            directory,
            image.size() - directory - (entitlements.empty() ? 0 : entitlements.size() + 8)));
        cdhash.resize(20);
        out[contents + "Info.plist"] = info;
        out[contents + "_CodeSignature/CodeResources"] = seal;
        out[executableFolder() + executable] = image;
        return out;
    }

    void writeTo(const std::filesystem::path& root) const {
        std::map<std::string, std::string> allLinks;
        Value::Bytes cdhash;
        for (const auto& [path, bytes] : files(allLinks, cdhash)) {
            std::filesystem::create_directories((root / path).parent_path());
            std::ofstream(root / path, std::ios::binary) << bytes;
        }
        for (const auto& [path, target] : allLinks) {
            std::filesystem::create_directories((root / path).parent_path());
            std::filesystem::create_symlink(target, root / path);
        }
    }
};

// The archive's bytes: every file of the bundle under Payload/Demo.app/, links as links.
inline std::string ipa(const TestBundle& app,
                       const std::map<std::string, std::string>& extra = {}) {
    const std::string path =
        ::testing::TempDir() + "tarnwick-" + std::to_string(::getpid()) + ".ipa";
    std::map<std::string, std::string> links;
    Value::Bytes cdhash;
    auto files = app.files(links, cdhash);
    for (const auto& [name, bytes] : extra)
        files.insert_or_assign(name, bytes);
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    const auto add = [&](const std::string& name, const std::string& bytes) {
        zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
        return zip_file_add(archive, name.c_str(), source, 0);
    };
    for (const auto& [name, bytes] : files)
        add(name.starts_with("/") ? name.substr(1) : "Payload/Demo.app/" + name, bytes);
    for (const auto& [name, target] : links) {
        const zip_int64_t index = add("Payload/Demo.app/" + name, target);
        zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0,
                                         ZIP_OPSYS_UNIX, (S_IFLNK | 0777u) << 16);
    }
    zip_close(archive);
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    std::remove(path.c_str());
    return bytes;
}

}  // namespace tarnwick::testing
