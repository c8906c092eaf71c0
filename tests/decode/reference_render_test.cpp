// Every renderer, in every drawn format, against the reference renderers: sprite frames whose
// pixels are worked out one by one from the pictures they were built from.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "archive/byte_order.h"
#include "decode/pixel.h"
#include "decode/render.h"
#include "render_fixture.h"
#include "support/sprites.h"

namespace qva::rendertest {
namespace {

using qvatest::DecodedFrame;

constexpr std::uint32_t kBackground = 0x804020;
// What every pixel of a destination holds before the call: cleared, the background, or bytes
// that only a renderer that writes every pixel may leave none of.
using TPixelBytes = std::vector<std::uint8_t>;
const TPixelBytes kCleared32 = {0, 0, 0, 0};
const TPixelBytes kUnwritten32 = {0xA5, 0x5A, 0xC3, 0x3C};
const TPixelBytes kUnwritten16 = {0xA5, 0xC3};

TPixelBytes Rgb565Bytes(std::uint32_t color) {
    TPixelBytes bytes(2);
    PutU16(bytes.data(), ColorToRgb565(color));
    return bytes;
}

struct TSpriteCase {
    std::uint8_t Format;
    int Width;
    int Height;
};

std::string CaseName(const testing::TestParamInfo<TSpriteCase>& info) {
    return "fmt" + std::to_string(info.param.Format) + "_" + std::to_string(info.param.Width) + "x" +
           std::to_string(info.param.Height);
}

// One frame of each drawn format at each size: smaller than a block, a few blocks, a picture
// crossing the 256-pixel tile seams both ways with partial blocks at its edges, and a thin one.
// The widths are even, as the block-alpha format's pairs of alpha bytes need.
std::vector<TSpriteCase> SpriteCases() {
    std::vector<TSpriteCase> cases;
    for (const std::uint8_t format : qvatest::kEveryDrawnFormat) {
        for (const auto& [width, height] : {std::pair{2, 3}, std::pair{64, 48}, std::pair{302, 263}, std::pair{518, 9}})
            cases.push_back({format, width, height});
    }
    return cases;
}

// How a destination's rows lie in memory: the top row first (pitch > 0), or the bottom row
// first, as in the exports' 16-bit bitmaps.
enum class TRowOrder { TopDown, BottomUp };

class ReferenceRender : public testing::TestWithParam<TSpriteCase> {
protected:
    void SetUp() override {
        const TSpriteCase& c = GetParam();
        const qvatest::Picture picture = qvatest::SpritePicture(c.Format, c.Width, c.Height, 1);
        Expected_ = qvatest::ExpectedDecode(c.Format, picture);
        File_ = OpenWithImageSelected(SingleImageArchive(c.Format, {qvatest::MakeFrame(c.Format, picture)}));
        ASSERT_TRUE(File_);
    }

    std::size_t Pixels() const {
        return static_cast<std::size_t>(GetParam().Width) * static_cast<std::size_t>(GetParam().Height);
    }

    // Calls render(topLeft, pitch) on rows whose every pixel holds `fill`, and returns the rows
    // top first.
    template <typename Render>
    std::vector<std::uint8_t> Rendered(const TPixelBytes& fill, TRowOrder order, Render render) const {
        const auto rowBytes = static_cast<std::int32_t>(fill.size()) * GetParam().Width;
        std::vector<std::uint8_t> rows;
        for (std::size_t i = 0; i < Pixels(); ++i) rows.insert(rows.end(), fill.begin(), fill.end());
        const bool bottomUp = order == TRowOrder::BottomUp;
        std::uint8_t* topLeft = rows.data() + (bottomUp ? rows.size() - static_cast<std::size_t>(rowBytes) : 0);
        EXPECT_TRUE(render(topLeft, bottomUp ? -rowBytes : rowBytes));
        if (bottomUp) {
            std::vector<std::uint8_t> topFirst;
            for (std::size_t end = rows.size(); end > 0; end -= static_cast<std::size_t>(rowBytes)) {
                topFirst.insert(topFirst.end(), rows.begin() + static_cast<std::ptrdiff_t>(end - rowBytes),
                                rows.begin() + static_cast<std::ptrdiff_t>(end));
            }
            return topFirst;
        }
        return rows;
    }

    static std::vector<std::uint32_t> Words32(const std::vector<std::uint8_t>& bytes) {
        std::vector<std::uint32_t> words;
        for (std::size_t i = 0; i < bytes.size(); i += 4) words.push_back(LoadU32(bytes.data() + i));
        return words;
    }

    static std::vector<std::uint16_t> Words16(const std::vector<std::uint8_t>& bytes) {
        std::vector<std::uint16_t> words;
        for (std::size_t i = 0; i < bytes.size(); i += 2) words.push_back(LoadU16(bytes.data() + i));
        return words;
    }

    TReadStream& Reader() const { return File_->Reader(); }
    const TFrameTable& Table() const { return *File_->CurrentTable(); }

    DecodedFrame Expected_;
    std::unique_ptr<TQvaFile> File_;
};

TEST_P(ReferenceRender, ThirtyTwoBitsOverAClearedRectangleAndCoveringAnyBytes) {
    const std::vector<std::uint32_t> reference = qvatest::ReferenceRender32(Expected_);
    for (const TRowOrder order : {TRowOrder::TopDown, TRowOrder::BottomUp}) {
        const auto cleared = Rendered(kCleared32, order, [&](std::uint8_t* topLeft, std::int32_t pitch) {
            return RenderFrame32(Reader(), Table(), 0, topLeft, pitch);
        });
        EXPECT_EQ(Words32(cleared), reference) << "RenderFrame32";
        const auto covered = Rendered(kUnwritten32, order, [&](std::uint8_t* topLeft, std::int32_t pitch) {
            return RenderFrame32Covering(Reader(), Table(), 0, topLeft, pitch);
        });
        EXPECT_EQ(Words32(covered), reference) << "RenderFrame32Covering";
    }
}

TEST_P(ReferenceRender, SixteenBitsOverTheBackgroundTintedOrNot) {
    for (const std::uint32_t tint : {0xFFFFFFu, 0x40C0FFu}) {
        const std::vector<std::uint16_t> reference =
            qvatest::ReferenceRender16(Expected_, ColorToRgb565(tint), ColorToRgb565(kBackground));
        for (const TRowOrder order : {TRowOrder::TopDown, TRowOrder::BottomUp}) {
            const auto blended = Rendered(Rgb565Bytes(kBackground), order, [&](std::uint8_t* top, std::int32_t stride) {
                return RenderFrame16(Reader(), Table(), 0, top, stride, tint);
            });
            EXPECT_EQ(Words16(blended), reference) << "RenderFrame16, tint " << tint;
            const auto covered = Rendered(kUnwritten16, order, [&](std::uint8_t* topLeft, std::int32_t stride) {
                return RenderFrame16OverBackground(Reader(), Table(), 0, topLeft, stride, tint, kBackground);
            });
            EXPECT_EQ(Words16(covered), reference) << "RenderFrame16OverBackground, tint " << tint;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sprites, ReferenceRender, testing::ValuesIn(SpriteCases()), CaseName);

}  // namespace
}  // namespace qva::rendertest
