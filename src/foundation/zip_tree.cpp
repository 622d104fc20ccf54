/*
 * Opens a zip archive through libzip, from a path or from bytes in memory, and checks its entries
 * while listing them into a tree. The constructors call list(), which hands each index to
 * addEntry() until one is refused. indexes_ maps each listed name to its libzip index, from which
 * open() makes a ZipEntrySource that reads the contents on demand. Such a source borrows the
 * tree's archive handle, so it must be gone before the tree is.
 */
#include "foundation/zip_tree.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <deque>
#include <vector>

#include "foundation/bounded_file.hpp"
#include "foundation/format.hpp"
#include "foundation/zip_library.hpp"

namespace tarnwick {
namespace {

// An entry's own bound (no single file of an application comes near it), and the most a
// deflated entry may expand: deflate reaches about 1032 to 1 at best, so more is a lie.
constexpr std::uint64_t kMaxEntryBytes = std::uint64_t{8} << 30;
constexpr std::uint64_t kMaxExpansion = 1032;
// A link's target is a path; longer is no link.
constexpr std::uint64_t kMaxLinkBytes = 4096;
// Skipping forward reads and drops pieces of this size, so a far offset needs no buffer as large
// as the distance.
constexpr std::size_t kSkipPiece = 256 * 1024;

// One entry read in place. Reading on from where the last read ended costs nothing extra;
// reading backwards starts the entry again (a stored entry seeks instead).
class ZipEntrySource : public MachOSource {
  public:
    // Nothing is opened yet: the first read opens the entry through seek().
    ZipEntrySource(const ZipLibrary& library, zip_t* archive, std::uint64_t index,
                   std::uint64_t size, bool stored)
        : libzip(library), archive_(archive), index_(index), size_(size), stored_(stored) {}
    ~ZipEntrySource() override { close(); }
    ZipEntrySource(const ZipEntrySource&) = delete;
    ZipEntrySource& operator=(const ZipEntrySource&) = delete;

    std::uint64_t size() const override { return size_; }
    std::optional<std::span<const std::uint8_t>> read(std::uint64_t offset,
                                                      std::uint64_t length) override {
        // Subtracting after the first test keeps the sum of offset and length from overflowing.
        // The check also comes before the buffer is allocated, so a length beyond the entry costs
        // no memory.
        if (offset > size_ || length > size_ - offset) return std::nullopt;
        std::vector<std::uint8_t> piece(length);
        if (!readInto(offset, piece)) return std::nullopt;
        // The source keeps every piece it has handed out, because the returned span points into
        // it. A deque leaves its elements in place as it grows, so earlier spans stay valid until
        // the source is destroyed. Large reads that need no lasting span are cheaper through
        // readInto().
        return std::span<const std::uint8_t>(pieces_.emplace_back(std::move(piece)));
    }
    bool readInto(std::uint64_t offset, std::span<std::uint8_t> into) override {
        if (offset > size_ || into.size() > size_ - offset || !seek(offset)) return false;
        return fill(into);
    }

  private:
    void close() {
        if (file_) libzip.zip_fclose(file_);
        file_ = nullptr;
    }
    bool fill(std::span<std::uint8_t> into) {
        // zip_fread may give fewer bytes than asked, so the loop goes on until the span is full.
        // An end of data before that counts as a failure, like an error. position_ moves with
        // every successful piece, so it still matches the handle when a later piece fails.
        for (std::size_t done = 0; done < into.size();) {
            const zip_int64_t n = libzip.zip_fread(file_, into.data() + done, into.size() - done);
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
            position_ += static_cast<std::uint64_t>(n);
        }
        return true;
    }
    // Brings the handle to an offset. For a deflated entry at position 500, a read at 700 drops
    // 200 bytes, while a read at 300 opens the entry again and drops 300.
    bool seek(std::uint64_t offset) {
        if (file_ && offset == position_) return true;
        if (!file_ || offset < position_) {
            close();
            file_ = libzip.zip_fopen_index(archive_, index_, 0);
            // A fresh handle starts at 0; the old position would make the skipping below come out
            // wrong.
            position_ = 0;
            if (!file_) return false;
        }
        // Only a stored entry has its bytes lying in the archive as they are read. If the seek
        // fails, the skipping below still reaches the offset.
        if (stored_ && libzip.zip_fseek(file_, static_cast<zip_int64_t>(offset), SEEK_SET) == 0) {
            position_ = offset;
            return true;
        }
        std::vector<std::uint8_t> skipped(kSkipPiece);
        while (position_ < offset) {
            const auto piece =
                static_cast<std::size_t>(std::min<std::uint64_t>(kSkipPiece, offset - position_));
            if (!fill(std::span(skipped.data(), piece))) return false;
        }
        return true;
    }

    const ZipLibrary& libzip;
    zip_t* archive_;
    std::uint64_t index_;
    std::uint64_t size_;
    bool stored_;
    zip_file_t* file_ = nullptr;
    std::uint64_t position_ = 0;
    std::deque<std::vector<std::uint8_t>> pieces_;
};

bool isLink(const ZipLibrary& libzip, zip_t* archive, std::uint64_t index) {
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    // For entries made on Unix the upper 16 bits of the attributes hold the file mode: 0xA1FF0000
    // gives 0xA1FF, a link with mode 0777. Under another system the bits mean something else, so
    // the system is tested first.
    return libzip.zip_file_get_external_attributes(archive, index, 0, &system, &attributes) == 0 &&
           system == ZIP_OPSYS_UNIX && S_ISLNK(attributes >> 16);
}

// Why libzip would not open the archive; it refuses one that names an entry twice itself.
std::string refusal(const ZipLibrary& libzip, zip_error_t* reason) {
    if (libzip.zip_error_code_zip(reason) == ZIP_ER_EXISTS)
        return "the archive names an entry twice";
    return std::string("not a zip archive: ") + libzip.zip_error_strerror(reason);
}

}  // namespace

ZipTree::ZipTree(const std::filesystem::path& path, TreeLimits limits)
    : FileTree(limits), library_(ZipLibrary::get()) {
    if (!library_) {
        fail(ZipLibrary::problem());
        return;
    }
    const ZipLibrary& libzip = *library_;
    std::error_code unknown;
    archiveBytes_ = std::filesystem::file_size(path, unknown);
    int error = 0;
    archive_ = libzip.zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!archive_) {
        // zip_open reports a bare code, which refusal() needs as an error object. The object is
        // released only after refusal() has copied its text into a string.
        zip_error_t reason;
        libzip.zip_error_init_with_code(&reason, error);
        fail(refusal(libzip, &reason));
        libzip.zip_error_fini(&reason);
        return;
    }
    list();
}

ZipTree::ZipTree(std::span<const std::uint8_t> bytes, TreeLimits limits)
    : FileTree(limits), library_(ZipLibrary::get()), archiveBytes_(bytes.size()) {
    if (!library_) {
        fail(ZipLibrary::problem());
        return;
    }
    const ZipLibrary& libzip = *library_;
    zip_error_t reason;
    libzip.zip_error_init(&reason);
    // The 0 tells libzip not to free the buffer, which stays the caller's.
    zip_source_t* source = libzip.zip_source_buffer_create(bytes.data(), bytes.size(), 0, &reason);
    archive_ =
        source ? libzip.zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &reason) : nullptr;
    if (!archive_) {
        // An opened archive takes over the source and frees it later. When opening fails the
        // source is still ours, so it is freed here and only here.
        if (source) libzip.zip_source_free(source);
        fail(refusal(libzip, &reason));
    }
    libzip.zip_error_fini(&reason);
    if (archive_) list();
}

ZipTree::~ZipTree() {
    // Discarding closes the archive without writing anything back. An open archive implies a
    // loaded library, so library_ needs no test.
    if (archive_) library_->zip_discard(archive_);
}

void ZipTree::list() {
    const ZipLibrary& libzip = *library_;
    const zip_int64_t count = libzip.zip_get_num_entries(archive_, 0);
    if (count < 0) {
        fail("the archive's directory cannot be read");
        return;
    }
    // The first refused entry ends the listing, as addEntry() has then already given the reason or
    // add() has turned it down.
    for (zip_int64_t i = 0; i < count; ++i) {
        if (!addEntry(static_cast<std::uint64_t>(i))) return;
    }
}

bool ZipTree::addEntry(std::uint64_t index) {
    const ZipLibrary& libzip = *library_;
    zip_stat_t stat;
    // The name and both sizes must be known, since all the checks below rest on them.
    if (libzip.zip_stat_index(archive_, index, 0, &stat) != 0 ||
        (stat.valid & (ZIP_STAT_NAME | ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE)) !=
            (ZIP_STAT_NAME | ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE)) {
        fail(format("entry %llu of the archive cannot be read",
                    static_cast<unsigned long long>(index)));
        return false;
    }
    std::string name = stat.name;
    const bool folder = name.ends_with('/');
    // A trailing slash marks a folder in a zip. It is dropped so that folders and files share one
    // form of name in the tree and in indexes_.
    if (folder) name.pop_back();
    if (!isConfinedPath(name)) {
        fail("the archive names an entry outside itself: " + std::string(stat.name));
        return false;
    }
    // Names are compared without the slash, so an entry "a" and a folder "a/" collide here
    // although they are spelled differently in the archive.
    if (indexes_.contains(name)) {
        fail("the archive names " + name + " twice");
        return false;
    }
    if (stat.size > kMaxEntryBytes) {
        fail(name + " is larger than " + sizeLimitText(kMaxEntryBytes));
        return false;
    }
    // Ten compressed bytes may give at most 10320. Counting zero compressed bytes as one lets
    // empty entries pass and keeps the division in the message from dividing by zero.
    if (stat.size > kMaxExpansion * std::max<std::uint64_t>(stat.comp_size, 1)) {
        fail(format("%@ would expand %llu times: more than any compression gives", name,
                    static_cast<unsigned long long>(stat.size /
                                                    std::max<std::uint64_t>(stat.comp_size, 1))));
        return false;
    }
    // Entries may share their compressed bytes: each claims them, so only the archive's real
    // size says how much all of them together can expand to.
    if (stat.size > kMaxExpansion * archiveBytes_ - expanded_) {
        fail(
            format("its entries would expand to more than %llu times the archive's own size: "
                   "more than any compression gives",
                   static_cast<unsigned long long>(kMaxExpansion)));
        return false;
    }
    // Added only after the check above, so the sum never passes the limit and the subtraction
    // there cannot wrap. An archive of 1000 bytes may expand to 1032000; with 1000000 claimed, the
    // next entry may take 32000.
    expanded_ += stat.size;
    indexes_[name] = index;
    TreeEntry entry;
    if (folder) {
        entry.kind = TreeEntry::Kind::Folder;
    } else if (isLink(libzip, archive_, index)) {
        entry.kind = TreeEntry::Kind::Link;
        std::string problem;
        // Checked before the read, which allocates the whole size at once.
        if (stat.size > kMaxLinkBytes) {
            fail("the link " + name + " is longer than any path");
            return false;
        }
        ZipEntrySource source(libzip, archive_, index, stat.size, false);
        const auto target = source.read(0, stat.size);
        if (!target) {
            fail("the link " + name + " cannot be read");
            return false;
        }
        // The target is copied because the span ends with the local source.
        entry.linkTarget.assign(target->begin(), target->end());
    } else {
        entry.size = stat.size;
    }
    // The folders an entry lies in are the tree's even when the archive does not list them.
    for (std::size_t slash = name.find('/'); slash != std::string::npos;
         slash = name.find('/', slash + 1)) {
        // For "a/b/c" this adds "a" and then "a/b", parents first, skipping those already there.
        if (!find(name.substr(0, slash)) &&
            !add(name.substr(0, slash), TreeEntry{TreeEntry::Kind::Folder, 0, ""}))
            return false;
    }
    return add(name, std::move(entry));
}

std::unique_ptr<MachOSource> ZipTree::open(const std::string& path, std::string& problem) {
    if (!library_) {
        problem = ZipLibrary::problem();
        return nullptr;
    }
    const ZipLibrary& libzip = *library_;
    const auto found = indexes_.find(path);
    const TreeEntry* entry = find(path);
    // Folders that were only implied by a longer name are in the tree but not in indexes_, so both
    // are asked. Folders and links have no contents to open here.
    if (found == indexes_.end() || !entry || entry->kind != TreeEntry::Kind::File) {
        problem = "is not in the archive";
        return nullptr;
    }
    zip_stat_t stat;
    libzip.zip_stat_init(&stat);
    libzip.zip_stat_index(archive_, found->second, 0, &stat);
    // The method counts only when libzip marks it valid; otherwise the entry is read as if
    // compressed, which works for stored data too, only slower on far jumps.
    return std::make_unique<ZipEntrySource>(
        libzip, archive_, found->second, entry->size,
        (stat.valid & ZIP_STAT_COMP_METHOD) && stat.comp_method == ZIP_CM_STORE);
}

bool looksLikeZip(std::span<const std::uint8_t> bytes) {
    static constexpr std::uint8_t kLocalHeader[] = {'P', 'K', 3, 4};
    // The length is tested first so that the comparison stays within the bytes. An archive without
    // entries starts with a different signature and answers false.
    return bytes.size() >= 4 && std::equal(bytes.begin(), bytes.begin() + 4, kLocalHeader);
}

}  // namespace tarnwick
