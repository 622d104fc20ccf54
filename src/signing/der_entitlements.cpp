/*
 * Decodes the DER form of entitlements into the same value type a property list uses, then lists
 * where the two forms disagree. Decoding starts by finding the version and the dictionary, with or
 * without a wrapper, and then goes down through two functions that call each other for nested
 * values. Each level reads its own span with its own reader, but they share one problem string.
 * The first failure ends the decoding, so no partial value is returned.
 */
#include "signing/der_entitlements.hpp"

#include <map>

#include "foundation/format.hpp"
#include "foundation/text.hpp"

namespace tarnwick {
namespace {

// Real entitlements nest a few levels; the bound keeps a crafted blob off the stack's end.
constexpr int kMaximumDepth = 32;

// Compared as whole identifier bytes, class and constructed bits included, so a tag must match
// exactly.
constexpr std::uint8_t kBoolean = 0x01;
constexpr std::uint8_t kInteger = 0x02;
constexpr std::uint8_t kUtf8String = 0x0C;
constexpr std::uint8_t kSequence = 0x30;
constexpr std::uint8_t kDictionary = 0xB0;  // [CONTEXT 16], constructed
constexpr std::uint8_t kWhole = 0x70;       // [APPLICATION 16], constructed

struct Element {
    std::uint8_t tag = 0;
    BlobView content;
};

// Steps through the elements that lie side by side in one span, without entering their contents.
// reportTo() has to come before next(), because a reason given without a target is lost; the
// target string must outlive the reader.
class Reader {
  public:
    explicit Reader(BlobView bytes) : bytes_(bytes) {}

    bool atEnd() const { return at_ == bytes_.size(); }

    // The next element, or none with the reason kept.
    std::optional<Element> next() {
        if (bytes_.size() - at_ < 2) return refuse("an element is cut short");
        const std::uint8_t tag = bytes_[at_];
        if ((tag & 0x1F) == 0x1F) return refuse("an element has a multi-byte tag");
        std::size_t length = bytes_[at_ + 1];
        at_ += 2;
        // With the top bit set, the low seven bits count the length bytes that follow: 82 01 00
        // means two, giving 256. A count of zero, the indefinite form that DER does not allow, is
        // refused, and so is one above four.
        if (length & 0x80) {
            const std::size_t digits = length & 0x7F;
            if (digits == 0 || digits > 4) return refuse("an element's length cannot be read");
            if (bytes_.size() - at_ < digits) return refuse("an element is cut short");
            length = 0;
            for (std::size_t i = 0; i < digits; ++i)
                length = length << 8 | bytes_[at_ + i];
            at_ += digits;
        }
        if (length > bytes_.size() - at_) return refuse("an element runs past the blob");
        const Element element{tag, bytes_.subspan(at_, length)};
        at_ += length;
        return element;
    }

    std::nullopt_t refuse(const char* reason) {
        // The first reason wins, since readers at several levels write to the same string.
        if (problem_ && problem_->empty()) *problem_ = reason;
        return std::nullopt;
    }
    void reportTo(std::string& problem) { problem_ = &problem; }

  private:
    BlobView bytes_;
    std::size_t at_ = 0;
    std::string* problem_ = nullptr;
};

std::optional<Value> valueOf(const Element& element, int depth, std::string& problem);

std::optional<Value> dictionaryOf(BlobView content, int depth, std::string& problem) {
    Reader entries(content);
    entries.reportTo(problem);
    // Entries go in through an index by key, so a dictionary of many keys costs n log n; a
    // repeated key keeps its first place and its last value, as setting it again would.
    Value::Dictionary dictionary;
    std::map<std::string, std::size_t> placeOf;
    while (!entries.atEnd()) {
        const auto entry = entries.next();
        if (!entry) return std::nullopt;
        Reader pair(entry->content);
        pair.reportTo(problem);
        const auto key = entry->tag == kSequence ? pair.next() : std::nullopt;
        // Reading only while bytes remain leaves problem empty when the value is missing, so the
        // message below names the entry and not a cut-short element.
        const auto value = key && !pair.atEnd() ? pair.next() : std::nullopt;
        if (!value || key->tag != kUtf8String || !pair.atEnd()) {
            if (problem.empty()) problem = "a dictionary entry is not a key and a value";
            return std::nullopt;
        }
        auto parsed = valueOf(*value, depth + 1, problem);
        if (!parsed) return std::nullopt;
        std::string name(key->content.begin(), key->content.end());
        // For the keys a, b, a the third entry finds place 0 and overwrites the value there, so
        // the result is still a, b.
        const auto [place, added] = placeOf.try_emplace(name, dictionary.size());
        if (added) {
            dictionary.emplace_back(std::move(name), std::move(*parsed));
        } else {
            dictionary[place->second].second = std::move(*parsed);
        }
    }
    return Value::dictionary(std::move(dictionary));
}

std::optional<Value> valueOf(const Element& element, int depth, std::string& problem) {
    if (depth > kMaximumDepth) {
        problem = "the entitlements nest too deeply";
        return std::nullopt;
    }
    const BlobView content = element.content;
    switch (element.tag) {
        case kBoolean:
            // Contents that do not fit their type break out to the message after the switch.
            if (content.size() != 1) break;
            return Value::boolean(content[0] != 0);
        case kInteger: {
            // Eight bytes fill the result. FF gives -1, while 00 FF gives 255, because the first
            // byte decides the sign.
            if (content.empty() || content.size() > 8) break;
            // Two's complement, sign-extended from the first byte.
            std::uint64_t bits = (content[0] & 0x80) ? ~std::uint64_t{0} : 0;
            for (const std::uint8_t byte : content)
                bits = bits << 8 | byte;
            return Value::integer(static_cast<std::int64_t>(bits));
        }
        case kUtf8String: {
            const std::string text(content.begin(), content.end());
            if (!isValidUtf8(text)) break;
            return Value::string(text);
        }
        case kSequence: {
            Reader items(content);
            items.reportTo(problem);
            Value::Array list;
            while (!items.atEnd()) {
                const auto item = items.next();
                auto parsed = item ? valueOf(*item, depth + 1, problem) : std::nullopt;
                if (!parsed) return std::nullopt;
                list.push_back(std::move(*parsed));
            }
            return Value::array(std::move(list));
        }
        case kDictionary:
            return dictionaryOf(content, depth, problem);
        default:
            problem = format("an element of unknown type 0x%02x", element.tag);
            return std::nullopt;
    }
    problem =
        format("an element of type 0x%02x holds %zu bytes it cannot", element.tag, content.size());
    return std::nullopt;
}

// Equal values, dictionaries compared by key whatever their order (the DER form is sorted by key,
// a property list need not be).
bool sameValue(const Value& a, const Value& b) {
    if (a.asDictionary() && b.asDictionary()) {
        // With equal sizes and distinct keys, finding each key of a in b is enough; b cannot hold
        // a further one.
        if (a.asDictionary()->size() != b.asDictionary()->size()) return false;
        const KeyIndex others(*b.asDictionary());
        for (const auto& [key, value] : *a.asDictionary()) {
            const Value* other = others.find(key);
            if (!other || !sameValue(value, *other)) return false;
        }
        return true;
    }
    if (a.asArray() && b.asArray()) {
        const auto& left = *a.asArray();
        const auto& right = *b.asArray();
        if (left.size() != right.size()) return false;
        for (std::size_t i = 0; i < left.size(); ++i) {
            if (!sameValue(left[i], right[i])) return false;
        }
        return true;
    }
    return a == b;
}

}  // namespace

// Both values must be dictionaries, as asDictionary() is dereferenced right away. Lines follow the
// property list's order, then the DER form's: {a: 1, b: 2} against {b: 3, c: 4} reports a as only
// in the property list, b as differing and c as only in the DER form.
std::vector<std::string> entitlementDifferences(const Value& xml, const Value& der) {
    // Each side's keys looked up in the other through an index: find() walks every key before.
    std::vector<std::string> lines;
    const KeyIndex inXml(*xml.asDictionary()), inDer(*der.asDictionary());
    for (const auto& [key, value] : *xml.asDictionary()) {
        const Value* other = inDer.find(key);
        if (!other) {
            lines.push_back(key + ": only in the property list");
        } else if (!sameValue(value, *other)) {
            lines.push_back(key + ": differs");
        }
    }
    for (const auto& [key, value] : *der.asDictionary()) {
        if (!inXml.find(key)) lines.push_back(key + ": only in the DER form");
    }
    return lines;
}

std::optional<Value> derDictionary(BlobView der, std::string& problem) {
    // Must be empty at the start: refuse() keeps any reason it finds, so one left from an earlier
    // call would hide the new one.
    problem.clear();
    Reader outer(der);
    outer.reportTo(problem);
    const auto first = outer.next();
    if (!first) return std::nullopt;
    // Signers write the version and the dictionary inside the application wrapper, and some
    // without it: both forms carry the same entitlements.
    const bool wrapped = first->tag == kWhole;
    // A wrapper must be the blob's only element; without one the blob has to open with the version
    // integer.
    if (wrapped ? !outer.atEnd() : first->tag != kInteger) {
        problem = "not DER entitlements";
        return std::nullopt;
    }
    // Without a wrapper the reading starts over from the blob's first byte, as outer has already
    // passed the version.
    Reader inner(wrapped ? first->content : der);
    inner.reportTo(problem);
    const auto version = inner.next();
    const auto body = version ? inner.next() : std::nullopt;
    if (!body) return std::nullopt;
    // The version's tag is checked but not its number, and nothing may follow the dictionary.
    if (version->tag != kInteger || body->tag != kDictionary || !inner.atEnd()) {
        problem = "not DER entitlements";
        return std::nullopt;
    }
    return dictionaryOf(body->content, 0, problem);
}

}  // namespace tarnwick
