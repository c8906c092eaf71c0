#include "layers/layer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "archive/errors.h"
#include "imagefile/sink.h"
#include "layers/range_text.h"
#include "support/case_names.h"
#include "support/hostile_archives.h"
#include "support/scoped_budgets.h"
#include "support/temp_dir.h"
#include "support/layer_fixture.h"

namespace {

using qva::TMyFrame;
using qva::TMyImage;

// Leaves the archive out of the pairs, so a test that mixes archives has to check Archive
// separately, as the DetachArchive test does.
std::vector<std::pair<int, int>> ImageAndFrame(const TMyImage& layer) {
    std::vector<std::pair<int, int>> result;
    for (const TMyFrame& entry : layer.Frames) result.emplace_back(entry.ImageIndex, entry.FrameIndex);
    return result;
}

// Ten images; image i has i % 3 + 1 frames, image 7 is an empty slot.
std::unique_ptr<qva::TQvaFile> TenImageArchive() {
    qvatest::ArchiveBuilder builder;
    for (int image = 0; image < 10; ++image) {
        if (image == 7) {
            builder.AddEmptySlot();
        } else {
            qvatest::AddSolidImage(builder, std::vector<qvatest::SolidFrame>(static_cast<std::size_t>(image % 3 + 1)));
        }
    }
    return qvatest::OpenArchive(builder);
}

TEST(AppendImage, AddsEveryFrameAndAPlaceholderForAnEmptySlot) {
    qvatest::ArchiveBuilder builder;
    qvatest::AddSolidImage(builder, std::vector<qvatest::SolidFrame>(12));
    builder.AddEmptySlot();
    auto archive = qvatest::OpenArchive(builder);

    TMyImage layer;
    qva::AppendImage(layer, *archive, 0);
    ASSERT_EQ(layer.Count(), 12);
    for (int frame = 0; frame < 12; ++frame) {
        EXPECT_EQ(layer.Frames[frame].Archive, archive.get());
        EXPECT_EQ(layer.Frames[frame].ImageIndex, 0);
        EXPECT_EQ(layer.Frames[frame].FrameIndex, frame);
    }

    // The second append goes behind the first, so the placeholder lands at index 12. Its frame
    // number -1 stands for no frame, yet the empty slot still takes a row.
    qva::AppendImage(layer, *archive, 1);
    ASSERT_EQ(layer.Count(), 13);
    EXPECT_EQ(layer.Frames[12].Archive, archive.get());
    EXPECT_EQ(layer.Frames[12].ImageIndex, 1);
    EXPECT_EQ(layer.Frames[12].FrameIndex, -1);
}

TEST(AppendFrames, AddsTheGivenFramesInOrder) {
    auto archive = TenImageArchive();
    TMyImage layer;
    const std::int32_t frames[] = {0, 2};
    // Image 5 has three frames (5 % 3 + 1), so 0 and 2 skip the middle one.
    qva::AppendFrames(layer, *archive, 5, frames);
    EXPECT_EQ(ImageAndFrame(layer), (std::vector<std::pair<int, int>>{{5, 0}, {5, 2}}));
}

TEST(DetachArchive, LeavesTheEntriesWithTheFileTheyCameFrom) {
    auto first = TenImageArchive();
    auto second = TenImageArchive();
    qva::TLayerList layers;
    for (int i = 0; i < 2; ++i) {
        layers.push_back(std::make_unique<TMyImage>());
        qva::AppendImage(*layers.back(), *first, 1);
        qva::AppendImage(*layers.back(), *second, 0);
    }
    const auto kept = std::make_shared<const qva::TMissingArchive>(qva::TMissingArchive{{}, "/data/first.qva"});
    EXPECT_EQ(qva::DetachArchive(layers, first.get(), kept), 4u);
    EXPECT_EQ(qva::DetachArchive(layers, first.get(), kept), 0u);
    EXPECT_EQ(qva::DetachArchive(layers, nullptr, kept), 0u) << "entries without an archive stay as they are";
    for (const auto& layer : layers) {
        ASSERT_EQ(layer->Count(), 3);
        EXPECT_EQ(layer->Frames[0].Archive, nullptr);
        EXPECT_EQ(layer->Frames[1].Missing, kept);
        EXPECT_EQ(layer->Frames[2].Archive, second.get());
        EXPECT_EQ(layer->Frames[2].Missing, nullptr);
        EXPECT_EQ(ImageAndFrame(*layer), (std::vector<std::pair<int, int>>{{1, 0}, {1, 1}, {0, 0}}));
    }
}

struct RangeCase {
    const char* Name;
    const char* Text;
    std::optional<std::pair<int, int>> Range;
};

class RangeTextTest : public testing::TestWithParam<RangeCase> {};

TEST_P(RangeTextTest, Parses) {
    const auto range = qva::ParseRangeText(GetParam().Text);
    ASSERT_EQ(range.has_value(), GetParam().Range.has_value());
    if (range) {
        EXPECT_EQ(range->Low, GetParam().Range->first);
        EXPECT_EQ(range->High, GetParam().Range->second);
    }
}

// The high number may be negative but the low one may not, though +2 is accepted. A low above the
// high still parses, so the caller has to deal with it. 2147483647 is the last value taken;
// 2147483648 is refused, not wrapped around.
INSTANTIATE_TEST_SUITE_P(
    Texts, RangeTextTest,
    testing::Values(RangeCase{"Plain", "3-5", std::pair{3, 5}}, RangeCase{"Spaced", " 3 - 5 ", std::pair{3, 5}},
                    RangeCase{"ControlCharactersAsSpace", "\t3\n-\r5\x01", std::pair{3, 5}},
                    RangeCase{"ThreeDigits", "100 - 200", std::pair{100, 200}},
                    RangeCase{"Descending", "5 - 3", std::pair{5, 3}},
                    RangeCase{"Signs", "+2 - -4", std::pair{2, -4}},
                    RangeCase{"LargestInt32", "0-2147483647", std::pair{0, 2147483647}},
                    RangeCase{"NoDash", "3", std::nullopt}, RangeCase{"NoHigh", "3-", std::nullopt},
                    RangeCase{"NegativeLow", "-1 - 3", std::nullopt}, RangeCase{"Empty", "", std::nullopt},
                    RangeCase{"DashOnly", "-", std::nullopt}, RangeCase{"Letter", "a-3", std::nullopt},
                    RangeCase{"TwoNumbersBeforeDash", "3 4-5", std::nullopt},
                    RangeCase{"TwoDashes", "3-5-7", std::nullopt}, RangeCase{"Hexadecimal", "0x3-5", std::nullopt},
                    RangeCase{"PastInt32", "0-2147483648", std::nullopt},
                    RangeCase{"TwoSigns", "+-3-5", std::nullopt}, RangeCase{"SpaceAfterSign", "+ 3-5", std::nullopt}),
    qvatest::CaseName());

// Result is needed beside Entries because an empty list has three meanings: a range with nothing
// in it, an image past the end, or text that is no range.
struct RangeAddCase {
    const char* Name;
    const char* Text;
    qva::TRangeAddResult Result;
    std::vector<std::pair<int, int>> Entries;
};

class AppendImageRangeTest : public testing::TestWithParam<RangeAddCase> {};

TEST_P(AppendImageRangeTest, AppendsAllFramesOfEachImage) {
    auto archive = TenImageArchive();
    TMyImage layer;
    EXPECT_EQ(qva::AppendImageRange(layer, *archive, GetParam().Text), GetParam().Result);
    EXPECT_EQ(ImageAndFrame(layer), GetParam().Entries);
}

// Images 3, 4 and 5 have 1, 2 and 3 frames, which makes six entries. 3 - 10 adds nothing, although
// images 3 to 9 exist, so a range is taken whole or not at all. A high below the low, even -1,
// counts as Appended with no entries.
INSTANTIATE_TEST_SUITE_P(
    Ranges, AppendImageRangeTest,
    testing::Values(
        RangeAddCase{"ThreeImages", "3-5", qva::TRangeAddResult::Appended,
                     {{3, 0}, {4, 0}, {4, 1}, {5, 0}, {5, 1}, {5, 2}}},
        RangeAddCase{"EmptySlotAsPlaceholder", " 6 - 8 ", qva::TRangeAddResult::Appended,
                     {{6, 0}, {7, -1}, {8, 0}, {8, 1}, {8, 2}}},
        RangeAddCase{"OneImage", "9-9", qva::TRangeAddResult::Appended, {{9, 0}}},
        RangeAddCase{"Descending", "5 - 3", qva::TRangeAddResult::Appended, {}},
        RangeAddCase{"PastTheLastImage", "3 - 10", qva::TRangeAddResult::OutOfRange, {}},
        RangeAddCase{"NegativeHigh", "2 - -1", qva::TRangeAddResult::Appended, {}},
        RangeAddCase{"NoDash", "3", qva::TRangeAddResult::NotARange, {}},
        RangeAddCase{"NoHigh", "3-", qva::TRangeAddResult::NotARange, {}},
        RangeAddCase{"NegativeLow", "-1 - 3", qva::TRangeAddResult::NotARange, {}}),
    qvatest::CaseName());

// Image-table entries that all name one image of many frames: every image of the archive added
// to a layer grows it geometrically, and no further than the memory budget.
class RepeatedImageLayerTest : public testing::Test {
protected:
    void SetUp() override {
        qvatest::WriteBytesToFile(qvatest::RepeatedOffsetArchive(400, 500), Dir.File("r.qva"));
        ASSERT_TRUE(Archive.Open(Dir.File("r.qva")));
    }
    qvatest::TempDir Dir;
    qva::TQvaFile Archive;
};

TEST_F(RepeatedImageLayerTest, EntriesGrowGeometrically) {
    TMyImage layer;
    std::set<std::size_t> capacities;
    for (std::int32_t image = 0; image < Archive.GetImageCount(); ++image) {
        qva::AppendImage(layer, Archive, image);
        capacities.insert(layer.Frames.capacity());
    }
    EXPECT_EQ(layer.Count(), 400 * 500);
    EXPECT_LE(capacities.size(), 12u);  // one copy per doubling, not one per image
}

TEST_F(RepeatedImageLayerTest, EntriesPastTheMemoryBudgetAreRefused) {
    const qvatest::ScopedBudgets budgets(qva::kDefaultMaxPicturePixels, 1 << 20);
    TMyImage layer;
    std::string error;
    try {
        for (std::int32_t image = 0; image < Archive.GetImageCount(); ++image) qva::AppendImage(layer, Archive, image);
    } catch (const qva::Error& refused) {
        error = refused.what();
    }
    EXPECT_EQ(error, "A layer of " + std::to_string((1 << 19) / sizeof(TMyFrame) / 500 * 500 + 500) +
                         " entries needs 2 MiB as it grows, more than the memory budget of 1 MiB (--max-memory)");
    EXPECT_LE(layer.Frames.capacity() * sizeof(TMyFrame), std::size_t{1} << 19);
}

// Run in a child process: the interrupt cannot be taken back.
void AppendWhileInterrupted(qva::TQvaFile& archive) {
    TMyImage layer;
    qva::InterruptFileWrites();
    try {
        qva::AppendImage(layer, archive, 0);
    } catch (const qva::InterruptedError&) {
        std::exit(layer.Frames.empty() ? 0 : 1);
    }
    std::exit(2);
}

TEST_F(RepeatedImageLayerTest, StopSignalEndsTheAdding) {
    EXPECT_EXIT(AppendWhileInterrupted(Archive), testing::ExitedWithCode(0), "");
}

}  // namespace
