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
    std::uint8_t Format = 0;  // a code of archive/formats.h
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

inline constexpr char kQvaMagic[] = "Morvek Game Lib.";

// Field-by-field little-endian parsers; the span is exactly the record's on-disk size.
TQvaHeader ParseHeader(std::span<const std::uint8_t, TQvaHeader::kSize> bytes);
TQvaImageHeader ParseImageHeader(std::span<const std::uint8_t, TQvaImageHeader::kSize> bytes);
TQvaFrameHeader ParseFrameHeader(std::span<const std::uint8_t, TQvaFrameHeader::kSize> bytes);

// True when the magic text (the bytes before the first zero, all 32 if none) is exactly kQvaMagic.
bool HasQvaMagic(const TQvaHeader& header);

}  // namespace qva
