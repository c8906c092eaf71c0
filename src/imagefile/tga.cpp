#include "imagefile/tga.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <vector>

#include "archive/errors.h"
#include "imagefile/byte_order.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qva {

namespace {

constexpr std::size_t kPixelBytes = 4;
constexpr std::size_t kMaxPacketPixels = 128;
constexpr std::int32_t kMaxTgaSide = 65535;
constexpr std::size_t kHeaderSize = 18;

std::uint32_t LoadPixel(const std::uint8_t* pixel) {
    std::uint32_t value;
    std::memcpy(&value, pixel, sizeof value);
    return value;
}

#if defined(__SSE2__)
constexpr std::size_t kVectorPixels = 4;

// Bit i set where pixel k + i equals pixel k + i - 1.
unsigned EqualToPreviousMask(const std::uint8_t* pixels, std::size_t k) {
    const __m128i current = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + k * kPixelBytes));
    const __m128i previous = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + (k - 1) * kPixelBytes));
    return static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(current, previous))));
}

// Bit i set where pixel k + i differs from `value` (four copies of one pixel).
unsigned DifferentMask(const std::uint8_t* pixels, std::size_t k, __m128i value) {
    const __m128i current = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + k * kPixelBytes));
    return static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(current, value)))) ^ 0xFu;
}
#endif

// Pixels from the start up to the first pixel of the first equal neighbour pair; the whole
// rest when there is no such pair. A lone last pixel is a raw stretch of 1.
std::size_t RawStretchLength(const std::uint8_t* pixels, std::size_t count) {
    if (count == 1) return 1;
    std::size_t k = 1;
#if defined(__SSE2__)
    for (; k + kVectorPixels <= count; k += kVectorPixels) {
        const unsigned equal = EqualToPreviousMask(pixels, k);
        if (equal != 0) return k + static_cast<std::size_t>(std::countr_zero(equal)) - 1;
    }
#endif
    for (; k < count; ++k) {
        if (LoadPixel(pixels + k * kPixelBytes) == LoadPixel(pixels + (k - 1) * kPixelBytes)) return k - 1;
    }
    return count;
}

std::size_t RunLength(const std::uint8_t* pixels, std::size_t count) {
    const std::uint32_t first = LoadPixel(pixels);
    std::size_t length = 1;
#if defined(__SSE2__)
    const __m128i value = _mm_set1_epi32(static_cast<int>(first));
    for (; length + kVectorPixels <= count; length += kVectorPixels) {
        const unsigned different = DifferentMask(pixels, length, value);
        if (different != 0) return length + static_cast<std::size_t>(std::countr_zero(different));
    }
#endif
    while (length < count && LoadPixel(pixels + length * kPixelBytes) == first) ++length;
    return length;
}

std::uint8_t* EmitRawPackets(const std::uint8_t* pixels, std::size_t count, std::uint8_t* out) {
    while (count > 0) {
        const std::size_t packet = std::min(count, kMaxPacketPixels);
        *out++ = static_cast<std::uint8_t>(packet - 1);
        std::memcpy(out, pixels, packet * kPixelBytes);
        out += packet * kPixelBytes;
        pixels += packet * kPixelBytes;
        count -= packet;
    }
    return out;
}

std::uint8_t* EmitRunPackets(const std::uint8_t* pixel, std::size_t count, std::uint8_t* out) {
    while (count > 0) {
        const std::size_t packet = std::min(count, kMaxPacketPixels);
        *out++ = static_cast<std::uint8_t>(0x80 | (packet - 1));
        std::memcpy(out, pixel, kPixelBytes);
        out += kPixelBytes;
        count -= packet;
    }
    return out;
}

void CheckTgaSize(std::int32_t width, std::int32_t height) {
    if (width < 0 || height < 0 || width > kMaxTgaSide || height > kMaxTgaSide) {
        throw Error("Cannot write a TGA image of " + std::to_string(width) + " x " + std::to_string(height) +
                    " pixels: the format holds 0 to 65535 pixels in each direction.");
    }
}

std::array<std::uint8_t, kHeaderSize> TgaHeader(std::size_t idLength, std::int32_t width, std::int32_t height,
                                                bool runLength) {
    std::array<std::uint8_t, kHeaderSize> header{};
    std::uint8_t* out = header.data();
    out = PutU8(out, static_cast<std::uint32_t>(idLength));
    out = PutU8(out, 0);                     // colour-map type: none
    out = PutU8(out, runLength ? 10 : 2);    // run-length or uncompressed true-colour
    out = PutU16(out, 0);                    // colour-map first entry
    out = PutU16(out, 256);                  // colour-map length, although there is no map
    out = PutU8(out, 24);                    // colour-map entry size
    out = PutU16(out, 0);                    // X origin
    out = PutU16(out, 0);                    // Y origin
    out = PutU16(out, static_cast<std::uint32_t>(width));
    out = PutU16(out, static_cast<std::uint32_t>(height));
    out = PutU8(out, 32);                    // bits per pixel
    PutU8(out, 0x20);                        // top row first, no attribute bits counted
    return header;
}

}  // namespace

std::size_t RleEncodeRow32(const std::uint8_t* source, std::uint8_t* destination, std::int32_t count) {
    if (count <= 0) return 0;
    std::uint8_t* out = destination;
    std::size_t left = static_cast<std::size_t>(count);
    while (left > 0) {
        const std::size_t raw = RawStretchLength(source, left);
        out = EmitRawPackets(source, raw, out);
        source += raw * kPixelBytes;
        left -= raw;
        if (left == 0) break;
        const std::size_t run = RunLength(source, left);
        out = EmitRunPackets(source, run, out);
        source += run * kPixelBytes;
        left -= run;
    }
    return static_cast<std::size_t>(out - destination);
}

void WriteTga(OutputSink& sink, const std::uint8_t* pixels, std::int32_t width, std::int32_t height,
              std::string_view id, bool runLength) {
    CheckTgaSize(width, height);
    const std::size_t idLength = id.size() % 256;
    const auto header = TgaHeader(idLength, width, height, runLength);
    sink.Write(header.data(), header.size());
    if (idLength != 0) sink.Write(id.data(), idLength);
    if (width == 0 || height == 0) return;

    const std::size_t rowBytes = static_cast<std::size_t>(width) * kPixelBytes;
    if (!runLength) {
        for (std::int32_t row = 0; row < height; ++row, pixels += rowBytes) sink.Write(pixels, rowBytes);
        return;
    }
    std::vector<std::uint8_t> scratch(static_cast<std::size_t>(width) * 5);
    for (std::int32_t row = 0; row < height; ++row, pixels += rowBytes) {
        sink.Write(scratch.data(), RleEncodeRow32(pixels, scratch.data(), width));
    }
}

void SaveTgaToFile(const std::string& path, const std::uint8_t* pixels, std::int32_t width, std::int32_t height,
                   std::string_view id) {
    CheckTgaSize(width, height);
    AtomicFileSink file(path);
    WriteTga(file, pixels, width, height, id, true);
    file.Commit();
}

}  // namespace qva
