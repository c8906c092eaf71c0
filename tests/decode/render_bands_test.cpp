// Frames much larger than the renderers' decoding bands: runs, planes and block rows that cross
// band edges must come out exactly as they would decoded in one piece.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <tuple>

#include "decode/render.h"
#include "decode/pixel.h"
#include "decode/pixel_rows.h"
#include "decode/primitives.h"
#include "render_fixture.h"

namespace qva::rendertest {
namespace {

using namespace qvatest;
using Alpha = std::vector<std::uint8_t>;

constexpr std::uint32_t kUnwritten = 0x12345678;

// Bands of five rows in one flat colour (runs spanning many rows) alternate with bands of
// noise (short runs and literals). Block formats get one flat colour per 4 x 4 block, which
// the block coder stores exactly.
std::uint16_t PatternWord(int x, int y, bool blocks) {
    if (blocks) return static_cast<std::uint16_t>(0xF000 | (((x / 4) * 37 + (y / 4) * 101) & 0x0FFF));
    if ((y / 5) % 2 == 0) return static_cast<std::uint16_t>(0x1111 * (y / 5 % 15));
    const auto noise = static_cast<unsigned>(x * 2654435761u ^ y * 40503u);
    return static_cast<std::uint16_t>(noise >> 16 & 0xFFE7);  // some neighbours repeat
}

// Alpha equal in pixel pairs, as the block-alpha plane stores it.
std::uint8_t PatternAlpha(int x, int y) { return static_cast<std::uint8_t>((x / 2) * 3 + y * 7); }

struct BandCase {
    std::string name;
    std::uint8_t format;
    int width;
    int height;
    std::function<Frame(const Words&, const Alpha&, int, int)> make;
    std::function<std::uint32_t(std::uint16_t, std::uint8_t)> expected;
};

void PrintTo(const BandCase& c, std::ostream* out) { *out << c.name; }

class RenderInBands : public testing::TestWithParam<BandCase> {};

TEST_P(RenderInBands, MatchesEveryPixel) {
    const BandCase& c = GetParam();
    const bool blocks = c.format == kFormatTiledBlock || c.format == kFormatTiledBlockAlpha;
    Words words;
    Alpha alpha;
    for (int y = 0; y < c.height; ++y) {
        for (int x = 0; x < c.width; ++x) {
            words.push_back(PatternWord(x, y, blocks));
            alpha.push_back(PatternAlpha(x, y));
        }
    }
    auto file = OpenWithImageSelected(SingleImageArchive(c.format, {c.make(words, alpha, c.width, c.height)}));
    TCanvas<std::uint32_t> canvas(c.width, c.height, kUnwritten);
    ASSERT_TRUE(RenderFrame32(file->Reader(), *file->CurrentTable(), 0, canvas.Pixels.data(), canvas.Pitch()));
    for (int y = 0; y < c.height; ++y) {
        for (int x = 0; x < c.width; ++x) {
            const auto i = static_cast<std::size_t>(y * c.width + x);
            ASSERT_EQ(canvas.At(x, y), c.expected(words[i], alpha[i])) << "x " << x << ", y " << y;
        }
    }
}

std::uint32_t Stored4444(std::uint16_t word, std::uint8_t) { return ((word & 0xF000u) << 16) | Rgb4ToPixel32(word); }
std::uint32_t Stored4444Alpha8(std::uint16_t word, std::uint8_t alpha) {
    return Alpha8ToPixel32(alpha) | Rgb4ToPixel32(word);
}
std::uint32_t Stored565Alpha8(std::uint16_t word, std::uint8_t alpha) {
    return Alpha8ToPixel32(alpha) | Rgb565ToPixel32(word);
}
std::uint32_t Stored565Opaque(std::uint16_t word, std::uint8_t) { return 0xFF000000u | Rgb565ToPixel32(word); }

Frame WithoutAlpha(Frame (*make)(std::span<const std::uint16_t>, int, int), const Words& words, int w, int h) {
    return make(words, w, h);
}

// 300 pixels wide: whole-frame bands end inside a row's runs; 260 wide: a full tile column
// with bands of whole block rows, and a 4-pixel one; 700 x 300: raw planes larger than the
// pieces they are read in.
INSTANTIATE_TEST_SUITE_P(
    Formats, RenderInBands,
    testing::Values(
        BandCase{"Rle565Alpha", kFormatRle565Alpha, 300, 90,
                 [](const Words& w, const Alpha& a, int x, int y) { return MakeFrameRle565Alpha(w, a, x, y); },
                 Stored565Alpha8},
        BandCase{"Rle565Key", kFormatRle565Key, 300, 90,
                 [](const Words& w, const Alpha&, int x, int y) { return WithoutAlpha(MakeFrameRle565Key, w, x, y); },
                 Stored565Opaque},
        BandCase{"Raw565Alpha", kFormatRaw565Alpha, 300, 90,
                 [](const Words& w, const Alpha& a, int x, int y) { return MakeFrameRaw565Alpha(w, a, x, y); },
                 Stored565Alpha8},
        BandCase{"Raw565Key", kFormatRaw565Key, 300, 90,
                 [](const Words& w, const Alpha&, int x, int y) { return WithoutAlpha(MakeFrameRaw565Key, w, x, y); },
                 Stored565Opaque},
        BandCase{"Raw565AlphaInPieces", kFormatRaw565Alpha, 700, 300,
                 [](const Words& w, const Alpha& a, int x, int y) { return MakeFrameRaw565Alpha(w, a, x, y); },
                 Stored565Alpha8},
        BandCase{"Raw565KeyInPieces", kFormatRaw565Key, 700, 300,
                 [](const Words& w, const Alpha&, int x, int y) { return WithoutAlpha(MakeFrameRaw565Key, w, x, y); },
                 Stored565Opaque},
        BandCase{"Tiled4444", kFormatTiled4444, 260, 300,
                 [](const Words& w, const Alpha&, int x, int y) { return WithoutAlpha(MakeFrameTiled4444, w, x, y); },
                 Stored4444},
        BandCase{"TiledRle", kFormatTiledRle4444, 260, 300,
                 [](const Words& w, const Alpha&, int x, int y) {
                     return WithoutAlpha(MakeFrameTiledRle4444, w, x, y);
                 },
                 Stored4444},
        BandCase{"TiledBlock", kFormatTiledBlock, 260, 300,
                 [](const Words& w, const Alpha&, int x, int y) { return WithoutAlpha(MakeFrameTiledBlock, w, x, y); },
                 Stored4444},
        BandCase{"TiledBlockAlpha", kFormatTiledBlockAlpha, 260, 300,
                 [](const Words& w, const Alpha& a, int x, int y) { return MakeFrameTiledBlockAlpha(w, a, x, y); },
                 Stored4444Alpha8}),
    [](const auto& param) { return param.param.name; });

// ---- Colour streams taken straight into rows, against decoding them whole ----

// A colour stream for an area of `words` words in rows of `rowLength`, made from `seed`.
struct StreamCase {
    std::string name;
    std::function<Bytes(std::size_t words, std::size_t rowLength, std::uint32_t seed)> make;
};

// Any word, with the values the 16-bit drawing treats specially made common: the colour key and
// alpha nibbles of 0 and 15.
std::uint16_t RandomWord(std::mt19937& random) {
    const auto word = static_cast<std::uint16_t>(random());
    switch (random() % 8) {
        case 0: return kColorKey565;
        case 1: return word & 0x0FFF;
        case 2: return word | 0xF000;
        default: return word;
    }
}

// Runs of every kind and length (0 to 127), up to `total` words in all.
Bytes RandomRuns(std::size_t total, std::uint32_t seed) {
    std::mt19937 random(seed);
    Bytes out;
    for (std::size_t given = 0; given < total;) {
        const auto units = static_cast<std::uint8_t>(random() % 128);
        if (random() % 2 == 0) {
            PutU8(out, units);
            PutU16(out, RandomWord(random));
        } else {
            PutU8(out, static_cast<std::uint8_t>(0x80 | units));
            for (int i = 0; i < units; ++i) PutU16(out, RandomWord(random));
        }
        given += units;
    }
    return out;
}

// A literal run of 100 words cut after 21 and a half of them.
Bytes CutInLiteral(std::size_t words, std::uint32_t seed) {
    Bytes out = RandomRuns(words / 2, seed);
    PutU8(out, 0x80 | 100);
    for (int i = 0; i < 43; ++i) PutU8(out, static_cast<std::uint8_t>(i * 7));
    return out;
}

// A repeat run whose value lacks its high byte.
Bytes CutInRepeat(std::size_t words, std::uint32_t seed) {
    Bytes out = RandomRuns(words / 3, seed);
    PutU8(out, 90);
    PutU8(out, 0x5A);
    return out;
}

// Empty repeat and literal runs between short runs of both kinds.
Bytes WithEmptyRuns(std::size_t words, std::uint32_t seed) {
    std::mt19937 random(seed);
    Bytes out;
    for (std::size_t given = 0; given < words; given += 6) {
        PutU8(out, 0x00);
        PutU16(out, 0xFFFF);
        PutU8(out, 0x80);
        PutU8(out, 3);
        PutU16(out, RandomWord(random));
        PutU8(out, 0x80 | 3);
        for (int i = 0; i < 3; ++i) PutU16(out, RandomWord(random));
    }
    return out;
}

Bytes RandomBytes(std::size_t words, std::uint32_t seed) {
    std::mt19937 random(seed);
    Bytes out(words * 2);
    for (auto& byte : out) byte = static_cast<std::uint8_t>(random());
    return out;
}

// Runs laid against the rows: each ends at a row's end, a word short of it or a word past it,
// spans two rows and more, or is short (0, 1, 2 or 16 words); repeats and literals in turn.
Bytes RunsAgainstRowEnds(std::size_t words, std::size_t rowLength, std::uint32_t seed) {
    std::mt19937 random(seed);
    Bytes out;
    std::size_t given = 0;
    for (std::size_t step = 0; given < words; ++step) {
        const std::size_t toRowEnd = rowLength - given % rowLength;
        const std::size_t lengths[] = {toRowEnd, toRowEnd - 1, toRowEnd + 1, 2 * rowLength + 5, 0, 1, 2, 16};
        const std::size_t units = std::min<std::size_t>(127, lengths[step % std::size(lengths)]);
        if (step / std::size(lengths) % 2 == 0) {
            PutU8(out, static_cast<std::uint8_t>(units));
            PutU16(out, RandomWord(random));
        } else {
            PutU8(out, static_cast<std::uint8_t>(0x80 | units));
            for (std::size_t i = 0; i < units; ++i) PutU16(out, RandomWord(random));
        }
        given += units;
    }
    return out;
}

// Repeats only, of every length, most of them long enough to cross rows.
Bytes FillsOnly(std::size_t words, std::uint32_t seed) {
    std::mt19937 random(seed);
    Bytes out;
    for (std::size_t given = 0; given < words;) {
        const auto units = static_cast<std::uint8_t>(random() % 4 == 0 ? random() % 128 : 100 + random() % 28);
        PutU8(out, units);
        PutU16(out, RandomWord(random));
        given += units;
    }
    return out;
}

// A stream maker that does not look at the rows.
template <Bytes (*Make)(std::size_t, std::uint32_t)>
Bytes AnyRows(std::size_t words, std::size_t, std::uint32_t seed) {
    return Make(words, seed);
}

const StreamCase kStreams[] = {
    {"RunsShortOfTheArea", [](std::size_t words, std::size_t, std::uint32_t seed) { return RandomRuns(words * 2 / 3, seed); }},
    {"RunsPastTheArea", [](std::size_t words, std::size_t, std::uint32_t seed) { return RandomRuns(words + 500, seed); }},
    {"CutInLiteral", AnyRows<CutInLiteral>},
    {"CutInRepeat", AnyRows<CutInRepeat>},
    {"EmptyRuns", AnyRows<WithEmptyRuns>},
    {"RandomBytes", AnyRows<RandomBytes>},
    {"RunsAgainstRowEnds", RunsAgainstRowEnds},
    {"FillsOnly", AnyRows<FillsOnly>},
};

// The alpha bytes of a frame of `pixels` pixels: a ramp through every value.
Alpha AlphaRamp(std::size_t pixels) {
    Alpha alpha(pixels);
    for (std::size_t i = 0; i < pixels; ++i) alpha[i] = static_cast<std::uint8_t>(i * 13 / 7);
    return alpha;
}

// Alpha in stretches of up to 60 bytes, so that they fall across the colour runs and the rows;
// `count` bytes in all.
Alpha AlphaStretches(std::size_t count) {
    std::mt19937 random(11);
    return AlphaInStretches(count, 60, random);
}
Alpha AlphaOfTheArea(std::size_t pixels) { return AlphaStretches(pixels); }
// Alpha streams that end before the colours' area does, or go on past it.
Alpha AlphaShortOfTheArea(std::size_t pixels) { return AlphaStretches(pixels / 3); }
Alpha AlphaPastTheArea(std::size_t pixels) { return AlphaStretches(pixels + 700); }

// A frame of one run-length format; tiled formats get one tile row of the given tile widths.
struct StreamLayout {
    std::string name;
    std::uint8_t format;
    int frameWidth;
    int frameHeight;
    std::vector<int> tileWidths;  // empty for whole-frame formats
    int tileHeight;
    Alpha (*alpha)(std::size_t pixels);  // the alpha plane's bytes, for the format that has one
};

const StreamLayout kStreamLayouts[] = {
    {"Rle565Key", kFormatRle565Key, 300, 90, {}, 0, nullptr},
    {"Rle565Alpha", kFormatRle565Alpha, 300, 90, {}, 0, AlphaRamp},
    {"Rle565AlphaStretches", kFormatRle565Alpha, 300, 90, {}, 0, AlphaOfTheArea},
    {"Rle565AlphaOddWidth", kFormatRle565Alpha, 301, 37, {}, 0, AlphaOfTheArea},
    {"Rle565AlphaShortOfTheArea", kFormatRle565Alpha, 300, 90, {}, 0, AlphaShortOfTheArea},
    {"Rle565AlphaPastTheArea", kFormatRle565Alpha, 299, 41, {}, 0, AlphaPastTheArea},
    // Both tiles are cut by the frame: the second at its right, both at their bottom.
    {"TiledRle", kFormatTiledRle4444, 300, 30, {256, 64}, 40, nullptr},
    {"TiledRleAlt", kFormatTiledRle4444Alt, 200, 40, {256}, 40, nullptr},
    // Odd widths: a frame's rows, and tiles of which the frame shows all columns but one.
    {"Rle565KeyOddWidth", kFormatRle565Key, 301, 37, {}, 0, nullptr},
    {"TiledRleOddWidths", kFormatTiledRle4444, 300, 31, {255, 45}, 33, nullptr},
};

// How the frame is drawn: into 32-bit pixels, or blended onto RGB565 words with a tint.
struct Drawing {
    std::string name;
    bool sixteenBits;
    std::uint16_t tint;  // RGB565
};

const Drawing kDrawings[] = {{"Pixels32", false, 0}, {"White16", true, 0xFFFF}, {"Tinted16", true, 0x1251}};

void PrintTo(const StreamLayout& c, std::ostream* out) { *out << c.name; }
void PrintTo(const StreamCase& c, std::ostream* out) { *out << c.name; }
void PrintTo(const Drawing& c, std::ostream* out) { *out << c.name; }

// A destination word that differs from pixel to pixel, so that a pixel drawn over the wrong
// one shows.
std::uint16_t Underneath(std::size_t i) { return static_cast<std::uint16_t>(i * 2654435761u >> 13); }

// What one decoded word (and alpha byte) of the layout's format makes of the destination.
std::uint32_t DrawnPixel(std::uint8_t format, const Drawing& drawing, std::uint16_t word, std::uint8_t alpha,
                         std::uint16_t underneath) {
    if (!drawing.sixteenBits) {
        return format == kFormatRle565Key     ? Stored565Opaque(word, 0)
               : format == kFormatRle565Alpha ? Stored565Alpha8(word, alpha)
                                              : Stored4444(word, 0);
    }
    std::uint16_t destination = underneath;
    if (format == kFormatRle565Key) {
        if (word != kColorKey565) destination = TintRgb565(drawing.tint, word);
    } else if (format == kFormatRle565Alpha) {
        BlendRgb565Alpha8(alpha, TintRgb565(drawing.tint, word), destination);
    } else {
        BlendArgb4444(TintArgb4444(drawing.tint, word), destination);
    }
    return destination;
}

class RenderColourStream : public testing::TestWithParam<std::tuple<StreamLayout, StreamCase, Drawing>> {};

TEST_P(RenderColourStream, MatchesTheStreamDecodedWhole) {
    // Named references rather than a structured binding: clang 14 cannot capture bindings.
    const auto& layout = std::get<0>(GetParam());
    const auto& stream = std::get<1>(GetParam());
    const auto& drawing = std::get<2>(GetParam());
    Frame frame;
    frame.Width = static_cast<std::int16_t>(layout.frameWidth);
    frame.Height = static_cast<std::int16_t>(layout.frameHeight);
    TCanvas<std::uint32_t> before(layout.frameWidth, layout.frameHeight, kUnwritten);
    for (std::size_t i = 0; i < before.Pixels.size(); ++i) {
        if (drawing.sixteenBits) before.Pixels[i] = Underneath(i);
    }
    TCanvas<std::uint32_t> expected = before;
    // Decodes one area's stream (and alpha plane) whole and draws what lies in the frame.
    auto expect = [&](const Bytes& colours, const Bytes& alphaStream, int left, int width, int height) {
        Words words(static_cast<std::size_t>(width * height), 0);
        Alpha alpha(words.size(), 0);
        RleDecode16(colours, words);
        RleDecode8(alphaStream, alpha);
        for (int y = 0; y < std::min(height, layout.frameHeight); ++y) {
            for (int x = left; x < std::min(left + width, layout.frameWidth); ++x) {
                const auto i = static_cast<std::size_t>(y * width + x - left);
                std::uint32_t& pixel = expected.Pixels[static_cast<std::size_t>(y * layout.frameWidth + x)];
                pixel = DrawnPixel(layout.format, drawing, words[i], alpha[i], static_cast<std::uint16_t>(pixel));
            }
        }
    };
    if (layout.tileWidths.empty()) {
        const auto words = static_cast<std::size_t>(layout.frameWidth * layout.frameHeight);
        const Bytes colours = stream.make(words, static_cast<std::size_t>(layout.frameWidth), 1);
        const Bytes alphaStream = layout.alpha != nullptr ? EncodeRle8(layout.alpha(words)) : Bytes{};
        PutU32(frame.Payload, static_cast<std::uint32_t>(colours.size()));
        PutBytes(frame.Payload, colours);
        if (!alphaStream.empty()) {
            PutU32(frame.Payload, static_cast<std::uint32_t>(alphaStream.size()));
            PutBytes(frame.Payload, alphaStream);
        }
        expect(colours, alphaStream, 0, layout.frameWidth, layout.frameHeight);
    } else {
        frame.BlocksX = static_cast<std::uint8_t>(layout.tileWidths.size());
        frame.BlocksY = 1;
        int left = 0;
        for (const int width : layout.tileWidths) {
            const Bytes colours = stream.make(static_cast<std::size_t>(width * layout.tileHeight), static_cast<std::size_t>(width),
                                              static_cast<std::uint32_t>(left + 2));
            PutU8(frame.Payload, static_cast<std::uint8_t>(width - 1));
            PutU8(frame.Payload, static_cast<std::uint8_t>(layout.tileHeight - 1));
            PutU32(frame.Payload, static_cast<std::uint32_t>(colours.size()));
            PutBytes(frame.Payload, colours);
            expect(colours, {}, left, width, layout.tileHeight);
            left += 256;
        }
    }
    auto file = OpenWithImageSelected(SingleImageArchive(layout.format, {frame}));
    if (drawing.sixteenBits) {
        TCanvas<std::uint16_t> canvas(layout.frameWidth, layout.frameHeight, 0);
        for (std::size_t i = 0; i < canvas.Pixels.size(); ++i) canvas.Pixels[i] = static_cast<std::uint16_t>(before.Pixels[i]);
        // The renderer takes the tint as a colour value: red in the low byte.
        const std::uint32_t tint = drawing.tint == 0xFFFF ? 0xFFFFFF : 0x8C4810;
        ASSERT_EQ(ColorToRgb565(tint), drawing.tint);
        ASSERT_TRUE(RenderFrame16(file->Reader(), *file->CurrentTable(), 0, canvas.Pixels.data(), canvas.Pitch(), tint));
        for (std::size_t i = 0; i < canvas.Pixels.size(); ++i) ASSERT_EQ(canvas.Pixels[i], expected.Pixels[i]) << i;
    } else {
        TCanvas<std::uint32_t> canvas = before;
        ASSERT_TRUE(RenderFrame32(file->Reader(), *file->CurrentTable(), 0, canvas.Pixels.data(), canvas.Pitch()));
        for (std::size_t i = 0; i < canvas.Pixels.size(); ++i) ASSERT_EQ(canvas.Pixels[i], expected.Pixels[i]) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Streams, RenderColourStream,
                         testing::Combine(testing::ValuesIn(kStreamLayouts), testing::ValuesIn(kStreams),
                                          testing::ValuesIn(kDrawings)),
                         [](const auto& param) {
                             return std::get<0>(param.param).name + "_" + std::get<1>(param.param).name + "_" +
                                    std::get<2>(param.param).name;
                         });

// A frame one row shorter than its block tile: the last visible row lies in a block row the
// frame cuts, which is still decoded.
TEST(RenderInBands, FrameCuttingABlockRowStillShowsItsFirstRows) {
    Frame frame = MakeFrameTiledBlock(Words(256 * 68, 0xF48C), 256, 68);
    frame.Height = 67;
    auto file = OpenWithImageSelected(SingleImageArchive(kFormatTiledBlock, {frame}));
    TCanvas<std::uint32_t> canvas(256, 67, kUnwritten);
    ASSERT_TRUE(RenderFrame32(file->Reader(), *file->CurrentTable(), 0, canvas.Pixels.data(), canvas.Pitch()));
    EXPECT_EQ(canvas.At(255, 66), Stored4444(0xF48C, 0));
    EXPECT_EQ(canvas.At(0, 64), Stored4444(0xF48C, 0));
}

// A stream that ends early leaves every later band at the widened zero word.
TEST(RenderInBands, StreamEndingEarlyLeavesLaterBandsZero) {
    constexpr int kWidth = 300;
    constexpr int kHeight = 90;
    constexpr int kGiven = 9000;  // inside the second band
    Frame frame;
    frame.Width = kWidth;
    frame.Height = kHeight;
    const Bytes stream = EncodeRle16(Words(kGiven, 0x07E0));
    PutU32(frame.Payload, static_cast<std::uint32_t>(stream.size()));
    PutBytes(frame.Payload, stream);
    auto file = OpenWithImageSelected(SingleImageArchive(kFormatRle565Key, {frame}));
    TCanvas<std::uint32_t> canvas(kWidth, kHeight, kUnwritten);
    ASSERT_TRUE(RenderFrame32(file->Reader(), *file->CurrentTable(), 0, canvas.Pixels.data(), canvas.Pitch()));
    for (int i = 0; i < kWidth * kHeight; ++i) {
        ASSERT_EQ(canvas.Pixels[static_cast<std::size_t>(i)], Stored565Opaque(i < kGiven ? 0x07E0 : 0, 0)) << i;
    }
}

}  // namespace
}  // namespace qva::rendertest
