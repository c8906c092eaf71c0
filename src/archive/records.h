#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "archive/formats.h"

// The on-disk records, each read field by field in stored order; the static_asserts add up
// their fields' sizes.
namespace qva {

// File header, 40 bytes at offset 0.
struct TQvaHeader {
    static constexpr std::size_t kSize = 40;
    std::array<std::uint8_t, 32> Magic{};
    std::uint32_t Unknown = 0;
    std::uint32_t ImageTableOffset = 0;
};
static_assert(TQvaHeader::kSize == 32 + 2 * sizeof(std::uint32_t));

// Image header, 6 bytes at the image's offset; the frames follow it.
struct TQvaImageHeader {
    static constexpr std::size_t kSize = 6;
    std::uint8_t Unknown1 = 0;
    std::uint8_t Format = 0;  // a code of archive/formats.h
    std::uint16_t FrameCount = 0;
    std::uint16_t Unknown2 = 0;
};
static_assert(TQvaImageHeader::kSize == 2 * sizeof(std::uint8_t) + 2 * sizeof(std::uint16_t));

// Frame header, 10 bytes; the frame's payload follows it.
struct TQvaFrameHeader {
    static constexpr std::size_t kSize = 10;
    std::int16_t Width = 0;
    std::int16_t Height = 0;
    std::int16_t CenterX = 0;
    std::int16_t CenterY = 0;
    std::uint8_t BlocksX = 0;
    std::uint8_t BlocksY = 0;
};
static_assert(TQvaFrameHeader::kSize == 4 * sizeof(std::int16_t) + 2 * sizeof(std::uint8_t));

// Tile header, 2 bytes before each tile's planes: its width - 1 and height - 1.
struct TQvaTileHeader {
    static constexpr std::size_t kSize = kTileHeaderSize;
    int Width = 0;  // 1 to kMaxTileSide
    int Height = 0;

    std::int64_t PixelCount() const { return std::int64_t{Width} * Height; }
};
static_assert(TQvaTileHeader::kSize == 2 * sizeof(std::uint8_t));

inline constexpr char kQvaMagic[] = "Morvek Game Lib.";

// Field-by-field little-endian parsers; the span is exactly the record's on-disk size.
TQvaHeader ParseHeader(std::span<const std::uint8_t, TQvaHeader::kSize> bytes);
TQvaImageHeader ParseImageHeader(std::span<const std::uint8_t, TQvaImageHeader::kSize> bytes);
TQvaFrameHeader ParseFrameHeader(std::span<const std::uint8_t, TQvaFrameHeader::kSize> bytes);
TQvaTileHeader ParseTileHeader(std::span<const std::uint8_t, TQvaTileHeader::kSize> bytes);

// The on-disk bytes of the headers, the mirror of the parsers.
std::array<std::uint8_t, TQvaImageHeader::kSize> ImageHeaderBytes(const TQvaImageHeader& header);
std::array<std::uint8_t, TQvaFrameHeader::kSize> FrameHeaderBytes(const TQvaFrameHeader& header);

// True when the magic text (the bytes before the first zero, all 32 if none) is exactly kQvaMagic.
bool HasQvaMagic(const TQvaHeader& header);

}  // namespace qva
