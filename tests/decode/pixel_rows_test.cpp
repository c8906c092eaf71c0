#include "decode/pixel_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <ostream>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "archive/formats.h"
#include "decode/frame_payload.h"
#include "decode/pixel.h"
#include "render_fixture.h"
#include "support/archive_builder.h"

namespace qva {
namespace {

// A row of decoded pixels in which the values the kernels treat specially (alpha 0, 15 and 255,
// the colour key) are common, and an output row at an odd address.
struct RowInput {
    std::vector<std::uint16_t> Colours;
    std::vector<std::uint8_t> Alpha;
    std::vector<std::uint8_t> Output;  // one spare byte in front, so rows start unaligned

    std::uint8_t* Row() { return Output.data() + 1; }
    const std::uint8_t* Words() const { return reinterpret_cast<const std::uint8_t*>(Colours.data()); }
};

// A pixel that is, for every kernel at once, transparent (alpha nibble 0, alpha byte 0), opaque
// (nibble 15, byte 255), the colour key, or any of these at random.
enum class PixelKind { Transparent, Opaque, Keyed, Random };

void AddPixel(RowInput& input, PixelKind kind, std::mt19937& random) {
    std::uint16_t colour = static_cast<std::uint16_t>(random());
    std::uint8_t alpha = static_cast<std::uint8_t>(random());
    if (kind == PixelKind::Random) kind = static_cast<PixelKind>(random() % 4);
    switch (kind) {
        case PixelKind::Transparent: colour &= 0x0FFF, alpha = 0; break;
        case PixelKind::Opaque: colour |= 0xF000, alpha = 255; break;
        case PixelKind::Keyed: colour = kColorKeyRgb565; break;
        default: break;  // any colour and alpha
    }
    input.Colours.push_back(colour);
    input.Alpha.push_back(alpha);
}

// With `group` 1 every pixel is of its own kind; otherwise each run of `group` pixels from the
// row's start shares one, as sprites have whole stretches of clear and solid pixels.
RowInput RandomRow(std::size_t count, std::size_t group, std::mt19937& random) {
    RowInput input;
    input.Output.resize(1 + 4 * count);
    for (auto& byte : input.Output) byte = static_cast<std::uint8_t>(random());
    PixelKind kind = PixelKind::Random;
    for (std::size_t i = 0; i < count; ++i) {
        if (i % group == 0) kind = static_cast<PixelKind>(random() % 4);
        AddPixel(input, group == 1 ? PixelKind::Random : kind, random);
    }
    return input;
}

std::uint16_t WordAt(const std::uint8_t* row, std::size_t i) {
    std::uint16_t word;
    std::memcpy(&word, row + 2 * i, sizeof word);
    return word;
}

std::uint32_t PixelAt(const std::uint8_t* row, std::size_t i) {
    std::uint32_t pixel;
    std::memcpy(&pixel, row + 4 * i, sizeof pixel);
    return pixel;
}

// One kernel, run on a row, and what each of its output pixels must be, worked out by the
// per-pixel functions from the input and the output's previous value.
struct KernelCase {
    std::string Name;
    // `room` counts the pixels the kernel may read and write back; only two kernels take it.
    std::function<void(const TPixelRowKernels&, RowInput&, std::size_t count, std::size_t room, std::uint16_t tint)> Run;
    std::size_t PixelBytes;
    std::function<std::uint32_t(const RowInput&, std::size_t i, std::uint32_t before, std::uint16_t tint)> Expected;
};

// What the kernels that draw over the background take every output word to hold, whatever the
// row holds before.
constexpr std::uint16_t kRowBackground = 0x52AA;

std::uint16_t Blended(std::uint32_t before, const std::function<void(std::uint16_t&)>& blend) {
    auto word = static_cast<std::uint16_t>(before);
    blend(word);
    return word;
}

std::vector<KernelCase> Kernels() {
    return {
        {"WidenRowArgb4444", [](const TPixelRowKernels& k, RowInput& in, std::size_t n, std::size_t, std::uint16_t) { k.WidenArgb4444(in.Words(), in.Row(), n); },
         4,
         [](const RowInput& in, std::size_t i, std::uint32_t, std::uint16_t) {
             return ((in.Colours[i] & 0xF000u) << 16) | Rgb4ToPixel32(in.Colours[i]);
         }},
        {"WidenRowArgb4444Alpha8",
         [](const TPixelRowKernels& k, RowInput& in, std::size_t n, std::size_t, std::uint16_t) {
             k.WidenArgb4444Alpha8(in.Words(), in.Alpha.data(), in.Row(), n);
         },
         4,
         [](const RowInput& in, std::size_t i, std::uint32_t, std::uint16_t) {
             return Alpha8ToPixel32(in.Alpha[i]) | Rgb4ToPixel32(in.Colours[i]);
         }},
        {"WidenRowRgb565Alpha8",
         [](const TPixelRowKernels& k, RowInput& in, std::size_t n, std::size_t, std::uint16_t) {
             k.WidenRgb565Alpha8(in.Words(), in.Alpha.data(), in.Row(), n);
         },
         4,
         [](const RowInput& in, std::size_t i, std::uint32_t, std::uint16_t) {
             return Alpha8ToPixel32(in.Alpha[i]) | Rgb565ToPixel32(in.Colours[i]);
         }},
        {"WidenRowRgb565Opaque",
         [](const TPixelRowKernels& k, RowInput& in, std::size_t n, std::size_t, std::uint16_t) { k.WidenRgb565Opaque(in.Words(), in.Row(), n); }, 4,
         [](const RowInput& in, std::size_t i, std::uint32_t, std::uint16_t) {
             return 0xFF000000u | Rgb565ToPixel32(in.Colours[i]);
         }},
        {"BlendRowArgb4444",
         [](const TPixelRowKernels& k, RowInput& in, std::size_t n, std::size_t room, std::uint16_t tint) {
             k.BlendArgb4444(in.Words(), in.Row(), n, room, tint);
         },
         2,
         [](const RowInput& in, std::size_t i, std::uint32_t before, std::uint16_t tint) -> std::uint32_t {
             return Blended(before, [&](std::uint16_t& d) { BlendArgb4444(TintArgb4444(tint, in.Colours[i]), d); });
         }},
        {"BlendRowArgb4444Alpha8",
         [](const TPixelRowKernels& k, RowInput& in, std::size_t n, std::size_t, std::uint16_t tint) {
             k.BlendArgb4444Alpha8(in.Words(), in.Alpha.data(), in.Row(), n, tint);
         },
         2,
         [](const RowInput& in, std::size_t i, std::uint32_t before, std::uint16_t tint) -> std::uint32_t {
             return Blended(before, [&](std::uint16_t& d) {
                 BlendArgb4444Alpha8(in.Alpha[i], TintArgb4444(tint, in.Colours[i]), d);
             });
         }},
        {"BlendRowRgb565Alpha8",
         [](const TPixelRowKernels& k, RowInput& in, std::size_t n, std::size_t, std::uint16_t tint) {
             k.BlendRgb565Alpha8(in.Words(), in.Alpha.data(), in.Row(), n, tint);
         },
         2,
         [](const RowInput& in, std::size_t i, std::uint32_t before, std::uint16_t tint) -> std::uint32_t {
             return Blended(before, [&](std::uint16_t& d) {
                 BlendRgb565Alpha8(in.Alpha[i], TintRgb565(tint, in.Colours[i]), d);
             });
         }},
        {"DrawRowRgb565Keyed",
         [](const TPixelRowKernels& k, RowInput& in, std::size_t n, std::size_t room, std::uint16_t tint) {
             k.DrawRgb565Keyed(in.Words(), in.Row(), n, room, tint);
         },
         2,
         [](const RowInput& in, std::size_t i, std::uint32_t before, std::uint16_t tint) -> std::uint32_t {
             return in.Colours[i] == kColorKeyRgb565 ? before : TintRgb565(tint, in.Colours[i]);
         }},
        {"BlendRowArgb4444OverBackground",
         [](const TPixelRowKernels& k, RowInput& in, std::size_t n, std::size_t, std::uint16_t tint) {
             k.BlendArgb4444OverBackground(in.Words(), in.Row(), n, tint, kRowBackground);
         },
         2,
         [](const RowInput& in, std::size_t i, std::uint32_t, std::uint16_t tint) -> std::uint32_t {
             return Blended(kRowBackground, [&](std::uint16_t& d) { BlendArgb4444(TintArgb4444(tint, in.Colours[i]), d); });
         }},
        {"BlendRowRgb565Alpha8OverBackground",
         [](const TPixelRowKernels& k, RowInput& in, std::size_t n, std::size_t, std::uint16_t tint) {
             k.BlendRgb565Alpha8OverBackground(in.Words(), in.Alpha.data(), in.Row(), n, tint, kRowBackground);
         },
         2,
         [](const RowInput& in, std::size_t i, std::uint32_t, std::uint16_t tint) -> std::uint32_t {
             return Blended(kRowBackground, [&](std::uint16_t& d) {
                 BlendRgb565Alpha8(in.Alpha[i], TintRgb565(tint, in.Colours[i]), d);
             });
         }},
        {"DrawRowRgb565KeyedOverBackground",
         [](const TPixelRowKernels& k, RowInput& in, std::size_t n, std::size_t, std::uint16_t tint) {
             k.DrawRgb565KeyedOverBackground(in.Words(), in.Row(), n, tint, kRowBackground);
         },
         2,
         [](const RowInput& in, std::size_t i, std::uint32_t, std::uint16_t tint) -> std::uint32_t {
             return in.Colours[i] == kColorKeyRgb565 ? kRowBackground : TintRgb565(tint, in.Colours[i]);
         }},
    };
}

void PrintTo(const KernelCase& kernel, std::ostream* out) { *out << kernel.Name; }

class PixelRowsTest : public testing::TestWithParam<KernelCase> {};

// Every instruction set the processor runs, on row lengths around the 8 and 16 pixels a vector
// step takes, with pixels of mixed kinds and in groups of one kind (which the 16-bit kernels
// skip or store whole), and tints with the special values 0 and white, single channels at full
// strength and a plain colour. Rows are followed by as many pixels again, or by a vector step's
// worth, which the kernels that take room may read but must leave as they were.
TEST_P(PixelRowsTest, MatchesThePerPixelFunctions) {
    const KernelCase& kernel = GetParam();
    std::mt19937 random(2024);
    for (const TPixelRowKernels* kernels : PixelRowKernelSets()) {
        for (std::size_t count : {1, 7, 8, 9, 15, 16, 17, 23, 24, 31, 64, 200}) {
            for (std::size_t group : {1, 8, 16}) {
                for (std::uint16_t tint : {0x0000, 0xFFFF, 0xF800, 0x07E0, 0x001F, 0x8410, 0x5283, 0x0001}) {
                    const std::size_t spare = std::max<std::size_t>(count, 16);
                    for (const std::size_t room : {count, count + spare}) {
                        RowInput input = RandomRow(count + spare, group, random);
                        const std::vector<std::uint8_t> before = input.Output;
                        kernel.Run(*kernels, input, count, room, tint);
                        for (std::size_t i = 0; i < count; ++i) {
                            const std::uint8_t* beforeRow = before.data() + 1;
                            const std::uint32_t previous =
                                kernel.PixelBytes == 4 ? PixelAt(beforeRow, i) : WordAt(beforeRow, i);
                            const std::uint32_t got =
                                kernel.PixelBytes == 4 ? PixelAt(input.Row(), i) : WordAt(input.Row(), i);
                            ASSERT_EQ(got, kernel.Expected(input, i, previous, tint))
                                << kernels->Name << ": pixel " << i << " of " << count << ", room " << room
                                << ", groups of " << group << ", tint " << tint;
                        }
                        // Nothing past the row is changed.
                        const std::size_t end = 1 + kernel.PixelBytes * count;
                        EXPECT_TRUE(std::equal(input.Output.begin() + static_cast<std::ptrdiff_t>(end),
                                               input.Output.end(), before.begin() + static_cast<std::ptrdiff_t>(end)));
                    }
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kernels, PixelRowsTest, testing::ValuesIn(Kernels()),
                         [](const testing::TestParamInfo<KernelCase>& kernel) { return kernel.param.Name; });

// Words in runs of 1 to 40 equal ones between literal stretches, so that the stream holds
// repeats and literals of every length around the 16 pixels a short piece stores at once. The
// words the 16-bit drawing treats specially are common: alpha nibbles 0 and 15, the colour key.
std::vector<std::uint16_t> RunsOfWords(std::size_t count, std::mt19937& random) {
    auto anyWord = [&random]() -> std::uint16_t {
        const auto word = static_cast<std::uint16_t>(random());
        switch (random() % 4) {
            case 0: return word & 0x0FFF;
            case 1: return word | 0xF000;
            case 2: return kColorKeyRgb565;
            default: return word;
        }
    };
    std::vector<std::uint16_t> words;
    while (words.size() < count) {
        const std::size_t run = 1 + random() % 40;
        const std::uint16_t word = anyWord();
        for (std::size_t i = 0; i < run && words.size() < count; ++i) words.push_back(random() % 2 == 0 ? word : anyWord());
    }
    return words;
}

// Runs laid against the rows of `rowLength` words: each ends at a row's end, one word short of
// it or one word past it, or spans two rows and more, or is short (0, 1 or 16 words), or just
// within or past the longest repeat that is drawn in one fixed shape (64, 65), repeats and
// literals in turn.
qvatest::Bytes RunsAgainstRows(std::size_t count, std::size_t rowLength, std::vector<std::uint16_t>& words,
                               std::mt19937& random) {
    qvatest::Bytes stream;
    for (std::size_t step = 0; words.size() < count; ++step) {
        const std::size_t toRowEnd = rowLength - words.size() % rowLength;
        const std::size_t lengths[] = {toRowEnd, toRowEnd - 1, toRowEnd + 1, 2 * rowLength + 3, 0, 1, 16, 64, 65};
        const std::size_t units = std::min<std::size_t>(127, lengths[step % std::size(lengths)]);
        const auto word = [&random] { return static_cast<std::uint16_t>(random() % 3 == 0 ? kColorKeyRgb565 : random()); };
        if (step / std::size(lengths) % 2 == 0) {
            const std::uint16_t repeated = word();
            qvatest::PutU8(stream, static_cast<std::uint8_t>(units));
            qvatest::PutU16(stream, repeated);
            words.insert(words.end(), units, repeated);
        } else {
            qvatest::PutU8(stream, static_cast<std::uint8_t>(0x80 | units));
            for (std::size_t i = 0; i < units; ++i) {
                words.push_back(word());
                qvatest::PutU16(stream, words.back());
            }
        }
    }
    return stream;
}

// One of the kernel table's drawings of a run-length area, and what it makes of one pixel that
// held `before`; `alpha` is the pixel's byte of the alpha plane, for the drawings that take one.
struct RunsDrawing {
    std::string Name;
    std::size_t PixelBytes;
    std::function<void(const TPixelRowKernels&, const TDecodedArea&, std::uint8_t*, std::int32_t, std::uint16_t)> Draw;
    std::function<std::uint32_t(std::uint16_t word, std::uint8_t alpha, std::uint32_t before, std::uint16_t tint)> Expected;
    std::vector<std::uint16_t> Tints;  // RGB565
    bool AlphaPlane = false;
};

constexpr std::uint16_t kRunsBackground = 0x4A69;

std::vector<RunsDrawing> RunsDrawings() {
    const std::vector<std::uint16_t> untinted = {0};
    const std::vector<std::uint16_t> tints = {0xFFFF, 0x0000, 0x5283, 0xF800};
    return {
        {"DrawRunsArgb4444", 4, [](const TPixelRowKernels& k, const TDecodedArea& a, std::uint8_t* o, std::int32_t p,
                                   std::uint16_t) { k.DrawRunsArgb4444(a, o, p); },
         [](std::uint16_t w, std::uint8_t, std::uint32_t, std::uint16_t) { return ((w & 0xF000u) << 16) | Rgb4ToPixel32(w); },
         untinted},
        {"DrawRunsRgb565Opaque", 4, [](const TPixelRowKernels& k, const TDecodedArea& a, std::uint8_t* o, std::int32_t p,
                                       std::uint16_t) { k.DrawRunsRgb565Opaque(a, o, p); },
         [](std::uint16_t w, std::uint8_t, std::uint32_t, std::uint16_t) { return 0xFF000000u | Rgb565ToPixel32(w); },
         untinted},
        {"BlendRunsArgb4444", 2, [](const TPixelRowKernels& k, const TDecodedArea& a, std::uint8_t* o, std::int32_t p,
                                    std::uint16_t t) { k.BlendRunsArgb4444(a, o, p, t); },
         [](std::uint16_t w, std::uint8_t, std::uint32_t before, std::uint16_t t) -> std::uint32_t {
             return Blended(before, [&](std::uint16_t& d) { BlendArgb4444(TintArgb4444(t, w), d); });
         },
         tints},
        {"DrawRunsRgb565Keyed", 2, [](const TPixelRowKernels& k, const TDecodedArea& a, std::uint8_t* o, std::int32_t p,
                                      std::uint16_t t) { k.DrawRunsRgb565Keyed(a, o, p, t); },
         [](std::uint16_t w, std::uint8_t, std::uint32_t before, std::uint16_t t) -> std::uint32_t {
             return w == kColorKeyRgb565 ? before : TintRgb565(t, w);
         },
         tints},
        // Over the background, what the rows held before is never read.
        {"BlendRunsArgb4444OverBackground", 2,
         [](const TPixelRowKernels& k, const TDecodedArea& a, std::uint8_t* o, std::int32_t p, std::uint16_t t) {
             k.BlendRunsArgb4444OverBackground(a, o, p, t, kRunsBackground);
         },
         [](std::uint16_t w, std::uint8_t, std::uint32_t, std::uint16_t t) -> std::uint32_t {
             return Blended(kRunsBackground, [&](std::uint16_t& d) { BlendArgb4444(TintArgb4444(t, w), d); });
         },
         tints},
        {"DrawRunsRgb565KeyedOverBackground", 2,
         [](const TPixelRowKernels& k, const TDecodedArea& a, std::uint8_t* o, std::int32_t p, std::uint16_t t) {
             k.DrawRunsRgb565KeyedOverBackground(a, o, p, t, kRunsBackground);
         },
         [](std::uint16_t w, std::uint8_t, std::uint32_t, std::uint16_t t) -> std::uint32_t {
             return w == kColorKeyRgb565 ? kRunsBackground : TintRgb565(t, w);
         },
         tints},
        {"DrawRunsRgb565Alpha8", 4, [](const TPixelRowKernels& k, const TDecodedArea& a, std::uint8_t* o, std::int32_t p,
                                       std::uint16_t) { k.DrawRunsRgb565Alpha8(a, o, p); },
         [](std::uint16_t w, std::uint8_t alpha, std::uint32_t, std::uint16_t) {
             return Alpha8ToPixel32(alpha) | Rgb565ToPixel32(w);
         },
         untinted, true},
        {"BlendRunsRgb565Alpha8OverBackground", 2,
         [](const TPixelRowKernels& k, const TDecodedArea& a, std::uint8_t* o, std::int32_t p, std::uint16_t t) {
             k.BlendRunsRgb565Alpha8OverBackground(a, o, p, t, kRunsBackground);
         },
         [](std::uint16_t w, std::uint8_t alpha, std::uint32_t, std::uint16_t t) -> std::uint32_t {
             return Blended(kRunsBackground, [&](std::uint16_t& d) { BlendRgb565Alpha8(alpha, TintRgb565(t, w), d); });
         },
         tints, true},
    };
}

void PrintTo(const RunsDrawing& drawing, std::ostream* out) { *out << drawing.Name; }

class DrawRunsTest : public testing::TestWithParam<RunsDrawing> {};

// Every instruction set's direct drawing of a run-length area gives, pixel by pixel, what the
// per-pixel functions make of the decoded words: areas narrower than their stored rows (the
// tile's columns past the frame), odd and one-pixel widths, rows drawn bottom up, streams that
// end early (the rest is the zero word), runs against the row ends, and the area drawn in two
// bands that a run crosses. Drawings with an alpha plane take stretches of alpha 0, 255 and
// between, which fall across the runs. Outside the area nothing changes.
TEST_P(DrawRunsTest, MatchesThePerPixelFunctions) {
    const RunsDrawing& drawing = GetParam();
    std::mt19937 random(7);
    struct Area {
        int Width;
        std::size_t RowLength;
        int Height;
        std::size_t StoredWords;
        bool AgainstRows;  // runs laid against the row ends, else runs of equal words
        bool BottomUp;
    };
    for (const Area shape : {Area{64, 64, 8, 512, false, false}, Area{37, 64, 9, 576, false, false},
                             Area{5, 9, 30, 270, false, true}, Area{64, 64, 8, 300, false, false},
                             Area{1, 1, 40, 40, false, false}, Area{100, 256, 3, 0, false, false},
                             Area{61, 61, 12, 732, true, false}, Area{7, 7, 50, 350, true, true},
                             Area{200, 200, 4, 800, true, false}, Area{45, 48, 10, 480, true, false},
                             Area{33, 33, 9, 200, true, true}}) {
        std::vector<std::uint16_t> words;
        const qvatest::Bytes stream = shape.AgainstRows ? RunsAgainstRows(shape.StoredWords, shape.RowLength, words, random)
                                                        : qvatest::EncodeRle16(words = RunsOfWords(shape.StoredWords, random));
        const std::vector<std::uint8_t> alpha = drawing.AlphaPlane ? rendertest::AlphaInStretches(static_cast<std::size_t>(shape.Height) * shape.RowLength, 40, random)
                                                                   : std::vector<std::uint8_t>{};
        for (const TPixelRowKernels* kernels : PixelRowKernelSets()) {
            for (const std::uint16_t tint : drawing.Tints) {
                constexpr int kLeft = 3;
                const auto bytes = static_cast<int>(drawing.PixelBytes);
                const int rowBytes = bytes * (kLeft + static_cast<int>(shape.RowLength) + 2);
                std::vector<std::uint8_t> pixels(static_cast<std::size_t>(rowBytes) * static_cast<std::size_t>(shape.Height + 2));
                for (auto& byte : pixels) byte = static_cast<std::uint8_t>(random());
                std::vector<std::uint8_t> expected = pixels;
                // The area's row y lies in buffer row y + 1, or counted from the bottom.
                auto at = [&](std::vector<std::uint8_t>& buffer, int y, int x) {
                    const int row = shape.BottomUp ? shape.Height - y : y + 1;
                    return buffer.data() + static_cast<std::ptrdiff_t>(row) * rowBytes + bytes * (kLeft + x);
                };
                for (int y = 0; y < shape.Height; ++y) {
                    for (int x = 0; x < shape.Width; ++x) {
                        const std::size_t i = static_cast<std::size_t>(y) * shape.RowLength + static_cast<std::size_t>(x);
                        std::uint8_t* pixel = at(expected, y, x);
                        std::uint32_t before = 0;
                        std::memcpy(&before, pixel, drawing.PixelBytes);
                        const std::uint32_t after =
                            drawing.Expected(i < words.size() ? words[i] : 0, alpha.empty() ? 0 : alpha[i], before, tint);
                        std::memcpy(pixel, &after, drawing.PixelBytes);
                    }
                }
                TRle16Stream runs(stream);
                const int pitch = shape.BottomUp ? -rowBytes : rowBytes;
                const int firstBand = shape.Height / 2;
                for (const auto& [top, height] : {std::pair{0, firstBand}, std::pair{firstBand, shape.Height - firstBand}}) {
                    TDecodedArea area;
                    area.Left = kLeft;
                    area.Top = top;
                    area.Width = shape.Width;
                    area.Height = height;
                    area.RowLength = shape.RowLength;
                    area.ColourRuns = &runs;
                    if (!alpha.empty()) {
                        area.Pixels = TAreaPixels::Rgb565Alpha8;
                        area.Alpha = std::span(alpha).subspan(static_cast<std::size_t>(top) * shape.RowLength,
                                                              static_cast<std::size_t>(height) * shape.RowLength);
                    }
                    if (height > 0) drawing.Draw(*kernels, area, at(pixels, 0, -kLeft), pitch, tint);
                }
                EXPECT_EQ(pixels, expected) << kernels->Name << ", tint " << tint << ", " << shape.Width << " of "
                                            << shape.RowLength << " x " << shape.Height;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kernels, DrawRunsTest, testing::ValuesIn(RunsDrawings()),
                         [](const testing::TestParamInfo<RunsDrawing>& drawing) { return drawing.param.Name; });

// QVA_KERNELS asks for a set by name; a set the processor does not run gives the widest it
// does below it, and any other text the widest of all.
TEST(ChooseKernels, TakesTheWidestSetNoWiderThanTheOneAsked) {
    auto named = [](const char* name) {
        TPixelRowKernels set = *PixelRowKernelSets().front();
        set.Name = name;
        return set;
    };
    const TPixelRowKernels scalar = named("scalar");
    const TPixelRowKernels sse2 = named("SSE2");
    const TPixelRowKernels avx2 = named("AVX2");
    const std::vector<const TPixelRowKernels*> all = {&scalar, &sse2, &avx2};
    const std::vector<const TPixelRowKernels*> noAvx2 = {&scalar, &sse2};
    struct Case {
        const std::vector<const TPixelRowKernels*>* Supported;
        const char* Asked;
        const TPixelRowKernels* Chosen;
    };
    for (const Case& c : {Case{&all, nullptr, &avx2}, Case{&all, "", &avx2}, Case{&all, "scalar", &scalar},
                          Case{&all, "sse2", &sse2}, Case{&all, "SSE2", &sse2}, Case{&all, "avx2", &avx2},
                          Case{&all, "avx512", &avx2}, Case{&all, "sse", &avx2}, Case{&noAvx2, "avx2", &sse2},
                          Case{&noAvx2, "Scalar", &scalar}, Case{&noAvx2, "fast", &sse2}}) {
        EXPECT_EQ(&ChooseKernels(*c.Supported, c.Asked), c.Chosen) << (c.Asked != nullptr ? c.Asked : "(unset)");
    }
    // The sets this processor runs begin with the scalar one, and the one in use is among them.
    EXPECT_STREQ(PixelRowKernelSets().front()->Name, "scalar");
    EXPECT_NE(std::ranges::find(PixelRowKernelSets(), &PixelRowKernelsInUse()), PixelRowKernelSets().end());
}

}  // namespace
}  // namespace qva
