#include "decode/pixel_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "archive/formats.h"
#include "decode/frame_payload.h"
#include "decode/pixel.h"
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
// repeats and literals of every length around the 16 pixels a short piece stores at once.
std::vector<std::uint16_t> RunsOfWords(std::size_t count, std::mt19937& random) {
    std::vector<std::uint16_t> words;
    while (words.size() < count) {
        const std::size_t run = 1 + random() % 40;
        const auto word = static_cast<std::uint16_t>(random());
        for (std::size_t i = 0; i < run && words.size() < count; ++i) {
            words.push_back(random() % 2 == 0 ? word : static_cast<std::uint16_t>(random()));
        }
    }
    return words;
}

// Every instruction set's direct drawing of a run-length area into 32-bit rows gives the row
// kernels' widening of the decoded words: areas narrower than their stored rows (the tile's
// columns past the frame), streams that end early (the rest is the zero word), and rows that
// are the end of the buffer. Outside the area nothing changes.
TEST(DrawRuns32, MatchesTheWideningOfTheDecodedWords) {
    std::mt19937 random(7);
    struct Area {
        int Width;
        std::size_t RowLength;
        int Height;
        std::size_t StoredWords;
    };
    for (const Area shape : {Area{64, 64, 8, 512}, Area{37, 64, 9, 576}, Area{5, 9, 30, 270}, Area{64, 64, 8, 300},
                             Area{1, 1, 40, 40}, Area{100, 256, 3, 0}}) {
        const std::vector<std::uint16_t> words = RunsOfWords(shape.StoredWords, random);
        const qvatest::Bytes stream = qvatest::EncodeRle16(words);
        for (const TPixelRowKernels* kernels : PixelRowKernelSets()) {
            for (const bool keyed : {false, true}) {
                constexpr int kLeft = 3;
                const int pitch = 4 * (kLeft + static_cast<int>(shape.RowLength) + 2);
                std::vector<std::uint8_t> pixels(static_cast<std::size_t>(pitch) * static_cast<std::size_t>(shape.Height + 1), 0xA5);
                std::vector<std::uint8_t> expected = pixels;
                for (int y = 0; y < shape.Height; ++y) {
                    for (int x = 0; x < shape.Width; ++x) {
                        const std::size_t at = static_cast<std::size_t>(y) * shape.RowLength + static_cast<std::size_t>(x);
                        const std::uint16_t word = at < words.size() ? words[at] : 0;
                        const std::uint32_t pixel =
                            keyed ? 0xFF000000u | Rgb565ToPixel32(word) : ((word & 0xF000u) << 16) | Rgb4ToPixel32(word);
                        std::memcpy(expected.data() + static_cast<std::size_t>(pitch) * static_cast<std::size_t>(y + 1) +
                                        4 * static_cast<std::size_t>(kLeft + x),
                                    &pixel, sizeof pixel);
                    }
                }
                TRle16Stream runs(stream);
                TDecodedArea area;
                area.Pixels = keyed ? TAreaPixels::Rgb565Keyed : TAreaPixels::Argb4444;
                area.Left = kLeft;
                area.Top = 1;
                area.Width = shape.Width;
                area.Height = shape.Height;
                area.RowLength = shape.RowLength;
                area.ColourRuns = &runs;
                (keyed ? kernels->DrawRunsRgb565Opaque : kernels->DrawRunsArgb4444)(area, pixels.data(), pitch);
                EXPECT_EQ(pixels, expected) << kernels->Name << (keyed ? " RGB565" : " ARGB4444") << ", " << shape.Width
                                            << " of " << shape.RowLength << " x " << shape.Height;
            }
        }
    }
}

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
