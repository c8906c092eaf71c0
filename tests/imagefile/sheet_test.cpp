#include "imagefile/sheet.h"
#include "imagefile/sheet_json.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "archive/errors.h"
#include "support/case_names.h"

namespace {

using qva::TSheetCell;
using qva::TSheetLayout;
using qva::TSheetPlan;
using qva::TSheetPosition;

TEST(PlanSheet, RowsPutEachRowValueOnARowOfItsOwn) {
    // Two frames of row 0, a frame without pixels and a tall one of row 1, one of row 2.
    const std::vector<TSheetCell> cells = {{10, 4, 0}, {6, 8, 0}, {0, 0, 1}, {3, 12, 1}, {20, 2, 2}};
    const TSheetPlan plan = qva::PlanSheet(cells, TSheetLayout::Rows, 2);
    EXPECT_EQ(plan.Positions, (std::vector<TSheetPosition>{{0, 0}, {12, 0}, {0, 10}, {0, 10}, {0, 24}}));
    EXPECT_EQ(plan.Width, 20);
    EXPECT_EQ(plan.Height, 26);
}

TEST(PlanSheet, RowsWithoutPixelsTakeNoRoom) {
    const std::vector<TSheetCell> cells = {{4, 4, 0}, {0, 5, 1}, {4, 4, 2}};
    const TSheetPlan plan = qva::PlanSheet(cells, TSheetLayout::Rows, 1);
    EXPECT_EQ(plan.Positions[2], (TSheetPosition{0, 5}));
    EXPECT_EQ(plan.Height, 9);
}

// Cells grown by the padding never overlap and lie inside the sheet grown by it.
void ExpectApartAndInside(const std::vector<TSheetCell>& cells, const TSheetPlan& plan, int padding) {
    ASSERT_EQ(plan.Positions.size(), cells.size());
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const TSheetPosition a = plan.Positions[i];
        if (cells[i].Width <= 0 || cells[i].Height <= 0) continue;
        EXPECT_GE(a.X, 0);
        EXPECT_GE(a.Y, 0);
        EXPECT_LE(a.X + cells[i].Width, plan.Width);
        EXPECT_LE(a.Y + cells[i].Height, plan.Height);
        for (std::size_t j = i + 1; j < cells.size(); ++j) {
            const TSheetPosition b = plan.Positions[j];
            if (cells[j].Width <= 0 || cells[j].Height <= 0) continue;
            const bool apart = a.X + cells[i].Width + padding <= b.X || b.X + cells[j].Width + padding <= a.X ||
                               a.Y + cells[i].Height + padding <= b.Y || b.Y + cells[j].Height + padding <= a.Y;
            EXPECT_TRUE(apart) << "cells " << i << " and " << j;
        }
    }
}

TEST(PlanSheet, PackedCellsLieApartOnAnAboutSquareSheet) {
    std::vector<TSheetCell> cells;
    std::int64_t area = 0;
    for (int i = 0; i < 60; ++i) {
        const int w = 5 + (i * 37) % 40;
        const int h = 5 + (i * 53) % 30;
        cells.push_back({w, h, i / 10});
        area += std::int64_t{w} * h;
    }
    cells.push_back({0, 0, 6});
    for (const int padding : {0, 3}) {
        const TSheetPlan plan = qva::PlanSheet(cells, TSheetLayout::Packed, padding);
        ExpectApartAndInside(cells, plan, padding);
        if (padding == 0) {
            EXPECT_LT(std::int64_t{plan.Width} * plan.Height, area * 3 / 2);
            EXPECT_LT(plan.Width, 2 * plan.Height);
            EXPECT_LT(plan.Height, 2 * plan.Width);
        }
    }
    ExpectApartAndInside(cells, qva::PlanSheet(cells, TSheetLayout::Rows, 3), 3);
}

TEST(PlanSheet, RefusesSheetsPastTheLimitAndNegativePadding) {
    const std::vector<TSheetCell> huge = {{32767, 32767, 0}, {1, 1, 0}};
    for (const TSheetLayout layout : {TSheetLayout::Rows, TSheetLayout::Packed}) {
        try {
            qva::PlanSheet(huge, layout, 0);
            ADD_FAILURE() << "not refused";
        } catch (const qva::PictureTooLargeError& error) {
            EXPECT_STREQ(error.what(), "The sprite sheet needs at least 1073676289 pixels, more than the limit of "
                                       "268435456 pixels per picture (--max-pixels)");
        }
    }
    // Each cell is small, the row they make is not.
    const std::vector<TSheetCell> tall = {{1, 30000, 0}, {30000, 1, 0}};
    EXPECT_THROW(qva::PlanSheet(tall, TSheetLayout::Rows, 0), qva::Error);
    const std::vector<TSheetCell> one = {{1, 1, 0}};
    EXPECT_THROW(qva::PlanSheet(one, TSheetLayout::Rows, -1), qva::Error);
    EXPECT_EQ(qva::PlanSheet({}, TSheetLayout::Packed, 0).Width, 0);
}

TEST(PlaceOnSheet, CopiesRowsAtThePosition) {
    std::vector<std::uint8_t> sheet(4 * 4 * 3, 0);
    const std::vector<std::uint8_t> cell = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};  // 2 x 2
    qva::PlaceOnSheet(sheet.data(), 4, {1, 1}, cell.data(), 2, 2);
    EXPECT_EQ(std::vector<std::uint8_t>(sheet.begin() + 16 + 4, sheet.begin() + 16 + 12),
              std::vector<std::uint8_t>(cell.begin(), cell.begin() + 8));
    EXPECT_EQ(std::vector<std::uint8_t>(sheet.begin() + 32 + 4, sheet.begin() + 32 + 12),
              std::vector<std::uint8_t>(cell.begin() + 8, cell.end()));
    EXPECT_EQ(sheet[0], 0);
    EXPECT_EQ(sheet[16 + 12], 0);
}

nlohmann::json WrittenSheetJson(std::span<const qva::TSheetFrameInfo> frames, const qva::TSheetMeta& meta,
                                std::span<const qva::TSheetTag> tags) {
    qva::VectorSink sink;
    qva::TSheetJsonWriter writer(sink);
    for (const qva::TSheetFrameInfo& frame : frames) writer.AddFrame(frame);
    writer.Finish(meta, tags);
    EXPECT_EQ(sink.Bytes().back(), '\n');
    return nlohmann::json::parse(sink.Bytes().begin(), sink.Bytes().end());
}

TEST(SheetJson, FramesInOrderWithTheirSourcePivotAndReference) {
    const std::vector<qva::TSheetFrameInfo> frames = {{"0", 0, 0, -1, 0, 0, 40, 30, 20, 25, 100},
                                                      {"1", 0, 1, -1, 40, 0, 30, 10, -5, 40, 50},
                                                      {"2", 1, 0, -1, 0, 30, 0, 0, 3, 3, 100}};
    const std::vector<qva::TSheetTag> tags = {{"image 0", 0, 1}, {"image 1", 2, 2}};
    const nlohmann::json json = WrittenSheetJson(frames, {"walk.png", 70, 30, "walk.qva", "frame", "full", "opaque"}, tags);

    ASSERT_EQ(json["frames"].size(), 3u);
    const nlohmann::json& first = json["frames"][0];
    EXPECT_EQ(first["filename"], "0");
    EXPECT_EQ(first["image"], 0);
    EXPECT_EQ(json["frames"][1]["frameIndex"], 1);
    EXPECT_EQ(json["frames"][2]["image"], 1);
    EXPECT_FALSE(first.contains("row"));
    EXPECT_EQ(first["frame"], (nlohmann::json{{"x", 0}, {"y", 0}, {"w", 40}, {"h", 30}}));
    EXPECT_EQ(first["rotated"], false);
    EXPECT_EQ(first["trimmed"], false);
    EXPECT_EQ(first["spriteSourceSize"], (nlohmann::json{{"x", 0}, {"y", 0}, {"w", 40}, {"h", 30}}));
    EXPECT_EQ(first["sourceSize"], (nlohmann::json{{"w", 40}, {"h", 30}}));
    EXPECT_EQ(first["duration"], 100);
    EXPECT_DOUBLE_EQ(first["pivot"]["x"].get<double>(), 0.5);
    EXPECT_DOUBLE_EQ(first["pivot"]["y"].get<double>(), 25.0 / 30.0);
    EXPECT_EQ(first["anchor"], first["pivot"]);
    EXPECT_EQ(first["reference"], (nlohmann::json{{"x", 20}, {"y", 25}}));
    // A reference point outside the cell gives a pivot outside 0..1.
    EXPECT_DOUBLE_EQ(json["frames"][1]["pivot"]["x"].get<double>(), -5.0 / 30.0);
    EXPECT_DOUBLE_EQ(json["frames"][1]["pivot"]["y"].get<double>(), 4.0);
    EXPECT_EQ(json["frames"][1]["duration"], 50);
    // A cell without pixels has no size to measure a pivot by.
    EXPECT_EQ(json["frames"][2]["pivot"], (nlohmann::json{{"x", 0.0}, {"y", 0.0}}));

    EXPECT_EQ(json["animations"], (nlohmann::json{{"image 0", {"0", "1"}}, {"image 1", {"2"}}}));
    const nlohmann::json& meta = json["meta"];
    EXPECT_EQ(meta["image"], "walk.png");
    EXPECT_EQ(meta["format"], "RGBA8888");
    EXPECT_EQ(meta["size"], (nlohmann::json{{"w", 70}, {"h", 30}}));
    EXPECT_EQ(meta["scale"], "1");
    EXPECT_EQ(meta["archive"], "walk.qva");
    EXPECT_EQ(meta["canvas"], "frame");
    EXPECT_EQ(meta["colours"], "full");
    EXPECT_EQ(meta["key"], "opaque");
    ASSERT_EQ(meta["frameTags"].size(), 2u);
    EXPECT_EQ(meta["frameTags"][1], (nlohmann::json{{"name", "image 1"}, {"from", 2}, {"to", 2}, {"direction", "forward"}}));
}

TEST(SheetJson, CompositeRowsCarryTheirRowAndNoArchive) {
    const std::vector<qva::TSheetFrameInfo> frames = {{"0", -1, -1, 0, 0, 0, 4, 4, 2, 2, 100},
                                                      {"1", -1, -1, 1, 4, 0, 4, 4, 2, 2, 100}};
    const std::vector<qva::TSheetTag> tags = {{"walk", 0, 1}};
    const nlohmann::json json = WrittenSheetJson(frames, {"c.png", 8, 4, "", "image", "stored", "opaque"}, tags);
    EXPECT_EQ(json["frames"][1]["row"], 1);
    EXPECT_FALSE(json["frames"][1].contains("image"));
    EXPECT_FALSE(json["meta"].contains("archive"));
    EXPECT_EQ(json["meta"]["colours"], "stored");
}

TEST(SheetJson, EmptySheetsAndNamesThatAreNotUtf8) {
    const nlohmann::json json = WrittenSheetJson({}, {"\xff.png", 0, 0, "", "frame", "full", "opaque"}, {});
    EXPECT_EQ(json["meta"]["image"], "\xef\xbf\xbd.png");
    EXPECT_TRUE(json["frames"].is_array());
    EXPECT_TRUE(json["animations"].is_object());
}

}  // namespace
