// WriteTga with random sizes, ID texts and pixels. The file is read back field by field and
// packet by packet: the header must be the fixed one, no packet may span two rows, no row may
// take more than 5 bytes per pixel, the file must end with the last row, and the pixels must
// come back unchanged. Sizes the header cannot hold must be refused before anything is written.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "archive/errors.h"
#include "fuzz_check.h"
#include "imagefile/sink.h"
#include "imagefile/tga.h"
#include "tga_input.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kPixelBytes = 4;
constexpr std::size_t kHeaderSize = 18;
constexpr std::size_t kPaletteColours = 4;
// Larger images only cost time: taller ones are cut to this many pixels, keeping one row of any
// width.
constexpr std::int64_t kMaxPixels = std::int64_t{1} << 14;

// `count` bytes taken from `source` over and over (zeros when it is empty).
Bytes Cycle(std::span<const std::uint8_t> source, std::size_t count) {
    Bytes out(count, 0);
    if (source.empty()) return out;
    for (std::size_t i = 0; i < count; ++i) out[i] = source[i % source.size()];
    return out;
}

// Four colours from the first 16 bytes, then one 2-bit palette index per pixel.
Bytes PalettePixels(std::span<const std::uint8_t> source, std::size_t pixelCount) {
    const Bytes palette = Cycle(source.subspan(0, std::min(source.size(), kPaletteColours * kPixelBytes)),
                                kPaletteColours * kPixelBytes);
    const Bytes indices = Cycle(source.subspan(std::min(source.size(), kPaletteColours * kPixelBytes)),
                                (pixelCount + 3) / 4);
    Bytes pixels(pixelCount * kPixelBytes);
    for (std::size_t i = 0; i < pixelCount; ++i) {
        const std::size_t colour = (indices[i / 4] >> (2 * (i % 4))) & 3u;
        std::memcpy(&pixels[i * kPixelBytes], &palette[colour * kPixelBytes], kPixelBytes);
    }
    return pixels;
}

Bytes ExpectedHeader(std::size_t idLength, std::int32_t width, std::int32_t height, bool runLength) {
    return {static_cast<std::uint8_t>(idLength), 0, static_cast<std::uint8_t>(runLength ? 10 : 2), 0, 0, 0, 1, 24,
            0, 0, 0, 0, static_cast<std::uint8_t>(width & 0xFF), static_cast<std::uint8_t>(width >> 8),
            static_cast<std::uint8_t>(height & 0xFF), static_cast<std::uint8_t>(height >> 8), 32, 0x20};
}

// Reads one row of run-length packets starting at `at`; returns the position after them.
std::size_t ReadPacketRow(const Bytes& file, std::size_t at, std::size_t width, Bytes& pixels) {
    const std::size_t rowStart = at;
    std::size_t left = width;
    while (left > 0) {
        QVA_FUZZ_CHECK(at < file.size());
        const std::uint8_t header = file[at++];
        const std::size_t count = (header & 0x7Fu) + 1;
        QVA_FUZZ_CHECK(count <= left);  // a packet never spans two rows
        const bool run = (header & 0x80u) != 0;
        const std::size_t stored = run ? kPixelBytes : count * kPixelBytes;
        QVA_FUZZ_CHECK(stored <= file.size() - at);
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t from = at + (run ? 0 : i * kPixelBytes);
            pixels.insert(pixels.end(), file.begin() + static_cast<std::ptrdiff_t>(from),
                          file.begin() + static_cast<std::ptrdiff_t>(from + kPixelBytes));
        }
        at += stored;
        left -= count;
    }
    QVA_FUZZ_CHECK(at - rowStart <= 5 * width);
    return at;
}

void CheckReadsBack(const Bytes& file, const Bytes& pixels, std::int32_t width, std::int32_t height,
                    const Bytes& id, bool runLength) {
    const std::size_t idLength = id.size() % 256;
    QVA_FUZZ_CHECK(file.size() >= kHeaderSize + idLength);
    const Bytes header(file.begin(), file.begin() + kHeaderSize);
    QVA_FUZZ_CHECK(header == ExpectedHeader(idLength, width, height, runLength));
    QVA_FUZZ_CHECK(std::equal(id.begin(), id.begin() + static_cast<std::ptrdiff_t>(idLength),
                              file.begin() + kHeaderSize));

    const std::size_t dataStart = kHeaderSize + idLength;
    if (width == 0 || height == 0) {
        QVA_FUZZ_CHECK(file.size() == dataStart);
        return;
    }
    if (!runLength) {
        QVA_FUZZ_CHECK(file.size() - dataStart == pixels.size());
        QVA_FUZZ_CHECK(std::equal(pixels.begin(), pixels.end(), file.begin() + static_cast<std::ptrdiff_t>(dataStart)));
        return;
    }
    Bytes decoded;
    std::size_t at = dataStart;
    for (std::int32_t row = 0; row < height; ++row) {
        at = ReadPacketRow(file, at, static_cast<std::size_t>(width), decoded);
    }
    QVA_FUZZ_CHECK(at == file.size());
    QVA_FUZZ_CHECK(decoded == pixels);
}

void CheckRefused(std::int32_t width, std::int32_t height, bool runLength) {
    qva::VectorSink sink;
    const std::uint8_t pixel[kPixelBytes] = {};
    bool refused = false;
    try {
        qva::WriteTga(sink, pixel, width, height, "id", runLength);
    } catch (const qva::Error&) {
        refused = true;
    }
    QVA_FUZZ_CHECK(refused && sink.Bytes().empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const qvafuzz::TgaInput input = qvafuzz::ParseTgaInput({data, size});
    if (input.WidthPast16Bits || input.NegativeHeight) {
        CheckRefused(input.WidthPast16Bits ? 65536 + input.Width : input.Width,
                     input.NegativeHeight ? -1 - input.Height : input.Height, input.RunLength);
        return 0;
    }

    const std::int32_t width = input.Width;
    std::int32_t height = input.Height;
    if (width > 0 && std::int64_t{width} * height > kMaxPixels) {
        height = static_cast<std::int32_t>(std::max<std::int64_t>(1, kMaxPixels / width));
    }
    const std::size_t pixelCount = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);

    const std::size_t idTaken = std::min(input.IdLength, input.Rest.size());
    const Bytes idBytes = Cycle(input.Rest.subspan(0, idTaken), input.IdLength);
    const std::string id(idBytes.begin(), idBytes.end());
    const std::span<const std::uint8_t> pixelSource = input.Rest.subspan(idTaken);
    const Bytes pixels =
        input.Palette ? PalettePixels(pixelSource, pixelCount) : Cycle(pixelSource, pixelCount * kPixelBytes);

    qva::VectorSink sink;
    qva::WriteTga(sink, pixels.data(), width, height, id, input.RunLength);
    CheckReadsBack(sink.Bytes(), pixels, width, height, idBytes, input.RunLength);
    return 0;
}
