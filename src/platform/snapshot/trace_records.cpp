/*
 * Describes, as tables, the records of a snapshot: accounts, access rules, start-up entries,
 * kernel and package integrity, mounts, sockets and processes. A row ties a key to a struct member
 * and says how far the key is needed, with a note on its meaning. Each record function builds its
 * table on the first call, in a static local, and returns that same object from then on. Some
 * tables end in a function that looks at the whole record, to refuse it or complete it. The
 * recorder writes structs through these tables with recordValue.
 */
#include "platform/snapshot/trace_records.hpp"

#include <algorithm>
#include <utility>

namespace tarnwick::snapshot_records {
namespace {

using enum Need;

using Password = Account::Password;
// The words are what a recording contains, so changing one changes the format. An enumerator added
// to Password needs a row here, or it has no word to be written with.
constexpr std::pair<Password, std::string_view> kPasswords[] = {{Password::Set, "set"},
                                                                {Password::Empty, "empty"},
                                                                {Password::Locked, "locked"},
                                                                {Password::Unknown, "unknown"}};

using RuleKind = AccessRule::Kind;
// KeysCommand and UnaskedGrant have their meaning explained in the note of accessRuleRecord's
// "kind" row; a new kind that uses text or subject in its own way belongs in that note too.
constexpr std::pair<RuleKind, std::string_view> kRuleKinds[] = {
    {RuleKind::PamPermit, "pamPermit"},           {RuleKind::PamModule, "pamModule"},
    {RuleKind::SudoNoPassword, "sudoNoPassword"}, {RuleKind::AuthorizedKeys, "authorizedKeys"},
    {RuleKind::EmptyPasswords, "emptyPasswords"}, {RuleKind::NotExamined, "notExamined"},
    {RuleKind::KeysCommand, "keysCommand"},       {RuleKind::UnaskedGrant, "unaskedGrant"}};

using StrayKind = DeviceFolderStray::Kind;
constexpr std::pair<StrayKind, std::string_view> kStrayKinds[] = {
    {StrayKind::File, "file"},
    {StrayKind::Executable, "executable"},
    {StrayKind::HiddenFolder, "hiddenFolder"},
    {StrayKind::NotExamined, "notExamined"}};

using Origin = Provenance::Origin;
// Says where running code comes from, while the Check table below says whether its content was
// compared. The two are independent rows of provenanceRecord, so a new state has to go into the
// right one.
constexpr std::pair<Origin, std::string_view> kOrigins[] = {
    {Origin::Package, "package"},
    {Origin::NoPackage, "noPackage"},
    {Origin::NoPackageDatabase, "noPackageDatabase"},
    {Origin::Deleted, "deleted"},
    {Origin::MemoryOnly, "memoryOnly"},
    {Origin::OtherRoot, "otherRoot"},
    {Origin::Unreadable, "unreadable"},
};
using Check = Provenance::Check;
constexpr std::pair<Check, std::string_view> kChecks[] = {{Check::Verified, "verified"},
                                                          {Check::Modified, "modified"},
                                                          {Check::NotVerified, "notVerified"}};

// The kind decides how text and subject are to be read: for `keysCommand` text is the command line
// and subject its program, for `notExamined` text is the reason. Other records have a notExamined
// field of their own for that; here the kind does the job, so no check is needed after the rows.
const Description<AccessRule>& accessRuleRecord() {
    static const Description<AccessRule> d{{
        choice<AccessRule>("kind", &AccessRule::kind, Required, Names<RuleKind>(kRuleKinds),
                           "`notExamined`: the file was not read whole, `text` says why, "
                           "`keysCommand`: sshd's `AuthorizedKeysCommand`, `text` the command "
                           "line, `unaskedGrant`: polkit, doas or PAM grants `subject` a "
                           "privilege without a password, `text` what"),
        text("file", &AccessRule::file, Required, ""),
        int32("line", &AccessRule::line, Optional, "0: the whole file"),
        text("text", &AccessRule::text, Optional, ""),
        text("subject", &AccessRule::subject, Sparse,
             "the module's or program's path, sudo's user or `%group`, the keys' account, or "
             "the keys command's program (the packages of `pamModule` and `keysCommand` "
             "subjects are recorded in `packages`)"),
        flag("immutable", &AccessRule::immutable, Sparse,
             "the keys file is immutable or append-only"),
    }};
    return d;
}

// A record that may stand for a file not read whole: then it names why, else its own field.
template <typename R>
std::function<void(const Reader&, R&)> givesOr(std::string R::*member, std::string_view key) {
    // Makes a check that runs on a finished record. It passes if either text is there, or both,
    // and an empty text counts as missing. A boot setting with just a file is refused; one with a
    // file and a name passes, and so does one with a file and a reason. The key is captured as a
    // view, so it must be text that outlives the table, such as the literals passed below.
    return [member, key](const Reader& r, R& record) {
        if ((record.*member).empty() && record.notExamined.empty())
            r.fail("must give its " + std::string(key) + " or notExamined");
    };
}

// One wording for the records where a reason can stand in for the other fields, so that their
// notes stay alike.
constexpr std::string_view kNotRead =
    "in place of the rest, a file or folder not read whole and why";

// One shape for the four lists of packagedCodeRecord. What detail says depends on the list: both
// digests for a changed file, the reason for one that was not compared.
const Description<PackagedCodeIntegrity::Finding>& findingRecord() {
    using Finding = PackagedCodeIntegrity::Finding;
    static const Description<Finding> d{{
        text("path", &Finding::path, Required, ""),
        text("package", &Finding::package, Optional, ""),
        text("detail", &Finding::detail, Sparse, "both digests, or why it was not compared"),
    }};
    return d;
}

}  // namespace

// Opens the password words to code outside the unnamed namespace. The array has static storage, so
// a Names that merely refers to it stays valid.
Names<Account::Password> passwordNames() {
    return kPasswords;
}

// The password row gives a state such as "locked" and must be present, so an account whose state
// could not be found out has to say "unknown". The order of groups carries meaning, as the first
// one is the primary group, so the list must not be sorted.
const Description<Account>& accountRecord() {
    static const Description<Account> d{{
        text("name", &Account::name, Required, ""),
        word("user", &Account::user, Required, "the user id"),
        choice<Account>("password", &Account::password, Required, passwordNames(),
                        "never a password hash"),
        text("shell", &Account::shell, Sparse, "the login program, `/bin/sh` when absent or empty"),
        text("home", &Account::home, Sparse, ""),
        texts("groups", &Account::groups, Sparse, "group names, the primary group first"),
    }};
    return d;
}

// The 1000 in the note is only text: nothing in the row sets it, so a change of the default must
// be made in both places. The rules' table is built while this one is being built, so it is
// complete before use and is destroyed after it.
const Description<AccessConfiguration>& accessRecord() {
    static const Description<AccessConfiguration> d{{
        word("firstUserId", &AccessConfiguration::firstUserId, Optional, "`UID_MIN`, default 1000"),
        records("rules", &AccessConfiguration::rules, Optional, accessRuleRecord(), ""),
    }};
    return d;
}

// One record is one pair, so a user in three groups takes three records. Neither half means
// anything alone, hence both are required.
const Description<GroupMember>& groupMemberRecord() {
    static const Description<GroupMember> d{{
        text("group", &GroupMember::group, Required, ""),
        text("member", &GroupMember::member, Required, ""),
    }};
    return d;
}

// An entry for a folder that was not walked still has to give path and owner, as both are
// required, and uses owner 0 for it. Look at notExamined first, or such a folder passes for a
// program owned by root.
const Description<SetIdProgram>& setIdProgramRecord() {
    static const Description<SetIdProgram> d{{
        text("path", &SetIdProgram::path, Required, ""),
        word("owner", &SetIdProgram::owner, Required, ""),
        flag("setUser", &SetIdProgram::setUser, Optional, ""),
        flag("setGroup", &SetIdProgram::setGroup, Optional, ""),
        text("capabilities", &SetIdProgram::capabilities, Sparse,
             "as getcap writes them, `cap_setuid+ep`"),
        text("notExamined", &SetIdProgram::notExamined, Sparse,
             "in place of a program, with owner 0, a folder not walked and why"),
    }};
    return d;
}

// command is required even where there is none: a `notExamined` entry gives it as an empty text.
// programs depends on the entry: for a command line it lists what is started, for a variable such
// as `NAME=/opt/a.so` it lists `/opt/a.so`. missingPrograms repeats some of programs, so the two
// must not be added up.
const Description<PersistenceEntry>& startUpEntryRecord() {
    static const Description<PersistenceEntry> d{{
        text("file", &PersistenceEntry::file, Required, ""),
        int32("line", &PersistenceEntry::line, Optional,
              "0: the file is a script its mechanism starts whole"),
        text("command", &PersistenceEntry::command, Required, "empty for `notExamined`"),
        texts("programs", &PersistenceEntry::programs, Sparse,
              "the programs it starts by absolute path; for a loader variable set in an "
              "environment file (`command` `NAME=VALUE`), the libraries and folders it names"),
        texts("missingPrograms", &PersistenceEntry::missingPrograms, Sparse,
              "those of them on no disk"),
        texts("missingModules", &PersistenceEntry::missingModules, Sparse,
              "kernel modules it loads that the kernel does not have"),
        text("notExamined", &PersistenceEntry::notExamined, Sparse, kNotRead),
        flag("inlineCode", &PersistenceEntry::inlineCode, Sparse,
             "code run where it stands, a Python start-up hook"),
        text("changedFromPackage", &PersistenceEntry::changedFromPackage, Sparse,
             "the package that installed the file holding the entry, when the file no longer "
             "has the digest that package recorded (its `md5sums`, or dpkg's `status` for a "
             "configuration file)"),
    }};
    return d;
}

// A `notExamined` entry marks where the walk stopped, with the folder as its path. Its presence
// means that the list may be incomplete, so finding no other stray after it proves little.
const Description<DeviceFolderStray>& strayRecord() {
    static const Description<DeviceFolderStray> d{{
        text("path", &DeviceFolderStray::path, Required, ""),
        choice<DeviceFolderStray>("kind", &DeviceFolderStray::kind, Required,
                                  Names<StrayKind>(kStrayKinds),
                                  "`notExamined`: the folder where the walk stopped at its "
                                  "limit of 20,000 entries"),
    }};
    return d;
}

// Neither name nor notExamined can be required by its row, as each may stand in for the other. The
// rule that one of them is needed is in the givesOr check, and the last text states it in words;
// the two must change together.
const Description<BootSetting>& bootSettingRecord() {
    static const Description<BootSetting> d{
        {
            text("file", &BootSetting::file, Required, ""),
            int32("line", &BootSetting::line, Sparse, ""),
            text("name", &BootSetting::name, Sparse, "dotted, perhaps a glob"),
            text("value", &BootSetting::value, Sparse, "as written"),
            text("notExamined", &BootSetting::notExamined, Sparse, kNotRead),
        },
        givesOr(&BootSetting::name, "name"),
        "one without `name` or `notExamined` is refused"};
    return d;
}

// path is the name the certificate is trusted by and target the file behind it, so two paths may
// share one target. An entry without a target must say why, which givesOr checks.
const Description<TrustedCertificate>& certificateRecord() {
    static const Description<TrustedCertificate> d{
        {
            text("path", &TrustedCertificate::path, Required, "the name it is trusted by"),
            text("target", &TrustedCertificate::target, Sparse,
                 "the file it leads to, links followed"),
            text("notExamined", &TrustedCertificate::notExamined, Sparse, kNotRead),
        },
        givesOr(&TrustedCertificate::target, "target"),
        "one without `target` or `notExamined` is refused"};
    return d;
}

// Works like bootSettingRecord: file is required in either case, so that a file that was not read
// whole is still named, and givesOr asks for the folder or the reason.
const Description<LoaderFolder>& loaderFolderRecord() {
    static const Description<LoaderFolder> d{
        {
            text("file", &LoaderFolder::file, Required, ""),
            int32("line", &LoaderFolder::line, Sparse, ""),
            text("folder", &LoaderFolder::folder, Sparse, ""),
            text("notExamined", &LoaderFolder::notExamined, Sparse, kNotRead),
        },
        givesOr(&LoaderFolder::folder, "folder"),
        "one without `folder` or `notExamined` is refused"};
    return d;
}

// The "maybe" rows take no Need, since a missing key is itself an answer: the host could not say.
// That differs from a taint of 0, which is a kernel without taint, and from a secureBoot of false.
// modules maps a name to its marks, such as a module with `OE`.
const Description<KernelIntegrity>& kernelIntegrityRecord() {
    static const Description<KernelIntegrity> d{{
        maybeUnsigned("taint", &KernelIntegrity::taint, "`/proc/sys/kernel/tainted`"),
        textsByName("modules", &KernelIntegrity::markedModules, Optional,
                    "module name to its taint marks, `OE`"),
        maybeFlag("moduleSignaturesEnforced", &KernelIntegrity::moduleSignaturesEnforced, ""),
        maybeText("lockdown", &KernelIntegrity::lockdown,
                  "`none`, `integrity` or `confidentiality`"),
        maybeFlag("secureBoot", &KernelIntegrity::secureBoot, ""),
    }};
    return d;
}

// fromCache is a part of checked and not an addition to it: 500 checked with 480 from the cache
// means that 20 were digested anew. The notVerified list holds just the first such files, so the
// total has a count of its own.
const Description<PackagedCodeIntegrity>& packagedCodeRecord() {
    using P = PackagedCodeIntegrity;
    static const Description<P> d{
        {
            count("checked", &P::checked, Optional, "files compared"),
            count("fromCache", &P::fromCache, Optional,
                  "of them, by a digest kept from an earlier run"),
            records("changed", &P::changed, Optional, findingRecord(), ""),
            records("missing", &P::missing, Optional, findingRecord(), ""),
            records("notVerified", &P::notVerified, Optional, findingRecord(),
                    "the first files not compared"),
            count("notVerifiedCount", &P::notVerifiedCount, Optional,
                  "all files not compared, at least as many as listed"),
            records("cacheContradicted", &P::cacheContradicted, Sparse, findingRecord(),
                    "files whose cached digest a sampled reading contradicted"),
        },
        [](const Reader&, P& p) {
            // Keeps the total from falling below the list it sums up: with 3 files listed and no
            // count given it becomes 3, with 5 listed and a count of 40 it stays 40. The cast
            // gives std::max two arguments of the same type. As this completes the record and
            // never refuses it, the table has no refusal text.
            p.notVerifiedCount =
                std::max(p.notVerifiedCount, static_cast<std::int64_t>(p.notVerified.size()));
        }};
    return d;
}

// The keys are the same as those that recordRunningCodeTraces writes and readRunningCodeTraces
// reads by hand, so a change here must be made there too. The "/" for an absent root is filled in
// by that reader; this row only mentions it.
const Description<Mount>& mountRecord() {
    static const Description<Mount> d{{
        text("mountPoint", &Mount::mountPoint, Required, ""),
        text("fileSystem", &Mount::fileSystem, Optional, ""),
        text("source", &Mount::source, Optional, ""),
        text("root", &Mount::root, Optional,
             "the folder or file of its file system that it shows, `/` when absent"),
        text("device", &Mount::device, Optional, "`253:1`"),
        flag("readOnly", &Mount::readOnly, Optional, ""),
    }};
    return d;
}

// An interface is known by its name, the one required key. The index is the number that a packet
// socket's "interface" refers to, so both have to come from the same recording.
const Description<NetworkInterface>& interfaceRecord() {
    static const Description<NetworkInterface> d{{
        text("name", &NetworkInterface::name, Required, ""),
        int32("index", &NetworkInterface::index, Optional, ""),
        flag("promiscuous", &NetworkInterface::promiscuous, Optional, ""),
        flag("enslaved", &NetworkInterface::enslaved, Optional, "a port of a bridge, bond or team"),
    }};
    return d;
}

const Description<ConnectedSocket>& connectionRecord() {
    static const Description<ConnectedSocket> d{{
        socketNumber("socket", &ConnectedSocket::inode, Required, true,
                     "ties it to the processes holding it"),
        textOf("protocol", &ConnectedSocket::protocol, Required, {"TCP", "UDP"}, ""),
        text("local", &ConnectedSocket::local, Optional, "`ADDRESS:PORT`"),
        text("remote", &ConnectedSocket::remote, Optional, "`ADDRESS:PORT`"),
    }};
    return d;
}

// Unlike a connection, this keeps address and port in separate fields and has no socket number, so
// nothing in the record ties the listener to a process.
const Description<ListeningSocket>& listeningSocketRecord() {
    static const Description<ListeningSocket> d{{
        textOf("protocol", &ListeningSocket::protocol, Required, {"TCP", "UDP"}, ""),
        text("address", &ListeningSocket::address, Optional, ""),
        port("port", &ListeningSocket::port, Required, 1, ""),
    }};
    return d;
}

// The pids holding the socket have no row, because they are not part of PacketSocket:
// recordRunningCodeTraces adds them under "holders", and reading puts them into an index by pid.
// An interface of 0 means that the socket listens on every interface.
const Description<PacketSocket>& packetSocketRecord() {
    static const Description<PacketSocket> d{{
        socketNumber("socket", &PacketSocket::inode, Required, true,
                     "the kernel's inode when recorded from a live host"),
        word("protocol", &PacketSocket::protocol, Optional, "the link-layer protocol"),
        int32("interface", &PacketSocket::interfaceIndex, Optional, "its index, 0: every one"),
        word("user", &PacketSocket::user, Optional, ""),
    }};
    return d;
}

// protocol is the number from the IP header, 1 for ICMP for example, and not a word as in the
// other socket records. It is required because a raw socket has no port that would tell what it is
// for.
const Description<RawSocket>& rawSocketRecord() {
    static const Description<RawSocket> d{{
        textOf("family", &RawSocket::family, Required, {"IPv4", "IPv6"}, ""),
        word("protocol", &RawSocket::protocol, Required, "the IP protocol number"),
        text("address", &RawSocket::address, Optional, "the local address"),
        word("user", &RawSocket::user, Optional, ""),
        socketNumber("socket", &RawSocket::inode, Required, false, "the kernel's number"),
    }};
    return d;
}

// One record stands for a program that keeps coming back under new pids. pids keeps the order in
// which they were seen, so it should not be sorted, and seconds gives the span to judge their
// number by: 20 pids in 2 seconds is another matter than 20 in an hour.
const Description<RestlessProgram>& restlessProgramRecord() {
    static const Description<RestlessProgram> d{{
        text("program", &RestlessProgram::program, Required, "the program they all run"),
        pids("pids", &RestlessProgram::pids, Optional, "every pid seen running it, in order"),
        seconds("seconds", &RestlessProgram::seconds, Optional, "how long the sampling took"),
    }};
    return d;
}

// The protocol words are those of the `/proc/net` tables, lower case and with IPv6 apart, and so
// differ from the connections' "TCP" and "UDP". inTables is worth reading in both states: true
// means the netlink dump lacks the socket, false means the tables do.
const Description<HiddenSocket>& hiddenSocketRecord() {
    static const Description<HiddenSocket> d{
        {
            textOf("protocol", &HiddenSocket::protocol, Required, {"tcp", "tcp6", "udp", "udp6"},
                   "the table of `/proc/net`"),
            port("port", &HiddenSocket::port, Optional, 0, ""),
            socketNumber("socket", &HiddenSocket::inode, Sparse, true, ""),
            flag("inTables", &HiddenSocket::inTables, Optional,
                 "true: in `/proc/net` but not in the netlink socket dump, false: the other way "
                 "round"),
            pids("holders", &HiddenSocket::holders, Optional, "the pids holding it"),
            text("notExamined", &HiddenSocket::notExamined, Sparse,
                 "in place of the socket, a protocol whose two accounts were not compared and "
                 "why"),
        },
        [](const Reader& r, HiddenSocket& s) {
            // An inode of 0 means that no socket was given. That is accepted only together with a
            // reason, the same rule that hiddenSocket applies when it reads such an entry by hand.
            if (s.inode == 0 && s.notExamined.empty()) r.fail("must give its socket");
        },
        "one without `socket` or `notExamined` is refused"};
    return d;
}

// Some rows make sense only beside others, which the table does not enforce: replaced goes with a
// deleted program, sealed with a memory file, the two digests with a check that was made.
// replacedBehindPackage says more than replaced, namely that no install or upgrade accounts for
// the change. recordProcess writes a process's "provenance" through this table.
const Description<Provenance>& provenanceRecord() {
    using P = Provenance;
    static const Description<P> d{{
        choice<P>("origin", &P::origin, Required, Names<Origin>(kOrigins), ""),
        text("path", &P::path, Optional, ""),
        choice<P>("check", &P::check, Optional, Names<Check>(kChecks), "default `notVerified`"),
        text("package", &P::package, Sparse, ""),
        flag("replaced", &P::replaced, Sparse, "a deleted program's path holds a file again"),
        flag("sealed", &P::sealed, Sparse, "a memory file sealed against writing"),
        flag("replacedBehindPackage", &P::replacedBehindPackage, Sparse,
             "replaced, and no install or upgrade of the package explains it: the package's lists "
             "are older than the change and the running file is not the package's"),
        flag("pathLeadsElsewhere", &P::pathLeadsElsewhere, Sparse,
             "the path now leads to another file than the one that runs"),
        text("chrootFolder", &P::chrootFolder, Sparse,
             "the folder of the host that a chrooted process has as its root"),
        text("expectedDigest", &P::expectedDigest, Sparse, "hexadecimal MD5"),
        text("foundDigest", &P::foundDigest, Sparse, "hexadecimal MD5"),
        flag("digestFromCache", &P::digestFromCache, Sparse,
             "the found digest came from the live host's digest cache"),
        text("notVerifiedReason", &P::notVerifiedReason, Sparse,
             "why a packaged program was not digested"),
    }};
    return d;
}

// name comes from the kernel and commandName from the command line; the two can differ for one
// process, so neither replaces the other. For an interpreter, script tells what is really being
// run. recordProcess writes this record under "traces".
const Description<ProcessTraces>& processTracesRecord() {
    using T = ProcessTraces;
    static const Description<T> d{{
        text("name", &T::name, Optional, "the kernel's name for it"),
        text("commandName", &T::commandName, Optional, "the first word of its command line"),
        word("user", &T::user, Optional, "its real user id"),
        processId("tracer", &T::tracer, Sparse, "the pid tracing it; absent: none"),
        text("script", &T::script, Sparse, "the script an interpreter runs, absolute"),
    }};
    return d;
}

// name is what the process shows and path the file that this name leads to, which need not be the
// file it runs; runsIt says when it is. With absent set there is no file at that path, and package
// is empty since no package lists one.
const Description<NamedProgram>& namedProgramRecord() {
    using N = NamedProgram;
    static const Description<N> d{{
        text("name", &N::name, Required, "as it shows it"),
        text("path", &N::path, Required, ""),
        text("package", &N::package, Optional, ""),
        flag("runsIt", &N::runsIt, Sparse, "its executable is that file"),
        flag("script", &N::script, Sparse, "the file starts with `#!`"),
        flag("absent", &N::absent, Sparse,
             "the name is a system program's path where the host has no file and no package "
             "lists one; `package` is empty"),
    }};
    return d;
}

}  // namespace tarnwick::snapshot_records
