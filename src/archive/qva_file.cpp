#include "archive/qva_file.h"

#include <algorithm>
#include <array>
#include <new>

#include "archive/errors.h"

namespace qva {
namespace {

constexpr std::uint64_t kBytesPerImageInSizeCheck = 20;
constexpr std::size_t kTileHeaderSize = 2;
constexpr std::size_t kOffsetsPerTableRead = 16384;

template <typename Record, std::size_t Size>
Record ReadRecord(TReadStream& stream, Record (*parse)(std::span<const std::uint8_t, Size>)) {
    std::array<std::uint8_t, Size> bytes{};
    stream.ReadExact(bytes.data(), bytes.size());
    return parse(bytes);
}

// Steps forward over `count` bytes. The walk never goes backwards: a negative count is damaged
// data, reported like data that runs past the end.
void SkipForward(TReadStream& stream, std::int64_t count) {
    if (count < 0) throw StreamReadError();
    stream.SeekRelative(count);
}

void SkipLengthPrefixedChunk(TReadStream& stream) { SkipForward(stream, stream.ReadI32()); }

int TileCount(const TQvaFrameHeader& frame) { return frame.BlocksX * frame.BlocksY; }

std::int64_t PixelCount(const TQvaFrameHeader& frame) {
    return static_cast<std::int64_t>(frame.Width) * static_cast<std::int64_t>(frame.Height);
}

// Steps over one frame's payload. False when the format's payload length cannot be determined.
bool SkipPayload(TReadStream& stream, std::uint8_t format, const TQvaFrameHeader& frame) {
    switch (format) {
        case fmtTiled4444:
            for (int tile = 0; tile < TileCount(frame); ++tile) {
                const std::int64_t tw = stream.ReadU8() + 1;
                const std::int64_t th = stream.ReadU8() + 1;
                SkipForward(stream, 2 * tw * th);
            }
            return true;
        case fmtRle565Alpha:
            SkipLengthPrefixedChunk(stream);
            SkipLengthPrefixedChunk(stream);
            return true;
        case fmtTiledRle4444:
        case fmtTiledRle4444Alt:
        case fmtTiledBlock:
            for (int tile = 0; tile < TileCount(frame); ++tile) {
                SkipForward(stream, kTileHeaderSize);
                SkipLengthPrefixedChunk(stream);
            }
            return true;
        case fmtRle565Key:
        case fmtChunk:
            SkipLengthPrefixedChunk(stream);
            return true;
        case fmtTiledBlockAlpha:
            for (int tile = 0; tile < TileCount(frame); ++tile) {
                SkipForward(stream, kTileHeaderSize);
                SkipLengthPrefixedChunk(stream);
                SkipLengthPrefixedChunk(stream);
            }
            return true;
        case fmtRaw565Alpha:
            SkipForward(stream, 4 * PixelCount(frame));
            return true;
        case fmtRaw565Key:
            SkipForward(stream, 2 * PixelCount(frame));
            return true;
        default:
            return false;
    }
}

// Reads `count` little-endian offsets in slices, without holding the raw bytes of the whole table.
void ReadOffsets(TReadStream& stream, std::vector<std::uint32_t>& offsets) {
    std::vector<std::uint8_t> slice;
    for (std::size_t done = 0; done < offsets.size();) {
        const std::size_t count = std::min(kOffsetsPerTableRead, offsets.size() - done);
        slice.resize(4 * count);
        stream.ReadExact(slice.data(), slice.size());
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint8_t* p = slice.data() + 4 * i;
            offsets[done + i] = static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                                (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
        }
        done += count;
    }
}

template <typename T>
bool InRange(const std::vector<T>& entries, std::int32_t index) {
    return index >= 0 && static_cast<std::size_t>(index) < entries.size();
}

}  // namespace

bool TQvaFile::Open(const std::string& fileName) {
    Clear();
    return Open(OpenFileStream(fileName), fileName);
}

bool TQvaFile::Open(std::unique_ptr<TReadStream> stream, const std::string& fileName) {
    Clear();
    Stream_ = std::move(stream);
    try {
        Header_ = ReadRecord(*Stream_, &ParseHeader);
        if (!HasQvaMagic(Header_)) {
            Clear();
            return false;
        }
        Stream_->Seek(Header_.ImageTableOffset);
        const std::uint32_t count = Stream_->ReadU32();
        const std::uint64_t leastSize = std::uint64_t{Header_.ImageTableOffset} + kBytesPerImageInSizeCheck * count;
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
    ImageOffsets_ = {};
    FrameOffsets_ = {};
    FrameHeaders_ = {};
    ImageCount_ = 0;
    Header_ = {};
    CurrentImageHeader_ = {};
    CurrentImage_ = -1;
    FileName_.clear();
}

std::uint32_t TQvaFile::GetImageOffset(std::int32_t index) const {
    return InRange(ImageOffsets_, index) ? ImageOffsets_[static_cast<std::size_t>(index)] : 0;
}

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
    // Nothing of the previous image survives, also when the new image's header cannot be read.
    FrameHeaders_.clear();
    FrameOffsets_.clear();
    CurrentImageHeader_ = {};
    if (ImageOffsets_[static_cast<std::size_t>(index)] != 0) LoadFrameTable();
}

void TQvaFile::LoadFrameTable() {
    Stream_->Seek(ImageOffsets_[static_cast<std::size_t>(CurrentImage_)]);
    CurrentImageHeader_ = ReadRecord(*Stream_, &ParseImageHeader);
    const std::size_t frameCount = CurrentImageHeader_.FrameCount;
    FrameHeaders_.assign(frameCount, TQvaFrameHeader{});
    FrameOffsets_.assign(frameCount, 0);
    for (std::size_t i = 0; i < frameCount; ++i) {
        FrameOffsets_[i] = static_cast<std::uint32_t>(Stream_->Position());
        FrameHeaders_[i] = ReadRecord(*Stream_, &ParseFrameHeader);
        if (!SkipPayload(*Stream_, CurrentImageHeader_.Format, FrameHeaders_[i])) return;
    }
}

std::uint32_t TQvaFile::GetFrameOffset(std::int32_t index) const {
    return InRange(FrameOffsets_, index) ? FrameOffsets_[static_cast<std::size_t>(index)] : 0;
}

const TQvaFrameHeader* TQvaFile::GetFrameHeader(std::int32_t index) const {
    return InRange(FrameHeaders_, index) ? &FrameHeaders_[static_cast<std::size_t>(index)] : nullptr;
}

std::string FileNamePart(const std::string& path) {
    const std::size_t separator = path.find_last_of('/');
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

std::string DirectoryPart(const std::string& path) {
    const std::size_t separator = path.find_last_of('/');
    return separator == std::string::npos ? std::string() : path.substr(0, separator + 1);
}

}  // namespace qva
