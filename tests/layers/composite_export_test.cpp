#include "layers/composite_export.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "archive/errors.h"
#include "decode/pixel.h"
#include "support/case_names.h"
#include "support/temp_dir.h"
#include "support/image_files.h"
#include "support/layer_fixture.h"

namespace {

using Result = qva::TCompositeExportResult;
using qvatest::Bmp;
using qvatest::ReadBmp;
using qvatest::ReadTga;
using qvatest::Tga;

using qva::TMyImage;
using qvatest::SolidFrame;
using qvatest::kBlue;
using qvatest::kBlue565;
using qvatest::kRed;
using qvatest::kRed565;
using qvatest::kWhite;
using qvatest::kWhite565;

// White, so BMP pixels that no frame covers read back as kWhite565. The TGA export takes no
// background and leaves them 0.
constexpr std::uint32_t kBackground = 0xFFFFFF;

struct NameCase {
    const char* Name;
    int Entries;
    const char* Stem;
    const char* First;
    const char* Last;
};

class CompositeFileNamesTest : public testing::TestWithParam<NameCase> {};

// The number of digits comes from the count, not the highest index: ten entries end at 9 but still
// get two digits. The front and back checks rely on Names() listing files in name order, which the
// padding makes equal to row order.
TEST_P(CompositeFileNamesTest, PadRowsToTheDigitsOfTheEntryCount) {
    const NameCase& c = GetParam();
    auto fixture = qvatest::MakeOneImageLayer(std::vector<SolidFrame>(static_cast<std::size_t>(c.Entries)));
    qvatest::TempDir dir;
    EXPECT_EQ(qva::SaveCompositeBmp(dir.File(c.Stem), fixture.Layer, kBackground, {}), Result::Written);
    const std::vector<std::string> names = dir.Names();
    ASSERT_EQ(names.size(), static_cast<std::size_t>(c.Entries));
    EXPECT_EQ(names.front(), c.First);
    EXPECT_EQ(names.back(), c.Last);
}

INSTANTIATE_TEST_SUITE_P(Counts, CompositeFileNamesTest,
                         testing::Values(NameCase{"TwoDigits", 12, "walk", "walk_00.bmp", "walk_11.bmp"},
                                         NameCase{"OneDigit", 9, "walk", "walk_0.bmp", "walk_8.bmp"},
                                         NameCase{"ThreeDigits", 100, "walk", "walk_000.bmp", "walk_099.bmp"},
                                         NameCase{"StemWithExtension", 10, "walk.bmp", "walk.bmp_00.bmp",
                                                  "walk.bmp_09.bmp"},
                                         NameCase{"ChineseStem", 1, "步行", "步行_0.bmp", "步行_0.bmp"}),
                         qvatest::CaseName());

// Layer a ends after row 2, so rows 3 and 4 show b alone on background. Their canvas is still 4 x
// 4.
TEST(StackedComposite, WritesEveryRowOfTheLongestLayer) {
    auto a = qvatest::MakeOneImageLayer(std::vector<SolidFrame>(3, {4, 4, 0, 0, kRed}));
    auto b = qvatest::MakeOneImageLayer(std::vector<SolidFrame>(5, {2, 2, 1, 1, kBlue}));
    TMyImage* const layers[] = {&a.Layer, &b.Layer};
    qvatest::TempDir dir;
    ASSERT_EQ(qva::SaveStackedComposite(dir.File("walk"), layers, kBackground), Result::Written);
    EXPECT_EQ(dir.Names(),
              (std::vector<std::string>{"walk_0.bmp", "walk_1.bmp", "walk_2.bmp", "walk_3.bmp", "walk_4.bmp"}));
    for (int row = 0; row < 5; ++row) {
        const Bmp bmp = ReadBmp(dir.File("walk_" + std::to_string(row) + ".bmp"));
        ASSERT_EQ(bmp.Width, 4);
        ASSERT_EQ(bmp.Height, 4);
        EXPECT_EQ(bmp.At(0, 0), row < 3 ? kRed565 : kWhite565) << row;
        EXPECT_EQ(bmp.At(1, 1), kBlue565) << row;
    }
}

// A placeholder has no frame and so gives no canvas size. When a layer holds nothing else, all
// three exports return Empty and create no file.
TEST(StackedComposite, WritesNothingWithoutAContributingFrame) {
    qvatest::ArchiveBuilder builder;
    builder.AddEmptySlot();
    auto archive = qvatest::OpenArchive(builder);
    TMyImage placeholders;
    qva::AppendImage(placeholders, *archive, 0);
    TMyImage* const layers[] = {&placeholders};
    qvatest::TempDir dir;
    EXPECT_EQ(qva::SaveStackedComposite(dir.File("walk"), layers, kBackground), Result::Empty);
    EXPECT_EQ(qva::SaveCompositeBmp(dir.File("walk"), placeholders, kBackground, {}), Result::Empty);
    EXPECT_EQ(qva::SaveCompositeTga(dir.File("walk"), placeholders, {}), Result::Empty);
    EXPECT_TRUE(dir.Names().empty());
}

TEST(PerLayerComposite, BmpIsTintedAndTgaKeepsTheStoredColours) {
    auto fixture = qvatest::MakeOneImageLayer({{2, 1, 0, 0, kWhite}});
    fixture.Layer.Tint = 0x0000FF;  // red
    qvatest::TempDir dir;
    qva::SaveCompositeBmp(dir.File("walk"), fixture.Layer, kBackground, {});
    qva::SaveCompositeTga(dir.File("walk"), fixture.Layer, {});

    const std::uint16_t tinted = qva::TintRgb565(qva::ColorToRgb565(0x0000FF), kWhite565);
    // If the tint left white unchanged, the BMP check below would prove nothing.
    ASSERT_NE(tinted, kWhite565);
    EXPECT_EQ(ReadBmp(dir.File("walk_0.bmp")).Pixels, (std::vector<std::uint16_t>{tinted, tinted}));
    // White was stored in 5, 6 and 5 bits, so it comes back as F8, FC, F8 with full alpha.
    EXPECT_EQ(ReadTga(dir.File("walk_0.tga")).Pixels, (std::vector<std::uint32_t>{0xFFF8FCF8, 0xFFF8FCF8}));
}

// Entry 0 a 4 x 4 frame, entry 1 the placeholder of an empty slot, entry 2 a 1 x 1 frame
// away from it: every file has the layer's 6 x 6 canvas.
class PlaceholderLayerTest : public testing::Test {
protected:
    // The first frame covers 0 to 3 both ways and the last pixel sits at (5, 5), hence 6 x 6; the
    // placeholder adds nothing.
    void SetUp() override {
        qvatest::ArchiveBuilder builder;
        qvatest::AddSolidImage(builder, {{4, 4, 0, 0, kRed}});
        builder.AddEmptySlot();
        qvatest::AddSolidImage(builder, {{1, 1, 5, 5, kBlue}});
        Archive = qvatest::OpenArchive(builder, "/data/walk.qva");
        for (int image = 0; image < 3; ++image) qva::AppendImage(Layer, *Archive, image);
    }

    // Layer's entries point to this archive. Declared first, it is destroyed after Layer.
    std::unique_ptr<qva::TQvaFile> Archive;
    TMyImage Layer;
    qvatest::TempDir Dir;
};

// The placeholder gets a file of its own because other entries supply a canvas, so file numbers
// keep matching rows.
TEST_F(PlaceholderLayerTest, BmpFilesShareTheCanvasAndThePlaceholderIsBackground) {
    qva::SaveCompositeBmp(Dir.File("walk"), Layer, kBackground, {});
    EXPECT_EQ(Dir.Names(), (std::vector<std::string>{"walk_0.bmp", "walk_1.bmp", "walk_2.bmp"}));
    const Bmp first = ReadBmp(Dir.File("walk_0.bmp"));
    const Bmp placeholder = ReadBmp(Dir.File("walk_1.bmp"));
    const Bmp last = ReadBmp(Dir.File("walk_2.bmp"));
    for (const Bmp* bmp : {&first, &placeholder, &last}) {
        EXPECT_EQ(bmp->Width, 6);
        EXPECT_EQ(bmp->Height, 6);
    }
    EXPECT_EQ(placeholder.Pixels, std::vector<std::uint16_t>(36, kWhite565));
    EXPECT_EQ(first.At(3, 3), kRed565);
    EXPECT_EQ(first.At(5, 5), kWhite565);
    EXPECT_EQ(last.At(5, 5), kBlue565);
    EXPECT_EQ(last.At(0, 0), kWhite565);
}

TEST_F(PlaceholderLayerTest, TgaFilesShareTheCanvasAndThePlaceholderIsTransparent) {
    qva::SaveCompositeTga(Dir.File("walk"), Layer, {});
    EXPECT_EQ(Dir.Names(), (std::vector<std::string>{"walk_0.tga", "walk_1.tga", "walk_2.tga"}));
    const Tga placeholder = ReadTga(Dir.File("walk_1.tga"));
    EXPECT_EQ(placeholder.Pixels, std::vector<std::uint32_t>(36, 0));
    EXPECT_EQ(placeholder.Id, "\"\" I:0 F:1 X:0 Y:0 W:6 H:6 ");
    const Tga last = ReadTga(Dir.File("walk_2.tga"));
    EXPECT_EQ(last.Width, 6);
    EXPECT_EQ(last.Height, 6);
    // Opaque blue in its five stored bits, F8; uncovered pixels are 0, alpha included.
    EXPECT_EQ(last.At(5, 5), 0xFF0000F8u);
    EXPECT_EQ(last.At(0, 0), 0u);
}

TEST_F(PlaceholderLayerTest, EntriesOfAClosedArchiveGiveNoFile) {
    qva::TLayerList layers;
    layers.push_back(std::make_unique<TMyImage>(Layer));
    auto other = qvatest::MakeOneImageLayer({{2, 2, 0, 0, kBlue}});
    layers[0]->Frames.insert(layers[0]->Frames.begin() + 1, other.Layer.Frames[0]);
    qva::DetachArchive(layers, Archive.get(), nullptr);
    Archive.reset();

    qva::SaveCompositeBmp(Dir.File("walk"), *layers[0], kBackground, {});
    qva::SaveCompositeTga(Dir.File("walk"), *layers[0], {});
    EXPECT_EQ(Dir.Names(), (std::vector<std::string>{"walk_1.bmp", "walk_1.tga"}));
    EXPECT_EQ(ReadBmp(Dir.File("walk_1.bmp")).Width, 2);
}

// Each file makes two calls, before and after writing, both with the full path. The second one's
// return value decides whether to go on: after file 0 there are 2 calls and 2 < 4 holds, after
// file 1 there are 4 and the export stops. Files already written stay.
TEST_F(PlaceholderLayerTest, ProgressReportsEachFileAndCanStop) {
    std::vector<std::string> calls;
    qva::TCompositeProgress progress{
        [&](const std::string& name) { calls.push_back("writing " + name); },
        [&](const std::string& name) {
            calls.push_back("written " + name);
            return calls.size() < 4;
        }};
    EXPECT_EQ(qva::SaveCompositeBmp(Dir.File("walk"), Layer, kBackground, progress), Result::Stopped);
    const std::string prefix = Dir.File("walk");
    EXPECT_EQ(calls, (std::vector<std::string>{"writing " + prefix + "_0.bmp", "written " + prefix + "_0.bmp",
                                               "writing " + prefix + "_1.bmp", "written " + prefix + "_1.bmp"}));
    EXPECT_EQ(Dir.Names(), (std::vector<std::string>{"walk_0.bmp", "walk_1.bmp"}));
}

TEST_F(PlaceholderLayerTest, AFileThatCannotBeWrittenEndsTheExportThere) {
    // A directory under the second file's name makes that write fail. The export keeps walk_0.bmp
    // and does not go on to walk_2.bmp.
    std::filesystem::create_directory(Dir.File("walk_1.bmp"));
    EXPECT_THROW(qva::SaveCompositeBmp(Dir.File("walk"), Layer, kBackground, {}), qva::Error);
    EXPECT_EQ(Dir.Names(), (std::vector<std::string>{"walk_0.bmp", "walk_1.bmp"}));
    EXPECT_TRUE(std::filesystem::is_directory(Dir.File("walk_1.bmp")));
}

TEST(PerLayerComposite, TgaIdTextCarriesTheCanvasExtents) {
    auto fixture = qvatest::MakeOneImageLayer(std::vector<SolidFrame>(4, {120, 130, -40, -95, kRed}));
    qvatest::TempDir dir;
    qva::SaveCompositeTga(dir.File("walk"), fixture.Layer, {});
    // X and Y are the frame offsets with the sign turned, -40 and -95 giving 40 and 95: how far
    // the canvas reaches left of and above the reference point. F is the row.
    EXPECT_EQ(ReadTga(dir.File("walk_3.tga")).Id, "\"\" I:0 F:3 X:40 Y:95 W:120 H:130 ");
}

}  // namespace
