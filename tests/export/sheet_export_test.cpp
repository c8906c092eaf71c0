#include "export/sheet_export.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "archive/errors.h"
#include "export/archive_pictures.h"
#include "support/sprite_fixture.h"
#include "support/pillow.h"
#include "support/temp_dir.h"

namespace {

using qva::TCanvasMode;
using qva::TColourRange;
using qva::TExportJobList;
using qva::TSheetLayout;

class SheetExportTest : public testing::Test {
protected:
    // Skipping or failing here keeps the test body from running, so the tests can rely on an open
    // archive and on Pillow.
    void SetUp() override {
        if (!qvatest::PillowAvailable()) GTEST_SKIP() << "Pillow not installed";
        qvatest::WriteSpriteArchive(Dir.File("s.qva"));
        ASSERT_TRUE(Archive.Open(Dir.File("s.qva")));
    }

    // The style is set before the jobs become a picture set, since the canvas decides the size of
    // the pictures.
    qva::TPictureSet Pictures(std::set<int> images, TCanvasMode canvas, TColourRange range = TColourRange::Full) {
        TExportJobList jobs = TExportJobList::SelectedImages(Archive, qva::TImageFileType::Png, "",
                                                             [images](int row) { return images.count(row) > 0; });
        jobs.SetStyle({range, canvas});
        return qva::ArchivePictures(jobs);
    }

    static nlohmann::json ReadJson(const std::string& path) {
        const qvatest::Bytes bytes = qvatest::ReadFileBytes(path);
        return nlohmann::json::parse(bytes.begin(), bytes.end());
    }

    // Every cell of the sheet holds its frame around the cell's reference point, and every pixel
    // outside the cells is transparent.
    static void ExpectCellsMatchTheSheet(const nlohmann::json& json, const qvatest::PillowPicture& sheet,
                                         bool fullRange) {
        ASSERT_EQ(sheet.Frames.size(), 1u);
        std::vector<bool> covered(static_cast<std::size_t>(sheet.Width * sheet.Height), false);
        for (const nlohmann::json& frame : json["frames"]) {
            const qvatest::SpriteFrame& sprite = qvatest::SpriteFrameOf(frame["image"], frame["frameIndex"]);
            const int x0 = frame["frame"]["x"], y0 = frame["frame"]["y"], w = frame["frame"]["w"], h = frame["frame"]["h"];
            const int rx = frame["reference"]["x"], ry = frame["reference"]["y"];
            ASSERT_LE(x0 + w, sheet.Width);
            ASSERT_LE(y0 + h, sheet.Height);
            EXPECT_EQ(frame["sourceSize"], (nlohmann::json{{"w", w}, {"h", h}}));
            if (w > 0) {
                EXPECT_DOUBLE_EQ(frame["pivot"]["x"].get<double>(), static_cast<double>(rx) / w);
            }
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    const std::size_t at = static_cast<std::size_t>((y0 + y) * sheet.Width + x0 + x);
                    EXPECT_FALSE(covered[at]) << "cells overlap at " << x0 + x << "," << y0 + y;
                    covered[at] = true;
                    EXPECT_EQ(sheet.At(0, x0 + x, y0 + y), qvatest::ExpectedSpritePixel(sprite, rx, ry, x, y, fullRange))
                        << frame["filename"] << " at " << x << "," << y;
                }
            }
        }
        for (int y = 0; y < sheet.Height; ++y) {
            for (int x = 0; x < sheet.Width; ++x) {
                if (!covered[static_cast<std::size_t>(y * sheet.Width + x)]) {
                    EXPECT_EQ(sheet.At(0, x, y) & 0xFF, 0u) << x << "," << y;
                }
            }
        }
    }

    qvatest::TempDir Dir;
    qva::TQvaFile Archive;
};

qva::TSheetOptions Options(TSheetLayout layout, int padding, int fps) {
    qva::TSheetOptions options;
    options.Geometry.Layout = layout;
    options.Geometry.Padding = padding;
    options.FramesPerSecond = fps;
    return options;
}

struct SheetCase {
    TSheetLayout Layout;
    TCanvasMode Canvas;
    TColourRange Range;
    int Padding;
};

TEST_F(SheetExportTest, CellsHoldTheirFramesAroundTheReferencePoint) {
    for (const SheetCase c : {SheetCase{TSheetLayout::Rows, TCanvasMode::Frame, TColourRange::Full, 0},
                              SheetCase{TSheetLayout::Rows, TCanvasMode::Image, TColourRange::Full, 1},
                              SheetCase{TSheetLayout::Packed, TCanvasMode::Frame, TColourRange::Stored, 2},
                              SheetCase{TSheetLayout::Packed, TCanvasMode::Image, TColourRange::Full, 0}}) {
        SCOPED_TRACE(testing::Message() << "layout " << int(c.Layout) << " canvas " << int(c.Canvas) << " padding " << c.Padding);
        ASSERT_TRUE(qva::SaveSheet(Pictures({0, 1, 2}, c.Canvas, c.Range), Dir.File("s.png"),
                                   Options(c.Layout, c.Padding, 10), {}, 1));
        const nlohmann::json json = ReadJson(Dir.File("s.json"));
        const qvatest::PillowPicture sheet = qvatest::ReadWithPillow(Dir.File("s.png"));
        EXPECT_EQ(sheet.Format, "PNG");
        EXPECT_EQ(json["meta"]["size"], (nlohmann::json{{"w", sheet.Width}, {"h", sheet.Height}}));
        EXPECT_EQ(json["meta"]["image"], "s.png");
        ASSERT_EQ(json["frames"].size(), 5u);
        ExpectCellsMatchTheSheet(json, sheet, c.Range == TColourRange::Full);
        EXPECT_EQ(json["meta"]["key"], c.Range == TColourRange::Full ? "transparent" : "opaque");
        if (c.Canvas == TCanvasMode::Image) {
            // All frames of an image share the image's canvas and reference point.
            EXPECT_EQ(json["frames"][1]["sourceSize"], (nlohmann::json{{"w", 5}, {"h", 7}}));
            EXPECT_EQ(json["frames"][2]["reference"], (nlohmann::json{{"x", 2}, {"y", 3}}));
            EXPECT_EQ(json["frames"][4]["reference"], (nlohmann::json{{"x", 1}, {"y", 1}}));
        }
    }
}

TEST_F(SheetExportTest, RowsAndTagsFollowTheImages) {
    ASSERT_TRUE(qva::SaveSheet(Pictures({0, 1, 2}, TCanvasMode::Frame), Dir.File("s.png"), Options(TSheetLayout::Rows, 1, 4), {}, 1));
    const nlohmann::json json = ReadJson(Dir.File("s.json"));
    std::vector<std::string> names;
    std::vector<std::pair<int, int>> sources;
    for (const auto& frame : json["frames"]) {
        names.push_back(frame["filename"]);
        sources.emplace_back(frame["image"], frame["frameIndex"]);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"0", "1", "2", "3", "4"}));
    EXPECT_EQ(sources, (std::vector<std::pair<int, int>>{{0, 0}, {0, 1}, {0, 2}, {2, 0}, {2, 1}}));
    EXPECT_EQ(json["animations"]["image 2"], (nlohmann::json{"3", "4"}));
    EXPECT_EQ(json["meta"]["archive"], "s.qva");
    EXPECT_EQ(json["meta"]["canvas"], "frame");
    EXPECT_EQ(json["meta"]["colours"], "full");
    EXPECT_EQ(json["meta"]["key"], "transparent");
    // Image 0 on the first row; image 2 below its tallest frame and the padding.
    EXPECT_EQ(json["frames"][1]["frame"], (nlohmann::json{{"x", 5}, {"y", 0}, {"w", 2}, {"h", 5}}));
    EXPECT_EQ(json["frames"][3]["frame"], (nlohmann::json{{"x", 0}, {"y", 6}, {"w", 3}, {"h", 2}}));
    EXPECT_EQ(json["frames"][0]["reference"], (nlohmann::json{{"x", 2}, {"y", 3}}));
    EXPECT_EQ(json["frames"][0]["duration"], 250);  // 4 frames a second
    ASSERT_EQ(json["meta"]["frameTags"].size(), 2u);
    EXPECT_EQ(json["meta"]["frameTags"][0]["name"], "image 0");
    EXPECT_EQ(json["meta"]["frameTags"][0]["from"], 0);
    EXPECT_EQ(json["meta"]["frameTags"][0]["to"], 2);
    EXPECT_EQ(json["meta"]["frameTags"][1]["from"], 3);
    EXPECT_EQ(json["meta"]["frameTags"][1]["to"], 4);
}

TEST_F(SheetExportTest, FramesNamedByImageAndFrame) {
    qva::TSheetOptions options;
    options.Names = qva::TSheetNames::Frame;
    ASSERT_TRUE(qva::SaveSheet(Pictures({0, 2}, TCanvasMode::Image, TColourRange::Stored), Dir.File("s.png"), options, {}, 1));
    const nlohmann::json json = ReadJson(Dir.File("s.json"));
    std::vector<std::string> names;
    for (const auto& frame : json["frames"]) names.push_back(frame["filename"]);
    EXPECT_EQ(names, (std::vector<std::string>{"0_0", "0_1", "0_2", "2_0", "2_1"}));
    EXPECT_EQ(json["meta"]["canvas"], "image");
    EXPECT_EQ(json["meta"]["colours"], "stored");
}

TEST_F(SheetExportTest, WorkersMakeTheSameFiles) {
    ASSERT_TRUE(qva::SaveSheet(Pictures({0, 2}, TCanvasMode::Image), Dir.File("one.png"), Options(TSheetLayout::Packed, 1, 10), {}, 1));
    ASSERT_TRUE(qva::SaveSheet(Pictures({0, 2}, TCanvasMode::Image), Dir.File("four.png"), Options(TSheetLayout::Packed, 1, 10), {}, 4));
    EXPECT_EQ(qvatest::ReadFileBytes(Dir.File("one.png")), qvatest::ReadFileBytes(Dir.File("four.png")));
    ASSERT_TRUE(qva::SaveAnimation(Pictures({0}, TCanvasMode::Image), qva::TAnimationFormat::Webp, Dir.File("one.webp"), 10, {}, 1));
    ASSERT_TRUE(qva::SaveAnimation(Pictures({0}, TCanvasMode::Image), qva::TAnimationFormat::Webp, Dir.File("four.webp"), 10, {}, 4));
    EXPECT_EQ(qvatest::ReadFileBytes(Dir.File("one.webp")), qvatest::ReadFileBytes(Dir.File("four.webp")));
}

TEST_F(SheetExportTest, AnimationsKeepTheReferencePointOnOnePixel) {
    for (const auto format : {qva::TAnimationFormat::Webp, qva::TAnimationFormat::Gif}) {
        const std::string path = Dir.File("a." + std::string(qva::AnimationExtension(format)));
        // The image canvas gives the frames one common size, which an animation needs.
        ASSERT_TRUE(qva::SaveAnimation(Pictures({0}, TCanvasMode::Image), format, path, 20, {}, 2));
        const qvatest::PillowPicture seen = qvatest::ReadWithPillow(path);
        EXPECT_EQ(seen.Loop, 0);
        ASSERT_EQ(seen.Width, 5);
        ASSERT_EQ(seen.Height, 7);
        ASSERT_EQ(seen.Frames.size(), 3u);
        for (std::size_t f = 0; f < 3; ++f) {
            // 20 frames a second are 1000 / 20 = 50 ms, which GIF can also store exactly, in
            // hundredths of a second.
            EXPECT_EQ(seen.Frames[f].Duration, 50) << path;
            const qvatest::SpriteFrame& sprite = qvatest::kSpriteFrames.at("0_" + std::to_string(f));
            for (int y = 0; y < 7; ++y)
                for (int x = 0; x < 5; ++x) {
                    // The reference point is (2, 3) for all three frames, so a frame placed off by
                    // a pixel shows up here.
                    const std::uint32_t expected = qvatest::ExpectedSpritePixel(sprite, 2, 3, x, y);
                    const std::uint32_t got = seen.At(f, x, y);
                    // Under alpha 0 the colour has no meaning and may differ after encoding, so
                    // there just the alpha of the decoded pixel is compared; this needs the
                    // expected pixel to be 0 as a whole.
                    EXPECT_EQ((expected & 0xFF) == 0 ? got & 0xFF : got, expected) << path << " frame " << f << " " << x << "," << y;
                }
        }
    }
}

// Browsers hold frames of 10 ms or less for 100 ms: faster rates play at the fastest pace they
// show as asked, GIF delays of 2 hundredths, WebP frames of more than 10 ms.
TEST_F(SheetExportTest, AnimationsPlayNoFasterThanBrowsersShowThem) {
    struct PaceCase {
        qva::TAnimationFormat Format;
        std::int32_t Fps;
        std::vector<int> Durations;
    };
    for (const PaceCase& c : {PaceCase{qva::TAnimationFormat::Gif, 100, {20, 20, 20}},
                              PaceCase{qva::TAnimationFormat::Gif, 60, {20, 20, 20}},
                              PaceCase{qva::TAnimationFormat::Gif, 40, {30, 20, 30}},
                              PaceCase{qva::TAnimationFormat::Webp, 100, {11, 11, 11}},
                              PaceCase{qva::TAnimationFormat::Webp, 90, {11, 11, 11}},
                              PaceCase{qva::TAnimationFormat::Webp, 60, {17, 16, 17}}}) {
        const std::string path = Dir.File("p." + std::string(qva::AnimationExtension(c.Format)));
        ASSERT_TRUE(qva::SaveAnimation(Pictures({0}, TCanvasMode::Image), c.Format, path, c.Fps, {}, 1));
        std::vector<int> durations;
        for (const auto& frame : qvatest::ReadWithPillow(path).Frames) durations.push_back(frame.Duration);
        EXPECT_EQ(durations, c.Durations) << path << " at " << c.Fps;
    }
}

TEST_F(SheetExportTest, WhatDoesNotFitGoesOnFurtherSheetsLinkedToEachOther) {
    // On sheets of at most 5 x 5: image 0's 4 x 3 frame, its 2 x 5 frame and its frame without
    // pixels, image 2's two 3 x 2 frames.
    qva::TSheetOptions options;
    options.Geometry.MaxSide = 5;
    EXPECT_EQ(qva::SaveSheet(Pictures({0, 2}, TCanvasMode::Frame), Dir.File("m.png"), options, {}, 2), 7u);
    EXPECT_EQ(Dir.Names(), (std::vector<std::string>{"m-1.json", "m-1.png", "m-2.json", "m-2.png", "m.json",
                                                     "m.multiatlas.json", "m.png", "s.qva"}));
    std::vector<std::string> names;
    const std::vector<std::string> sheets = {"m", "m-1", "m-2"};
    for (const std::string& name : sheets) {
        SCOPED_TRACE(name);
        const nlohmann::json json = ReadJson(Dir.File(name + ".json"));
        const qvatest::PillowPicture sheet = qvatest::ReadWithPillow(Dir.File(name + ".png"));
        EXPECT_LE(sheet.Width, 5);
        EXPECT_LE(sheet.Height, 5);
        EXPECT_EQ(json["meta"]["image"], name + ".png");
        ExpectCellsMatchTheSheet(json, sheet, true);
        for (const auto& frame : json["frames"]) names.push_back(frame["filename"]);
        // Its tags run over its own frames, one after the other, one for each image among them.
        int next = 0;
        for (const auto& tag : json["meta"]["frameTags"]) {
            EXPECT_EQ(tag["from"], next);
            for (; next <= tag["to"].get<int>(); ++next) {
                EXPECT_EQ(tag["name"], "image " + std::to_string(json["frames"][next]["image"].get<int>()));
                EXPECT_EQ(json["animations"][tag["name"].get<std::string>()][next - tag["from"].get<int>()], std::to_string(next));
            }
        }
        EXPECT_EQ(next, json["frames"].size());
        nlohmann::json others = nlohmann::json::array();
        for (const std::string& other : sheets) {
            if (other != name) others.push_back(other + ".json");
        }
        EXPECT_EQ(json["meta"]["related_multi_packs"], others);
    }
    // Each sheet names its frames by their position in it, as a sheet of its own would.
    EXPECT_EQ(names, (std::vector<std::string>{"0", "0", "1", "0", "1"}));
    // The multiatlas holds the same entries, named by their position among all of them.
    const nlohmann::json atlas = ReadJson(Dir.File("m.multiatlas.json"));
    ASSERT_EQ(atlas["textures"].size(), 3u);
    int position = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        const nlohmann::json sheet = ReadJson(Dir.File(sheets[i] + ".json"));
        EXPECT_EQ(atlas["textures"][i]["image"], sheet["meta"]["image"]);
        EXPECT_EQ(atlas["textures"][i]["size"], sheet["meta"]["size"]);
        ASSERT_EQ(atlas["textures"][i]["frames"].size(), sheet["frames"].size());
        for (std::size_t f = 0; f < sheet["frames"].size(); ++f) {
            nlohmann::json entry = atlas["textures"][i]["frames"][f];
            EXPECT_EQ(entry["filename"], std::to_string(position++));
            entry["filename"] = sheet["frames"][f]["filename"];
            EXPECT_EQ(entry, sheet["frames"][f]);
        }
    }
}

TEST_F(SheetExportTest, TheMultiatlasAnimationsNameEachImagesFramesInTheirOrder) {
    // Packed sheets may take a later frame before an earlier one: the multiatlas then lists the
    // frames in another order than the images hold them.
    using TFrames = std::map<std::string, std::vector<std::pair<int, int>>>;
    const qva::TPictureSet set = Pictures({0, 1, 2}, TCanvasMode::Frame);
    TFrames expected;
    for (const qva::TPictureInfo& picture : set.Pictures) {
        expected[set.GroupNames.at(static_cast<std::size_t>(picture.Group))].emplace_back(picture.Image, picture.Frame);
    }
    int reordered = 0;
    for (const TSheetLayout layout : {TSheetLayout::Rows, TSheetLayout::Packed}) {
        for (const std::int32_t side : {5, 6}) {
            SCOPED_TRACE(testing::Message() << "layout " << static_cast<int>(layout) << ", side " << side);
            qva::TSheetOptions options;
            options.Geometry.Layout = layout;
            options.Geometry.MaxSide = side;
            const std::string png = Dir.File("a" + std::to_string(static_cast<int>(layout)) + "-" + std::to_string(side) + ".png");
            ASSERT_GT(qva::SaveSheet(set, png, options, {}, 2), 2u);
            const nlohmann::json atlas = ReadJson(qva::MultiAtlasJsonPath(png));
            std::map<std::string, std::pair<int, int>> framesByName;
            std::vector<std::pair<int, int>> listed;
            for (const auto& texture : atlas["textures"]) {
                for (const auto& entry : texture["frames"]) {
                    framesByName[entry["filename"]] = {entry["image"], entry["frameIndex"]};
                    listed.emplace_back(entry["image"], entry["frameIndex"]);
                }
            }
            if (!std::is_sorted(listed.begin(), listed.end())) ++reordered;
            TFrames animations;
            for (const auto& [tag, frameNames] : atlas["animations"].items()) {
                for (const auto& name : frameNames) animations[tag].push_back(framesByName.at(name));
            }
            EXPECT_EQ(animations, expected);
        }
    }
    EXPECT_GT(reordered, 0) << "no sheets took the frames out of their order";
}

TEST_F(SheetExportTest, AFrameLargerThanASheetIsRefusedByName) {
    qva::TSheetOptions options;
    options.Geometry.MaxSide = 4;
    try {
        qva::SaveSheet(Pictures({0}, TCanvasMode::Frame), Dir.File("r.png"), options, {}, 1);
        FAIL() << "not refused";
    } catch (const qva::Error& error) {
        EXPECT_STREQ(error.what(), "Frame 1 of image 0 is 2 x 5 pixels, too large for a sheet of at most 4 x 4 "
                                   "pixels with its border and extrusion (--max-size)");
    }
    EXPECT_EQ(Dir.Names(), std::vector<std::string>{"s.qva"});
}

TEST_F(SheetExportTest, SheetAndJsonAreReplacedTogetherOrNotAtAll) {
    qvatest::WriteFileText(Dir.File("t.png"), "the old sheet");
    std::filesystem::create_directory(Dir.Path() / "t.json");
    EXPECT_THROW(qva::SaveSheet(Pictures({0}, TCanvasMode::Frame), Dir.File("t.png"), {}, {}, 1), qva::FileCreateError);
    const std::string old = "the old sheet";
    EXPECT_EQ(qvatest::ReadFileBytes(Dir.File("t.png")), qvatest::Bytes(old.begin(), old.end()));
    EXPECT_EQ(Dir.Names(), (std::vector<std::string>{"s.qva", "t.json", "t.png"}));
}

// Each entry's cell put back at its "spriteSourceSize" in a picture of its "sourceSize" gives the
// frame around its reference point, exactly as the untrimmed sheet would.
void ExpectTrimmedCellsRebuildTheirPictures(const nlohmann::json& json, const qvatest::PillowPicture& sheet) {
    for (const nlohmann::json& frame : json["frames"]) {
        SCOPED_TRACE(frame["filename"].get<std::string>());
        const qvatest::SpriteFrame& sprite = qvatest::SpriteFrameOf(frame["image"], frame["frameIndex"]);
        EXPECT_EQ(frame["trimmed"], true);
        const int x0 = frame["frame"]["x"], y0 = frame["frame"]["y"], w = frame["frame"]["w"], h = frame["frame"]["h"];
        const int tx = frame["spriteSourceSize"]["x"], ty = frame["spriteSourceSize"]["y"];
        const int sw = frame["sourceSize"]["w"], sh = frame["sourceSize"]["h"];
        const int rx = frame["reference"]["x"], ry = frame["reference"]["y"];
        EXPECT_EQ(frame["spriteSourceSize"]["w"], w);
        EXPECT_EQ(frame["spriteSourceSize"]["h"], h);
        EXPECT_DOUBLE_EQ(frame["pivot"]["x"].get<double>(), static_cast<double>(rx) / sw);
        for (int y = 0; y < sh; ++y) {
            for (int x = 0; x < sw; ++x) {
                // Transparent pixels are all alike, whatever colour they hold.
                const auto shown = [](std::uint32_t rgba) { return (rgba & 0xFF) != 0 ? rgba : 0; };
                const bool inCell = x >= tx && x < tx + w && y >= ty && y < ty + h;
                const std::uint32_t seen = inCell ? sheet.At(0, x0 + x - tx, y0 + y - ty) : 0;
                ASSERT_EQ(shown(seen), shown(qvatest::ExpectedSpritePixel(sprite, rx, ry, x, y))) << x << "," << y;
            }
        }
    }
}

TEST_F(SheetExportTest, TrimmedCellsKeepEveryPixelAndReferencePointOfTheirCanvas) {
    for (const TSheetLayout layout : {TSheetLayout::Rows, TSheetLayout::Packed}) {
        qva::TSheetOptions options = Options(layout, 1, 10);
        options.Trim = true;
        ASSERT_TRUE(qva::SaveSheet(Pictures({0, 2}, TCanvasMode::Image), Dir.File("t.png"), options, {}, 2));
        const nlohmann::json json = ReadJson(Dir.File("t.json"));
        const qvatest::PillowPicture sheet = qvatest::ReadWithPillow(Dir.File("t.png"));
        ASSERT_EQ(json["frames"].size(), 5u);
        ExpectTrimmedCellsRebuildTheirPictures(json, sheet);
        // Image 0's canvas is 5 x 7; its first frame, 4 x 3, is all that is left of it.
        EXPECT_EQ(json["frames"][0]["sourceSize"], (nlohmann::json{{"w", 5}, {"h", 7}}));
        EXPECT_EQ(json["frames"][0]["frame"]["w"], 4);
        EXPECT_EQ(json["frames"][0]["frame"]["h"], 3);
        // Image 0's frame 2 has no pixels at all: it keeps none.
        EXPECT_EQ(json["frames"][2]["frame"]["w"], 1);
    }
}

// Pictures of a given colour and visible rectangle, drawn without an archive.
qva::TPictureSet PaintedPictures(std::vector<std::pair<qva::TPictureInfo, std::array<int, 5>>> pictures) {
    class TPainter : public qva::TPictureDrawer {
    public:
        explicit TPainter(std::shared_ptr<const std::vector<std::array<int, 5>>> paint) : Paint_(std::move(paint)) {}
        void Draw(std::size_t index, std::vector<std::uint8_t>& pixels) override {
            const auto [colour, x0, y0, w, h] = Paint_->at(index);
            const int width = Widths_.at(index);
            for (int y = y0; y < y0 + h; ++y) {
                for (int x = x0; x < x0 + w; ++x) {
                    std::memcpy(pixels.data() + 4 * static_cast<std::size_t>(y * width + x), &colour, 4);
                }
            }
        }
        std::vector<int> Widths_;

    private:
        std::shared_ptr<const std::vector<std::array<int, 5>>> Paint_;
    };
    qva::TPictureSet set;
    set.GroupNames = {"painted"};
    auto paint = std::make_shared<std::vector<std::array<int, 5>>>();
    std::vector<int> widths;
    for (auto& [info, painted] : pictures) {
        set.Pictures.push_back(info);
        paint->push_back(painted);
        widths.push_back(info.Width);
    }
    set.NewDrawer = [paint, widths]() -> std::unique_ptr<qva::TPictureDrawer> {
        auto painter = std::make_unique<TPainter>(paint);
        painter->Widths_ = widths;
        return painter;
    };
    return set;
}

TEST_F(SheetExportTest, RepeatedPicturesShareOneCell) {
    // Bytes B, G, R, A: opaque blue and opaque red.
    constexpr int kBlue = static_cast<int>(0xFF0000FFu), kRed = static_cast<int>(0xFFFF0000u);
    const auto picture = [](int row, int width, int height) {
        return qva::TPictureInfo{std::to_string(row), width, height, {1, 1}, 0, -1, -1, row};
    };
    const qva::TPictureSet set = PaintedPictures({
        {picture(0, 6, 6), {kRed, 1, 1, 3, 2}},
        {picture(1, 6, 6), {kBlue, 1, 1, 3, 2}},
        {picture(2, 6, 6), {kRed, 1, 1, 3, 2}},  // the first again
        {picture(3, 8, 8), {kRed, 4, 5, 3, 2}},  // its pixels elsewhere on a larger canvas
    });
    qva::TSheetOptions options;
    options.Trim = true;
    options.Dedupe = true;
    ASSERT_TRUE(qva::SaveSheet(set, Dir.File("d.png"), options, {}, 1));
    const nlohmann::json json = ReadJson(Dir.File("d.json"));
    const qvatest::PillowPicture sheet = qvatest::ReadWithPillow(Dir.File("d.png"));
    EXPECT_EQ(sheet.Width * sheet.Height, 2 * 3 * 2);  // two cells of 3 x 2
    EXPECT_EQ(json["frames"][2]["frame"], json["frames"][0]["frame"]);
    EXPECT_EQ(json["frames"][3]["frame"], json["frames"][0]["frame"]);
    EXPECT_NE(json["frames"][1]["frame"], json["frames"][0]["frame"]);
    EXPECT_EQ(json["frames"][3]["spriteSourceSize"], (nlohmann::json{{"x", 4}, {"y", 5}, {"w", 3}, {"h", 2}}));
    EXPECT_EQ(json["frames"][3]["sourceSize"], (nlohmann::json{{"w", 8}, {"h", 8}}));
    EXPECT_EQ(json["frames"][2]["row"], 2);
    const int x0 = json["frames"][3]["frame"]["x"], y0 = json["frames"][3]["frame"]["y"];
    EXPECT_EQ(sheet.At(0, x0, y0), 0xFF0000FFu);  // red, as Pillow gives it
}

// The sections of a Godot text resource: each header's attributes and its "key = value" lines;
// a value that spans lines (the animations) runs to the section's end.
struct GodotSection {
    std::map<std::string, std::string> Header;
    std::map<std::string, std::string> Values;
};

std::vector<GodotSection> ParseGodotResource(const std::string& text) {
    std::vector<GodotSection> sections;
    std::istringstream lines(text);
    std::string line, key;
    while (std::getline(lines, line)) {
        if (line.empty()) continue;
        if (line.front() == '[' && line.back() == ']') {
            GodotSection section;
            const std::regex attribute(R"re((\w+)=("([^"]*)"|\w+))re");
            for (std::sregex_iterator it(line.begin(), line.end(), attribute), end; it != end; ++it) {
                section.Header[(*it)[1]] = (*it)[3].matched ? (*it)[3].str() : (*it)[2].str();
            }
            section.Header["kind"] = line.substr(1, line.find_first_of(" ]") - 1);
            sections.push_back(section);
            key.clear();
            continue;
        }
        const auto equals = line.find(" = ");
        if (equals != std::string::npos && key != "animations") {
            key = line.substr(0, equals);
            sections.back().Values[key] = line.substr(equals + 3);
        } else {
            sections.back().Values[key] += "\n" + line;
        }
    }
    return sections;
}

std::array<int, 4> Rect2Of(const std::string& value) {
    std::array<int, 4> rect{};
    EXPECT_EQ(std::sscanf(value.c_str(), "Rect2(%d, %d, %d, %d)", &rect[0], &rect[1], &rect[2], &rect[3]), 4) << value;
    return rect;
}

// The animations' text as JSON: references become the ids they name, StringNames strings.
nlohmann::json AnimationsOf(std::string value) {
    value = std::regex_replace(value, std::regex(R"re(SubResource\("([^"]*)"\))re"), "\"$1\"");
    value = std::regex_replace(value, std::regex("&\""), "\"");
    return nlohmann::json::parse(value);
}

TEST_F(SheetExportTest, GodotFramesPutEveryReferencePointOnTheNodesOrigin) {
    qva::TSheetOptions options;
    options.Trim = true;
    options.GodotFrames = true;
    options.FramesPerSecond = 12;
    options.Geometry.MaxSide = 6;  // two sheets
    ASSERT_TRUE(qva::SaveSheet(Pictures({0, 2}, TCanvasMode::Image), Dir.File("g.png"), options, {}, 1));
    const qvatest::Bytes bytes = qvatest::ReadFileBytes(Dir.File("g.tres"));
    const std::vector<GodotSection> sections = ParseGodotResource(std::string(bytes.begin(), bytes.end()));
    ASSERT_FALSE(sections.empty());
    EXPECT_EQ(sections.front().Header.at("kind"), "gd_resource");
    EXPECT_EQ(sections.front().Header.at("type"), "SpriteFrames");
    EXPECT_EQ(sections.front().Header.at("format"), "3");
    std::map<std::string, qvatest::PillowPicture> sheets;  // by ext_resource id
    std::map<std::string, const GodotSection*> textures;   // by sub_resource id
    nlohmann::json animations;
    for (const GodotSection& section : sections) {
        const std::string kind = section.Header.at("kind");
        if (kind == "ext_resource") {
            EXPECT_EQ(section.Header.at("type"), "Texture2D");
            sheets[section.Header.at("id")] = qvatest::ReadWithPillow(Dir.File(section.Header.at("path")));
        } else if (kind == "sub_resource") {
            EXPECT_EQ(section.Header.at("type"), "AtlasTexture");
            textures[section.Header.at("id")] = &section;
        } else if (kind == "resource") {
            animations = AnimationsOf(section.Values.at("animations"));
        }
    }
    EXPECT_EQ(sheets.size(), 2u);
    ASSERT_EQ(animations.size(), 2u);
    EXPECT_EQ(animations[0]["name"], "image 0");
    EXPECT_EQ(animations[1]["name"], "image 2");
    EXPECT_EQ(animations[0]["speed"], 12.0);
    EXPECT_EQ(animations[0]["loop"], true);
    const std::vector<std::vector<std::string>> frames = {{"0_0", "0_1", "0_2"}, {"2_0", "2_1"}};
    const std::vector<qva::TCanvasPoint> references = {{2, 3}, {1, 1}};  // the images' canvases
    for (std::size_t a = 0; a < 2; ++a) {
        ASSERT_EQ(animations[a]["frames"].size(), frames[a].size());
        for (std::size_t f = 0; f < frames[a].size(); ++f) {
            SCOPED_TRACE(frames[a][f]);
            const nlohmann::json& frame = animations[a]["frames"][f];
            EXPECT_EQ(frame["duration"], 1.0);
            const qvatest::SpriteFrame& sprite = qvatest::kSpriteFrames.at(frames[a][f]);
            if (frame["texture"].is_null()) {
                EXPECT_EQ(sprite.Width, 0);  // only a frame without pixels has no texture
                continue;
            }
            const GodotSection& texture = *textures.at(frame["texture"]);
            const std::string atlas = texture.Values.at("atlas");
            const qvatest::PillowPicture& sheet = sheets.at(atlas.substr(13, atlas.size() - 15));
            const auto [rx, ry, rw, rh] = Rect2Of(texture.Values.at("region"));
            const auto [mx, my, mw, mh] = Rect2Of(texture.Values.at("margin"));
            // Centred, the texture of region + margin starts half its size up and left of the
            // origin; the region lies at the margin's position in it. Every pixel of it must be
            // the frame's pixel that far from the reference point.
            ASSERT_EQ((rw + mw) % 2, 0);
            ASSERT_EQ((rh + mh) % 2, 0);
            for (int v = 0; v < rh; ++v) {
                for (int u = 0; u < rw; ++u) {
                    const int fromOriginX = -(rw + mw) / 2 + mx + u;
                    const int fromOriginY = -(rh + mh) / 2 + my + v;
                    const std::uint32_t expected =
                        qvatest::ExpectedSpritePixel(sprite, references[a].X, references[a].Y,
                                                     references[a].X + fromOriginX, references[a].Y + fromOriginY);
                    const std::uint32_t seen = sheet.At(0, rx + u, ry + v);
                    const auto shown = [](std::uint32_t rgba) { return (rgba & 0xFF) != 0 ? rgba : 0; };
                    ASSERT_EQ(shown(seen), shown(expected)) << u << "," << v;
                }
            }
        }
    }
}

TEST_F(SheetExportTest, TextAtlasRegionsKeepTheirPlaceInTheWholePicture) {
    qva::TSheetOptions options;
    options.Trim = true;
    options.TextAtlas = true;
    ASSERT_TRUE(qva::SaveSheet(Pictures({0, 2}, TCanvasMode::Image), Dir.File("a.png"), options, {}, 1));
    const nlohmann::json json = ReadJson(Dir.File("a.json"));
    const qvatest::Bytes bytes = qvatest::ReadFileBytes(Dir.File("a.atlas"));
    const std::string text(bytes.begin(), bytes.end());
    std::ostringstream expected;
    expected << "a.png\nsize: " << json["meta"]["size"]["w"] << ", " << json["meta"]["size"]["h"]
             << "\nformat: RGBA8888\nfilter: Nearest, Nearest\nrepeat: none\n";
    const std::vector<std::pair<std::string, int>> regions = {{"image 0", 0}, {"image 0", 1}, {"image 0", 2},
                                                              {"image 2", 0}, {"image 2", 1}};
    for (std::size_t i = 0; i < regions.size(); ++i) {
        const nlohmann::json& frame = json["frames"][i];
        const int w = frame["frame"]["w"], h = frame["frame"]["h"], sh = frame["sourceSize"]["h"];
        expected << regions[i].first << "\n  index: " << regions[i].second << "\n  bounds: " << frame["frame"]["x"] << ", "
                 << frame["frame"]["y"] << ", " << w << ", " << h << "\n  offsets: " << frame["spriteSourceSize"]["x"]
                 << ", " << sh - frame["spriteSourceSize"]["y"].get<int>() - h << ", " << frame["sourceSize"]["w"] << ", "
                 << sh << "\n  reference: " << frame["reference"]["x"] << ", " << frame["reference"]["y"] << "\n";
    }
    EXPECT_EQ(text, expected.str());
}

TEST_F(SheetExportTest, CancelledWritesNothing) {
    qva::TExportCallbacks callbacks;
    std::size_t reported = 0;
    std::size_t reportedTotal = 0;
    callbacks.Progress = [&](std::size_t done, std::size_t total) {
        reported = done;
        reportedTotal = total;
    };
    // Asks to stop once the latest report says two pictures are done, with three of the sheet's
    // five still to come.
    callbacks.Cancelled = [&] { return reported == 2; };
    for (const unsigned workers : {1u, 3u}) {
        EXPECT_FALSE(qva::SaveSheet(Pictures({0, 2}, TCanvasMode::Frame), Dir.File("c.png"), {}, callbacks, workers));
        EXPECT_EQ(reported, 2u);
        EXPECT_EQ(reportedTotal, 5u);
        EXPECT_FALSE(qva::SaveAnimation(Pictures({0}, TCanvasMode::Image), qva::TAnimationFormat::Gif, Dir.File("c.gif"), 10,
                                        callbacks, workers));
    }
    // The archive alone is left: no picture, no JSON and no temporary file.
    EXPECT_EQ(Dir.Names(), std::vector<std::string>{"s.qva"});
}

TEST_F(SheetExportTest, CancelledBetweenItsFilesPutsNoneInPlace) {
    // A set over several sheets with its engine files: stopped before each of its files in turn.
    qva::TSheetOptions options;
    options.Geometry.MaxSide = 5;
    options.GodotFrames = true;
    options.TextAtlas = true;
    const std::string earlier = "an earlier sheet";
    qvatest::WriteFileText(Dir.File("c.png"), earlier);
    for (std::size_t stopAt = 1; stopAt <= 9; ++stopAt) {
        std::vector<std::string> announced;
        qva::TExportCallbacks callbacks;
        callbacks.Writing = [&](const std::string& path) { announced.push_back(qva::FileNamePart(path)); };
        callbacks.Cancelled = [&] { return announced.size() == stopAt; };
        EXPECT_EQ(qva::SaveSheet(Pictures({0, 2}, TCanvasMode::Frame), Dir.File("c.png"), options, callbacks, 2), 0u);
        EXPECT_EQ(announced.size(), stopAt);
        EXPECT_EQ(Dir.Names(), (std::vector<std::string>{"c.png", "s.qva"})) << stopAt;
        EXPECT_EQ(qvatest::ReadFileBytes(Dir.File("c.png")), std::vector<std::uint8_t>(earlier.begin(), earlier.end())) << stopAt;
    }
}

TEST_F(SheetExportTest, NothingToDrawIsAnError) {
    // Selects just frame 2 of image 0, which gives a sheet nothing to draw.
    const auto emptyOnly = TExportJobList::SelectedFrames(Archive, 0, qva::TImageFileType::Png, "",
                                                          [](int frame) { return frame == 2; });
    EXPECT_THROW(qva::SaveSheet(qva::ArchivePictures(emptyOnly), Dir.File("e.png"), {}, {}, 1), qva::Error);
    // On their own canvases the frames of image 0 differ in size: no animation.
    EXPECT_THROW(qva::SaveAnimation(Pictures({0}, TCanvasMode::Frame), qva::TAnimationFormat::Webp, Dir.File("e.webp"), 10, {}, 1),
                 qva::Error);
    // Both refusals must come without leaving a file behind.
    EXPECT_EQ(Dir.Names(), std::vector<std::string>{"s.qva"});
}

TEST(SheetExport, JsonPathAndFrameDurations) {
    EXPECT_EQ(qva::SheetJsonPath("out/walk.png"), "out/walk.json");
    EXPECT_EQ(qva::SheetJsonPath("walk.PNG"), "walk.json");
    EXPECT_EQ(qva::SheetJsonPath("walk"), "walk.json");
    EXPECT_EQ(qva::SheetPngPath("out/walk.png", 0), "out/walk.png");
    EXPECT_EQ(qva::SheetPngPath("out/walk.png", 2), "out/walk-2.png");
    EXPECT_EQ(qva::SheetPngPath("walk", 1), "walk-1");
    EXPECT_EQ(qva::MultiAtlasJsonPath("out/walk.png"), "out/walk.multiatlas.json");
    // 30 frames a second: 33 or 34 ms, ending each frame on its rounded time.
    std::int64_t total = 0;
    for (std::size_t i = 0; i < 30; ++i) {
        const std::int32_t duration = qva::FrameDurationMs(i, 30);
        EXPECT_TRUE(duration == 33 || duration == 34) << i;
        total += duration;
    }
    EXPECT_EQ(total, 1000);
    EXPECT_EQ(qva::FrameDurationMs(0, 10), 100);
}

}  // namespace
