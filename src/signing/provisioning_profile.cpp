/*
 * Decodes a signed CMS message, reads the property list inside it into a ProvisioningProfile, and
 * compares that profile with the team and entitlements of a signature. Reading fails on an
 * oversized file, a wrong CMS structure or an unreadable list; a signature that does not hold is
 * only recorded, and provisioningProblems turns it into a problem line. Entitlements are compared
 * key by key through grants, which indexes a granted list with Choices, and Choices calls back
 * into grants for values that are not text.
 */
#include "signing/provisioning_profile.hpp"

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string_view>

#include "foundation/property_list.hpp"
#include "signing/signature_check.hpp"

namespace tarnwick {
namespace {

// A missing key and a value of another type both give an empty text, so callers cannot tell them
// apart.
std::string textAt(const Value& plist, std::string_view key) {
    const Value* value = plist.find(key);
    return value && value->asString() ? *value->asString() : "";
}

bool grants(const Value& granted, const Value& wanted);

// The choices a granted list offers, indexed so that each signed value is looked up among
// them rather than compared with every one: a text by itself, and by each length of prefix
// that a choice ending in "*" grants.
class Choices {
  public:
    explicit Choices(const Value::Array& choices) : all_(choices) {
        for (const Value& choice : choices) {
            const std::string* text = choice.asString();
            // Choices that are not text stay out of the index; grant() reaches them through all_.
            if (!text) continue;
            if (text->ends_with('*')) {
                // The key is the prefix length without the asterisk: "TEAM.*" is stored as "TEAM."
                // under 5, and a lone "*" as an empty text under 0, which matches every text.
                starts_[text->size() - 1].insert(text->substr(0, text->size() - 1));
            } else {
                exact_.insert(*text);
            }
        }
    }

    bool grant(const Value& wanted) const {
        const std::string* text = wanted.asString();
        if (!text) {
            return std::any_of(all_.begin(), all_.end(),
                               [&](const Value& choice) { return grants(choice, wanted); });
        }
        if (exact_.contains(*text)) return true;
        // Lengths come in ascending order, so the first one longer than the text ends the search.
        // For "TEAM.app" and the choice "TEAM.*", the first 5 characters, "TEAM.", are looked up
        // under 5 and found.
        for (const auto& [length, starts] : starts_) {
            if (length > text->size()) break;
            if (starts.contains(std::string_view(*text).substr(0, length))) return true;
        }
        return false;
    }

  private:
    // Borrowed, not copied: the granted list must outlive this index.
    const Value::Array& all_;
    // The transparent std::less<> lets a string_view be looked up without building a string for
    // each prefix.
    std::set<std::string, std::less<>> exact_;
    std::map<std::size_t, std::set<std::string, std::less<>>> starts_;
};

// Whether a granted value allows the signed one: a text ending in "*" grants every text it
// begins, a list grants what any of its items grants, and a signed list needs each item granted.
bool grants(const Value& granted, const Value& wanted) {
    // One granted value must cover every item of a signed list: "T.*" grants ["T.a", "T.b"] but
    // not ["T.a", "U.b"]. An empty signed list passes.
    if (const auto* items = wanted.asArray(); items && !granted.asArray()) {
        return std::all_of(items->begin(), items->end(),
                           [&](const Value& item) { return grants(granted, item); });
    }
    if (const auto* choices = granted.asArray()) {
        const Choices index(*choices);
        if (const auto* items = wanted.asArray()) {
            return std::all_of(items->begin(), items->end(),
                               [&](const Value& item) { return index.grant(item); });
        }
        // A single signed value needs one matching choice, so an empty granted list grants it
        // nothing.
        return index.grant(wanted);
    }
    const auto* pattern = granted.asString();
    const auto* text = wanted.asString();
    // Only a final asterisk is a wildcard, and the bare prefix is enough: "T.*" also grants "T.".
    // An asterisk in the signed text is an ordinary character.
    if (pattern && text && pattern->ends_with('*'))
        return text->starts_with(std::string_view(*pattern).substr(0, pattern->size() - 1));
    return granted == wanted;
}

}  // namespace

std::optional<ProvisioningProfile> readProvisioningProfile(std::string_view bytes,
                                                           const CryptoLibrary& crypto,
                                                           std::string& problem) {
    // Checked before decoding, so an oversized file costs no parsing.
    if (bytes.size() > kMaxEmbeddedPropertyListBytes) {
        problem = "the provisioning profile is larger than any real one";
        return std::nullopt;
    }
    const auto* at = reinterpret_cast<const unsigned char*>(bytes.data());
    // The library's own free function releases the message on every return. The content read below
    // points into it, so it must live until the property list is parsed.
    std::unique_ptr<PKCS7, void (*)(PKCS7*)> cms(
        crypto.d2i_PKCS7(nullptr, &at, static_cast<long>(bytes.size())), crypto.PKCS7_free);
    // The order matters: each type test decides which member of the union may be read next. A
    // signature without embedded content fails at the last test.
    const bool isSigned = cms && crypto.OBJ_obj2nid(cms->type) == NID_pkcs7_signed && cms->d.sign &&
                          cms->d.sign->contents &&
                          crypto.OBJ_obj2nid(cms->d.sign->contents->type) == NID_pkcs7_data &&
                          cms->d.sign->contents->d.data;
    if (!isSigned) {
        // OpenSSL queues errors per thread; left there, they could be taken for the failure of a
        // later call.
        crypto.ERR_clear_error();
        problem = "the provisioning profile is no signed property list";
        return std::nullopt;
    }
    const ASN1_OCTET_STRING* content = cms->d.sign->contents->d.data;
    const std::string_view text(
        reinterpret_cast<const char*>(crypto.ASN1_STRING_get0_data(content)),
        static_cast<std::size_t>(crypto.ASN1_STRING_length(content)));
    ProvisioningProfile profile;
    // PKCS7_NOVERIFY leaves the signer's certificate chain unchecked, so true means only that the
    // content matches its signature. A failure does not stop the reading.
    profile.signatureHolds =
        crypto.PKCS7_verify(cms.get(), nullptr, nullptr, nullptr, nullptr, PKCS7_NOVERIFY) == 1;
    crypto.ERR_clear_error();
    Value plist;
    try {
        plist = parseEmbeddedPropertyList(text);
    } catch (const PropertyListError& e) {
        problem = std::string("the provisioning profile cannot be read: ") + e.what();
        return std::nullopt;
    }
    profile.name = textAt(plist, "Name");
    profile.teamName = textAt(plist, "TeamName");
    const auto teams = stringsOf(plist.find("TeamIdentifier"));
    // Only the first identifier is kept; with none, the team stays empty and is reported as
    // "(none)".
    if (!teams.empty()) profile.teamIdentifier = teams.front();
    // From here on, an absent field or one of another type leaves the default: no expiry, no
    // entitlements, no devices.
    if (const Value* expires = plist.find("ExpirationDate"); expires && expires->asDate())
        profile.expires = static_cast<std::time_t>(expires->asDate()->secondsSince1970);
    if (const Value* granted = plist.find("Entitlements"); granted && granted->asDictionary())
        profile.entitlements = Value(*granted);
    if (const Value* devices = plist.find("ProvisionedDevices"); devices && devices->asArray())
        profile.provisionedDevices = devices->asArray()->size();
    if (const Value* all = plist.find("ProvisionsAllDevices"); all && all->asBoolean())
        profile.allDevices = *all->asBoolean();
    return profile;
}

// Collects every problem instead of stopping at the first. Entitlements that are null or not a
// dictionary are not compared.
std::vector<std::string> provisioningProblems(const ProvisioningProfile& profile,
                                              const std::string& team, const Value* entitlements,
                                              std::time_t now) {
    std::vector<std::string> problems;
    if (!profile.signatureHolds)
        problems.push_back("the provisioning profile's signature does not hold");
    if (profile.teamIdentifier != team) {
        problems.push_back("the provisioning profile is for team " +
                           (profile.teamIdentifier.empty() ? "(none)" : profile.teamIdentifier) +
                           ", the signature for team " + (team.empty() ? "(none)" : team));
    }
    if (profile.expires && *profile.expires < now) {
        // The first 10 characters are the date alone: "2027-02-01 22:12:15 UTC" becomes
        // "2027-02-01".
        problems.push_back("the provisioning profile expired on " +
                           utcText(*profile.expires).substr(0, 10));
    }
    if (const auto* wanted = entitlements ? entitlements->asDictionary() : nullptr) {
        // One lookup per wanted key: each find() would walk every granted key before it.
        const Value::Dictionary none;
        const auto* grantedEntries = profile.entitlements.asDictionary();
        const KeyIndex grantedByKey(grantedEntries ? *grantedEntries : none);
        // Only the signed keys are walked, so a granted entitlement the signature does not use is
        // no problem.
        for (const auto& [key, value] : *wanted) {
            const Value* granted = grantedByKey.find(key);
            if (!granted) {
                problems.push_back("entitlement " + key + " is not in the provisioning profile");
            } else if (!grants(*granted, value)) {
                problems.push_back("entitlement " + key +
                                   " asks for more than the provisioning profile grants");
            }
        }
    }
    return problems;
}

Value provisioningDetails(const ProvisioningProfile& profile) {
    // "all" takes precedence over the device count when the profile carries both.
    return Value::dictionary({
        {"Name", Value::string(profile.name)},
        {"Team", Value::string(profile.teamIdentifier + " (" + profile.teamName + ")")},
        {"Expires", Value::string(profile.expires ? utcText(*profile.expires) : "never")},
        {"Devices", profile.allDevices
                        ? Value::string("all")
                        : Value::integer(static_cast<std::int64_t>(profile.provisionedDevices))},
        {"Entitlements", profile.entitlements},
    });
}

}  // namespace tarnwick
