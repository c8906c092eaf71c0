#include "imagefile/sheet.h"
#include "imagefile/sheet_json.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <bit>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "archive/errors.h"
#include "support/case_names.h"

namespace {

using qva::TSheetCell;
using qva::TSheetLayout;
using qva::TSheetPlan;
using qva::TSheetPosition;
using qva::TSheetSize;

qva::TSheetGeometry Geometry(TSheetLayout layout, int padding, int maxSide = qva::kDefaultMaxSheetSide) {
    qva::TSheetGeometry geometry;
    geometry.Layout = layout;
    geometry.Padding = padding;
    geometry.MaxSide = maxSide;
    return geometry;
}

TEST(PlanSheet, RowsPutEachRowValueOnARowOfItsOwn) {
    // Two frames of row 0, a frame without pixels and a tall one of row 1, one of row 2.
    const std::vector<TSheetCell> cells = {{10, 4, 0}, {6, 8, 0}, {0, 0, 1}, {3, 12, 1}, {20, 2, 2}};
    const TSheetPlan plan = qva::PlanSheet(cells, Geometry(TSheetLayout::Rows, 2));
    EXPECT_EQ(plan.Positions, (std::vector<TSheetPosition>{{0, 0, 0}, {0, 12, 0}, {0, 0, 10}, {0, 0, 10}, {0, 0, 24}}));
    EXPECT_EQ(plan.Sheets, (std::vector<TSheetSize>{{20, 26}}));
}

TEST(PlanSheet, RowsWithoutPixelsTakeNoRoom) {
    const std::vector<TSheetCell> cells = {{4, 4, 0}, {0, 5, 1}, {4, 4, 2}};
    const TSheetPlan plan = qva::PlanSheet(cells, Geometry(TSheetLayout::Rows, 1));
    EXPECT_EQ(plan.Positions[2], (TSheetPosition{0, 0, 5}));
    EXPECT_EQ(plan.Sheets.front().Height, 9);
}

TEST(PlanSheet, RowsWrapAtTheLargestSideAndGoOnFurtherSheets) {
    // 10 x 10 cells 2 apart on sheets of at most 30: two to a row (a third would reach 34), two
    // rows to a sheet.
    const std::vector<TSheetCell> cells(9, TSheetCell{10, 10, 0});
    const TSheetPlan plan = qva::PlanSheet(cells, Geometry(TSheetLayout::Rows, 2, 30));
    EXPECT_EQ(plan.Positions, (std::vector<TSheetPosition>{{0, 0, 0}, {0, 12, 0}, {0, 0, 12}, {0, 12, 12},
                                                           {1, 0, 0}, {1, 12, 0}, {1, 0, 12}, {1, 12, 12},
                                                           {2, 0, 0}}));
    EXPECT_EQ(plan.Sheets, (std::vector<TSheetSize>{{22, 22}, {22, 22}, {10, 10}}));
    // A row of its own for each Row value, wrapped too.
    const std::vector<TSheetCell> rows = {{10, 10, 0}, {10, 10, 0}, {10, 10, 0}, {10, 10, 1}};
    EXPECT_EQ(qva::PlanSheet(rows, Geometry(TSheetLayout::Rows, 2, 30)).Positions,
              (std::vector<TSheetPosition>{{0, 0, 0}, {0, 12, 0}, {0, 0, 12}, {1, 0, 0}}));
}

// Cells grown by their extrusion and the padding never overlap and lie inside their sheet
// within its border; no sheet is larger than the largest side.
void ExpectApartAndInside(const std::vector<TSheetCell>& cells, const TSheetPlan& plan, const qva::TSheetGeometry& geometry) {
    ASSERT_EQ(plan.Positions.size(), cells.size());
    const int e = geometry.Extrude;
    for (const TSheetSize& size : plan.Sheets) {
        EXPECT_LE(size.Width, geometry.MaxSide);
        EXPECT_LE(size.Height, geometry.MaxSide);
    }
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const TSheetPosition a = plan.Positions[i];
        if (cells[i].Width <= 0 || cells[i].Height <= 0) continue;
        ASSERT_LT(static_cast<std::size_t>(a.Sheet), plan.Sheets.size());
        const TSheetSize sheet = plan.Sheets[static_cast<std::size_t>(a.Sheet)];
        EXPECT_GE(a.X - e, geometry.Border);
        EXPECT_GE(a.Y - e, geometry.Border);
        EXPECT_LE(a.X + cells[i].Width + e + geometry.Border, sheet.Width);
        EXPECT_LE(a.Y + cells[i].Height + e + geometry.Border, sheet.Height);
        for (std::size_t j = i + 1; j < cells.size(); ++j) {
            const TSheetPosition b = plan.Positions[j];
            if (cells[j].Width <= 0 || cells[j].Height <= 0 || a.Sheet != b.Sheet) continue;
            const int gap = 2 * e + geometry.Padding;
            const bool apart = a.X + cells[i].Width + gap <= b.X || b.X + cells[j].Width + gap <= a.X ||
                               a.Y + cells[i].Height + gap <= b.Y || b.Y + cells[j].Height + gap <= a.Y;
            EXPECT_TRUE(apart) << "cells " << i << " and " << j;
        }
    }
}

std::vector<TSheetCell> MixedCells(int count) {
    std::vector<TSheetCell> cells;
    for (int i = 0; i < count; ++i) cells.push_back({5 + (i * 37) % 40, 5 + (i * 53) % 30, i / 10});
    cells.push_back({0, 0, count / 10});
    return cells;
}

TEST(PlanSheet, PackedCellsLieApartOnAnAboutSquareSheet) {
    const std::vector<TSheetCell> cells = MixedCells(60);
    std::int64_t area = 0;
    for (const TSheetCell& cell : cells) area += std::int64_t{cell.Width} * cell.Height;
    for (const int padding : {0, 3}) {
        const qva::TSheetGeometry geometry = Geometry(TSheetLayout::Packed, padding);
        const TSheetPlan plan = qva::PlanSheet(cells, geometry);
        ASSERT_EQ(plan.Sheets.size(), 1u);
        ExpectApartAndInside(cells, plan, geometry);
        const TSheetSize size = plan.Sheets.front();
        if (padding == 0) {
            EXPECT_LT(std::int64_t{size.Width} * size.Height, area * 3 / 2);
            EXPECT_LT(size.Width, size.Height * 5 / 4);
            EXPECT_LT(size.Height, size.Width * 5 / 4);
        }
    }
    ExpectApartAndInside(cells, qva::PlanSheet(cells, Geometry(TSheetLayout::Rows, 3)), Geometry(TSheetLayout::Rows, 3));
}

TEST(PlanSheet, EveryGeometryKeepsCellsApartWithinTheLargestSide) {
    const std::vector<TSheetCell> cells = MixedCells(200);
    for (const TSheetLayout layout : {TSheetLayout::Rows, TSheetLayout::Packed}) {
        for (const auto& [padding, extrude, border, maxSide, powerOfTwo, square] :
             {std::tuple{0, 0, 0, 100, false, false}, std::tuple{2, 1, 3, 128, true, false},
              std::tuple{1, 2, 0, 90, false, true}, std::tuple{0, 0, 5, 200, true, true}}) {
            qva::TSheetGeometry geometry = Geometry(layout, padding, maxSide);
            geometry.Extrude = extrude;
            geometry.Border = border;
            geometry.PowerOfTwo = powerOfTwo;
            geometry.Square = square;
            SCOPED_TRACE(testing::Message() << "layout " << int(layout) << " padding " << padding << " extrude "
                                            << extrude << " border " << border << " side " << maxSide);
            const TSheetPlan plan = qva::PlanSheet(cells, geometry);
            EXPECT_GT(plan.Sheets.size(), 1u);
            ExpectApartAndInside(cells, plan, geometry);
            for (const TSheetSize& size : plan.Sheets) {
                if (square) {
                    EXPECT_EQ(size.Width, size.Height);
                }
                if (powerOfTwo) {
                    EXPECT_TRUE(std::has_single_bit(static_cast<unsigned>(size.Width))) << size.Width;
                    EXPECT_TRUE(std::has_single_bit(static_cast<unsigned>(size.Height))) << size.Height;
                }
            }
        }
    }
}

TEST(PlanSheet, PackedSetsTooLargeForOneSheetFillSheetsNearTheLargestSide) {
    const std::vector<TSheetCell> cells(1000, TSheetCell{30, 20, 0});  // 600,000 pixels
    const TSheetPlan plan = qva::PlanSheet(cells, Geometry(TSheetLayout::Packed, 0, 512));
    ASSERT_EQ(plan.Sheets.size(), 3u);
    EXPECT_GE(plan.Sheets[0].Width, 480);
    EXPECT_GE(plan.Sheets[0].Height, 480);
}

TEST(PlanSheet, RefusesWhatCannotBeMade) {
    const std::vector<TSheetCell> huge = {{32767, 32767, 0}, {1, 1, 0}};
    for (const TSheetLayout layout : {TSheetLayout::Rows, TSheetLayout::Packed}) {
        try {
            qva::PlanSheet(huge, Geometry(layout, 0, 32767));
            ADD_FAILURE() << "not refused";
        } catch (const qva::PictureTooLargeError& error) {
            EXPECT_STREQ(error.what(), "The sprite sheet is 32767 x 32767 pixels, more than the limit of "
                                       "268435456 pixels per picture (--max-pixels)");
        }
    }
    qva::TSheetGeometry extruded = Geometry(TSheetLayout::Rows, 0, 12);
    extruded.Extrude = 1;
    EXPECT_TRUE(qva::FitsOnSheet({10, 10, 0}, extruded));
    EXPECT_FALSE(qva::FitsOnSheet({11, 10, 0}, extruded));
    extruded.Border = 1;
    EXPECT_FALSE(qva::FitsOnSheet({10, 1, 0}, extruded));
    EXPECT_THROW(qva::PlanSheet(std::vector<TSheetCell>{{11, 1, 0}}, Geometry(TSheetLayout::Packed, 0, 10)), qva::Error);
    const std::vector<TSheetCell> one = {{1, 1, 0}};
    EXPECT_THROW(qva::PlanSheet(one, Geometry(TSheetLayout::Rows, -1)), qva::Error);
    EXPECT_EQ(qva::PlanSheet({}, Geometry(TSheetLayout::Packed, 0)).Sheets, (std::vector<TSheetSize>{{0, 0}}));
}

TEST(PlaceOnSheet, CopiesRowsAtThePosition) {
    std::vector<std::uint8_t> sheet(4 * 4 * 3, 0);
    const std::vector<std::uint8_t> cell = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};  // 2 x 2
    qva::PlaceOnSheet(sheet.data(), 4, {0, 1, 1}, {cell.data(), 2, 2, 2});
    EXPECT_EQ(std::vector<std::uint8_t>(sheet.begin() + 16 + 4, sheet.begin() + 16 + 12),
              std::vector<std::uint8_t>(cell.begin(), cell.begin() + 8));
    EXPECT_EQ(std::vector<std::uint8_t>(sheet.begin() + 32 + 4, sheet.begin() + 32 + 12),
              std::vector<std::uint8_t>(cell.begin() + 8, cell.end()));
    EXPECT_EQ(sheet[0], 0);
    EXPECT_EQ(sheet[16 + 12], 0);
}

TEST(PlaceOnSheet, ExtrusionRepeatsTheEdgePixelsAroundTheCell) {
    // A 2 x 2 cell of pixels a b / c d, extruded by 2 on a 6 x 6 sheet.
    const std::vector<std::uint32_t> cell = {0xA, 0xB, 0xC, 0xD};
    std::vector<std::uint32_t> sheet(36, 0);
    qva::PlaceOnSheet(reinterpret_cast<std::uint8_t*>(sheet.data()), 6, {0, 2, 2},
                      {reinterpret_cast<const std::uint8_t*>(cell.data()), 2, 2, 2}, 2);
    const std::vector<std::uint32_t> expected = {0xA, 0xA, 0xA, 0xB, 0xB, 0xB,  //
                                                 0xA, 0xA, 0xA, 0xB, 0xB, 0xB,  //
                                                 0xA, 0xA, 0xA, 0xB, 0xB, 0xB,  //
                                                 0xC, 0xC, 0xC, 0xD, 0xD, 0xD,  //
                                                 0xC, 0xC, 0xC, 0xD, 0xD, 0xD,  //
                                                 0xC, 0xC, 0xC, 0xD, 0xD, 0xD};
    EXPECT_EQ(sheet, expected);
}

// An untrimmed frame: its cell is its whole picture.
qva::TSheetFrameInfo Untrimmed(std::string name, int image, int frame, int row, int x, int y, int w, int h, int rx,
                               int ry, int durationMs) {
    return {std::move(name), image, frame, row, x, y, w, h, false, 0, 0, w, h, rx, ry, durationMs};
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
    const std::vector<qva::TSheetFrameInfo> frames = {Untrimmed("0", 0, 0, -1, 0, 0, 40, 30, 20, 25, 100),
                                                      Untrimmed("1", 0, 1, -1, 40, 0, 30, 10, -5, 40, 50),
                                                      Untrimmed("2", 1, 0, -1, 0, 30, 0, 0, 3, 3, 100)};
    const std::vector<qva::TSheetTag> tags = {{"image 0", 0, 1}, {"image 1", 2, 2}};
    const nlohmann::json json = WrittenSheetJson(frames, {"walk.png", 70, 30, "walk.qva", "frame", "full", "opaque", {}}, tags);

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
    const std::vector<qva::TSheetFrameInfo> frames = {Untrimmed("0", -1, -1, 0, 0, 0, 4, 4, 2, 2, 100),
                                                      Untrimmed("1", -1, -1, 1, 4, 0, 4, 4, 2, 2, 100)};
    const std::vector<qva::TSheetTag> tags = {{"walk", 0, 1}};
    const nlohmann::json json = WrittenSheetJson(frames, {"c.png", 8, 4, "", "image", "stored", "opaque", {}}, tags);
    EXPECT_EQ(json["frames"][1]["row"], 1);
    EXPECT_FALSE(json["frames"][1].contains("image"));
    EXPECT_FALSE(json["meta"].contains("archive"));
    EXPECT_EQ(json["meta"]["colours"], "stored");
    EXPECT_FALSE(json["meta"].contains("related_multi_packs"));
}

TEST(SheetJson, TrimmedFramesKeepTheirPivotInTheWholePicture) {
    // A 10 x 8 picture cut to the 4 x 3 cell at (5, 2) of it, its reference point at (5, 4).
    const std::vector<qva::TSheetFrameInfo> frames = {{"0", 0, 0, -1, 1, 1, 4, 3, true, 5, 2, 10, 8, 5, 4, 100}};
    const nlohmann::json json =
        WrittenSheetJson(frames, {"t.png", 6, 5, "t.qva", "frame", "full", "opaque", {"t-1.json", "t-2.json"}}, {});
    const nlohmann::json& frame = json["frames"][0];
    EXPECT_EQ(frame["trimmed"], true);
    EXPECT_EQ(frame["frame"], (nlohmann::json{{"x", 1}, {"y", 1}, {"w", 4}, {"h", 3}}));
    EXPECT_EQ(frame["spriteSourceSize"], (nlohmann::json{{"x", 5}, {"y", 2}, {"w", 4}, {"h", 3}}));
    EXPECT_EQ(frame["sourceSize"], (nlohmann::json{{"w", 10}, {"h", 8}}));
    EXPECT_EQ(frame["pivot"], (nlohmann::json{{"x", 0.5}, {"y", 0.5}}));
    EXPECT_EQ(frame["reference"], (nlohmann::json{{"x", 5}, {"y", 4}}));
    EXPECT_EQ(json["meta"]["related_multi_packs"], (nlohmann::json{"t-1.json", "t-2.json"}));
}

TEST(MultiAtlasJson, ListsEverySheetWithItsFrames) {
    qva::VectorSink sink;
    qva::TMultiAtlasJsonWriter writer(sink);
    writer.AddSheet("m.png", 8, 4);
    writer.AddFrame(Untrimmed("0", 0, 0, -1, 0, 0, 4, 4, 2, 2, 100));
    writer.AddFrame(Untrimmed("1", 0, 1, -1, 4, 0, 4, 4, 2, 2, 100));
    writer.AddSheet("m-1.png", 4, 4);
    writer.AddFrame(Untrimmed("2", 1, 0, -1, 0, 0, 4, 4, 2, 2, 100));
    writer.AddSheet("m-2.png", 0, 0);
    const std::vector<std::string> first = {"0", "2"};
    const std::vector<std::string> second = {"1"};
    writer.AddAnimation("image 0", first);
    writer.AddAnimation("\"1\"", second);
    writer.Finish({"", 0, 0, "m.qva", "frame", "full", "opaque", {}});
    const nlohmann::json json = nlohmann::json::parse(sink.Bytes().begin(), sink.Bytes().end());
    // What Phaser's multiatlas loader reads: each texture with these keys and no others.
    ASSERT_EQ(json["textures"].size(), 3u);
    for (const auto& texture : json["textures"]) {
        std::vector<std::string> keys;
        for (const auto& [key, value] : texture.items()) keys.push_back(key);
        EXPECT_EQ(keys, (std::vector<std::string>{"format", "frames", "image", "scale", "size"}));
        EXPECT_EQ(texture["format"], "RGBA8888");
        EXPECT_EQ(texture["scale"], 1);
        EXPECT_TRUE(texture["frames"].is_array());
    }
    EXPECT_EQ(json["animations"], (nlohmann::json{{"image 0", {"0", "2"}}, {"\"1\"", {"1"}}}));
    EXPECT_EQ(json["textures"][0]["image"], "m.png");
    EXPECT_EQ(json["textures"][0]["size"], (nlohmann::json{{"w", 8}, {"h", 4}}));
    ASSERT_EQ(json["textures"][0]["frames"].size(), 2u);
    EXPECT_EQ(json["textures"][1]["frames"][0]["filename"], "2");
    EXPECT_EQ(json["textures"][1]["frames"][0]["image"], 1);
    EXPECT_TRUE(json["textures"][2]["frames"].empty());
    EXPECT_EQ(json["meta"]["archive"], "m.qva");
    EXPECT_EQ(json["meta"]["key"], "opaque");
    // Without animations, and without sheets, it is still a whole JSON object.
    for (const bool anySheet : {true, false}) {
        qva::VectorSink bare;
        qva::TMultiAtlasJsonWriter plain(bare);
        if (anySheet) plain.AddSheet("m.png", 4, 4);
        plain.Finish({"", 0, 0, "m.qva", "frame", "full", "opaque", {}});
        const nlohmann::json parsed = nlohmann::json::parse(bare.Bytes().begin(), bare.Bytes().end());
        EXPECT_EQ(parsed["textures"].size(), anySheet ? 1u : 0u);
        EXPECT_TRUE(parsed["animations"].is_object() && parsed["animations"].empty());
    }
}

TEST(SheetJson, EmptySheetsAndNamesThatAreNotUtf8) {
    const nlohmann::json json = WrittenSheetJson({}, {"\xff.png", 0, 0, "", "frame", "full", "opaque", {}}, {});
    EXPECT_EQ(json["meta"]["image"], "\xef\xbf\xbd.png");
    EXPECT_TRUE(json["frames"].is_array());
    EXPECT_TRUE(json["animations"].is_object());
}

std::string Text(const qva::VectorSink& sink) { return {sink.Bytes().begin(), sink.Bytes().end()}; }

// The bytes of one sheet of several and of the multiatlas that lists them, as engines and
// earlier files have them: keys in order, one space of indent, each tag's frames on one line.
TEST(SheetJson, OneSheetOfSeveralAndTheirMultiatlasKeepTheirBytes) {
    const qva::TSheetFrameInfo frame = Untrimmed("0", 0, 0, -1, 0, 0, 4, 2, 1, 2, 100);
    qva::VectorSink sheet;
    qva::TSheetJsonWriter sheetJson(sheet);
    sheetJson.AddFrame(frame);
    const std::vector<qva::TSheetTag> tags = {{"image 0", 0, 1}, {"\"q\"", 1, 1}};
    sheetJson.Finish({"m.png", 6, 2, "m.qva", "frame", "full", "transparent", {"m-1.json"}}, tags);
    EXPECT_EQ(Text(sheet), R"({
 "frames": [
  {
   "filename": "0",
   "image": 0,
   "frameIndex": 0,
   "frame": {
    "x": 0,
    "y": 0,
    "w": 4,
    "h": 2
   },
   "rotated": false,
   "trimmed": false,
   "spriteSourceSize": {
    "x": 0,
    "y": 0,
    "w": 4,
    "h": 2
   },
   "sourceSize": {
    "w": 4,
    "h": 2
   },
   "pivot": {
    "x": 0.25,
    "y": 1.0
   },
   "anchor": {
    "x": 0.25,
    "y": 1.0
   },
   "reference": {
    "x": 1,
    "y": 2
   },
   "duration": 100
  }
 ],
 "animations": {
  "image 0": ["0", "1"],
  "\"q\"": ["1"]
 },
 "meta": {
  "app": "qvaview",
  "image": "m.png",
  "format": "RGBA8888",
  "size": {
   "w": 6,
   "h": 2
  },
  "scale": "1",
  "archive": "m.qva",
  "canvas": "frame",
  "colours": "full",
  "key": "transparent",
  "frameTags": [
   {
    "name": "image 0",
    "from": 0,
    "to": 1,
    "direction": "forward"
   },
   {
    "name": "\"q\"",
    "from": 1,
    "to": 1,
    "direction": "forward"
   }
  ],
  "related_multi_packs": [
   "m-1.json"
  ]
 }
}
)");

    qva::VectorSink atlas;
    qva::TMultiAtlasJsonWriter atlasJson(atlas);
    atlasJson.AddSheet("m.png", 6, 2);
    atlasJson.AddFrame(frame);
    atlasJson.AddSheet("m-1.png", 1, 1);
    const std::vector<std::string> names = {"0", "1"};
    atlasJson.AddAnimation("image 0", names);
    atlasJson.AddAnimation("image 1", {});
    atlasJson.Finish({"", 0, 0, "", "image", "stored", "opaque", {}});
    EXPECT_EQ(Text(atlas), R"({
 "textures": [
  {
   "image": "m.png",
   "format": "RGBA8888",
   "size": {
    "w": 6,
    "h": 2
   },
   "scale": 1,
   "frames": [
    {
     "filename": "0",
     "image": 0,
     "frameIndex": 0,
     "frame": {
      "x": 0,
      "y": 0,
      "w": 4,
      "h": 2
     },
     "rotated": false,
     "trimmed": false,
     "spriteSourceSize": {
      "x": 0,
      "y": 0,
      "w": 4,
      "h": 2
     },
     "sourceSize": {
      "w": 4,
      "h": 2
     },
     "pivot": {
      "x": 0.25,
      "y": 1.0
     },
     "anchor": {
      "x": 0.25,
      "y": 1.0
     },
     "reference": {
      "x": 1,
      "y": 2
     },
     "duration": 100
    }
   ]
  },
  {
   "image": "m-1.png",
   "format": "RGBA8888",
   "size": {
    "w": 1,
    "h": 1
   },
   "scale": 1,
   "frames": []
  }
 ],
 "animations": {
  "image 0": ["0", "1"],
  "image 1": []
 },
 "meta": {
  "app": "qvaview",
  "canvas": "image",
  "colours": "stored",
  "key": "opaque"
 }
}
)");
}

TEST(SheetJson, EmptySheetsAndMultiatlasesKeepTheirBytes) {
    qva::VectorSink sheet;
    qva::TSheetJsonWriter sheetJson(sheet);
    sheetJson.Finish({"e.png", 0, 0, "", "frame", "full", "opaque", {}}, {});
    EXPECT_EQ(Text(sheet), R"({
 "frames": [],
 "animations": {},
 "meta": {
  "app": "qvaview",
  "image": "e.png",
  "format": "RGBA8888",
  "size": {
   "w": 0,
   "h": 0
  },
  "scale": "1",
  "canvas": "frame",
  "colours": "full",
  "key": "opaque",
  "frameTags": []
 }
}
)");
    qva::VectorSink atlas;
    qva::TMultiAtlasJsonWriter atlasJson(atlas);
    atlasJson.Finish({"", 0, 0, "", "frame", "full", "opaque", {}});
    EXPECT_EQ(Text(atlas), R"({
 "textures": [],
 "animations": {},
 "meta": {
  "app": "qvaview",
  "canvas": "frame",
  "colours": "full",
  "key": "opaque"
 }
}
)");
}

}  // namespace
