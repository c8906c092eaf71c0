#include "cli/compose.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli_error.h"
#include "decode/pixel.h"
#include "support/image_files.h"
#include "support/layer_fixture.h"

namespace {

using qva::cli::ParseLayerArgument;
using qvatest::SolidFrame;

TEST(ParseLayerArgument, SplitsArchiveListsAndTint) {
    const auto images = ParseLayerArgument("/data/a.qva:0,3-4");
    EXPECT_EQ(images.Archive, "/data/a.qva");
    EXPECT_TRUE(images.Images.Contains(0));
    EXPECT_FALSE(images.Images.Contains(2));
    EXPECT_TRUE(images.Images.Contains(4));
    EXPECT_FALSE(images.Frames);
    EXPECT_EQ(images.Tint, 0xFFFFFFu);

    const auto frames = ParseLayerArgument("dir:with:colons/a@b.qva:7:1-2@FF8000");
    EXPECT_EQ(frames.Archive, "dir:with:colons/a@b.qva");
    EXPECT_TRUE(frames.Images.IsSingle());
    EXPECT_TRUE(frames.Images.Contains(7));
    ASSERT_TRUE(frames.Frames);
    EXPECT_TRUE(frames.Frames->Contains(2));
    EXPECT_FALSE(frames.Frames->Contains(0));
    EXPECT_EQ(frames.Tint, 0x0080FFu);  // red in the low byte
}

TEST(ParseLayerArgument, RefusesWhatItCannotRead) {
    for (const char* text : {"a.qva", ":3", "a.qva:", "a.qva:x", "a.qva:1-3:0", "a.qva:3@12345", "a.qva:3@GGGGGG",
                             "a.qva:5-2"}) {
        EXPECT_THROW(ParseLayerArgument(text), qva::cli::TCliError) << text;
    }
}

TEST(ParseComposeArguments, RefusesIncompleteCommands) {
    const std::vector<std::vector<std::string_view>> cases = {
        {"out"},
        {"--layer", "a.qva:0"},
        {"--layer", "a.qva:0", "out", "more"},
        {"--layer", "a.qva:0", "--format", "tga", "out"},
        {"--layer", "a.qva:0", "--format", "png", "--per-layer", "out"},
        {"--layer", "a.qva:0", "--tint", "FF0000", "out"},
        {"--layer"},
        {"--layer", "a.qva:0", ""},
    };
    for (const auto& args : cases) {
        EXPECT_THROW(qva::cli::ParseComposeArguments(args), qva::cli::TCliError) << args.size();
    }
}

// Runs compose over two archives written to a folder: walk.qva with image 0 of twelve
// red 4 x 4 frames and image 1 an empty slot, and cape.qva with one image of three blue
// 2 x 2 frames inside them.
class ComposeCommandTest : public testing::Test {
protected:
    void SetUp() override {
        qvatest::ArchiveBuilder walk;
        qvatest::AddSolidImage(walk, std::vector<SolidFrame>(12, {4, 4, 0, 0, qvatest::kRed}));
        walk.AddEmptySlot();
        walk.WriteFile(Dir.File("walk.qva"));
        qvatest::ArchiveBuilder cape;
        qvatest::AddSolidImage(cape, std::vector<SolidFrame>(3, {2, 2, 1, 1, qvatest::kBlue}));
        cape.WriteFile(Dir.File("cape.qva"));
    }

    int Run(std::vector<std::string> args) {
        std::vector<std::string_view> views(args.begin(), args.end());
        Out.str("");
        Err.str("");
        return qva::cli::RunCompose(views, Out, Err);
    }

    std::vector<std::string> OutputNames() {
        std::vector<std::string> names;
        for (const std::string& name : Dir.Names()) {
            if (name.rfind("out", 0) == 0) names.push_back(name);
        }
        return names;
    }

    qvatest::TempDir Dir;
    std::ostringstream Out;
    std::ostringstream Err;
};

TEST_F(ComposeCommandTest, StacksLayersInTheOrderGiven) {
    ASSERT_EQ(Run({"--layer", Dir.File("walk.qva") + ":0-1", "--layer", Dir.File("cape.qva") + ":0@000080",
                   "--background", "000000", Dir.File("out")}),
              qva::cli::kExitDone)
        << Err.str();
    const std::vector<std::string> names = OutputNames();
    ASSERT_EQ(names.size(), 13u);  // twelve frames and the empty slot's row
    EXPECT_EQ(names.front(), "out_00.bmp");
    EXPECT_EQ(names.back(), "out_12.bmp");
    const std::uint16_t darkBlue = qva::TintRgb565(qva::ColorToRgb565(0x800000), qvatest::kBlue565);
    ASSERT_NE(darkBlue, qvatest::kBlue565);
    for (int row : {0, 2, 3, 11, 12}) {
        char name[16];
        std::snprintf(name, sizeof name, "out_%02d.bmp", row);
        const qvatest::Bmp bmp = qvatest::ReadBmp(Dir.File(name));
        ASSERT_EQ(bmp.Width, 4);
        ASSERT_EQ(bmp.Height, 4);
        EXPECT_EQ(bmp.At(0, 0), row < 12 ? qvatest::kRed565 : 0) << row;
        EXPECT_EQ(bmp.At(1, 1), row < 3 ? darkBlue : row < 12 ? qvatest::kRed565 : 0) << row;
    }
}

TEST_F(ComposeCommandTest, PerLayerWritesEachLayerUnderItsNumber) {
    ASSERT_EQ(Run({"--per-layer", "--format=tga", "--layer", Dir.File("walk.qva") + ":0:2,5",
                   "--layer", Dir.File("cape.qva") + ":0", Dir.File("out")}),
              qva::cli::kExitDone)
        << Err.str();
    EXPECT_EQ(OutputNames(),
              (std::vector<std::string>{"out_0_0.tga", "out_0_1.tga", "out_1_0.tga", "out_1_1.tga", "out_1_2.tga"}));
}

TEST_F(ComposeCommandTest, ReportsArchivesAndIndicesThatAreNotThere) {
    EXPECT_EQ(Run({"--layer", Dir.File("missing.qva") + ":0", Dir.File("out")}), qva::cli::kExitFileFailure);
    EXPECT_NE(Err.str().find("missing.qva"), std::string::npos);
    qvatest::WriteFileText(Dir.File("text.qva"), "not an archive at all, not even close to one");
    EXPECT_EQ(Run({"--layer", Dir.File("text.qva") + ":0", Dir.File("out")}), qva::cli::kExitUsage);
    EXPECT_EQ(Run({"--layer", Dir.File("walk.qva") + ":2", Dir.File("out")}), qva::cli::kExitUsage);
    EXPECT_EQ(Run({"--layer", Dir.File("walk.qva") + ":0:12", Dir.File("out")}), qva::cli::kExitUsage);
    EXPECT_EQ(Run({"--layer", Dir.File("walk.qva") + ":0", Dir.File("nofolder/out")}), qva::cli::kExitFileFailure);
    EXPECT_TRUE(OutputNames().empty());
}

TEST_F(ComposeCommandTest, NothingToDrawWritesNothing) {
    EXPECT_EQ(Run({"--layer", Dir.File("walk.qva") + ":1", Dir.File("out")}), qva::cli::kExitDone);
    EXPECT_NE(Err.str().find("nothing written"), std::string::npos);
    EXPECT_TRUE(OutputNames().empty());
}

}  // namespace
