#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A PNG file's chunks as a reader that did not write them sees them.
namespace qvatest {

// The chunks of a PNG file in order: type, data, and whether the stored CRC is that of the type
// and data.
struct PngChunk {
    std::string Type;
    std::vector<std::uint8_t> Data;
    bool CrcRight;
};

// PNG's CRC-32 (ISO 3309), bit by bit.
inline std::uint32_t Crc32(const std::vector<std::uint8_t>& bytes) {
    std::uint32_t crc = 0xFFFFFFFF;
    for (const std::uint8_t byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

inline std::uint32_t LoadU32BigEndian(const std::uint8_t* bytes) {
    return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 | std::uint32_t{bytes[2]} << 8 | bytes[3];
}

inline std::vector<PngChunk> PngChunks(const std::vector<std::uint8_t>& file) {
    const auto u32 = [&](std::size_t at) { return LoadU32BigEndian(file.data() + at); };
    std::vector<PngChunk> chunks;
    for (std::size_t at = 8; at + 12 <= file.size();) {
        const std::size_t size = u32(at);
        if (size > file.size() - at - 12) {
            chunks.push_back({"cut short", {}, false});
            break;
        }
        const auto begin = file.begin() + static_cast<long>(at);
        const std::vector<std::uint8_t> typeAndData(begin + 4, begin + 8 + static_cast<long>(size));
        chunks.push_back({std::string(begin + 4, begin + 8), std::vector<std::uint8_t>(begin + 8, begin + 8 + static_cast<long>(size)),
                          Crc32(typeAndData) == u32(at + 8 + size)});
        at += 12 + size;
    }
    return chunks;
}

}  // namespace qvatest
