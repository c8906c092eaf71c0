#pragma once

#include <cstddef>
#include <cstdint>

#include "imagefile/sink.h"

namespace qva {

// The most data a chunk may hold.
inline constexpr std::size_t kMaxPngChunkBytes = 0x7FFFFFFF;

// PNG's numbers are big-endian.
void PutU32BigEndian(std::uint8_t* out, std::uint32_t value);

// A PNG file's chunks written into a sink: the signature first, then for each chunk its length,
// type, data and the CRC of type and data.
class TPngChunkWriter {
public:
    explicit TPngChunkWriter(OutputSink& sink);

    void Chunk(const char (&type)[5], const std::uint8_t* data, std::size_t size);
    // Compressed image data of any size, in as many IDAT chunks as it needs.
    void ImageData(const std::uint8_t* data, std::size_t size);
    // IHDR of an 8-bit RGBA picture, not interlaced.
    void Header(std::uint32_t width, std::uint32_t height);
    void End();

private:
    OutputSink& Sink_;
};

}  // namespace qva
