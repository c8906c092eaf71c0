// The four decoding primitives alone on sprite data, against memcpy of their output.

#include <functional>
#include <memory>
#include <optional>

#include "decode/primitives.h"
#include "peer_ratio.h"
#include "support/sprites.h"
#include "suites.h"

namespace qvabench {

using qvatest::DecodedFrame;
using qvatest::ExpectedDecode;
using qvatest::SpritePicture;

namespace {

// Both sides are multiples of 4, so the 4x4 blocks tile the whole frame and no expected colour
// word falls outside them.
constexpr int kSides[] = {256, 1024};

// A stored chunk, what it must expand to, and the destination the decoder writes.
template <typename Element>
struct DecodeCase {
    qvatest::Bytes Stored;
    std::vector<Element> Expected;
    // The initializer reads Expected, so this member must stay declared after it. It gives the
    // decoder a zeroed destination of exactly the expected length.
    std::vector<Element> Output = std::vector<Element>(Expected.size());
};

// A decoder bound to its chunk and destination.
struct BoundDecode {
    std::function<void()> Run;
    std::function<bool()> Matches;
    // Size of the decoded output, not of the stored chunk.
    std::size_t OutputBytes = 0;
};

// Hides the element type, so that 8-bit and 16-bit decoders fit one table. The decoder is called
// with the whole case and picks its chunk and destination from it.
template <typename Element, typename Decode>
BoundDecode Bind(qvatest::Bytes stored, std::vector<Element> expected, Decode decode) {
    // Run and Matches both hold this one case, so Matches sees what Run wrote, and the case lives
    // as long as either callback does.
    auto c = std::make_shared<DecodeCase<Element>>(DecodeCase<Element>{std::move(stored), std::move(expected)});
    return {[c, decode] { decode(*c); }, [c] { return c->Output == c->Expected; },
            c->Output.size() * sizeof(Element)};
}

DecodedFrame SpriteDecode(std::uint8_t format, int side) {
    return ExpectedDecode(format, SpritePicture(format, side, side));
}

BoundDecode Blocks(int side) {
    DecodedFrame frame = SpriteDecode(qvatest::kFormatTiledBlock, side);
    // The chunk is encoded from the expected words before they are moved into Bind on the next
    // line; the order matters.
    qvatest::Bytes stored = qvatest::EncodeBlocks4x4(frame.Colour, side, side);
    return Bind(std::move(stored), std::move(frame.Colour), [side](DecodeCase<std::uint16_t>& c) {
        qva::DecodeBlocks4x4(c.Stored, c.Output, side, side);
    });
}

BoundDecode Rle16(int side) {
    DecodedFrame frame = SpriteDecode(qvatest::kFormatRle565Alpha, side);
    qvatest::Bytes stored = qvatest::EncodeRle16(frame.Colour);
    return Bind(std::move(stored), std::move(frame.Colour),
                [](DecodeCase<std::uint16_t>& c) { qva::RleDecode16(c.Stored, c.Output); });
}

BoundDecode Rle8(int side) {
    DecodedFrame frame = SpriteDecode(qvatest::kFormatRle565Alpha, side);
    qvatest::Bytes stored = qvatest::EncodeRle8(frame.Alpha);
    return Bind(std::move(stored), std::move(frame.Alpha),
                [](DecodeCase<std::uint8_t>& c) { qva::RleDecode8(c.Stored, c.Output); });
}

BoundDecode Rle8Pairs(int side) {
    // Sprite alpha is taken at the even pixel of each pair, so pixels 2 and 3, for example, carry
    // the same value in this plane.
    DecodedFrame frame = SpriteDecode(qvatest::kFormatTiledBlockAlpha, side);
    qvatest::Bytes stored = qvatest::EncodeRle8Pairs(frame.Alpha);
    return Bind(std::move(stored), std::move(frame.Alpha),
                [](DecodeCase<std::uint8_t>& c) { qva::RleDecode8Pairs(c.Stored, c.Output); });
}

struct Primitive {
    const char* Name;
    BoundDecode (*Make)(int side);
    // Must equal the element size that Make binds. It sizes the memcpy peer without building a
    // frame: 1024 x 1024 x 2 is 2097152 bytes.
    std::size_t OutputBytesPerPixel;
};

constexpr Primitive kPrimitives[] = {
    {"DecodeBlocks4x4", Blocks, 2},
    {"RleDecode16", Rle16, 2},
    {"RleDecode8", Rle8, 1},
    {"RleDecode8Pairs", Rle8Pairs, 1},
};

}  // namespace

void RegisterPrimitiveBenchmarks() {
    for (const Primitive& primitive : kPrimitives) {
        for (int side : kSides) {
            const std::string name =
                std::string(primitive.Name) + "/" + std::to_string(side) + "x" + std::to_string(side);
            // Made when the benchmark first runs, shared by its check and its timing.
            auto bound = std::make_shared<std::optional<BoundDecode>>();
            // Each copy of this lambda shares the same optional, so whichever callback runs first
            // builds the case and the other reuses it. Side and maker are copied because the
            // callbacks outlive the loop.
            auto decoder = [bound, make = primitive.Make, side]() -> BoundDecode& {
                if (!bound->has_value()) *bound = make(side);
                return **bound;
            };
            RegisterChecked(
                name,
                [decoder] {
                    BoundDecode& decode = decoder();
                    // Run has to come before Matches, since the output holds only zeros until
                    // then.
                    decode.Run();
                    return decode.Matches() ? std::string() : std::string("output differs from the decoded frame");
                },
                [decoder](benchmark::State& state) {
                    BoundDecode& decode = decoder();
                    for (auto _ : state) {
                        decode.Run();
                        benchmark::ClobberMemory();
                    }
                    // Counts output bytes, which makes the rate comparable with a memcpy of the
                    // same length.
                    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(decode.OutputBytes));
                });
            ComparePeers(name, MemcpyPeer(static_cast<std::size_t>(side) * static_cast<std::size_t>(side) *
                                          primitive.OutputBytesPerPixel));
        }
    }
}

}  // namespace qvabench
