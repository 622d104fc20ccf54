#include "foundation/binary_plist_check.hpp"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace tarnwick {
namespace {

constexpr std::size_t kTrailerSize = 32;

std::uint64_t bigEndian(std::string_view bytes, std::size_t offset, std::size_t width) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i)
        value = value << 8 | static_cast<unsigned char>(bytes[offset + i]);
    return value;
}

// What the walk needs of an object, kept small: a file may hold millions of them.
struct Object {
    std::uint64_t payload = 0;   // bytes of its own text or data
    std::uint64_t refStart = 0;  // where its references begin in the file
    std::uint64_t refCount = 0;
};

class Checker {
  public:
    explicit Checker(std::string_view bytes) : bytes_(bytes) {}

    std::optional<std::string> check(int maxDepth) {
        if (bytes_.size() < 8 + kTrailerSize) return "the binary property list is truncated";
        trailer_ = bytes_.size() - kTrailerSize;
        offsetSize_ = static_cast<unsigned char>(bytes_[trailer_ + 6]);
        refSize_ = static_cast<unsigned char>(bytes_[trailer_ + 7]);
        count_ = bigEndian(bytes_, trailer_ + 8, 8);
        const std::uint64_t top = bigEndian(bytes_, trailer_ + 16, 8);
        table_ = bigEndian(bytes_, trailer_ + 24, 8);
        if (offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8 || table_ < 8 ||
            table_ > trailer_ || count_ == 0 || count_ > (trailer_ - table_) / offsetSize_ ||
            top >= count_) {
            return "the binary property list's trailer does not fit the file";
        }
        objects_.resize(count_);
        for (std::uint64_t i = 0; i < count_; ++i) {
            if (auto problem = readObject(i)) return problem;
        }
        return walk(top, maxDepth);
    }

  private:
    std::uint64_t child(const Object& object, std::uint64_t r) const {
        return bigEndian(bytes_, object.refStart + r * refSize_, refSize_);
    }

    std::optional<std::string> readObject(std::uint64_t index) {
        const std::uint64_t at = bigEndian(bytes_, table_ + index * offsetSize_, offsetSize_);
        if (at < 8 || at >= table_) return "an object lies outside the binary property list";
        const auto marker = static_cast<unsigned char>(bytes_[at]);
        const int kind = marker >> 4;
        std::uint64_t length = marker & 0x0F;
        std::uint64_t start = at + 1;
        const auto within = [&](std::uint64_t size) { return size <= table_ - start; };
        if ((kind == 0x4 || kind == 0x5 || kind == 0x6 || kind == 0xA || kind == 0xC ||
             kind == 0xD) &&
            length == 0x0F) {
            if (!within(1)) return "an object's length lies outside the file";
            const auto lengthMarker = static_cast<unsigned char>(bytes_[start]);
            const std::size_t width = std::size_t{1} << (lengthMarker & 0x0F);
            if ((lengthMarker >> 4) != 0x1 || width > 8 || !within(1 + width)) {
                return "an object's length is malformed";
            }
            length = bigEndian(bytes_, start + 1, width);
            start += 1 + width;
        }
        Object& object = objects_[index];
        switch (kind) {
            case 0x0:
                return std::nullopt;
            case 0x1:
            case 0x2:
                return (length > 4 || !within(std::uint64_t{1} << length))
                           ? std::optional<std::string>("a number lies outside the file")
                           : std::nullopt;
            case 0x3:
                return within(8) ? std::nullopt
                                 : std::optional<std::string>("a date lies outside the file");
            case 0x8:
                return within(length + 1)
                           ? std::nullopt
                           : std::optional<std::string>("a UID lies outside the file");
            case 0x4:
            case 0x5:
            case 0x6: {
                const std::uint64_t size = kind == 0x6 ? length * 2 : length;
                if (length > table_ || !within(size)) return "a text or data lies outside the file";
                object.payload = size;
                const std::string_view text = bytes_.substr(start, size);
                if (kind == 0x5 && text.find('\0') != std::string_view::npos) {
                    return "a text holds a zero byte";
                }
                for (std::size_t k = 0; kind == 0x6 && k + 1 < text.size(); k += 2) {
                    if (text[k] == '\0' && text[k + 1] == '\0') return "a text holds a zero byte";
                }
                return std::nullopt;
            }
            case 0xA:
            case 0xC:
            case 0xD: {
                const std::uint64_t refs = kind == 0xD ? 2 * length : length;
                if (length > table_ || refs > (table_ - start) / refSize_) {
                    return "a container's references lie outside the file";
                }
                object.refStart = start;
                object.refCount = refs;
                for (std::uint64_t r = 0; r < refs; ++r) {
                    if (child(object, r) >= count_) return "a reference names no object";
                }
                return std::nullopt;
            }
            default:
                return "an object is of an unknown kind";
        }
    }

    // Depth-first without recursion, so a deeply nested file cannot exhaust the stack; each
    // object's expanded size is computed once and shared by every reference to it.
    std::optional<std::string> walk(std::uint64_t top, int maxDepth) {
        const std::uint64_t nodeLimit = 8 * count_ + 100000;
        const std::uint64_t byteLimit = 8 * bytes_.size() + (1u << 20);
        enum : std::uint8_t { kNew, kOpen, kDone };
        std::vector<std::uint8_t> state(count_, kNew);
        std::vector<std::uint64_t> nodes(count_, 0), payload(count_, 0);
        std::vector<int> depth(count_, 0);
        std::vector<std::pair<std::uint64_t, std::uint64_t>> stack{{top, 0}};
        state[top] = kOpen;
        while (!stack.empty()) {
            auto& [index, next] = stack.back();
            const Object& object = objects_[index];
            if (next < object.refCount) {
                const std::uint64_t c = child(object, next++);
                if (state[c] == kOpen) return "the binary property list refers to itself";
                if (state[c] == kNew) {
                    if (stack.size() > static_cast<std::size_t>(maxDepth)) {
                        return "the property list nests too deeply";
                    }
                    state[c] = kOpen;
                    stack.emplace_back(c, 0);
                }
                continue;
            }
            std::uint64_t n = 1, b = object.payload;
            int d = 0;
            for (std::uint64_t r = 0; r < object.refCount; ++r) {
                const std::uint64_t c = child(object, r);
                n = std::min(nodeLimit + 1, n + nodes[c]);
                b = std::min(byteLimit + 1, b + payload[c]);
                d = std::max(d, depth[c] + 1);
            }
            if (n > nodeLimit || b > byteLimit) {
                return "the binary property list expands far beyond its size (shared references)";
            }
            if (d > maxDepth) return "the property list nests too deeply";
            nodes[index] = n;
            payload[index] = b;
            depth[index] = d;
            state[index] = kDone;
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
    std::vector<Object> objects_;
};

}  // namespace

std::optional<std::string> binaryPropertyListProblem(std::string_view bytes, int maxDepth) {
    return Checker(bytes).check(maxDepth);
}

}  // namespace tarnwick
