// qvatool pack as a user runs it: an export packed back gives the archive byte for byte, into a
// new file or over the base; a dry run writes nothing; bad usage and hostile edits end it before
// anything is written.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "archive/qva_file.h"
#include "cli/qvatool.h"
#include "cli/run_tool.h"
#include "support/sprite_fixture.h"
#include "support/temp_dir.h"

namespace {

using qvatest::RunResult;
using qvatest::RunTool;

class PackCommand : public testing::Test {
protected:
    void SetUp() override {
        qvatest::WriteSpriteArchive(Base());
        Original = qvatest::ReadFileBytes(Base());
    }
    std::string Base() const { return Dir.File("s.qva"); }

    qvatest::TempDir Dir;
    qvatest::Bytes Original;
};

TEST_F(PackCommand, AnExportAndASheetPackBackByteForByte) {
    ASSERT_EQ(RunTool({"export", "-q", "-f", "png", "--data", Dir.File("data.json"), Base(), Dir.File("out/")}).Code, 0);
    const RunResult files = RunTool({"pack", "-q", Base(), Dir.File("data.json"), Dir.File("new.qva")});
    ASSERT_EQ(files.Code, 0) << files.Err;
    EXPECT_EQ(qvatest::ReadFileBytes(Dir.File("new.qva")), Original);
    EXPECT_NE(files.Out.find("2 images: 0 copied, 2 unchanged after editing, 0 rebuilt, 0 copied as stored;"),
              std::string::npos) << files.Out;

    ASSERT_EQ(RunTool({"sheet", "-q", "--canvas", "image", Base(), Dir.File("sheet.png")}).Code, 0);
    ASSERT_EQ(::chmod(Base().c_str(), 0640), 0);
    const RunResult sheet = RunTool({"pack", "-q", "-j", "3", Base(), Dir.File("sheet.json"), Base()});
    ASSERT_EQ(sheet.Code, 0) << sheet.Err;
    EXPECT_EQ(qvatest::ReadFileBytes(Base()), Original);
    struct stat info{};
    ASSERT_EQ(::stat(Base().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST_F(PackCommand, ADryRunReportsAndWritesNothing) {
    const std::string png = Dir.File("cape.png");
    ASSERT_EQ(RunTool({"export", "-q", "-f", "png", "-i", "0", "-F", "1", Base(), Dir.File("cape")}).Code, 0);
    std::filesystem::rename(Dir.File("cape_0_1.png"), png);
    const RunResult result = RunTool({"pack", "--dry-run", "--append", "2=" + png, "--format", "0=0x11", Base(), Dir.File("new.qva")});
    ASSERT_EQ(result.Code, 0) << result.Err;
    EXPECT_FALSE(std::filesystem::exists(Dir.File("new.qva")));
    EXPECT_NE(result.Out.find("image 0: 3 frames -> 3 (0 replaced, 0 appended, 0 dropped); 3 encoded, format 0x02 -> 0x11"),
              std::string::npos) << result.Out;
    EXPECT_NE(result.Out.find("image 2: 2 frames -> 3 (0 replaced, 1 appended, 0 dropped); 1 encoded, format 0x88"),
              std::string::npos) << result.Out;
    EXPECT_NE(result.Out.find("dry run: " + Dir.File("new.qva") + " not written"), std::string::npos);

    ASSERT_EQ(RunTool({"pack", "-q", "--append", "2=" + png, Base(), Dir.File("new.qva")}).Code, 0);
    qva::TQvaFile packed;
    ASSERT_TRUE(packed.Open(Dir.File("new.qva")));
    EXPECT_EQ(packed.FrameTable(2)->FrameCount(), 3);
    EXPECT_EQ(packed.FrameTable(0)->FrameCount(), 3);
}

TEST_F(PackCommand, RefusesBadUsageAndHostileEditsWritingNothing) {
    std::ofstream(Dir.File("twice.json")) << R"({"files": [{"file": "a.png", "image": 0, "frame": 0},
                                                           {"file": "a.png", "image": 0, "frame": 0}]})";
    std::ofstream(Dir.File("bad.json")) << "{";
    ASSERT_EQ(RunTool({"export", "-q", "-f", "png", "-i", "0", "-F", "0", Base(), Dir.File("a")}).Code, 0);
    std::filesystem::rename(Dir.File("a_0_0.png"), Dir.File("a.png"));
    struct Case {
        std::vector<std::string> Args;
        int Code;
        std::string Message;
    };
    const std::vector<Case> cases = {
        {{"pack", Base(), Dir.File("new.qva")}, 2, "nothing to pack: give EDITS, --append or --format"},
        {{"pack", Base()}, 2, "pack takes BASE.qva, EDITS and OUT.qva"},
        {{"pack", "--format", "0=40", Base(), Dir.File("new.qva")}, 2,
         "--format: '40' is not the code of a drawn format (2, 6, 17, 18, 24, 34, 98, 130 or 136)"},
        {{"pack", "--format", "0=0x100", Base(), Dir.File("new.qva")}, 2, "--format: '0x100' is not the code of a drawn format"},
        {{"pack", "--format", "0=0x", Base(), Dir.File("new.qva")}, 2, "--format: '0x' is not a format code"},
        {{"pack", "--format", "0=2x", Base(), Dir.File("new.qva")}, 2, "--format: '2x' is not a format code"},
        {{"pack", "--append", "x.png", Base(), Dir.File("new.qva")}, 2, "--append: 'x.png' is not IMAGE=FILE.png"},
        {{"pack", "--key", "blue", Base(), Dir.File("bad.json"), Dir.File("new.qva")}, 2, "--key: \"blue\" is neither opaque nor transparent"},
        {{"pack", Base(), Dir.File("bad.json"), Dir.File("new.qva")}, 1,
         "qvatool: " + Dir.File("bad.json") + ": not valid JSON (at byte 2)"},
        {{"pack", Base(), Dir.File("twice.json"), Dir.File("new.qva")}, 1, "is named twice"},
        {{"pack", "--format", "1=0x22", Base(), Dir.File("new.qva")}, 1,
         "qvatool: Image 1: it is an empty slot, which has no frames to edit."},
        {{"pack", Dir.File("none.qva"), Dir.File("bad.json"), Dir.File("new.qva")}, 1, "Cannot open file"},
    };
    for (const Case& test : cases) {
        const RunResult result = RunTool(test.Args);
        EXPECT_EQ(result.Code, test.Code) << test.Args[1];
        EXPECT_NE(result.Err.find(test.Message), std::string::npos) << result.Err;
        EXPECT_FALSE(std::filesystem::exists(Dir.File("new.qva")));
    }
    EXPECT_EQ(qvatest::ReadFileBytes(Base()), Original);
}

}  // namespace
