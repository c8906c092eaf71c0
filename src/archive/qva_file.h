#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "archive/frame_table.h"
#include "archive/records.h"
#include "archive/stream.h"

namespace qva {

// An archive is opened only when its file holds at least this many bytes per image beyond the
// image table's offset (not just the table's 4 per image); the writer pads to it.
inline constexpr std::uint64_t kSizeCheckBytesPerImage = 20;

// One open archive: its stream, header and image table, the frame tables of its images (read
// once each and cached) and the current image of the window's own commands. Frame payloads are
// never cached; the renderers read them anew.
//
// Threads: FrameTable and NewReader may be called from several threads at once; everything else
// belongs to the thread that opened the object, and Open and Clear must not overlap with any
// other call.
class TQvaFile {
public:
    // Frame tables held beyond this many bytes are dropped, least recently used first.
    static constexpr std::size_t kDefaultFrameTableBudget = std::size_t{64} << 20;

    TQvaFile() = default;
    ~TQvaFile() = default;
    TQvaFile(const TQvaFile&) = delete;
    TQvaFile& operator=(const TQvaFile&) = delete;

    // True when the file is an archive and is now open; false when it is not an archive (a file
    // shorter than the header is none).
    // File-open and read failures throw (FileOpenError, StreamReadError). Any failure leaves
    // the object closed.
    bool Open(const std::string& fileName);
    // The same over an already opened stream; fileName is only recorded.
    bool Open(std::unique_ptr<TReadStream> stream, const std::string& fileName);
    void Clear();

    std::int32_t GetImageCount() const { return ImageCount_; }
    std::uint32_t GetImageOffset(std::int32_t index) const;
    // Reads the image header from the file; nullptr for an index out of range or an empty
    // slot. The result stays valid until the next GetImageHeader.
    const TQvaImageHeader* GetImageHeader(std::int32_t index);

    // The frame table of an image, read on first use and cached by image offset, so image-table
    // entries that name one offset share one table. nullptr for an index out of range; an empty
    // table for an empty slot. A walk that ran past the end gives the partial table with
    // RanShort set. Moves no position that other callers see. The table outlives Open and Clear.
    std::shared_ptr<const TFrameTable> FrameTable(std::int32_t image) const;
    // An independent cursor over the open file for another thread (see TReadStream::NewReader).
    std::unique_ptr<TReadStream> NewReader() const;
    // The object's own cursor, for the thread that owns the object; every reader positions it.
    TReadStream& Reader() { return *Stream_; }
    void SetFrameTableBudget(std::size_t bytes);

    // The current image serves the window's own commands; nothing else moves it.
    // Makes an image current; a repeat of the current index costs nothing. Throws
    // StreamReadError when the frame table runs past the end, the image being current then.
    void SelectImage(std::int32_t index);
    std::int32_t CurrentImage() const { return CurrentImage_; }
    // The current image's table: the empty table while no image is current.
    const std::shared_ptr<const TFrameTable>& CurrentTable() const { return CurrentTable_; }
    const TQvaImageHeader& CurrentImageHeader() const { return CurrentTable_->ImageHeader(); }
    std::uint16_t GetFrameCount() const { return CurrentTable_->FrameCount(); }
    std::uint32_t GetFrameOffset(std::int32_t index) const { return CurrentTable_->FrameOffset(index); }
    // nullptr for an index out of range; valid while the current image stays.
    const TQvaFrameHeader* GetFrameHeader(std::int32_t index) const { return CurrentTable_->FrameHeader(index); }

    bool IsOpen() const { return Stream_ != nullptr; }
    // The open file's size in bytes; 0 while closed.
    std::int64_t FileSize() const { return Stream_ != nullptr ? Stream_->Size() : 0; }
    const std::string& FileName() const { return FileName_; }
    const TQvaHeader& Header() const { return Header_; }

private:
    // The cache of frame tables, most recently used first.
    struct TTableCache {
        std::list<std::shared_ptr<const TFrameTable>> Order;
        std::unordered_map<std::uint32_t, std::list<std::shared_ptr<const TFrameTable>>::iterator> ByOffset;
        std::size_t Bytes = 0;
        std::size_t Budget = kDefaultFrameTableBudget;
    };

    std::shared_ptr<const TFrameTable> CachedTable(std::uint32_t offset) const;
    std::shared_ptr<const TFrameTable> CacheTable(std::shared_ptr<const TFrameTable> table) const;
    void TrimCache() const;

    std::unique_ptr<TReadStream> Stream_;
    std::string FileName_;
    TQvaHeader Header_{};
    std::int32_t ImageCount_ = 0;
    std::vector<std::uint32_t> ImageOffsets_;
    TQvaImageHeader ImageHeaderBuffer_{};
    std::shared_ptr<const TFrameTable> CurrentTable_ = EmptyFrameTable();
    std::int32_t CurrentImage_ = -1;
    mutable std::mutex CacheMutex_;
    mutable TTableCache Cache_;
};

// What follows the last '/'; and everything up to and including it. Linux paths have no drive
// colon, and ':' and '\\' are ordinary file-name characters there.
std::string FileNamePart(const std::string& path);
std::string DirectoryPart(const std::string& path);

}  // namespace qva
