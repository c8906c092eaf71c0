#include "layers/composite_pictures.h"

#include <gtest/gtest.h>

#include <vector>

#include "layers/blend32.h"
#include "support/layer_fixture.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using qvatest::SolidFrame;

struct BlendCase {
    Bytes Source;  // B, G, R, A
    Bytes Destination;
    Bytes Expected;
};

TEST(BlendOver, PaintsBySourceAlpha) {
    const BlendCase cases[] = {
        {{10, 20, 30, 255}, {200, 200, 200, 255}, {10, 20, 30, 255}},  // opaque replaces
        {{10, 20, 30, 0}, {200, 100, 50, 77}, {200, 100, 50, 77}},     // transparent leaves
        {{10, 20, 30, 128}, {0, 0, 0, 0}, {10, 20, 30, 128}},          // over nothing: itself
        // Half over opaque: halfway, opaque.
        {{255, 0, 0, 128}, {0, 0, 255, 255}, {128, 0, 127, 255}},
        // Half over half: alpha 0.5 + 0.5 * 0.5 = 0.75; the source has 2/3 of the colour.
        {{255, 0, 0, 128}, {0, 255, 0, 128}, {170, 85, 0, 192}},
    };
    for (const BlendCase& c : cases) {
        Bytes destination = c.Destination;
        qva::BlendOver(c.Source.data(), destination.data(), 1);
        EXPECT_EQ(destination, c.Expected) << int(c.Source[3]) << " over " << int(c.Destination[3]);
    }
}

// Layer a: a red 2 x 2 frame around the reference point, then a red 1 x 1 one far right; layer
// b: a blue 1 x 1 frame on the reference point's pixel, over a.
class CompositePicturesTest : public testing::Test {
protected:
    CompositePicturesTest()
        : A(qvatest::MakeOneImageLayer({{2, 2, -1, -1, qvatest::kRed}, {1, 1, 5, 0, qvatest::kRed}})),
          B(qvatest::MakeOneImageLayer({{1, 1, 0, 0, qvatest::kBlue}})) {}

    std::vector<qva::TMyImage*> Layers() { return {&A.Layer, &B.Layer}; }

    static std::uint32_t At(const Bytes& pixels, int width, int x, int y) {
        const std::size_t at = 4 * static_cast<std::size_t>(y * width + x);
        return std::uint32_t{pixels[at + 3]} << 24 | std::uint32_t{pixels[at + 2]} << 16 | std::uint32_t{pixels[at + 1]} << 8 |
               pixels[at];
    }

    static Bytes Draw(const qva::TPictureSet& set, std::size_t index) {
        // The drawer works in the room after the picture's pixels.
        const std::size_t pictureBytes = 4 * static_cast<std::size_t>(set.Pictures[index].Width * set.Pictures[index].Height);
        EXPECT_GT(set.Bytes(index), pictureBytes);
        Bytes pixels(set.Bytes(index), 0);
        set.NewDrawer()->Draw(index, pixels);
        pixels.resize(pictureBytes);
        return pixels;
    }

    qvatest::OneImageLayer A;
    qvatest::OneImageLayer B;
};

TEST_F(CompositePicturesTest, RowsStackTheLayersOnTheirOwnCanvas) {
    const auto layers = Layers();
    const qva::TPictureSet set = qva::CompositePictures(layers, {qva::TColourRange::Full, qva::TCanvasMode::Frame}, "walk");
    ASSERT_EQ(set.Pictures.size(), 2u);
    EXPECT_EQ(set.GroupNames, std::vector<std::string>{"walk"});
    EXPECT_EQ(set.Pictures[0].Name, "0");
    EXPECT_EQ(set.Pictures[0].Width, 2);
    EXPECT_EQ(set.Pictures[0].Height, 2);
    EXPECT_EQ(set.Pictures[0].Reference, (qva::TCanvasPoint{1, 1}));
    const Bytes row0 = Draw(set, 0);
    EXPECT_EQ(At(row0, 2, 0, 0), qvatest::kRed);
    EXPECT_EQ(At(row0, 2, 1, 1), qvatest::kBlue);  // b over a, full blue
    // Row 1 is layer a's far frame alone.
    EXPECT_EQ(set.Pictures[1].Width, 1);
    EXPECT_EQ(set.Pictures[1].Reference, (qva::TCanvasPoint{-5, 0}));
    EXPECT_EQ(At(Draw(set, 1), 1, 0, 0), qvatest::kRed);
}

TEST_F(CompositePicturesTest, ImageCanvasIsTheCompositeCanvasOfEveryRow) {
    const auto layers = Layers();
    const qva::TPictureSet set = qva::CompositePictures(layers, {qva::TColourRange::Stored, qva::TCanvasMode::Image}, "walk");
    for (const qva::TPictureInfo& picture : set.Pictures) {
        EXPECT_EQ(picture.Width, 7);
        EXPECT_EQ(picture.Height, 2);
        EXPECT_EQ(picture.Reference, (qva::TCanvasPoint{1, 1}));
    }
    const Bytes row1 = Draw(set, 1);
    EXPECT_EQ(At(row1, 7, 6, 1), 0xFFF80000u);  // the stored 5 bits of red
    EXPECT_EQ(At(row1, 7, 0, 0), 0u);
    EXPECT_EQ(A.Archive->CurrentImage(), -1);
}

}  // namespace
