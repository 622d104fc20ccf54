/*
 * Turns polkit's rule files, the local authority's files and doas.conf into access rules. A reader
 * built for a single call goes through the three sources in turn, picks the folder files by suffix
 * and hands a file's text to the parser for its format. What the parser returns is flattened into
 * the caller's list, one rule for each subject. The path to open and the path to show travel side
 * by side, since the first depends on onHost and the second is the host's own name.
 */
#include "platform/linux/access/privilege_grants.hpp"

#include "platform/linux/access/grant_parsers.hpp"

namespace tarnwick {
namespace fs = std::filesystem;
namespace {

using Parser = std::vector<linux_text::PrivilegeGrant> (*)(std::string_view);

// polkit's rule folders, every one it reads (older releases read the first two only).
constexpr std::string_view kPolkitRuleFolders[] = {"/etc/polkit-1/rules.d", "/run/polkit-1/rules.d",
                                                   "/usr/local/share/polkit-1/rules.d",
                                                   "/usr/share/polkit-1/rules.d"};
// The local authority's folders, each holding folders of .pkla files ("50-local.d").
constexpr std::string_view kLocalAuthorityFolders[] = {"/etc/polkit-1/localauthority",
                                                       "/var/lib/polkit-1/localauthority"};
constexpr std::string_view kDoasFiles[] = {"/etc/doas.conf", "/usr/local/etc/doas.conf"};

class GrantReader {
  public:
    GrantReader(StartupFiles& files, const std::function<fs::path(std::string_view)>& onHost,
                std::vector<AccessRule>& rules)
        : files_(files), onHost_(onHost), rules_(rules) {}

    void read() {
        for (const std::string_view folder : kPolkitRuleFolders)
            readFolder(onHost_(folder), std::string(folder), ".rules", linux_text::polkitGrants);
        for (const std::string_view folder : kLocalAuthorityFolders) {
            // Files lying directly in these folders go to an empty callback; only the folders one
            // level down are read. So 50-local.d/site.pkla counts, and a site.pkla beside
            // 50-local.d does not.
            files_.eachFile(
                onHost_(folder), std::string(folder),
                [](const std::string&, const fs::path&, const std::string&) {},
                [&](const std::string&, const fs::path& inner, const std::string& shown) {
                    readFolder(inner, shown, ".pkla", linux_text::pklaGrants);
                });
        }
        for (const std::string_view file : kDoasFiles)
            readFile(onHost_(file), std::string(file), linux_text::doasGrants);
    }

  private:
    void readFolder(const fs::path& folder, const std::string& shownAs, std::string_view suffix,
                    Parser parse) {
        files_.eachFile(
            folder, shownAs,
            [&](const std::string& name, const fs::path& file, const std::string& shown) {
                // The suffix must end the name: 10-admin.rules is read, 10-admin.rules.bak is left
                // unopened.
                if (name.ends_with(suffix)) readFile(file, shown, parse);
            });
    }

    void readFile(const fs::path& file, const std::string& shownAs, Parser parse) {
        const auto text = files_.read(file, shownAs);
        if (!text) return;
        for (auto& grant : parse(*text)) {
            // A grant to two subjects becomes two rules with the same line and text, so only the
            // subject is moved out of the grant. A grant without subjects adds nothing.
            for (auto& who : grant.who)
                rules_.push_back({AccessRule::Kind::UnaskedGrant, shownAs, grant.line, grant.text,
                                  std::move(who), false});
        }
    }

    StartupFiles& files_;
    const std::function<fs::path(std::string_view)>& onHost_;
    std::vector<AccessRule>& rules_;
};

}  // namespace

void readPrivilegeGrants(StartupFiles& files,
                         const std::function<fs::path(std::string_view)>& onHost,
                         std::vector<AccessRule>& rules) {
    // The reader holds references only and ends with this statement, so it cannot outlast the
    // arguments.
    GrantReader(files, onHost, rules).read();
}

}  // namespace tarnwick
