#pragma once

#include <cstddef>
#include <cstdint>

#include "imagefile/png_chunks.h"

namespace qva {

// The most of a frame's compressed data that one fdAT chunk holds: its sequence number takes
// four of the bytes a chunk may hold.
inline constexpr std::size_t kMaxFrameDataChunkBytes = kMaxPngChunkBytes - 4;

// Writes `size` bytes of an animation frame's compressed data as fdAT chunks of at most
// `maxDataBytes` data bytes each, numbered from `sequence` on; `sequence` ends past the last.
void PutFrameDataChunks(TPngChunkWriter& chunks, std::uint32_t& sequence, const std::uint8_t* data, std::size_t size,
                        std::size_t maxDataBytes = kMaxFrameDataChunkBytes);

}  // namespace qva
