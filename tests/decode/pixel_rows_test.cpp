#include "decode/pixel_rows.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "archive/formats.h"
#include "decode/pixel.h"

namespace qva {
namespace {

// A row of decoded pixels in which the values the kernels treat specially (alpha 0, 15 and 255,
// the colour key) are common, and an output row at an odd address.
struct RowInput {
    std::vector<std::uint16_t> Colours;
    std::vector<std::uint8_t> Alpha;
    std::vector<std::uint8_t> Output;  // one spare byte in front, so rows start unaligned

    std::uint8_t* Row() { return Output.data() + 1; }
};

RowInput RandomRow(std::size_t count, std::mt19937& random) {
    RowInput input;
    input.Output.resize(1 + 4 * count);
    for (auto& byte : input.Output) byte = static_cast<std::uint8_t>(random());
    for (std::size_t i = 0; i < count; ++i) {
        std::uint16_t colour = static_cast<std::uint16_t>(random());
        switch (random() % 4) {
            case 0: colour &= 0x0FFF; break;  // alpha nibble 0
            case 1: colour |= 0xF000; break;  // alpha nibble 15
            case 2: colour = kColorKeyRgb565; break;
            default: break;
        }
        const std::uint8_t alphaChoices[] = {0, 255, static_cast<std::uint8_t>(random())};
        input.Colours.push_back(colour);
        input.Alpha.push_back(alphaChoices[random() % 3]);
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
    std::function<void(RowInput&, std::size_t count, std::uint16_t tint)> Run;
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
        {"WidenRowArgb4444", [](RowInput& in, std::size_t n, std::uint16_t) { WidenRowArgb4444(in.Colours.data(), in.Row(), n); },
         4,
         [](const RowInput& in, std::size_t i, std::uint32_t, std::uint16_t) {
             return ((in.Colours[i] & 0xF000u) << 16) | Rgb4ToPixel32(in.Colours[i]);
         }},
        {"WidenRowArgb4444Alpha8",
         [](RowInput& in, std::size_t n, std::uint16_t) {
             WidenRowArgb4444Alpha8(in.Colours.data(), in.Alpha.data(), in.Row(), n);
         },
         4,
         [](const RowInput& in, std::size_t i, std::uint32_t, std::uint16_t) {
             return Alpha8ToPixel32(in.Alpha[i]) | Rgb4ToPixel32(in.Colours[i]);
         }},
        {"WidenRowRgb565Alpha8",
         [](RowInput& in, std::size_t n, std::uint16_t) {
             WidenRowRgb565Alpha8(in.Colours.data(), in.Alpha.data(), in.Row(), n);
         },
         4,
         [](const RowInput& in, std::size_t i, std::uint32_t, std::uint16_t) {
             return Alpha8ToPixel32(in.Alpha[i]) | Rgb565ToPixel32(in.Colours[i]);
         }},
        {"WidenRowRgb565Opaque",
         [](RowInput& in, std::size_t n, std::uint16_t) { WidenRowRgb565Opaque(in.Colours.data(), in.Row(), n); }, 4,
         [](const RowInput& in, std::size_t i, std::uint32_t, std::uint16_t) {
             return 0xFF000000u | Rgb565ToPixel32(in.Colours[i]);
         }},
        {"BlendRowArgb4444",
         [](RowInput& in, std::size_t n, std::uint16_t tint) { BlendRowArgb4444(in.Colours.data(), in.Row(), n, tint); },
         2,
         [](const RowInput& in, std::size_t i, std::uint32_t before, std::uint16_t tint) -> std::uint32_t {
             return Blended(before, [&](std::uint16_t& d) { BlendArgb4444(TintArgb4444(tint, in.Colours[i]), d); });
         }},
        {"BlendRowArgb4444Alpha8",
         [](RowInput& in, std::size_t n, std::uint16_t tint) {
             BlendRowArgb4444Alpha8(in.Colours.data(), in.Alpha.data(), in.Row(), n, tint);
         },
         2,
         [](const RowInput& in, std::size_t i, std::uint32_t before, std::uint16_t tint) -> std::uint32_t {
             return Blended(before, [&](std::uint16_t& d) {
                 BlendArgb4444Alpha8(in.Alpha[i], TintArgb4444(tint, in.Colours[i]), d);
             });
         }},
        {"BlendRowRgb565Alpha8",
         [](RowInput& in, std::size_t n, std::uint16_t tint) {
             BlendRowRgb565Alpha8(in.Colours.data(), in.Alpha.data(), in.Row(), n, tint);
         },
         2,
         [](const RowInput& in, std::size_t i, std::uint32_t before, std::uint16_t tint) -> std::uint32_t {
             return Blended(before, [&](std::uint16_t& d) {
                 BlendRgb565Alpha8(in.Alpha[i], TintRgb565(tint, in.Colours[i]), d);
             });
         }},
        {"DrawRowRgb565Keyed",
         [](RowInput& in, std::size_t n, std::uint16_t tint) { DrawRowRgb565Keyed(in.Colours.data(), in.Row(), n, tint); },
         2,
         [](const RowInput& in, std::size_t i, std::uint32_t before, std::uint16_t tint) -> std::uint32_t {
             return in.Colours[i] == kColorKeyRgb565 ? before : TintRgb565(tint, in.Colours[i]);
         }},
    };
}

void PrintTo(const KernelCase& kernel, std::ostream* out) { *out << kernel.Name; }

class PixelRowsTest : public testing::TestWithParam<KernelCase> {};

// Row lengths around the eight pixels a vector step takes, and tints with the special values
// 0 and white, single channels at full strength and a plain colour.
TEST_P(PixelRowsTest, MatchesThePerPixelFunctions) {
    const KernelCase& kernel = GetParam();
    std::mt19937 random(2024);
    for (std::size_t count : {1, 7, 8, 9, 16, 23, 64}) {
        for (std::uint16_t tint : {0x0000, 0xFFFF, 0xF800, 0x07E0, 0x001F, 0x8410, 0x5283, 0x0001}) {
            RowInput input = RandomRow(count, random);
            const std::vector<std::uint8_t> before = input.Output;
            kernel.Run(input, count, tint);
            for (std::size_t i = 0; i < count; ++i) {
                const std::uint8_t* beforeRow = before.data() + 1;
                const std::uint32_t previous =
                    kernel.PixelBytes == 4 ? PixelAt(beforeRow, i) : WordAt(beforeRow, i);
                const std::uint32_t got = kernel.PixelBytes == 4 ? PixelAt(input.Row(), i) : WordAt(input.Row(), i);
                ASSERT_EQ(got, kernel.Expected(input, i, previous, tint))
                    << "pixel " << i << " of " << count << ", tint " << tint;
            }
            // Nothing past the row is touched.
            const std::size_t end = 1 + kernel.PixelBytes * count;
            EXPECT_TRUE(std::equal(input.Output.begin() + static_cast<std::ptrdiff_t>(end), input.Output.end(),
                                   before.begin() + static_cast<std::ptrdiff_t>(end)));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kernels, PixelRowsTest, testing::ValuesIn(Kernels()),
                         [](const testing::TestParamInfo<KernelCase>& kernel) { return kernel.param.Name; });

}  // namespace
}  // namespace qva
