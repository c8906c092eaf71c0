/*
 * Decodes archive records from fixed-size byte spans, field by field at explicit offsets, so
 * struct padding never affects the on-disk layout. Each span's length is part of its type, which
 * keeps the constant offsets in bounds and lets ReadRecord deduce how many bytes to read.
 */
#include "archive/records.h"

#include <algorithm>
#include <cstring>

#include "archive/byte_order.h"

namespace qva {

TQvaHeader ParseHeader(std::span<const std::uint8_t, TQvaHeader::kSize> bytes) {
    TQvaHeader header;
    std::copy_n(bytes.data(), header.Magic.size(), header.Magic.begin());
    header.Unknown = LoadU32(bytes.data() + 32);
    header.ImageTableOffset = LoadU32(bytes.data() + 36);
    return header;
}

TQvaImageHeader ParseImageHeader(std::span<const std::uint8_t, TQvaImageHeader::kSize> bytes) {
    TQvaImageHeader header;
    header.Unknown1 = bytes[0];
    header.Format = bytes[1];
    header.FrameCount = LoadU16(bytes.data() + 2);
    header.Unknown2 = LoadU16(bytes.data() + 4);
    return header;
}

TQvaFrameHeader ParseFrameHeader(std::span<const std::uint8_t, TQvaFrameHeader::kSize> bytes) {
    TQvaFrameHeader header;
    header.Width = LoadI16(bytes.data() + 0);
    header.Height = LoadI16(bytes.data() + 2);
    header.CenterX = LoadI16(bytes.data() + 4);
    header.CenterY = LoadI16(bytes.data() + 6);
    header.BlocksX = bytes[8];
    header.BlocksY = bytes[9];
    return header;
}

// The length is compared first, so memcmp runs only on 16 bytes, the length of kQvaMagic. Text
// that merely starts with the magic gives a longer length and fails, while bytes after the first
// zero are ignored.
bool HasQvaMagic(const TQvaHeader& header) {
    const auto* begin = reinterpret_cast<const char*>(header.Magic.data());
    const auto* end = begin + header.Magic.size();
    const auto* zero = std::find(begin, end, '\0');
    const std::size_t length = static_cast<std::size_t>(zero - begin);
    return length == std::strlen(kQvaMagic) && std::memcmp(begin, kQvaMagic, length) == 0;
}

}  // namespace qva
