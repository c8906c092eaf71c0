#include "decode/primitives.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace qva {
namespace {

constexpr std::size_t kBlockBytes = 7;
constexpr int kBlockSide = 4;
constexpr unsigned kLiteralFlag = 0x80;

std::uint16_t LoadWord(const std::uint8_t* bytes) {
    return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

std::uint32_t LoadU32(const std::uint8_t* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
           (static_cast<std::uint32_t>(bytes[2]) << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
}

// Rounded (2*near + far) / 3 of two 4-bit channels. Both are scaled by 16 and multiplied
// by 21846 (one third in 16.16 fixed point, rounded up); the rounding never meets a tie.
unsigned TwoThirdsChannel(unsigned near, unsigned far) {
    const unsigned scaled = ((2 * 16 * near + 16 * far) * 21846u) >> 16;
    return (scaled + 8) >> 4;
}

std::uint16_t OpaqueArgb4444(unsigned red, unsigned green, unsigned blue) {
    return static_cast<std::uint16_t>(0xF000u | (red << 8) | (green << 4) | blue);
}

// Bytes 0-2 hold blue, green and red, colour 0 in the high nibble and colour 1 in the low.
std::array<std::uint16_t, 4> BlockPalette(const std::uint8_t* block) {
    const unsigned blue0 = block[0] >> 4, blue1 = block[0] & 15u;
    const unsigned green0 = block[1] >> 4, green1 = block[1] & 15u;
    const unsigned red0 = block[2] >> 4, red1 = block[2] & 15u;
    return {
        OpaqueArgb4444(red0, green0, blue0),
        OpaqueArgb4444(red1, green1, blue1),
        OpaqueArgb4444(TwoThirdsChannel(red0, red1), TwoThirdsChannel(green0, green1),
                       TwoThirdsChannel(blue0, blue1)),
        OpaqueArgb4444(TwoThirdsChannel(red1, red0), TwoThirdsChannel(green1, green0),
                       TwoThirdsChannel(blue1, blue0)),
    };
}

// Pixel (x, y) of a block takes its palette index from bits 8y + 2x and 8y + 2x + 1.
void DecodeBlock(const std::uint8_t* block, std::uint16_t* topLeft, std::size_t rowWords) {
    const std::array<std::uint16_t, 4> palette = BlockPalette(block);
    const std::uint32_t indices = LoadU32(block + 3);
    for (int y = 0; y < kBlockSide; ++y) {
        std::uint16_t* row = topLeft + static_cast<std::size_t>(y) * rowWords;
        for (int x = 0; x < kBlockSide; ++x) row[x] = palette[(indices >> (8 * y + 2 * x)) & 3u];
    }
}

// One run of a run-length stream: `units` values, either one repeated or `units` literals.
struct TRun {
    bool literal = false;
    std::size_t units = 0;
    std::size_t bytes = 0;  // source bytes the run occupies, control byte included
};

TRun ReadRun(std::uint8_t control, std::size_t valueBytes) {
    TRun run;
    run.literal = control >= kLiteralFlag;
    run.units = run.literal ? control - kLiteralFlag : control;
    run.bytes = 1 + (run.literal ? run.units : 1) * valueBytes;
    return run;
}

// The run-length loop shared by the three streams. `ValueBytes` is the size of one stored value
// and `Repeat` the number of destination elements each unit produces; a run whose bytes do not all lie in
// the source ends decoding, a run that would overflow the destination is cut at its end.
template <typename Element, std::size_t ValueBytes, std::size_t Repeat, typename LoadValue>
void RleDecode(std::span<const std::uint8_t> source, std::span<Element> destination, LoadValue loadValue) {
    std::size_t in = 0;
    std::size_t out = 0;
    while (in < source.size() && out < destination.size()) {
        const TRun run = ReadRun(source[in], ValueBytes);
        if (run.bytes > source.size() - in) return;
        const std::uint8_t* values = source.data() + in + 1;
        in += run.bytes;
        const std::size_t produced = std::min(run.units * Repeat, destination.size() - out);
        Element* target = destination.data() + out;
        if (run.literal) {
            for (std::size_t i = 0; i < produced; ++i) target[i] = loadValue(values + (i / Repeat) * ValueBytes);
        } else {
            std::fill_n(target, produced, loadValue(values));
        }
        out += produced;
    }
}

}  // namespace

bool DecodeBlocks4x4(std::span<const std::uint8_t> source, std::span<std::uint16_t> destination, int width,
                     int height) {
    if (width < kBlockSide || height < kBlockSide) return true;
    const std::size_t rowWords = static_cast<std::size_t>(width);
    const std::size_t coveredRows = std::min(static_cast<std::size_t>(height), destination.size() / rowWords);
    const std::size_t blocksX = rowWords / kBlockSide;
    const std::size_t blocksY = coveredRows / kBlockSide;
    std::size_t in = 0;
    for (std::size_t by = 0; by < blocksY; ++by) {
        for (std::size_t bx = 0; bx < blocksX; ++bx) {
            if (kBlockBytes > source.size() - in) return true;
            DecodeBlock(source.data() + in, destination.data() + by * kBlockSide * rowWords + bx * kBlockSide,
                        rowWords);
            in += kBlockBytes;
        }
    }
    return true;
}

bool RleDecode16(std::span<const std::uint8_t> source, std::span<std::uint16_t> destination) {
    RleDecode<std::uint16_t, 2, 1>(source, destination, LoadWord);
    return true;
}

bool RleDecode8(std::span<const std::uint8_t> source, std::span<std::uint8_t> destination) {
    RleDecode<std::uint8_t, 1, 1>(source, destination, [](const std::uint8_t* value) { return *value; });
    return true;
}

bool RleDecode8Pairs(std::span<const std::uint8_t> source, std::span<std::uint8_t> destination) {
    RleDecode<std::uint8_t, 1, 2>(source, destination, [](const std::uint8_t* value) { return *value; });
    return true;
}

}  // namespace qva
