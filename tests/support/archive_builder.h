#pragma once

// Builds archives byte by byte for tests, benchmarks, fuzz seeds and the demo archive:
// stream encoders, frame makers for every format code, an archive assembler that reports
// where it placed everything, and helpers that damage the result.
//
// All makers throw std::invalid_argument for input they cannot encode as asked.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "archive/formats.h"
#include "archive/records.h"

namespace qvatest {

using Bytes = std::vector<std::uint8_t>;

// ---- Format facts, from the format table that the reader uses ----
// The frame makers lay out each format's planes as the table says; the suites pin the bytes
// themselves by hand (worked payload lengths, stored and drawn pixel values).
inline constexpr std::uint8_t kFormatTiled4444 = qva::fmtTiled4444;
inline constexpr std::uint8_t kFormatRle565Alpha = qva::fmtRle565Alpha;
inline constexpr std::uint8_t kFormatTiledRle4444 = qva::fmtTiledRle4444;
inline constexpr std::uint8_t kFormatTiledRle4444Alt = qva::fmtTiledRle4444Alt;
inline constexpr std::uint8_t kFormatRle565Key = qva::fmtRle565Key;
inline constexpr std::uint8_t kFormatTiledBlock = qva::fmtTiledBlock;
inline constexpr std::uint8_t kFormatChunk = qva::fmtChunk;
inline constexpr std::uint8_t kFormatTiledBlockAlpha = qva::fmtTiledBlockAlpha;
inline constexpr std::uint8_t kFormatRaw565Alpha = qva::fmtRaw565Alpha;
inline constexpr std::uint8_t kFormatRaw565Key = qva::fmtRaw565Key;

inline constexpr std::uint16_t kColorKey565 = qva::kColorKeyRgb565;
inline constexpr int kTilePitch = qva::kTilePitch;
// What an unused plane sized by the pixel count (the third plane of format 130) is filled
// with, so that a decoder that wrongly reads it shows up.
inline constexpr std::uint8_t kRaw565AlphaFiller = 0xEE;

// ---- Little-endian writing and patching ----
void PutU8(Bytes& out, std::uint8_t value);
void PutU16(Bytes& out, std::uint16_t value);
void PutI16(Bytes& out, std::int16_t value);
void PutU32(Bytes& out, std::uint32_t value);
void PutI32(Bytes& out, std::int32_t value);
void PutBytes(Bytes& out, std::span<const std::uint8_t> bytes);
void PutWords(Bytes& out, std::span<const std::uint16_t> words);  // each little-endian

// Overwrite bytes at an offset; throw std::out_of_range when they do not lie inside.
void PatchU8(Bytes& bytes, std::size_t offset, std::uint8_t value);
void PatchU16(Bytes& bytes, std::size_t offset, std::uint16_t value);
void PatchI16(Bytes& bytes, std::size_t offset, std::int16_t value);
void PatchU32(Bytes& bytes, std::size_t offset, std::uint32_t value);
void PatchI32(Bytes& bytes, std::size_t offset, std::int32_t value);
std::uint32_t ReadU32At(const Bytes& bytes, std::size_t offset);
// Cut the bytes down to `size` (no-op when already shorter).
void Truncate(Bytes& bytes, std::size_t size);

// ---- Stream encoders (the program's own run-length encoders; runs of at most 127 units) ----
Bytes EncodeRle16(std::span<const std::uint16_t> words);
Bytes EncodeRle8(std::span<const std::uint8_t> bytes);
// Bytes 2k and 2k+1 must be equal; each pair becomes one unit. An odd last byte becomes a unit
// of its own (it expands to two bytes, of which the decoder keeps the one that fits).
Bytes EncodeRle8Pairs(std::span<const std::uint8_t> bytes);
// 4x4 blocks of a width x height area of ARGB4444 words (rows of `width` words). Alpha is
// dropped (blocks are always opaque). Lossless: every block must use only colours that one
// block palette holds (two end colours and their 1/3 and 2/3 mixes per channel), with both end
// colours present in the block; otherwise std::invalid_argument. The last width%4 columns and height%4 rows are not encoded.
Bytes EncodeBlocks4x4(std::span<const std::uint16_t> argb4444, int width, int height);
// One block palette entry as a decoder must form it: index 0..3 for end colours c0, c1 (12-bit RGB
// in ARGB4444 positions); the result has alpha 15.
std::uint16_t BlockPaletteEntry(std::uint16_t c0, std::uint16_t c1, int index);

// ---- Frames ----
struct Frame {
    std::int16_t Width = 0;
    std::int16_t Height = 0;
    std::int16_t CenterX = 0;
    std::int16_t CenterY = 0;
    std::uint8_t BlocksX = 0;
    std::uint8_t BlocksY = 0;
    Bytes Payload;
    // Tiled formats: where each tile (tile row by tile row) starts inside Payload.
    std::vector<std::size_t> TileOffsets;
};

// Single tiles: tile header (tw-1, th-1) and the tile's data; tw and th from 1 to 256.
Bytes MakeTile4444(std::span<const std::uint16_t> argb4444, int tw, int th);
Bytes MakeTileRle4444(std::span<const std::uint16_t> argb4444, int tw, int th);
Bytes MakeTileBlock(std::span<const std::uint16_t> argb4444, int tw, int th);
Bytes MakeTileBlockAlpha(std::span<const std::uint16_t> argb4444, std::span<const std::uint8_t> alpha,
                         int tw, int th);

// Tiled frames, split into 256x256 tiles on the 256-pixel grid (BlocksX/BlocksY set). A width
// or height of 0 gives no tiles. Pixels are width*height words (alpha bytes for format 98).
Frame MakeFrameTiled4444(std::span<const std::uint16_t> argb4444, int width, int height);
Frame MakeFrameTiledRle4444(std::span<const std::uint16_t> argb4444, int width, int height);  // 17/18
Frame MakeFrameTiledBlock(std::span<const std::uint16_t> argb4444, int width, int height);
Frame MakeFrameTiledBlockAlpha(std::span<const std::uint16_t> argb4444, std::span<const std::uint8_t> alpha,
                               int width, int height);
// Whole-frame formats.
Frame MakeFrameRle565Alpha(std::span<const std::uint16_t> rgb565, std::span<const std::uint8_t> alpha,
                           int width, int height);
Frame MakeFrameRle565Key(std::span<const std::uint16_t> rgb565, int width, int height);
Frame MakeFrameRaw565Alpha(std::span<const std::uint16_t> rgb565, std::span<const std::uint8_t> alpha,
                           int width, int height);
Frame MakeFrameRaw565Key(std::span<const std::uint16_t> rgb565, int width, int height);
Frame MakeFrameChunk(std::span<const std::uint8_t> data, int width, int height);

// A picture in 8-bit channels, 0xAARRGGBB per pixel, row by row; converted per format by MakeFrame.
struct Picture {
    int Width = 0;
    int Height = 0;
    std::vector<std::uint32_t> Argb;
};
std::uint16_t ToArgb4444(std::uint32_t argb);  // top four bits of each channel
std::uint16_t ToRgb565(std::uint32_t argb);    // top 5, 6, 5 bits
// A frame of any drawable format (and 40, whose chunk then holds the ARGB bytes). Colour-key
// formats store kColorKey565 where alpha < 128. Block formats need block-friendly pictures
// (see EncodeBlocks4x4). Formats 17 and 18 give the same frame.
Frame MakeFrame(std::uint8_t format, const Picture& picture);

// ---- Archives ----
struct Image {
    std::uint8_t Unknown1 = 0;
    std::uint8_t Format = 0;
    std::optional<std::uint16_t> FrameCount;  // stored count; the number of frames when unset
    std::uint16_t Unknown2 = 0;
    std::vector<Frame> Frames;
};

// Where Build put things; all offsets absolute. Payload of a frame = its offset + 10.
struct ArchiveLayout {
    struct ImagePlacement {
        std::uint32_t Offset = 0;  // 0 for an empty slot
        std::vector<std::uint32_t> FrameOffsets;
        std::vector<std::uint32_t> PayloadOffsets;
    };
    std::uint32_t ImageTableOffset = 0;
    std::vector<ImagePlacement> Images;
    std::size_t Size = 0;
};

// Field positions inside the records, for patching.
inline constexpr std::size_t kHeaderSize = qva::TQvaHeader::kSize;
inline constexpr std::size_t kHeaderImageTableOffsetAt = 36;
inline constexpr std::size_t kImageHeaderSize = qva::TQvaImageHeader::kSize;
inline constexpr std::size_t kImageFrameCountAt = 2;
inline constexpr std::size_t kFrameHeaderSize = qva::TQvaFrameHeader::kSize;
inline constexpr std::size_t kFrameWidthAt = 0;
inline constexpr std::size_t kFrameHeightAt = 2;
inline constexpr std::size_t kFrameBlocksXAt = 8;
inline constexpr std::size_t kFrameBlocksYAt = 9;

// Lays out: header, then the image table and the images in the order chosen. The file is padded
// with zeros at its end to the least size that the reader's size check accepts
// (table offset + 20 x image count), so with the table last the file ends exactly there.
class ArchiveBuilder {
public:
    enum class TablePlacement { AfterHeader, AfterImages };

    // The 32 magic bytes: the text, then zeros. Default "Morvek Game Lib.".
    ArchiveBuilder& SetMagicText(const std::string& text);
    ArchiveBuilder& SetMagicBytes(std::span<const std::uint8_t, 32> bytes);
    ArchiveBuilder& SetHeaderUnknown(std::uint32_t value);
    ArchiveBuilder& SetTablePlacement(TablePlacement placement);
    // Extra zero bytes between the header and whatever follows it.
    ArchiveBuilder& SetGapAfterHeader(std::size_t bytes);

    int AddImage(Image image);  // returns the image index
    int AddImage(std::uint8_t format, std::vector<Frame> frames);
    int AddEmptySlot();
    Image& ImageAt(int index);  // to edit an added image

    ArchiveLayout Layout() const;
    Bytes Build() const;
    void WriteFile(const std::string& path) const;  // throws std::runtime_error on failure

private:
    Bytes Assemble(ArchiveLayout& layout) const;

    Bytes Magic_;
    std::uint32_t HeaderUnknown_ = 0;
    TablePlacement Placement_ = TablePlacement::AfterHeader;
    std::size_t GapAfterHeader_ = 0;
    std::vector<std::optional<Image>> Images_;  // nullopt for an empty slot
};

void WriteBytesToFile(const Bytes& bytes, const std::string& path);

}  // namespace qvatest
