#include "archive/qva_file.h"

#include <algorithm>
#include <new>

#include "archive/byte_order.h"
#include "archive/errors.h"

namespace qva {
namespace {

constexpr std::size_t kOffsetsPerTableRead = 16384;

// Reads `count` little-endian offsets in slices, without holding the raw bytes of the whole table.
void ReadOffsets(TReadStream& stream, std::vector<std::uint32_t>& offsets) {
    std::vector<std::uint8_t> slice;
    for (std::size_t done = 0; done < offsets.size();) {
        const std::size_t count = std::min(kOffsetsPerTableRead, offsets.size() - done);
        // A table of 40000 offsets is read as 16384, 16384 and 7232 entries, so the buffer never
        // exceeds 65536 bytes.
        slice.resize(4 * count);
        stream.ReadExact(slice.data(), slice.size());
        for (std::size_t i = 0; i < count; ++i) offsets[done + i] = LoadU32(slice.data() + 4 * i);
        done += count;
    }
}

template <typename T>
bool InRange(const std::vector<T>& entries, std::int32_t index) {
    return index >= 0 && static_cast<std::size_t>(index) < entries.size();
}

}  // namespace

bool TQvaFile::Open(const std::string& fileName) {
    // Clearing before the new file is opened means a failed open leaves no earlier archive behind.
    Clear();
    return Open(OpenFileStream(fileName), fileName);
}

bool TQvaFile::Open(std::unique_ptr<TReadStream> stream, const std::string& fileName) {
    Clear();
    Stream_ = std::move(stream);
    try {
        if (Stream_->Size() < static_cast<std::int64_t>(TQvaHeader::kSize)) {
            Clear();
            return false;
        }
        Header_ = ReadRecord(*Stream_, &ParseHeader);
        if (!HasQvaMagic(Header_)) {
            Clear();
            return false;
        }
        Stream_->Seek(Header_.ImageTableOffset);
        const std::uint32_t count = Stream_->ReadU32();
        const std::uint64_t leastSize = std::uint64_t{Header_.ImageTableOffset} + kSizeCheckBytesPerImage * count;
        if (leastSize > static_cast<std::uint64_t>(Stream_->Size())) {
            Clear();
            return false;
        }
        try {
            ImageOffsets_.assign(count, 0);
        } catch (const std::bad_alloc&) {
            throw OutOfMemoryError();
        }
        ReadOffsets(*Stream_, ImageOffsets_);
        ImageCount_ = static_cast<std::int32_t>(count);
    } catch (...) {
        Clear();
        throw;
    }
    FileName_ = fileName;
    return true;
}

void TQvaFile::Clear() {
    Stream_.reset();
    // Assigning a new vector gives up the old storage, which clear() would keep.
    ImageOffsets_ = std::vector<std::uint32_t>();
    ImageCount_ = 0;
    Header_ = {};
    CurrentTable_ = EmptyFrameTable();
    CurrentImage_ = -1;
    FileName_.clear();
    // The map holds iterators into the list, so both are emptied under one lock. The cache budget
    // is kept.
    const std::lock_guard lock(CacheMutex_);
    Cache_.Order.clear();
    Cache_.ByOffset.clear();
    Cache_.Bytes = 0;
}

std::uint32_t TQvaFile::GetImageOffset(std::int32_t index) const {
    return InRange(ImageOffsets_, index) ? ImageOffsets_[static_cast<std::size_t>(index)] : 0;
}

// The result points at one shared buffer that the next successful call overwrites, and the call
// moves the main stream's position.
const TQvaImageHeader* TQvaFile::GetImageHeader(std::int32_t index) {
    const std::uint32_t offset = GetImageOffset(index);
    if (offset == 0) return nullptr;
    Stream_->Seek(offset);
    ImageHeaderBuffer_ = ReadRecord(*Stream_, &ParseImageHeader);
    return &ImageHeaderBuffer_;
}

void TQvaFile::SelectImage(std::int32_t index) {
    if (index == CurrentImage_ || !InRange(ImageOffsets_, index)) return;
    CurrentImage_ = index;
    // Nothing of the previous image survives, also when the new image's table cannot be had.
    CurrentTable_ = EmptyFrameTable();
    CurrentTable_ = FrameTable(index);
    // The partial table is already current when this throws, so the frames that were read stay
    // reachable.
    if (CurrentTable_->RanShort()) throw StreamReadError();
}

// Gives nullptr for an index outside the table and the shared empty table for offset 0. The shared
// pointer keeps a table alive for its holder after the cache drops it.
std::shared_ptr<const TFrameTable> TQvaFile::FrameTable(std::int32_t image) const {
    if (!InRange(ImageOffsets_, image)) return nullptr;
    const std::uint32_t offset = ImageOffsets_[static_cast<std::size_t>(image)];
    if (offset == 0) return EmptyFrameTable();
    if (auto cached = CachedTable(offset)) return cached;
    // The walk runs outside the lock, through a cursor of its own; a table that another thread
    // read meanwhile wins.
    const std::unique_ptr<TReadStream> reader = NewReader();
    try {
        return CacheTable(std::make_shared<const TFrameTable>(ReadFrameTable(*reader, offset)));
    } catch (const std::bad_alloc&) {
        throw OutOfMemoryError();
    }
}

std::unique_ptr<TReadStream> TQvaFile::NewReader() const { return Stream_->NewReader(); }

void TQvaFile::SetFrameTableBudget(std::size_t bytes) {
    const std::lock_guard lock(CacheMutex_);
    Cache_.Budget = bytes;
    TrimCache();
}

std::shared_ptr<const TFrameTable> TQvaFile::CachedTable(std::uint32_t offset) const {
    const std::lock_guard lock(CacheMutex_);
    const auto found = Cache_.ByOffset.find(offset);
    if (found == Cache_.ByOffset.end()) return nullptr;
    // Moves the entry to the front as most recently used; splice keeps list iterators valid, so
    // the map needs no update.
    Cache_.Order.splice(Cache_.Order.begin(), Cache_.Order, found->second);
    return *found->second;
}

std::shared_ptr<const TFrameTable> TQvaFile::CacheTable(std::shared_ptr<const TFrameTable> table) const {
    const std::lock_guard lock(CacheMutex_);
    // Looked up again because two threads can both miss and walk the same offset; the later one
    // discards its table and shares the first.
    const auto found = Cache_.ByOffset.find(table->ImageOffset());
    if (found != Cache_.ByOffset.end()) {
        Cache_.Order.splice(Cache_.Order.begin(), Cache_.Order, found->second);
        return *found->second;
    }
    Cache_.Order.push_front(table);
    Cache_.ByOffset.emplace(table->ImageOffset(), Cache_.Order.begin());
    Cache_.Bytes += table->MemoryBytes();
    TrimCache();
    return table;
}

// Drops the least recently used tables beyond the budget; the newest one always stays.
// Callers hold the lock.
void TQvaFile::TrimCache() const {
    while (Cache_.Bytes > Cache_.Budget && Cache_.Order.size() > 1) {
        // A reference into the list, so the size and offset are taken before pop_back destroys the
        // entry.
        const std::shared_ptr<const TFrameTable>& oldest = Cache_.Order.back();
        Cache_.Bytes -= oldest->MemoryBytes();
        Cache_.ByOffset.erase(oldest->ImageOffset());
        Cache_.Order.pop_back();
    }
}

std::string FileNamePart(const std::string& path) {
    const std::size_t separator = path.find_last_of('/');
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

// Keeps the trailing slash, so this part and the file name joined give the path back: "a/b.x"
// splits into "a/" and "b.x".
std::string DirectoryPart(const std::string& path) {
    const std::size_t separator = path.find_last_of('/');
    return separator == std::string::npos ? std::string() : path.substr(0, separator + 1);
}

}  // namespace qva
