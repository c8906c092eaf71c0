#include "imagefile/tga.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "archive/byte_order.h"
#include "archive/errors.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qva {

namespace {

constexpr std::size_t kPixelBytes = 4;
// A packet's header byte keeps the pixel count less one in its low seven bits and the run flag in
// the top bit, so 128 is the most it can state.
constexpr std::size_t kMaxPacketPixels = 128;
constexpr std::int32_t kMaxTgaSide = 65535;
constexpr std::size_t kHeaderSize = 18;

// Copying with memcpy lets a pixel start at any address. Byte order does not matter, as the values
// are only compared for equality.
std::uint32_t LoadPixel(const std::uint8_t* pixel) {
    std::uint32_t value;
    std::memcpy(&value, pixel, sizeof value);
    return value;
}

// Which pixels of a row equal the pixel before them, 64 pixels at a time: raw stretches end
// before the first such pixel, runs at the first pixel that is not.
class TNeighbourBits {
public:
    TNeighbourBits(const std::uint8_t* pixels, std::size_t count) : Pixels_(pixels), Count_(count) {}

    // The first pixel from `from` (at least 1) on that equals its predecessor (`equal`) or
    // differs from it (!equal); the row's pixel count when there is none.
    std::size_t Next(std::size_t from, bool equal) {
        while (from < Count_) {
            const std::size_t base = from / kWindow * kWindow;
            // The word is kept between calls, so searches for an equal and then a differing pixel
            // in the same window share one Load.
            if (base != Base_) Load(base);
            // Bits before `from` are shifted out. Inverting also sets the bits past the row's end:
            // with 70 pixels, from = 65 and no differing pixel left, the first set bit is 6, or 5
            // after the shift, and 65 + 5 = 70 means none found.
            const std::uint64_t wanted = (equal ? Bits_ : ~Bits_) >> (from - base);
            if (wanted != 0) return std::min(from + static_cast<std::size_t>(std::countr_zero(wanted)), Count_);
            from = base + kWindow;
        }
        return Count_;
    }

private:
    static constexpr std::size_t kWindow = 64;

    bool SameAsPrevious(std::size_t i) const {
        return LoadPixel(Pixels_ + i * kPixelBytes) == LoadPixel(Pixels_ + (i - 1) * kPixelBytes);
    }

    // Bit k for pixel base + k; pixel 0 and pixels past the row have no bit.
    void Load(std::size_t base) {
        const std::size_t end = std::min(base + kWindow, Count_);
        std::uint64_t bits = 0;
        // Pixel 0 has no predecessor to read, so the first window starts at pixel 1 while its bits
        // still count from base.
        std::size_t i = std::max<std::size_t>(base, 1);
#if defined(__SSE2__)
        // Compares four pixels at once; the loads are unaligned because the two groups lie 4 bytes
        // apart. The loop needs four whole pixels, so it reads nothing past the row. The scalar
        // loop takes the rest, such as pixels 61 to 63 of a full first window.
        for (; i + 4 <= end; i += 4) {
            const auto* current = reinterpret_cast<const __m128i*>(Pixels_ + i * kPixelBytes);
            const auto* previous = reinterpret_cast<const __m128i*>(Pixels_ + (i - 1) * kPixelBytes);
            const __m128i equal = _mm_cmpeq_epi32(_mm_loadu_si128(current), _mm_loadu_si128(previous));
            bits |= static_cast<std::uint64_t>(_mm_movemask_ps(_mm_castsi128_ps(equal))) << (i - base);
        }
#endif
        for (; i < end; ++i) bits |= static_cast<std::uint64_t>(SameAsPrevious(i)) << (i - base);
        Base_ = base;
        Bits_ = bits;
    }

    const std::uint8_t* Pixels_;
    std::size_t Count_;
    // Not a multiple of kWindow, so the first search loads its window.
    std::size_t Base_ = SIZE_MAX;
    std::uint64_t Bits_ = 0;
};

// 300 pixels become packets of 128, 128 and 44 with header bytes 127, 127 and 43. A count of 0, as
// when a row opens with a run, writes nothing.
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

// The pixel is stored once per packet: a run of 130 becomes 0xFF and the pixel, then 0x81 and the
// pixel, 10 bytes in all.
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

// The fields are put in file order and fill exactly 18 bytes. The sides must have passed
// CheckTgaSize, as each gets only 16 bits.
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
    const auto pixels = static_cast<std::size_t>(count);
    TNeighbourBits neighbours(source, pixels);
    std::uint8_t* out = destination;
    std::size_t at = 0;
    while (at < pixels) {
        // The raw stretch stops before the first pixel of the first equal pair, or takes the rest.
        const std::size_t pair = neighbours.Next(at + 1, true);
        // Next gives the second pixel of a pair, so the raw part ends one pixel earlier; without a
        // pair nothing may be held back. For A B B B C, pair is 2 and raw is 1, the run ends at 4,
        // and C follows raw: three packets, 15 bytes.
        const std::size_t raw = pair == pixels ? pixels - at : pair - 1 - at;
        out = EmitRawPackets(source + at * kPixelBytes, raw, out);
        at += raw;
        if (at == pixels) break;
        const std::size_t runEnd = neighbours.Next(at + 1, false);
        out = EmitRunPackets(source + at * kPixelBytes, runEnd - at, out);
        at = runEnd;
    }
    return static_cast<std::size_t>(out - destination);
}

void WriteTga(OutputSink& sink, const std::uint8_t* pixels, std::int32_t width, std::int32_t height,
              std::string_view id, bool runLength) {
    CheckTgaSize(width, height);
    // The header has one byte for the id's length, so 300 bytes of id give 44 and exactly 256 give
    // none.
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
    // A lone pixel costs a header byte and four pixel bytes, the worst case, so 5 bytes per pixel
    // hold any packed row.
    std::vector<std::uint8_t> scratch(static_cast<std::size_t>(width) * 5);
    for (std::int32_t row = 0; row < height; ++row, pixels += rowBytes) {
        sink.Write(scratch.data(), RleEncodeRow32(pixels, scratch.data(), width));
    }
}

std::int64_t TgaFileWorkingBytes(std::int32_t width) {
    return 5 * std::int64_t{std::max(width, 0)} + static_cast<std::int64_t>(kFileWriteBufferBytes);
}

void SaveTgaToFile(const std::string& path, const std::uint8_t* pixels, std::int32_t width, std::int32_t height,
                   std::string_view id) {
    // Checked before the sink exists, so a refused size creates no temporary file; WriteTga checks
    // again for its direct callers.
    CheckTgaSize(width, height);
    AtomicFileSink file(path);
    WriteTga(file, pixels, width, height, id, true);
    file.Commit();
}

}  // namespace qva
