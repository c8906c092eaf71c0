#include "imagefile/png_chunks.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstring>

namespace qva {

namespace {

constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

}  // namespace

void PutU32BigEndian(std::uint8_t* out, std::uint32_t value) {
    out[0] = static_cast<std::uint8_t>(value >> 24);
    out[1] = static_cast<std::uint8_t>(value >> 16);
    out[2] = static_cast<std::uint8_t>(value >> 8);
    out[3] = static_cast<std::uint8_t>(value);
}

TPngChunkWriter::TPngChunkWriter(OutputSink& sink) : Sink_(sink) { Sink_.Write(kSignature, sizeof kSignature); }

void TPngChunkWriter::Chunk(const char (&type)[5], const std::uint8_t* data, std::size_t size) {
    std::uint8_t head[8];
    PutU32BigEndian(head, static_cast<std::uint32_t>(size));
    std::memcpy(head + 4, type, 4);
    std::uint8_t crc[4];
    // libdeflate_crc32 gives its initial value, not the CRC so far, for a null buffer: an empty
    // chunk (IEND) has only its type's.
    std::uint32_t sum = libdeflate_crc32(0, head + 4, 4);
    if (size > 0) sum = libdeflate_crc32(sum, data, size);
    PutU32BigEndian(crc, sum);
    Sink_.Write(head, sizeof head);
    if (size > 0) Sink_.Write(data, size);
    Sink_.Write(crc, sizeof crc);
}

void TPngChunkWriter::ImageData(const std::uint8_t* data, std::size_t size) {
    do {
        const std::size_t piece = std::min(size, kMaxPngChunkBytes);
        Chunk("IDAT", data, piece);
        data += piece;
        size -= piece;
    } while (size > 0);
}

void TPngChunkWriter::Header(std::uint32_t width, std::uint32_t height) {
    std::uint8_t header[13];
    PutU32BigEndian(header, width);
    PutU32BigEndian(header + 4, height);
    header[8] = 8;   // bits per channel
    header[9] = 6;   // colour type: RGB with alpha
    header[10] = 0;  // deflate
    header[11] = 0;  // adaptive filters, one per row
    header[12] = 0;  // not interlaced
    Chunk("IHDR", header, sizeof header);
}

void TPngChunkWriter::End() { Chunk("IEND", nullptr, 0); }

}  // namespace qva
