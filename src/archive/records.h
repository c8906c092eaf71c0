#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace qva {

// File header, 40 bytes at offset 0.
struct TQvaHeader {
    static constexpr std::size_t kSize = 40;
    std::array<std::uint8_t, 32> Magic{};
    std::uint32_t Unknown = 0;
    std::uint32_t ImageTableOffset = 0;
};

// Image header, 6 bytes at the image's offset; the frames follow it.
struct TQvaImageHeader {
    static constexpr std::size_t kSize = 6;
    std::uint8_t Unknown1 = 0;
    std::uint8_t Format = 0;
    std::uint16_t FrameCount = 0;
    std::uint16_t Unknown2 = 0;
};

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

// Image format codes; every frame of an image uses its image's code.
inline constexpr std::uint8_t fmtTiled4444 = 0x02;
inline constexpr std::uint8_t fmtRle565Alpha = 0x06;
inline constexpr std::uint8_t fmtTiledRle4444 = 0x11;
inline constexpr std::uint8_t fmtTiledRle4444Alt = 0x12;  // identical to 0x11 in every respect
inline constexpr std::uint8_t fmtRle565Key = 0x18;
inline constexpr std::uint8_t fmtTiledBlock = 0x22;
inline constexpr std::uint8_t fmtChunk = 0x28;
inline constexpr std::uint8_t fmtTiledBlockAlpha = 0x62;
inline constexpr std::uint8_t fmtRaw565Alpha = 0x82;
inline constexpr std::uint8_t fmtRaw565Key = 0x88;

inline constexpr char kQvaMagic[] = "Morvek Game Lib.";

// Field-by-field little-endian parsers; the span is exactly the record's on-disk size.
TQvaHeader ParseHeader(std::span<const std::uint8_t, TQvaHeader::kSize> bytes);
TQvaImageHeader ParseImageHeader(std::span<const std::uint8_t, TQvaImageHeader::kSize> bytes);
TQvaFrameHeader ParseFrameHeader(std::span<const std::uint8_t, TQvaFrameHeader::kSize> bytes);

// True when the magic text (the bytes before the first zero, all 32 if none) is exactly kQvaMagic.
bool HasQvaMagic(const TQvaHeader& header);

}  // namespace qva
