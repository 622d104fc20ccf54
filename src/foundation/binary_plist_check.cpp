/*
 * Checks a binary property list before its value is built, and can then build that value. The
 * trailer is read first, because the widths, the count and the table position it gives govern
 * every later read. Then each offset is checked, each distinct object is decoded and its
 * references verified, and a walk from the top object looks for cycles, excess depth and runaway
 * expansion. The value may be built only after all of this has passed, since that step recurses
 * and relies on the bounds proved here. A problem comes back as a sentence, and no sentence means
 * the list passed.
 */
#include "foundation/binary_plist_check.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/property_list.hpp"

namespace tarnwick {
namespace {

constexpr std::size_t kTrailerSize = 32;
// Dates count from the first instant of 2001.
constexpr double kReferenceDateOffset = 978307200.0;
// How many names the offset table may give one object, on average: writers give each object
// one, and every extra name multiplies what the walk and libplist do with that object.
constexpr std::uint64_t kMaxNamesPerObject = 2;

// The bytes 01 02 give 258. The caller must have made sure that offset + width lies within bytes,
// and width must be at most 8 or the high bytes are shifted out.
std::uint64_t bigEndian(std::string_view bytes, std::size_t offset, std::size_t width) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i)
        value = value << 8 | static_cast<unsigned char>(bytes[offset + i]);
    return value;
}

// An object's extent, decoded from its marker each time it is needed rather than stored: a file
// may declare millions of objects, and decoding one costs a few byte reads.
struct Shape {
    int kind = 0;
    std::uint64_t start = 0;     // first byte after the marker and length
    std::uint64_t length = 0;    // as the marker gives it
    // Stays 0 for numbers, dates, UIDs and containers, so only text and data count towards the
    // walk's byte limit.
    std::uint64_t payload = 0;   // bytes of its own text or data
    std::uint64_t refCount = 0;  // references it holds
};

// One bit per byte of the file before the offset table.
class Bitmap {
  public:
    // Rounds up to whole words: 65 bits take 2 words.
    explicit Bitmap(std::uint64_t size) : words_((size + 63) / 64, 0) {}
    // Sets the bit and answers whether it was set before.
    bool testAndSet(std::uint64_t at) {
        std::uint64_t& word = words_[at / 64];
        // Byte 70, for example, is bit 6 of word 1.
        const std::uint64_t bit = std::uint64_t{1} << (at % 64);
        const bool was = (word & bit) != 0;
        word |= bit;
        return was;
    }
    bool test(std::uint64_t at) const { return (words_[at / 64] >> (at % 64) & 1) != 0; }

  private:
    std::vector<std::uint64_t> words_;
};

std::string tooManyEntries() {
    return "a list or dictionary holds more than " + std::to_string(kMaxPropertyListEntries) +
           " entries";
}

// Clips before narrowing, so a value too large becomes the limit and not its own low 32 bits.
std::uint32_t saturated(std::uint64_t value, std::uint32_t limit) {
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(value, limit));
}

// Keeps only a view, so the caller's bytes must outlive it. check must have passed before value is
// called: it sets the fields that every other method reads.
class Checker {
  public:
    explicit Checker(std::string_view bytes) : bytes_(bytes) {}

    std::optional<std::string> check(int maxDepth) {
        // Ensures that the subtraction on the next line cannot wrap and that all the trailer's
        // bytes can be read.
        if (bytes_.size() < 8 + kTrailerSize) return "the binary property list is truncated";
        trailer_ = bytes_.size() - kTrailerSize;
        offsetSize_ = static_cast<unsigned char>(bytes_[trailer_ + 6]);
        refSize_ = static_cast<unsigned char>(bytes_[trailer_ + 7]);
        count_ = bigEndian(bytes_, trailer_ + 8, 8);
        const std::uint64_t top = bigEndian(bytes_, trailer_ + 16, 8);
        table_ = bigEndian(bytes_, trailer_ + 24, 8);
        // The order matters: the size is known to be at least 1 before it divides, and table_ is
        // known not to pass trailer_ before the subtraction. Dividing the room avoids a product
        // that could overflow. A table at 100 with the trailer at 120 and 2-byte offsets has room
        // for 10 objects.
        if (offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8 || table_ < 8 ||
            table_ > trailer_ || count_ == 0 || count_ > (trailer_ - table_) / offsetSize_ ||
            top >= count_) {
            return "the binary property list's trailer does not fit the file";
        }
        // Every object takes at least its marker byte.
        if (count_ > table_ - 8 || count_ > std::numeric_limits<std::uint32_t>::max()) {
            // The 32-bit bound also lets firstName_ hold any index.
            return "the binary property list declares more objects than its bytes hold";
        }
        // Must come before any decode: it proves that every offset lies between the header and the
        // table.
        if (auto problem = nameEachObjectOnce()) return problem;
        for (std::uint64_t i = 0; i < count_; ++i) {
            // A later name of the same bytes, which are checked under their first name.
            if (canonical(i) != i) continue;
            if (auto problem = checkObject(i)) return problem;
        }
        return walk(canonical(top), maxDepth);
    }

    // The value of the file the check passed, built as libplist builds it: each reference expands
    // anew, and what libplist refuses (a null, a fill byte, an integer or real of another width,
    // an empty UTF-16 text, a UID past 32 bits, a key that is no text) is nothing.
    std::optional<Value> value() const { return valueOf(bigEndian(bytes_, trailer_ + 16, 8)); }

  private:
    // Recurses once per level of nesting, which walk has already held to maxDepth. An element that
    // yields nothing makes each container around it yield nothing too. The index need not be
    // canonical, as every name of an object decodes to the same bytes.
    std::optional<Value> valueOf(std::uint64_t index) const {
        Shape shape;
        if (decode(index, shape)) return std::nullopt;
        const std::string_view payload = bytes_.substr(shape.start, shape.payload);
        switch (shape.kind) {
            case 0x0:
                if (shape.length == 0x8 || shape.length == 0x9)
                    return Value::boolean(shape.length == 0x9);
                return std::nullopt;
            case 0x1: {
                // libplist keeps the last 8 bytes of a 16-byte integer.
                const std::size_t width = std::size_t{1} << shape.length;
                // The length is an exponent: 0 means 1 byte, 3 means 8 and 4 means 16, of which
                // the first 8 are skipped. Shorter integers are not sign-extended, so a single
                // byte FF reads as 255.
                return Value::integer(static_cast<std::int64_t>(
                    bigEndian(bytes_, shape.start + (width > 8 ? width - 8 : 0),
                              std::min<std::size_t>(width, 8))));
            }
            case 0x2:
            case 0x3:
                return realOrDate(shape);
            case 0x4:
                return Value::data(Value::Bytes(payload.begin(), payload.end()));
            case 0x5:
                return Value::string(std::string(payload));
            case 0x6:
                if (shape.length == 0) return std::nullopt;
                return Value::string(utf8OfUtf16(payload));
            case 0x8: {
                // The length is one less than the number of bytes. Length 3 reads 4 bytes; length
                // 9 means 10 bytes, of which the first 2 are skipped.
                const std::uint64_t uid =
                    bigEndian(bytes_, shape.start + (shape.length >= 8 ? shape.length - 7 : 0),
                              std::min<std::size_t>(shape.length + 1, 8));
                if (uid > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
                return Value::integer(static_cast<std::int64_t>(uid));
            }
            case 0xA:
            case 0xC: {
                Value::Array items;
                // decode has refused any length above kMaxPropertyListEntries, so this reservation
                // is bounded.
                items.reserve(shape.length);
                for (std::uint64_t r = 0; r < shape.length; ++r) {
                    auto item = valueOf(child(shape, r));
                    if (!item) return std::nullopt;
                    items.push_back(std::move(*item));
                }
                return Value::array(std::move(items));
            }
            case 0xD: {
                Value::Dictionary entries;
                entries.reserve(shape.length);
                for (std::uint64_t r = 0; r < shape.length; ++r) {
                    auto key = valueOf(child(shape, r));
                    if (!key || !key->asString()) return std::nullopt;
                    // All the key references come first, then all the values: with 3 entries, the
                    // key at reference 1 has its value at reference 4.
                    auto item = valueOf(child(shape, shape.length + r));
                    if (!item) return std::nullopt;
                    entries.emplace_back(std::move(*key->asString()), std::move(*item));
                }
                return Value::dictionary(std::move(entries));
            }
            default:
                return std::nullopt;
        }
    }

    // A real of 4 or 8 bytes; a date of 8, as libplist hands it out: whole seconds and
    // microseconds, each cut to 32 bits the way the processor converts.
    std::optional<Value> realOrDate(const Shape& shape) const {
        // decode checks that a date has 8 bytes but not what its length says, so other lengths
        // must be refused before the read below uses them.
        if (shape.length != 3 && (shape.kind == 0x3 || shape.length != 2)) return std::nullopt;
        const std::uint64_t raw = bigEndian(bytes_, shape.start, std::size_t{1} << shape.length);
        double number = 0;
        if (shape.length == 2) {
            // The bits are copied, not converted: 3F800000 becomes 1.0.
            const auto bits = static_cast<std::uint32_t>(raw);
            float single = 0;
            std::memcpy(&single, &bits, 4);
            number = single;
        } else {
            std::memcpy(&number, &raw, 8);
        }
        if (shape.kind == 0x2) return Value::real(number);
        // Converting a number outside the integer's range is undefined in C++, so the range is
        // tested first. NaN fails both comparisons and also gives the minimum.
        const auto cut32 = [](double d) {
            return d >= -2147483648.0 && d < 2147483648.0
                       ? static_cast<std::int32_t>(d)
                       : std::numeric_limits<std::int32_t>::min();
        };
        const std::int64_t whole =
            number >= -9223372036854775808.0 && number < 9223372036854775808.0
                ? static_cast<std::int64_t>(number)
                : std::numeric_limits<std::int64_t>::min();
        const std::int32_t sec = cut32(number);
        // For 1.5, whole and sec are 1 and usec is 500000, which add up to 1.5 again before the
        // offset is added.
        const std::int32_t usec = cut32(std::fabs((number - static_cast<double>(whole)) * 1000000));
        return Value::date({sec + usec / 1e6 + kReferenceDateOffset});
    }

    // UTF-16 units, big-endian, as UTF-8 the way libplist converts them: a lead surrogate waits
    // for its trail (another lead drops it), a trail without a lead is dropped.
    static std::string utf8OfUtf16(std::string_view units) {
        std::string out;
        // A 2-byte unit becomes at most 3 bytes and a surrogate pair 4, so the text never outgrows
        // this.
        out.reserve(units.size() * 3 / 2);
        // True while a lead waits for its trail. An ordinary unit in between is written out and
        // does not clear it.
        bool lead = false;
        std::uint32_t w = 0;
        for (std::size_t k = 0; k + 2 <= units.size(); k += 2) {
            const std::uint32_t wc = static_cast<unsigned char>(units[k]) << 8 |
                                     static_cast<unsigned char>(units[k + 1]);
            if (wc >= 0xD800 && wc <= 0xDBFF) {
                if (!lead) {
                    lead = true;
                    // D83D gives 1F400 here; the trail DE00 then adds 200, and 1F600 is written as
                    // F0 9F 98 80.
                    w = 0x010000 + ((wc & 0x3FF) << 10);
                } else {
                    // The second lead is dropped with the first, so a trail right after it finds
                    // no lead and is dropped as well.
                    lead = false;
                }
            } else if (wc >= 0xDC00 && wc <= 0xDFFF) {
                if (lead) {
                    lead = false;
                    w |= wc & 0x3FF;
                    out += static_cast<char>(0xF0 + ((w >> 18) & 0x7));
                    out += static_cast<char>(0x80 + ((w >> 12) & 0x3F));
                    out += static_cast<char>(0x80 + ((w >> 6) & 0x3F));
                    out += static_cast<char>(0x80 + (w & 0x3F));
                }
            } else if (wc >= 0x800) {
                out += static_cast<char>(0xE0 + ((wc >> 12) & 0xF));
                out += static_cast<char>(0x80 + ((wc >> 6) & 0x3F));
                out += static_cast<char>(0x80 + (wc & 0x3F));
            } else if (wc >= 0x80) {
                out += static_cast<char>(0xC0 + ((wc >> 6) & 0x1F));
                out += static_cast<char>(0x80 + (wc & 0x3F));
            } else {
                out += static_cast<char>(wc);
            }
        }
        return out;
    }

    // index must be below count_, since check proved only that count_ entries fit before the
    // trailer.
    std::uint64_t offsetOf(std::uint64_t index) const {
        return bigEndian(bytes_, table_ + index * offsetSize_, offsetSize_);
    }

    // The first index naming the same bytes as this one: an object named many times is checked
    // and sized once.
    std::uint64_t canonical(std::uint64_t index) const {
        // firstName_ is filled only when some offset repeats; while it is empty, each index is its
        // own first name.
        return firstName_.empty() ? index : firstName_[index];
    }

    // Works in two passes, so that a file without repeats needs only the two bitmaps. The second
    // pass runs when some offset repeats, and puts only the repeated offsets in the hash map.
    std::optional<std::string> nameEachObjectOnce() {
        Bitmap seen(table_), repeated(table_);
        std::uint64_t repeats = 0;
        for (std::uint64_t i = 0; i < count_; ++i) {
            const std::uint64_t at = offsetOf(i);
            // Being below table_ makes the marker byte readable and keeps table_ - shape.start in
            // decode from wrapping.
            if (at < 8 || at >= table_) return "an object lies outside the binary property list";
            if (seen.testAndSet(at)) {
                repeated.testAndSet(at);
                ++repeats;
            }
        }
        if (repeats == 0) return std::nullopt;
        // count_ - repeats is the number of distinct objects. Of 10 names, 5 repeats leave 5
        // objects and pass; 6 repeats leave 4, and 10 is more than 8.
        if (count_ > kMaxNamesPerObject * (count_ - repeats)) {
            return "the binary property list names the same objects over and over";
        }
        firstName_.resize(count_);
        std::unordered_map<std::uint64_t, std::uint32_t> firstAt;
        for (std::uint64_t i = 0; i < count_; ++i) {
            const std::uint64_t at = offsetOf(i);
            // Indexes rise and try_emplace keeps an entry that is already there, so the lowest
            // index wins: offsets 20, 30, 20 give 0, 1, 0.
            firstName_[i] = static_cast<std::uint32_t>(
                repeated.test(at) ? firstAt.try_emplace(at, i).first->second : i);
        }
        return std::nullopt;
    }

    // r must be below the shape's refCount, which decode has fitted before the table.
    std::uint64_t child(const Shape& shape, std::uint64_t r) const {
        return bigEndian(bytes_, shape.start + r * refSize_, refSize_);
    }

    // The object's extent, or why it does not fit before the offset table.
    std::optional<std::string> decode(std::uint64_t index, Shape& shape) const {
        const std::uint64_t at = offsetOf(index);
        const auto marker = static_cast<unsigned char>(bytes_[at]);
        // The marker 53 gives kind 5 and length 3.
        shape.kind = marker >> 4;
        shape.length = marker & 0x0F;
        shape.start = at + 1;
        // Measures from the current shape.start, so once a separate length has been read it counts
        // only the room after that.
        const auto within = [&](std::uint64_t size) { return size <= table_ - shape.start; };
        const bool sized = shape.kind == 0x4 || shape.kind == 0x5 || shape.kind == 0x6 ||
                           shape.kind == 0xA || shape.kind == 0xC || shape.kind == 0xD;
        if (sized && shape.length == 0x0F) {
            if (!within(1)) return "an object's length lies outside the file";
            const auto lengthMarker = static_cast<unsigned char>(bytes_[shape.start]);
            const std::size_t width = std::size_t{1} << (lengthMarker & 0x0F);
            if ((lengthMarker >> 4) != 0x1 || width > 8 || !within(1 + width)) {
                return "an object's length is malformed";
            }
            // A length of F says that an integer with the real length follows: 5F 10 20 is a text
            // of 32 bytes that begins 3 bytes after its marker.
            shape.length = bigEndian(bytes_, shape.start + 1, width);
            shape.start += 1 + width;
        }
        switch (shape.kind) {
            case 0x0:
                return std::nullopt;
            case 0x1:
            case 0x2:
                // The length is tested before it is used as a shift, which holds numbers to 16
                // bytes.
                return (shape.length > 4 || !within(std::uint64_t{1} << shape.length))
                           ? std::optional<std::string>("a number lies outside the file")
                           : std::nullopt;
            case 0x3:
                return within(8) ? std::nullopt
                                 : std::optional<std::string>("a date lies outside the file");
            case 0x8:
                return within(shape.length + 1)
                           ? std::nullopt
                           : std::optional<std::string>("a UID lies outside the file");
            case 0x4:
            case 0x5:
            case 0x6:
                shape.payload = shape.kind == 0x6 ? shape.length * 2 : shape.length;
                // The length is tested as well as the payload because doubling can wrap: 2^63
                // units would give a payload of 0, which fits anywhere.
                return shape.length > table_ || !within(shape.payload)
                           ? std::optional<std::string>("a text or data lies outside the file")
                           : std::nullopt;
            case 0xA:
            case 0xC:
            case 0xD:
                // A dictionary holds a key and a value reference for each entry. The length is
                // again tested by itself below, since this doubling can wrap too.
                shape.refCount = shape.kind == 0xD ? 2 * shape.length : shape.length;
                if (shape.length > table_ || shape.refCount > (table_ - shape.start) / refSize_)
                    return "a container's references lie outside the file";
                if (shape.length > kMaxPropertyListEntries) return tooManyEntries();
                return std::nullopt;
            default:
                return "an object is of an unknown kind";
        }
    }

    std::optional<std::string> checkObject(std::uint64_t index) const {
        Shape shape;
        if (auto problem = decode(index, shape)) return problem;
        const std::string_view text = bytes_.substr(shape.start, shape.payload);
        if (shape.kind == 0x5 && text.find('\0') != std::string_view::npos) {
            return "a text holds a zero byte";
        }
        // Goes unit by unit, so the zero half of 00 61 passes, and so do the two adjacent zeros of
        // 61 00 00 62, which belong to different units.
        for (std::size_t k = 0; shape.kind == 0x6 && k + 1 < text.size(); k += 2) {
            if (text[k] == '\0' && text[k + 1] == '\0') return "a text holds a zero byte";
        }
        for (std::uint64_t r = 0; r < shape.refCount; ++r) {
            // walk and valueOf use references as indexes without testing them again.
            if (child(shape, r) >= count_) return "a reference names no object";
        }
        return std::nullopt;
    }

    // Depth-first without recursion, so a deeply nested file cannot exhaust the stack; each
    // object's expanded size is computed once and shared by every reference to it. libplist
    // expands a shared object once per reference, so the expanded tree is what it will build.
    std::optional<std::string> walk(std::uint64_t top, int maxDepth) {
        // Stops one short of the 32-bit maximum, so that a limit plus one still fits in 32 bits.
        const auto limit = [](std::uint64_t value) {
            return saturated(value, std::numeric_limits<std::uint32_t>::max() - 1);
        };
        // Honest files, shared keys and values included, expand to about one value for every
        // eight bytes; each value costs libplist and the tree built from it some 150 bytes.
        const std::uint32_t nodeLimit = limit(bytes_.size() / 4 + 100000);
        // A file of 400000 bytes may thus expand to 200000 values and 1848576 bytes of text and
        // data.
        const std::uint32_t byteLimit = limit(2 * bytes_.size() + (1u << 20));
        // An open object is still on the stack, so meeting one again means a cycle. A done object
        // has its final sizes and is not entered again.
        enum : std::uint8_t { kNew, kOpen, kDone };
        std::vector<std::uint8_t> state(count_, kNew);
        std::vector<std::uint32_t> nodes(count_, 0), payload(count_, 0);
        // Depths are kept in 16 bits, so maxDepth must not exceed 65535.
        std::vector<std::uint16_t> depth(count_, 0);
        struct Frame {
            std::uint64_t index;
            Shape shape;
            std::uint64_t next;
        };
        std::vector<Frame> stack;
        const auto open = [&](std::uint64_t index) {
            Shape shape;
            // The result can be ignored: checkObject has already decoded every canonical index
            // without a problem.
            decode(index, shape);
            state[index] = kOpen;
            stack.push_back({index, shape, 0});
        };
        open(top);
        while (!stack.empty()) {
            Frame& frame = stack.back();
            if (frame.next < frame.shape.refCount) {
                const std::uint64_t c = canonical(child(frame.shape, frame.next++));
                if (state[c] == kOpen) return "the binary property list refers to itself";
                if (state[c] == kNew) {
                    // The top object has depth 0, so with a maxDepth of 2 three objects may be
                    // open at once and a fourth is refused.
                    if (stack.size() > static_cast<std::size_t>(maxDepth)) {
                        return "the property list nests too deeply";
                    }
                    open(c);
                }
                // open may have moved the stack's storage, so frame must not be used after it; the
                // next round fetches it again.
                continue;
            }
            // Every child is done by now, so its totals can be added once per reference. An array
            // that names one 5-byte text twice gets 3 values, 10 bytes and depth 1.
            std::uint64_t n = 1, b = frame.shape.payload;
            int d = 0;
            for (std::uint64_t r = 0; r < frame.shape.refCount; ++r) {
                const std::uint64_t c = canonical(child(frame.shape, r));
                // Clamping at one past the limit is enough to fail the test below, and keeps the
                // sum from wrapping however often objects are shared.
                n = std::min<std::uint64_t>(nodeLimit + 1ull, n + nodes[c]);
                b = std::min<std::uint64_t>(byteLimit + 1ull, b + payload[c]);
                d = std::max(d, depth[c] + 1);
            }
            // This message is for files whose own limit is above the general one; for smaller
            // files nodeLimit is reached first and the next message applies.
            if (n > kMaxPropertyListNodes && nodeLimit > kMaxPropertyListNodes) {
                return "the property list holds more than " +
                       std::to_string(kMaxPropertyListNodes) + " values in all";
            }
            if (n > nodeLimit || b > byteLimit) {
                return "the binary property list expands far beyond its size (shared references)";
            }
            // The stack test alone would miss this: an object first reached by a short path is
            // done, and is not opened again when a longer path leads to it.
            if (d > maxDepth) return "the property list nests too deeply";
            // The limits have been tested, so narrowing loses nothing.
            nodes[frame.index] = static_cast<std::uint32_t>(n);
            payload[frame.index] = static_cast<std::uint32_t>(b);
            depth[frame.index] = static_cast<std::uint16_t>(d);
            state[frame.index] = kDone;
            stack.pop_back();
        }
        return std::nullopt;
    }

    std::string_view bytes_;
    std::size_t trailer_ = 0;
    std::size_t offsetSize_ = 0;
    std::size_t refSize_ = 0;
    std::uint64_t count_ = 0;
    std::uint64_t table_ = 0;
    std::vector<std::uint32_t> firstName_;
};

}  // namespace

std::optional<std::string> binaryPropertyListProblem(std::string_view bytes, int maxDepth) {
    return Checker(bytes).check(maxDepth);
}

std::optional<Value> readBinaryPropertyList(std::string_view bytes, int maxDepth,
                                            std::string& problem) {
    // The same Checker does both steps, because value needs the trailer fields that check has
    // read.
    Checker checker(bytes);
    if (auto refused = checker.check(maxDepth)) {
        problem = *refused;
        return std::nullopt;
    }
    auto value = checker.value();
    // A file can pass the check and still give no value, for example when it holds a null. On
    // success problem is left as it was.
    if (!value) problem = "not a valid XML or binary property list";
    return value;
}

}  // namespace tarnwick
