/*
 * Checks the strings shown for a row of the layer list and of the composite list. The fixture
 * builds an archive in memory, appends its two image slots to a layer and adds an entry without an
 * archive, so the tests can ask for each kind of row by number. The count of selected layers
 * decides between the frame's own values and the composite bounds.
 */
#include "layers/row_texts.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <limits>
#include <string>

#include "support/layer_fixture.h"

namespace {

using Texts = std::array<std::string, 11>;

TEST(LayerRowTexts, NameCountAndRow) {
    qva::TMyImage layer{"图层1", 0xFFFFFF, std::vector<qva::TMyFrame>(7)};
    EXPECT_EQ(qva::LayerRowTexts(layer, 3), (std::array<std::string, 3>{"图层1", "7", "3"}));
}

class CompositeRowTextsTest : public testing::Test {
protected:
    void SetUp() override {
        // Gives the layer four entries: 0 is the placeholder from the empty slot, 1 and 2 are the
        // two frames of image 1, and 3 has no archive.
        qvatest::ArchiveBuilder builder;
        builder.AddEmptySlot();
        qvatest::AddSolidImage(builder, {{40, 30, -20, -25}, {10, 10, 5, 0}});
        builder.ImageAt(1).Frames[1].BlocksX = 3;  // unread by the raw format
        builder.ImageAt(1).Frames[1].BlocksY = 200;
        Layout = builder.Layout();
        Archive = qvatest::OpenArchive(builder, "/data/地图/walk.qva");
        qva::AppendImage(Layer, *Archive, 0);
        qva::AppendImage(Layer, *Archive, 1);
        Layer.Frames.push_back({nullptr, 1, 0});
        Bounds = qva::ComputeCompositeBounds(Layer);
    }

    qvatest::ArchiveLayout Layout;
    std::unique_ptr<qva::TQvaFile> Archive;
    // Its entries point into Archive, so it is declared after it and destroyed first.
    qva::TMyImage Layer;
    qva::TCompositeBounds Bounds;
};

TEST_F(CompositeRowTextsTest, OneSelectedLayerShowsTheEntrysFrame) {
    char offset[16];
    // The file offset is expected as eight upper-case hex digits, padded with zeros.
    std::snprintf(offset, sizeof offset, "%08X", Layout.Images[1].FrameOffsets[1]);
    EXPECT_EQ(qva::CompositeRowTexts(&Layer, 2, 1, Bounds),
              (Texts{"2", "10", "10", "5", "0", "3", "200", offset, "/data/地图/walk.qva", "1", "1"}));
    EXPECT_EQ(std::string(offset).size(), 8u);
    // Strings left out of the braces are empty, so only the row number is shown.
    EXPECT_EQ(qva::CompositeRowTexts(&Layer, 0, 1, Bounds), (Texts{"0"}));  // placeholder
    EXPECT_EQ(qva::CompositeRowTexts(&Layer, 3, 1, Bounds), (Texts{"3"}));  // no archive
}

TEST_F(CompositeRowTextsTest, SeveralOrNoLayersShowTheBounds) {
    for (int selected : {0, 2}) {
        // The frames span -20 to 20 across and -25 to 10 down, which gives 40 by 35, with 20 and
        // 25 for the origin.
        EXPECT_EQ(qva::CompositeRowTexts(&Layer, 1, selected, Bounds), (Texts{"1", "40", "35", "20", "25"}));
    }
    const qva::TCompositeBounds empty;
    EXPECT_EQ(qva::CompositeRowTexts(&Layer, 0, 2, empty), (Texts{"0", "0", "0", "-2147483648", "-2147483648"}));
}

TEST_F(CompositeRowTextsTest, RowsPastTheEntriesOrWithoutALayerAreBlank) {
    // The last row is 3, so 4 is the first number past the end.
    EXPECT_EQ(qva::CompositeRowTexts(&Layer, 4, 1, Bounds), Texts{});
    EXPECT_EQ(qva::CompositeRowTexts(&Layer, -1, 2, Bounds), Texts{});
    EXPECT_EQ(qva::CompositeRowTexts(nullptr, 0, 1, Bounds), Texts{});
}

TEST(CompositeRowTexts, AFrameTableThatCannotBeReadLeavesOnlyTheNumber) {
    qvatest::ArchiveBuilder builder;
    qvatest::AddSolidImage(builder, {{4, 4}, {4, 4}});
    qvatest::Bytes bytes = builder.Build();
    // Cuts the archive 3 bytes into the second frame's header. Opening still succeeds, and the
    // damage shows only when the row is asked for.
    qvatest::Truncate(bytes, builder.Layout().Images[0].FrameOffsets[1] + 3);
    qva::TQvaFile archive;
    ASSERT_TRUE(archive.Open(qva::MakeMemoryStream(bytes), "damaged.qva"));
    qva::TMyImage layer{"", 0xFFFFFF, {{&archive, 0, 1}}};
    EXPECT_EQ(qva::CompositeRowTexts(&layer, 0, 1, qva::TCompositeBounds{}), (Texts{"0"}));
}

}  // namespace
