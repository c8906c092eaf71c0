// Each decoding primitive alone. A plain input feeds the fuzzer's bytes to the decoder as a
// stored chunk, into a destination of exactly the asked size: AddressSanitizer guards both
// ends, and the blocks that the chunk cannot supply must stay unwritten. A round-trip input
// encodes the bytes with the test archive builder first, and the decoder must give them back;
// for blocks, each decoded pixel must be the builder's palette entry for it.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "archive/byte_order.h"
#include "archive/formats.h"
#include "support/archive_builder.h"
#include "decode/primitives.h"
#include "fuzz_check.h"
#include "primitives_input.h"

namespace {

using qvafuzz::Decoder;
using qvafuzz::PrimitiveInput;

constexpr std::uint16_t kWordSentinel = 0xA5A5;  // its alpha nibble is not the blocks' 15
constexpr std::uint8_t kByteSentinel = 0xA5;
using qva::kBlockBytes;
using qva::kBlockSide;

bool IsOpaqueBlockPixel(std::uint16_t word) { return (word >> 12) == 0xF; }

// Blocks are decoded in block-row order while the chunk holds all 7 bytes of the next one;
// everything else keeps its previous value.
void DecodeBlocksAlone(int width, int height, std::span<const std::uint8_t> chunk) {
    std::vector<std::uint16_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height),
                                      kWordSentinel);
    qva::DecodeBlocks4x4(chunk, pixels, width, height);
    const std::size_t blocksX = static_cast<std::size_t>(width / kBlockSide);
    const std::size_t blocksInChunk = chunk.size() / kBlockBytes;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::uint16_t word = pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                              static_cast<std::size_t>(x)];
            const bool inBlockGrid = x < width / kBlockSide * kBlockSide && y < height / kBlockSide * kBlockSide;
            const std::size_t block = static_cast<std::size_t>(y / kBlockSide) * blocksX +
                                      static_cast<std::size_t>(x / kBlockSide);
            if (inBlockGrid && block < blocksInChunk) {
                QVA_FUZZ_CHECK(IsOpaqueBlockPixel(word));
            } else {
                QVA_FUZZ_CHECK(word == kWordSentinel);
            }
        }
    }
}

template <typename Element, typename Decode>
void DecodeRunsAlone(std::size_t elements, std::span<const std::uint8_t> chunk, Element sentinel, Decode decode) {
    std::vector<Element> destination(elements, sentinel);
    decode(chunk, std::span<Element>(destination));
}

// Every pixel of a block is the builder's palette entry for the block's end colours and the
// pixel's index. The chunk is the input's bytes, cut to whole blocks.
void CheckBlocksAgainstPalette(int width, int height, std::span<const std::uint8_t> bytes) {
    const std::size_t blocksX = static_cast<std::size_t>(width / kBlockSide);
    const std::size_t blocksY = static_cast<std::size_t>(height / kBlockSide);
    const std::size_t blocks = std::min(blocksX * blocksY, bytes.size() / kBlockBytes);
    const std::span<const std::uint8_t> chunk = bytes.first(blocks * kBlockBytes);
    std::vector<std::uint16_t> decoded(static_cast<std::size_t>(width) * static_cast<std::size_t>(height),
                                       kWordSentinel);
    QVA_FUZZ_CHECK(qva::DecodeBlocks4x4(chunk, decoded, width, height) ==
                   blocks * static_cast<std::size_t>(kBlockSide * kBlockSide));
    for (std::size_t block = 0; block < blocks; ++block) {
        const std::uint8_t* b = chunk.data() + block * kBlockBytes;
        // Bytes 0-2 are blue, green and red with colour 0 in the high nibbles.
        const auto c0 = static_cast<std::uint16_t>((b[2] >> 4) << 8 | (b[1] >> 4) << 4 | (b[0] >> 4));
        const auto c1 = static_cast<std::uint16_t>((b[2] & 15) << 8 | (b[1] & 15) << 4 | (b[0] & 15));
        const std::uint32_t indices = qva::LoadU32(b + 3);
        const std::size_t left = block % blocksX * kBlockSide;
        const std::size_t top = block / blocksX * kBlockSide;
        for (int y = 0; y < kBlockSide; ++y) {
            for (int x = 0; x < kBlockSide; ++x) {
                const int index = static_cast<int>((indices >> (8 * y + 2 * x)) & 3u);
                const std::size_t at = (top + static_cast<std::size_t>(y)) * static_cast<std::size_t>(width) + left +
                                       static_cast<std::size_t>(x);
                QVA_FUZZ_CHECK(decoded[at] == qvatest::BlockPaletteEntry(c0, c1, index));
            }
        }
    }
}

// Decodes `chunk` into `extra` more elements than it encodes (they must keep the sentinel),
// and into `shorter` elements (it must stop at the destination's end with a prefix).
template <typename Element, typename Decode>
void CheckDecodesBack(const std::vector<Element>& values, const qvatest::Bytes& chunk, Element sentinel,
                      std::size_t extra, std::size_t shorter, Decode decode) {
    std::vector<Element> decoded(values.size() + extra, sentinel);
    QVA_FUZZ_CHECK(decode(chunk, std::span<Element>(decoded)) == values.size());
    QVA_FUZZ_CHECK(std::equal(values.begin(), values.end(), decoded.begin()));
    QVA_FUZZ_CHECK(std::all_of(decoded.begin() + static_cast<std::ptrdiff_t>(values.size()), decoded.end(),
                               [&](Element e) { return e == sentinel; }));

    std::vector<Element> prefix(std::min(shorter, values.size()), sentinel);
    QVA_FUZZ_CHECK(decode(chunk, std::span<Element>(prefix)) == prefix.size());
    QVA_FUZZ_CHECK(std::equal(prefix.begin(), prefix.end(), values.begin()));
}

void RoundTrip(const PrimitiveInput& input) {
    const std::size_t extra = input.Size & 7u;
    const std::size_t shorter = input.Size >> 3;
    switch (input.Kind) {
        case Decoder::Blocks4x4:
            CheckBlocksAgainstPalette(input.BlockWidth(), input.BlockHeight(), input.Rest);
            return;
        case Decoder::Rle16: {
            std::vector<std::uint16_t> words;
            for (std::size_t i = 0; i + 1 < input.Rest.size(); i += 2) {
                words.push_back(qva::LoadU16(input.Rest.data() + i));
            }
            CheckDecodesBack(words, qvatest::EncodeRle16(words), kWordSentinel, extra, shorter, qva::RleDecode16);
            return;
        }
        case Decoder::Rle8: {
            const std::vector<std::uint8_t> bytes(input.Rest.begin(), input.Rest.end());
            CheckDecodesBack(bytes, qvatest::EncodeRle8(bytes), kByteSentinel, extra, shorter, qva::RleDecode8);
            return;
        }
        case Decoder::Rle8Pairs: {
            std::vector<std::uint8_t> pairs;
            for (std::uint8_t b : input.Rest) pairs.insert(pairs.end(), 2, b);
            CheckDecodesBack(pairs, qvatest::EncodeRle8Pairs(pairs), kByteSentinel, extra, shorter,
                             qva::RleDecode8Pairs);
            return;
        }
    }
}

void DecodeAlone(const PrimitiveInput& input) {
    switch (input.Kind) {
        case Decoder::Blocks4x4:
            DecodeBlocksAlone(input.BlockWidth(), input.BlockHeight(), input.Rest);
            return;
        case Decoder::Rle16:
            DecodeRunsAlone(input.Size, input.Rest, kWordSentinel, qva::RleDecode16);
            return;
        case Decoder::Rle8:
            DecodeRunsAlone(input.Size, input.Rest, kByteSentinel, qva::RleDecode8);
            return;
        case Decoder::Rle8Pairs:
            DecodeRunsAlone(input.Size, input.Rest, kByteSentinel, qva::RleDecode8Pairs);
            return;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const PrimitiveInput input = qvafuzz::ParsePrimitiveInput({data, size});
    if (input.RoundTrip) {
        RoundTrip(input);
    } else {
        DecodeAlone(input);
    }
    return 0;
}
