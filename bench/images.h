#pragma once

// Decoded sprite frames as the image writers receive them, and a sink that keeps their
// bytes in reused memory.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "imagefile/sink.h"

namespace qvabench {

struct SpriteImage {
    std::string Name;  // "fmt<code>/<w>x<h>"
    std::uint8_t Format = 0;  // the format code the frame was stored in
    int Width = 0;
    int Height = 0;
    std::vector<std::uint8_t> Bgra;      // the 32-bit renderer's output, bytes B, G, R, A, top row first
    std::vector<std::uint16_t> Rgb565;   // the 16-bit renderer's output over a grey ground, top row first
};

// A few frames of different kinds (4444 tiles, 4x4 blocks, RGB565 with alpha) at two sizes.
const std::vector<SpriteImage>& SpriteImages();
// The same kinds in the colours the game shows, as PNG files take them, in each of the PNG writer's
// size classes: 16 x 16 to 1024 x 1024.
const std::vector<SpriteImage>& FullRangeSpriteImages();

class MemorySink final : public qva::OutputSink {
public:
    void Write(const void* data, std::size_t count) override;
    void Rewind() { Used_ = 0; }
    std::span<const std::uint8_t> Bytes() const { return {Buffer_.data(), Used_}; }

private:
    std::vector<std::uint8_t> Buffer_;
    std::size_t Used_ = 0;
};

}  // namespace qvabench
