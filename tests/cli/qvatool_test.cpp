#include "cli/qvatool.h"

#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli_args.h"
#include "cli/cli_error.h"
#include "cli/index_list.h"
#include "support/sample_archive.h"
#include "support/temp_dir.h"
#include "decode/full_range.h"
#include "export/export_frame.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct RunResult {
    int Code = -1;
    std::string Out;
    std::string Err;
};

RunResult RunTool(const std::vector<std::string>& args, bool terminal = false) {
    const std::vector<std::string_view> views(args.begin(), args.end());
    std::ostringstream out;
    std::ostringstream err;
    RunResult result;
    result.Code = qva::cli::RunQvatool(views, out, err, terminal);
    result.Out = out.str();
    result.Err = err.str();
    return result;
}

// ---- Arguments ----

TEST(TIndexList, SelectsTheListedIndicesAndRanges) {
    const auto list = qva::cli::TIndexList::Parse("0,3,5-9,7");
    for (int index = 0; index < 12; ++index) {
        const bool expected = index == 0 || index == 3 || (index >= 5 && index <= 9);
        EXPECT_EQ(list.Contains(index), expected) << index;
    }
    EXPECT_EQ(list.Largest(), 9);
    EXPECT_FALSE(list.IsSingle());
    EXPECT_TRUE(qva::cli::TIndexList::Parse("4,4-4").IsSingle());
}

TEST(TIndexList, RefusesMalformedLists) {
    for (const char* text : {"", ",", "1,", ",1", "a", "-1", "1-", "5-3", "1 ,2", "+2", "3000000000", "1-2-3"}) {
        try {
            qva::cli::TIndexList::Parse(text);
            ADD_FAILURE() << "accepted \"" << text << "\"";
        } catch (const qva::cli::TCliError& error) {
            EXPECT_EQ(error.Code, qva::cli::kExitUsage) << text;
        }
    }
}

TEST(ParseWebColor, ReadsRedFirstIntoTheLowByte) {
    EXPECT_EQ(qva::cli::ParseWebColor("FF0000"), 0x0000FFu);
    EXPECT_EQ(qva::cli::ParseWebColor("#00ff00"), 0x00FF00u);
    EXPECT_EQ(qva::cli::ParseWebColor("0000FF"), 0xFF0000u);
    EXPECT_EQ(qva::cli::ParseWebColor("#123456"), 0x563412u);
    for (const char* text : {"", "#", "FFF", "1234567", "#GG0000", "##123456", "-12345", "12 456"}) {
        EXPECT_THROW(qva::cli::ParseWebColor(text), qva::cli::TCliError) << text;
    }
}

TEST(ParseCommandLine, ReadsTheExportOptions) {
    const std::vector<std::string_view> args = {"export", "--format=tga", "--images", "3", "--frames", "1-2",
                                                "--background", "#0000FF", "--tint=FF0000", "--jobs", "3",
                                                "--quiet", "a.qva", "out/p"};
    const auto request = qva::cli::ParseCommandLine(args);
    EXPECT_EQ(request.Command, qva::cli::TCliCommand::Export);
    EXPECT_EQ(request.Archive, "a.qva");
    EXPECT_EQ(request.Export.Prefix, "out/p");
    EXPECT_EQ(request.Export.Type, qva::TImageFileType::Tga);
    EXPECT_TRUE(request.Export.Images->Contains(3));
    EXPECT_TRUE(request.Export.Frames->Contains(2));
    EXPECT_EQ(request.Export.Colors.Background, 0xFF0000u);
    EXPECT_EQ(request.Export.Colors.Tint, 0x0000FFu);
    EXPECT_EQ(request.Export.Jobs, 3u);
    EXPECT_TRUE(request.Export.Quiet);
}

TEST(Qvatool, BadUsageExitsWithTwo) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"unpack", "a.qva"},
        {"info"},
        {"info", "a.qva", "b.qva"},
        {"info", "--images", "1", "a.qva"},
        {"frames", "a.qva", "x"},
        {"export", "a.qva"},
        {"export", "--format", "gif", "a.qva", "p"},
        {"export", "--jobs", "0", "a.qva", "p"},
        {"export", "--jobs", "a.qva", "p"},
        {"export", "--frames", "1", "a.qva", "p"},
        {"export", "--images", "1,2", "--frames", "1", "a.qva", "p"},
        {"export", "--tint", "red", "a.qva", "p"},
        {"export", "--colour", "a.qva", "p"},
        {"export", "a.qva", ""},
    };
    for (const auto& args : cases) {
        const RunResult result = RunTool(args);
        EXPECT_EQ(result.Code, 2) << testing::PrintToString(args);
        EXPECT_NE(result.Err.find("--help"), std::string::npos) << result.Err;
        EXPECT_TRUE(result.Out.empty());
    }
}

TEST(Qvatool, HelpAndVersion) {
    const RunResult help = RunTool({"--help"});
    EXPECT_EQ(help.Code, 0);
    EXPECT_NE(help.Out.find("export [OPTIONS] ARCHIVE PREFIX"), std::string::npos);
    const RunResult version = RunTool({"--version"});
    EXPECT_EQ(version.Code, 0);
    EXPECT_EQ(version.Out.rfind("qvatool ", 0), 0u);
}

// ---- Commands on an archive ----

class QvatoolArchiveTest : public testing::Test {
protected:
    void SetUp() override {
        const qvatest::ArchiveBuilder builder = qvatest::SampleArchive();
        Layout = builder.Layout();
        builder.WriteFile(Archive);
    }

    qvatest::TempDir Dir;
    std::string Archive = Dir.File("s.qva");
    qvatest::ArchiveLayout Layout;
};

std::string Hex8(std::uint32_t value) {
    char text[9];
    std::snprintf(text, sizeof text, "%08X", value);
    return text;
}

TEST_F(QvatoolArchiveTest, InfoImagesAndFrames) {
    const RunResult info = RunTool({"info", Archive});
    EXPECT_EQ(info.Code, 0);
    EXPECT_EQ(info.Out, "File name: s.qva\nImage table offset: " + std::to_string(Layout.ImageTableOffset) +
                            "\nImages: 12\n");

    const RunResult images = RunTool({"images", Archive});
    EXPECT_EQ(images.Code, 0);
    std::istringstream lines(images.Out);
    std::vector<std::string> rows;
    for (std::string line; std::getline(lines, line);) rows.push_back(line);
    ASSERT_EQ(rows.size(), 12u);
    EXPECT_EQ(rows[0], "0\t0\t88\t2\t0\t" + Hex8(Layout.Images[0].Offset));
    EXPECT_EQ(rows[1], "1\t0\t88\t0\t0\t" + Hex8(Layout.Images[1].Offset));
    EXPECT_EQ(rows[2], "2");  // empty slot

    const RunResult frames = RunTool({"frames", Archive, "3"});
    EXPECT_EQ(frames.Code, 0);
    EXPECT_EQ(frames.Out.substr(0, frames.Out.find('\n', frames.Out.find('\n') + 1) + 1),
              "0\t2\t2\t0\t3\t0\t0\t" + Hex8(Layout.Images[3].FrameOffsets[0]) + "\n" + "1\t2\t2\t-1\t3\t0\t0\t" +
                  Hex8(Layout.Images[3].FrameOffsets[1]) + "\n");

    EXPECT_EQ(RunTool({"frames", Archive, "12"}).Code, 2);
}

TEST_F(QvatoolArchiveTest, FilesThatAreNotArchivesOrCannotBeRead) {
    qvatest::WriteFileText(Dir.File("text.qva"), std::string(200, 'x'));
    const RunResult notArchive = RunTool({"info", Dir.File("text.qva")});
    EXPECT_EQ(notArchive.Code, 2);
    EXPECT_NE(notArchive.Err.find(Dir.File("text.qva") + ": not a QVA archive"), std::string::npos) << notArchive.Err;

    const RunResult missing = RunTool({"export", Dir.File("missing.qva"), Dir.File("p")});
    EXPECT_EQ(missing.Code, 1);
    EXPECT_NE(missing.Err.find(Dir.File("missing.qva")), std::string::npos) << missing.Err;
}

TEST_F(QvatoolArchiveTest, ExportNamesEveryFrameOfTheChosenImages) {
    std::filesystem::create_directory(Dir.Path() / "all");
    ASSERT_EQ(RunTool({"export", Archive, Dir.File("all/p")}).Code, 0);
    std::vector<std::string> expected = {"p_00_0.bmp", "p_00_1.bmp"};
    for (int frame = 0; frame < 10; ++frame) expected.push_back("p_03_0" + std::to_string(frame) + ".bmp");
    expected.push_back("p_11_0.bmp");
    EXPECT_EQ(qvatest::TempDir::NamesIn(Dir.Path() / "all"), expected);

    std::filesystem::create_directory(Dir.Path() / "some");
    ASSERT_EQ(RunTool({"export", "--format", "tga", "--images", "11,0", Archive, Dir.File("some/p")}).Code, 0);
    EXPECT_EQ(qvatest::TempDir::NamesIn(Dir.Path() / "some"),
              (std::vector<std::string>{"p_00_0.tga", "p_00_1.tga", "p_11_0.tga"}));

    std::filesystem::create_directory(Dir.Path() / "frames");
    ASSERT_EQ(RunTool({"export", "--format=png", "--images=3", "--frames=0,8-9", Archive, Dir.File("frames/p")}).Code, 0);
    EXPECT_EQ(qvatest::TempDir::NamesIn(Dir.Path() / "frames"),
              (std::vector<std::string>{"p_3_00.png", "p_3_08.png", "p_3_09.png"}));

    EXPECT_EQ(RunTool({"export", "--images", "12", Archive, Dir.File("x")}).Code, 2);
    EXPECT_EQ(RunTool({"export", "--images", "3", "--frames", "10", Archive, Dir.File("x")}).Code, 2);
}

TEST_F(QvatoolArchiveTest, ParallelExportIsByteIdentical) {
    for (const char* format : {"bmp", "tga", "png"}) {
        const auto one = Dir.Path() / (std::string("one-") + format);
        const auto four = Dir.Path() / (std::string("four-") + format);
        std::filesystem::create_directory(one);
        std::filesystem::create_directory(four);
        ASSERT_EQ(RunTool({"export", "--format", format, "--jobs", "1", Archive, (one / "p").string()}).Code, 0);
        ASSERT_EQ(RunTool({"export", "--format", format, "--jobs", "4", Archive, (four / "p").string()}).Code, 0);
        const auto names = qvatest::TempDir::NamesIn(one);
        ASSERT_EQ(names.size(), 13u);
        EXPECT_EQ(qvatest::TempDir::NamesIn(four), names);
        for (const std::string& name : names) {
            EXPECT_EQ(qvatest::ReadFileBytes((one / name).string()), qvatest::ReadFileBytes((four / name).string()))
                << format << " " << name;
        }
    }
}

TEST_F(QvatoolArchiveTest, BmpIsDrawnWithTheChosenColours) {
    ASSERT_EQ(RunTool({"export", "--images", "0", "--background", "0000FF", "--tint", "#FFFFFF", Archive, Dir.File("c")})
                  .Code,
              0);
    qva::TQvaFile archive;
    ASSERT_TRUE(archive.Open(Archive));
    qva::TBitmap16 expected;
    qva::DrawFrame16(archive.Reader(), *archive.FrameTable(0), 1, {0xFF0000, 0xFFFFFF}, expected);  // blue background
    qva::VectorSink bytes;
    expected.Save(bytes);
    const Bytes file = qvatest::ReadFileBytes(Dir.File("c_00_1.bmp"));
    EXPECT_EQ(file, bytes.Bytes());
    // The key pixel (top right) shows the background: pure blue.
    ASSERT_EQ(file.size(), 66u + 8u);
    EXPECT_EQ(file[66 + 4 + 2], 0x1F);
    EXPECT_EQ(file[66 + 4 + 3], 0x00);
}

TEST_F(QvatoolArchiveTest, PngHoldsTheTgaPixelsInFullRange) {
    ASSERT_EQ(RunTool({"export", "--format", "png", "--images", "11", Archive, Dir.File("p")}).Code, 0);
    const Bytes file = qvatest::ReadFileBytes(Dir.File("p_11_0.png"));
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_memory(&image, file.data(), file.size()));
    image.format = PNG_FORMAT_BGRA;
    Bytes pixels(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr));

    qva::TQvaFile archive;
    ASSERT_TRUE(archive.Open(Archive));
    Bytes expected;
    qva::DrawFrame32(archive.Reader(), *archive.FrameTable(11), 0, expected);
    qva::WidenToFullRange(archive.FrameTable(11)->Format(), expected.data(), expected.size() / 4);
    EXPECT_EQ(pixels, expected);
}

// The channels Pillow reads from the four pixels of v_00_0.<format>, top row first.
std::vector<int> PillowChannels(const std::string& file, const std::string& output) {
    const std::string script = "from PIL import Image; im = Image.open('" + file +
                               "'); print(' '.join(str(c) for y in range(2) for x in range(2) for c in "
                               "im.getpixel((x, y))))";
    if (std::system(("/usr/bin/python3 -c \"" + script + "\" > " + output).c_str()) != 0) return {};
    const Bytes text = qvatest::ReadFileBytes(output);
    std::istringstream printed(std::string(text.begin(), text.end()));
    std::vector<int> channels;
    for (int channel; printed >> channel;) channels.push_back(channel);
    return channels;
}

TEST_F(QvatoolArchiveTest, OtherViewersSeeTheExpectedPixels) {
    if (std::system("/usr/bin/python3 -c 'import PIL' >/dev/null 2>&1") != 0) GTEST_SKIP() << "Pillow not installed";
    // Top row: 0x1234 and the key; bottom row: red and green, widened by shifts (R, G, B, A) in
    // TGA files, by repeating the stored bits in PNG files.
    const std::vector<int> tga = {16, 68, 160, 255, 248, 224, 0, 255, 248, 0, 0, 255, 0, 252, 0, 255};
    const std::vector<int> png = {16, 69, 165, 255, 255, 227, 0, 255, 255, 0, 0, 255, 0, 255, 0, 255};
    const std::vector<int> bmp = {16, 68, 160, 0, 0, 0, 248, 0, 0, 0, 252, 0};  // the key shows black
    for (const std::string format : {"bmp", "tga", "png"}) {
        ASSERT_EQ(RunTool({"export", "--format", format, "--images", "0", "--background", "000000", Archive,
                           Dir.File("v")}).Code,
                  0);
        const std::vector<int> seen = PillowChannels(Dir.File("v_00_0." + format), Dir.File("pil.txt"));
        if (format != "bmp") {
            EXPECT_EQ(seen, format == "png" ? png : tga) << format;
            continue;
        }
        // A viewer may widen 5 and 6 bits by shifting or by repeating the top bits.
        ASSERT_EQ(seen.size(), bmp.size());
        for (std::size_t i = 0; i < bmp.size(); ++i) EXPECT_EQ(seen[i] >> 3, bmp[i] >> 3) << "channel " << i;
    }
}

TEST_F(QvatoolArchiveTest, WriteFailureExitsWithOneAndNamesTheFile) {
    const std::string prefix = Dir.File("no/such/dir/p");
    const RunResult result = RunTool({"export", "--jobs", "2", Archive, prefix});
    EXPECT_EQ(result.Code, 1);
    EXPECT_NE(result.Err.find("Cannot create file \"" + prefix + "_"), std::string::npos) << result.Err;
}

TEST_F(QvatoolArchiveTest, DamagedFramesExportWhatWasDrawn) {
    // The last frame's pixels are cut short: the renderer draws nothing, the file is background.
    qvatest::ArchiveBuilder builder;
    builder.AddImage(qvatest::kFormatRaw565Key, {qvatest::SampleFrame()});
    qvatest::Bytes bytes = builder.Build();
    qvatest::Truncate(bytes, bytes.size() - 3);
    qvatest::WriteBytesToFile(bytes, Dir.File("cut.qva"));
    ASSERT_EQ(RunTool({"export", Dir.File("cut.qva"), Dir.File("cut")}).Code, 0);
    const Bytes file = qvatest::ReadFileBytes(Dir.File("cut_0_0.bmp"));
    ASSERT_EQ(file.size(), 66u + 8u);
    for (const std::size_t at : {66u, 68u, 70u, 72u}) EXPECT_EQ(file[at] | file[at + 1] << 8, 0xFFFF);

    // A frame table that runs past the end cannot be read.
    qvatest::ArchiveBuilder longImage;
    longImage.AddImage(qvatest::kFormatRaw565Key, qvatest::SampleFrames(30));
    qvatest::Bytes table = longImage.Build();
    qvatest::Truncate(table, longImage.Layout().Images[0].FrameOffsets[25] + 4);
    qvatest::WriteBytesToFile(table, Dir.File("table.qva"));
    const RunResult result = RunTool({"export", Dir.File("table.qva"), Dir.File("t")});
    EXPECT_EQ(result.Code, 1);
    EXPECT_NE(result.Err.find("Stream read error"), std::string::npos) << result.Err;
}

TEST_F(QvatoolArchiveTest, ProgressBarOnlyOnATerminalAndNotWhenQuiet) {
    const RunResult piped = RunTool({"export", Archive, Dir.File("a")}, false);
    EXPECT_TRUE(piped.Err.empty()) << piped.Err;
    const RunResult terminal = RunTool({"export", Archive, Dir.File("b")}, true);
    EXPECT_NE(terminal.Err.find("13/13 files"), std::string::npos) << terminal.Err;
    EXPECT_EQ(terminal.Err.back(), '\n');
    EXPECT_TRUE(RunTool({"export", "--quiet", Archive, Dir.File("c")}, true).Err.empty());
}

// ---- The installed program ----

int ExitCodeOf(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(QvatoolArchiveTest, ProgramExitCodes) {
    const std::string tool = QVATOOL_PATH;
    EXPECT_EQ(ExitCodeOf(tool + " --help > /dev/null"), 0);
    EXPECT_EQ(ExitCodeOf(tool + " export --format jpeg 2> /dev/null"), 2);
    EXPECT_EQ(ExitCodeOf(tool + " info " + Dir.File("missing.qva") + " 2> /dev/null"), 1);
    EXPECT_EQ(ExitCodeOf(tool + " export --quiet " + Archive + " " + Dir.File("e") + " 2> /dev/null"), 0);
    EXPECT_TRUE(std::filesystem::exists(Dir.File("e_11_0.bmp")));
}

}  // namespace
