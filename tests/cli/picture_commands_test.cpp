// qvatool's sprite sheets, animations, aligned exports and JSON listings, read back by Pillow
// and a JSON parser rather than by the code that wrote them.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli_error.h"
#include "cli/qvatool.h"
#include "support/file_size_limit.h"
#include "support/pillow.h"
#include "support/sprite_fixture.h"
#include "support/temp_dir.h"

namespace {

using nlohmann::json;

// Every test gets its own temporary folder holding one archive, s.qva, and runs the tool in this
// process with both of its streams captured. Expected pixels come from the fixture's own
// description of its sprites, so a fault in the tool's drawing cannot hide in the expectation.
class PictureCommandsTest : public testing::Test {
protected:
    void SetUp() override {
        // Skipping in SetUp keeps the test body from running at all, so no test meets a missing
        // Pillow or a missing archive.
        if (!qvatest::PillowAvailable()) GTEST_SKIP() << "Pillow not installed";
        qvatest::WriteSpriteArchive(Archive);
    }

    // Gives the exit code and leaves the streams' text in Out and Err. Both are emptied first, so
    // they hold the latest run only: read Out before calling Run again. The views point into args,
    // which outlives the call.
    int Run(const std::vector<std::string>& args) {
        const std::vector<std::string_view> views(args.begin(), args.end());
        Out.str("");
        Err.str("");
        return qva::cli::RunQvatool(views, Out, Err, false);
    }

    // The parser throws on malformed text or on anything after the value, so a damaged listing
    // fails the test instead of yielding a partial one.
    json ReadJson(const std::string& path) {
        const qvatest::Bytes bytes = qvatest::ReadFileBytes(path);
        return json::parse(bytes.begin(), bytes.end());
    }

    // Dir must stay declared before Archive: members are initialised in declaration order, and
    // Archive's initialiser calls Dir.File.
    qvatest::TempDir Dir;
    std::string Archive = Dir.File("s.qva");
    std::ostringstream Out;
    std::ostringstream Err;
};

TEST_F(PictureCommandsTest, SheetCellsHoldTheFramesTheJsonNames) {
    ASSERT_EQ(Run({"sheet", "--canvas", "image", "--layout", "packed", "--padding", "1", "--border", "2", "--extrude", "1",
                   "--max-size", "40", "--power-of-two", "--square", "-j", "3", Archive, Dir.File("s.png")}),
              qva::cli::kExitDone)
        << Err.str();
    const json sheet = ReadJson(Dir.File("s.json"));
    const qvatest::PillowPicture picture = qvatest::ReadWithPillow(Dir.File("s.png"));
    EXPECT_EQ(sheet["meta"]["size"], (json{{"w", picture.Width}, {"h", picture.Height}}));
    EXPECT_EQ(sheet["meta"]["image"], "s.png");
    // Square, a power of two, within --max-size as its power of two.
    EXPECT_EQ(picture.Width, picture.Height);
    EXPECT_TRUE(picture.Width == 16 || picture.Width == 32) << picture.Width;
    ASSERT_EQ(sheet["frames"].size(), 5u);
    for (const json& frame : sheet["frames"]) {
        const qvatest::SpriteFrame& sprite = qvatest::SpriteFrameOf(frame["image"], frame["frameIndex"]);
        const int x0 = frame["frame"]["x"], y0 = frame["frame"]["y"], w = frame["frame"]["w"], h = frame["frame"]["h"];
        const int rx = frame["reference"]["x"], ry = frame["reference"]["y"];
        EXPECT_DOUBLE_EQ(frame["pivot"]["y"].get<double>(), static_cast<double>(ry) / h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                ASSERT_EQ(picture.At(0, x0 + x, y0 + y), qvatest::ExpectedSpritePixel(sprite, rx, ry, x, y))
                    << frame["filename"] << " " << x << "," << y;
    }
}

TEST_F(PictureCommandsTest, AnimationsInBothFormats) {
    ASSERT_EQ(Run({"anim", "--fps", "4", Archive, "0", Dir.File("a.webp")}), qva::cli::kExitDone) << Err.str();
    ASSERT_EQ(Run({"anim", "-f", "gif", "--stored-colours", Archive, "2", Dir.File("a.gif")}), qva::cli::kExitDone) << Err.str();
    const qvatest::PillowPicture webp = qvatest::ReadWithPillow(Dir.File("a.webp"));
    ASSERT_EQ(webp.Frames.size(), 3u);
    EXPECT_EQ(webp.Frames[0].Duration, 250);
    EXPECT_EQ(webp.At(0, 2, 3), qvatest::ExpectedSpritePixel(qvatest::kSpriteFrames.at("0_0"), 2, 3, 2, 3));
    const qvatest::PillowPicture gif = qvatest::ReadWithPillow(Dir.File("a.gif"));
    ASSERT_EQ(gif.Frames.size(), 2u);
    EXPECT_EQ(gif.Width, 4);
    EXPECT_EQ(gif.Height, 3);
    EXPECT_EQ(gif.At(0, 0, 0), qvatest::kStoredColourKey);
    EXPECT_EQ(gif.At(0, 1, 0), 0x0000F8FFu);  // blue as stored: 5 bits shifted
    EXPECT_EQ(gif.At(1, 1, 1), 0xF8FCF8FFu);  // white as stored
    // Faster than a GIF plays in browsers: its fastest pace, with a note.
    ASSERT_EQ(Run({"anim", "-f", "gif", "--fps", "60", Archive, "2", Dir.File("f.gif")}), qva::cli::kExitDone) << Err.str();
    EXPECT_NE(Err.str().find("plays at 50, not 60"), std::string::npos) << Err.str();
    EXPECT_EQ(qvatest::ReadWithPillow(Dir.File("f.gif")).Frames[0].Duration, 20);
}

// Every frame of an APNG is exactly the aligned PNG export of its frame.
TEST_F(PictureCommandsTest, ApngFramesAreTheAlignedPngExports) {
    for (const std::string image : {"0", "2"}) {
        ASSERT_EQ(Run({"anim", "-f", "apng", "--fps", "25", Archive, image, Dir.File("a.png")}), qva::cli::kExitDone) << Err.str();
        ASSERT_EQ(Run({"export", "-f", "png", "--canvas", "image", "-i", image, Archive, Dir.File("e")}), qva::cli::kExitDone)
            << Err.str();
        const qvatest::PillowPicture animation = qvatest::ReadWithPillow(Dir.File("a.png"));
        EXPECT_EQ(animation.Loop, 0);
        ASSERT_EQ(animation.Frames.size(), image == "0" ? 3u : 2u);
        for (std::size_t f = 0; f < animation.Frames.size(); ++f) {
            const qvatest::PillowPicture exported = qvatest::ReadWithPillow(Dir.File("e_" + image + "_" + std::to_string(f) + ".png"));
            EXPECT_EQ(animation.Frames[f].Duration, 40);
            EXPECT_EQ(animation.Frames[f].Rgba, exported.Frames.at(0).Rgba) << "image " << image << " frame " << f;
        }
    }
}

// Without --stored-colours the colour key is transparent in every animation, as the game shows it.
TEST_F(PictureCommandsTest, AnimationsShowTheColourKeyTransparent) {
    for (const std::string format : {"webp", "gif", "apng"}) {
        const std::string path = Dir.File("k." + format);
        ASSERT_EQ(Run({"anim", "-f", format, Archive, "2", path}), qva::cli::kExitDone) << Err.str();
        const qvatest::PillowPicture seen = qvatest::ReadWithPillow(path);
        ASSERT_EQ(seen.Frames.size(), 2u);
        EXPECT_EQ(seen.At(0, 0, 0) & 0xFF, 0u) << format;
        EXPECT_EQ(seen.At(0, 1, 0), 0x0000FFFFu) << format;
    }
}

TEST_F(PictureCommandsTest, AlignedExportAndItsData) {
    ASSERT_EQ(Run({"export", "-f", "png", "--canvas", "image", "--data", Dir.File("d.json"), "-i", "0", Archive, Dir.File("p")}),
              qva::cli::kExitDone)
        << Err.str();
    const json data = ReadJson(Dir.File("d.json"));
    ASSERT_EQ(data["files"].size(), 3u);
    for (const json& file : data["files"]) {
        // Named from the data file's folder.
        const qvatest::PillowPicture picture = qvatest::ReadWithPillow(Dir.File(file["file"]));
        EXPECT_EQ(picture.Width, 5);
        EXPECT_EQ(picture.Height, 7);
        EXPECT_EQ(file["reference"], (json{{"x", 2}, {"y", 3}}));
        const std::string name = "0_" + std::to_string(file["frame"].get<int>());
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 5; ++x)
                ASSERT_EQ(picture.At(0, x, y), qvatest::ExpectedSpritePixel(qvatest::kSpriteFrames.at(name), 2, 3, x, y))
                    << name << " " << x << "," << y;
    }
}

// A frame without pixels (image 0's frame 2) makes no PNG file, which cannot be empty: the
// summary says so, the export succeeds, and --data lists only the files written.
TEST_F(PictureCommandsTest, EmptyFramesMakeNoPngFileAndTheDataSaysSo) {
    for (const std::string jobs : {"1", "3"}) {
        Err.str("");
        ASSERT_EQ(Run({"export", "-f", "png", "-j", jobs, "--data", Dir.File("d.json"), "-i", "0", Archive, Dir.File("p")}),
                  qva::cli::kExitDone)
            << Err.str();
        EXPECT_FALSE(std::filesystem::exists(Dir.File("p_0_2.png")));
        EXPECT_TRUE(std::filesystem::exists(Dir.File("p_0_1.png")));
        EXPECT_NE(Err.str().find("p_0_2.png: Frame 2 of image 0 has no pixels"), std::string::npos) << Err.str();
        EXPECT_NE(Err.str().find("1 of 3 files not written: their frames have no pixels"), std::string::npos) << Err.str();
        const json data = ReadJson(Dir.File("d.json"));
        ASSERT_EQ(data["files"].size(), 2u);
        EXPECT_EQ(data["files"][1]["file"], "p_0_1.png");
        ASSERT_EQ(data["notWritten"].size(), 1u);
        EXPECT_EQ(data["notWritten"][0]["file"], "p_0_2.png");
        EXPECT_EQ(data["notWritten"][0]["reason"], "empty");
    }
    // BMP and TGA keep their empty pictures.
    for (const std::string format : {"bmp", "tga"}) {
        ASSERT_EQ(Run({"export", "-f", format, "-i", "0", Archive, Dir.File("p")}), qva::cli::kExitDone) << Err.str();
        EXPECT_TRUE(std::filesystem::exists(Dir.File("p_0_2." + format))) << format;
    }
}

// With --data the files and the data file are put in place together or not at all: a data file
// that cannot be made (a folder holds its name) leaves none of the export's files.
TEST_F(PictureCommandsTest, DataAndTheFilesItListsArePutInPlaceTogether) {
    std::filesystem::create_directory(Dir.File("d.json"));
    for (const std::string jobs : {"1", "3"}) {
        EXPECT_EQ(Run({"export", "-f", "png", "-j", jobs, "--data", Dir.File("d.json"), Archive, Dir.File("p")}),
                  qva::cli::kExitFileFailure);
        EXPECT_NE(Err.str().find("d.json"), std::string::npos) << Err.str();
        EXPECT_EQ(Dir.Names(), (std::vector<std::string>{"d.json", "s.qva"}));
    }
}

// Each compression gives files of the same pixels; the sheet takes the setting too.
TEST_F(PictureCommandsTest, PngLevelsHoldTheSamePixels) {
    for (const std::string level : {"fast", "default", "small"}) {
        ASSERT_EQ(Run({"export", "-f", "png", "--png-level", level, "-i", "0", Archive, Dir.File(level)}),
                  qva::cli::kExitDone)
            << Err.str();
        // The sheet is named level + ".png" and the exported frames level + "_0_0.png" and so on,
        // so the two commands share the folder without overwriting each other.
        ASSERT_EQ(Run({"sheet", "--png-level", level, Archive, Dir.File(level + ".png")}), qva::cli::kExitDone) << Err.str();
    }
    // Each suffix completes a level's name; the bare ".png" is the sheet.
    for (const std::string file : {"_0_0.png", "_0_1.png", ".png"}) {
        const qvatest::PillowPicture fast = qvatest::ReadWithPillow(Dir.File("fast" + file));
        for (const std::string level : {"default", "small"}) {
            const qvatest::PillowPicture other = qvatest::ReadWithPillow(Dir.File(level + file));
            // The width is needed beside the pixels: equal bytes in rows of another length would
            // be a different picture. With both equal, the height is equal too.
            EXPECT_EQ(other.Width, fast.Width);
            // Decoded pixels are compared, not file bytes, since the compressed data may differ
            // between levels.
            EXPECT_EQ(other.Frames.at(0).Rgba, fast.Frames.at(0).Rgba) << level << file;
        }
    }
}

TEST_F(PictureCommandsTest, CompositeSheetFromLayers) {
    // A layer is written archive:image:frame, so these are frame 0 of image 0 and frame 1 of image
    // 2.
    ASSERT_EQ(Run({"sheet", "--layer", Archive + ":0:0", "--layer", Archive + ":2:1", Dir.File("c.png")}), qva::cli::kExitDone)
        << Err.str();
    const json sheet = ReadJson(Dir.File("c.json"));
    ASSERT_EQ(sheet["frames"].size(), 1u);
    // The red frame (x -2..1, y -3..-1) and the white one (0..2, 0..1) stacked: 5 x 5 around (2, 3).
    EXPECT_EQ(sheet["frames"][0]["frame"], (json{{"x", 0}, {"y", 0}, {"w", 5}, {"h", 5}}));
    // The union of the two frames starts at x -2 and y -3, which puts the common reference point
    // at column 2, row 3 of the cell.
    EXPECT_EQ(sheet["frames"][0]["reference"], (json{{"x", 2}, {"y", 3}}));
    EXPECT_EQ(sheet["meta"]["frameTags"][0]["name"], "composite");
    const qvatest::PillowPicture picture = qvatest::ReadWithPillow(Dir.File("c.png"));
    // Cell coordinates less (2, 3) give sprite coordinates. (1, 0) is (-1, -3), inside the red
    // frame; (3, 4) is (1, 1), inside the white one; (4, 0) is (2, -3), which neither covers, so
    // it stays fully transparent.
    EXPECT_EQ(picture.At(0, 1, 0), 0xFF0000FFu);
    EXPECT_EQ(picture.At(0, 3, 4), 0xFFFFFFFFu);
    EXPECT_EQ(picture.At(0, 4, 0), 0u);
}

TEST_F(PictureCommandsTest, JsonListings) {
    ASSERT_EQ(Run({"info", "--json", Archive}), qva::cli::kExitDone) << Err.str();
    const json info = json::parse(Out.str());
    EXPECT_EQ(info["imageCount"], 3);
    EXPECT_EQ(info["images"][0]["frames"][1]["centerX"], 1);
    EXPECT_EQ(info["images"][1]["empty"], true);
    ASSERT_EQ(Run({"images", "--json", Archive, Archive}), qva::cli::kExitDone);
    const json images = json::parse(Out.str());
    ASSERT_EQ(images.size(), 2u);  // one listing per archive, each by its path
    EXPECT_EQ(images[1], (json{{"archive", Archive}, {"images", info["images"]}}));
    ASSERT_EQ(Run({"images", "--json", Archive}), qva::cli::kExitDone);
    EXPECT_EQ(json::parse(Out.str()), info["images"]);
    ASSERT_EQ(Run({"frames", "--json", Archive, "2"}), qva::cli::kExitDone);
    EXPECT_EQ(json::parse(Out.str()), info["images"][2]);
}

// An output that is an input, by its own name or another link to it, is refused before anything
// is written; the archive stays as it was.
TEST_F(PictureCommandsTest, OutputsThatAreInputsAreRefused) {
    const std::string link = Dir.File("same.qva");
    std::filesystem::create_hard_link(Archive, link);
    std::filesystem::create_hard_link(Archive, Dir.File("same.json"));
    const qvatest::Bytes before = qvatest::ReadFileBytes(Archive);
    const std::vector<std::vector<std::string>> cases = {
        {"export", "--data", Archive, "-i", "0", Archive, Dir.File("o/")},
        {"anim", Archive, "0", link},
        {"sheet", Archive, Archive},
        {"sheet", "--layer", Archive + ":0", link},
        // A file the sheet writes beside the one named: its JSON.
        {"sheet", "--layer", Archive + ":0", Dir.File("same.png")},
    };
    for (const auto& args : cases) {
        EXPECT_EQ(Run(args), qva::cli::kExitUsage) << args[0];
        EXPECT_NE(Err.str().find("is the input \""), std::string::npos) << Err.str();
    }
    EXPECT_EQ(qvatest::ReadFileBytes(Archive), before);
    EXPECT_FALSE(std::filesystem::exists(Dir.File("o")));
}

// A disk that refuses the bytes is the output's failure: the message names the file written.
TEST_F(PictureCommandsTest, WriteFailuresNameTheOutput) {
    const qvatest::FileSizeLimit limit(100);
    for (const std::vector<std::string>& args : {std::vector<std::string>{"sheet", Archive, Dir.File("full.png")},
                                                 std::vector<std::string>{"anim", Archive, "0", Dir.File("full.webp")}}) {
        EXPECT_EQ(Run(args), qva::cli::kExitFileFailure);
        EXPECT_EQ(Err.str().rfind("qvatool: " + args.back() + ": Stream write error. File too large", 0), 0u) << Err.str();
    }
    // The frames' files fit, their description does not.
    EXPECT_EQ(Run({"export", "-f", "bmp", "-i", "0", "--data", Dir.File("full.json"), Archive, Dir.File("e")}),
              qva::cli::kExitFileFailure);
    EXPECT_EQ(Err.str(), "qvatool: " + Dir.File("full.json") + ": Stream write error. File too large\n");
    EXPECT_FALSE(std::filesystem::exists(Dir.File("full.json")));
}

TEST_F(PictureCommandsTest, UsageMistakes) {
    const std::vector<std::vector<std::string>> mistakes = {
        {"sheet", Archive},                                               // no output
        {"sheet", "--layer", Archive + ":0", Archive, Dir.File("x.png")},  // an archive and layers
        {"sheet", "--layout", "grid", Archive, Dir.File("x.png")},
        {"sheet", "--padding", "-1", Archive, Dir.File("x.png")},
        {"sheet", "--canvas", "row", Archive, Dir.File("x.png")},
        {"sheet", "--png-level", "9", Archive, Dir.File("x.png")},
        {"sheet", "--names", "image", Archive, Dir.File("x.png")},
        {"sheet", "--engine", "unity", Archive, Dir.File("x.png")},
        {"sheet", "--max-size", "15", Archive, Dir.File("x.png")},
        {"sheet", "--extrude", "65", Archive, Dir.File("x.png")},
        {"sheet", "--border", "-1", Archive, Dir.File("x.png")},
        {"anim", Archive, Dir.File("x.webp")},                             // no image
        {"anim", "-f", "png", Archive, "0", Dir.File("x.png")},
        {"anim", "--fps", "0", Archive, "0", Dir.File("x.webp")},
        {"anim", Archive, "9", Dir.File("x.webp")},                        // no such image
    };
    for (const auto& args : mistakes) {
        EXPECT_EQ(Run(args), qva::cli::kExitUsage) << args[1] << " " << args[2] << ": " << Err.str();
    }
    // Image 1 is an empty slot: nothing to animate.
    EXPECT_EQ(Run({"anim", Archive, "1", Dir.File("x.webp")}), qva::cli::kExitFileFailure);
    EXPECT_NE(Err.str().find("no pixels"), std::string::npos) << Err.str();
    EXPECT_EQ(Dir.Names(), std::vector<std::string>{"s.qva"});
}

}  // namespace
