#include "cli/qvatool.h"
#include "cli/run_tool.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli_error.h"
#include "cli/command_line.h"
#include "cli/index_list.h"
#include "cli/option_values.h"
#include "support/image_files.h"
#include "support/sample_archive.h"
#include "support/temp_dir.h"
#include "decode/full_range.h"
#include "export/export_frame.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

using qvatest::RunResult;
using qvatest::RunTool;

// ---- Arguments ----

TEST(TIndexList, SelectsTheListedIndicesAndRanges) {
    struct Case {
        const char* Text;
        std::vector<int> Selected;  // of 0..11
        bool Single;
    };
    // Repeats and overlaps merge, so "4,4-4" still counts as a single index. A range without a
    // start begins at 0: "-2" is 0 to 2, and "-0" is just 0 and therefore single. A range without
    // an end is never single.
    const std::vector<Case> cases = {
        {"0,3,5-9,7", {0, 3, 5, 6, 7, 8, 9}, false},
        {"4,4-4", {4}, true},
        {"9-", {9, 10, 11}, false},
        {"-2", {0, 1, 2}, false},
        {"-0", {0}, true},
        {"1,10-", {1, 10, 11}, false},
        {"all", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, false},
        {"0-", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, false},
    };
    for (const Case& c : cases) {
        const auto list = qva::cli::TIndexList::Parse(c.Text);
        std::vector<int> selected;
        // Contains is asked for each index in rising order, so the result is sorted and free of
        // repeats however the list was written.
        for (int index = 0; index < 12; ++index) {
            if (list.Contains(index)) selected.push_back(index);
        }
        EXPECT_EQ(selected, c.Selected) << c.Text;
        EXPECT_EQ(list.IsSingle(), c.Single) << c.Text;
        EXPECT_EQ(list.First(), c.Selected.front()) << c.Text;
    }
    // "all" has no upper limit of its own; the number of images is checked elsewhere, by
    // CheckExists.
    EXPECT_TRUE(qva::cli::TIndexList::Parse("all").Contains(std::numeric_limits<std::int32_t>::max()));
}

TEST(TIndexList, RefusesMalformedLists) {
    // 3000000000 is beyond the largest 32-bit index, 2147483647, and must be refused rather than
    // wrapped, also as the end of a range. Falling ranges, blanks, plus signs and "all" inside a
    // list are refused too.
    for (const char* text : {"", ",", "1,", ",1", "a", "-", "--1", "-1-", "5-3", "1 ,2", "+2", "3000000000", "1-2-3",
                             "all,3", "ALL", "3--", "-3000000000"}) {
        // Caught by hand because the exit code the error carries matters as well as its type.
        try {
            qva::cli::TIndexList::Parse(text);
            ADD_FAILURE() << "accepted \"" << text << "\"";
        } catch (const qva::cli::TCliError& error) {
            EXPECT_EQ(error.Code, qva::cli::kExitUsage) << text;
        }
    }
}

// Every index a list names must exist; an open range names only its start, and "all" none.
TEST(TIndexList, ChecksTheIndicesItNames) {
    struct Case {
        const char* Text;
        std::int64_t Count;
        bool Fits;
    };
    // The highest index named must be below the count: "-5" names 0 to 5 and needs 6 images,
    // "2-4,1-" names 4 at most and fits 5. "3-" needs image 3 and so a count of 4. "0-" is
    // accepted even for an empty archive, just like "all".
    const std::vector<Case> cases = {
        {"all", 0, true}, {"0-", 0, true},  {"3-", 3, false}, {"3-", 4, true},  {"-5", 5, false},
        {"-5", 6, true},  {"1,7", 7, false}, {"1,7", 8, true}, {"0", 0, false}, {"2-4,1-", 5, true},
    };
    for (const Case& c : cases) {
        const auto list = qva::cli::TIndexList::Parse(c.Text);
        if (c.Fits) {
            EXPECT_NO_THROW(list.CheckExists(c.Count, "image", "a.qva")) << c.Text << " of " << c.Count;
        } else {
            EXPECT_THROW(list.CheckExists(c.Count, "image", "a.qva"), qva::cli::TCliError) << c.Text << " of " << c.Count;
        }
    }
    try {
        qva::cli::TIndexList::Parse("2,9-").CheckExists(9, "frame in image 2", "a.qva");
        ADD_FAILURE();
    } catch (const qva::cli::TCliError& error) {
        // The caller's words for the kind of item go in front of the index, which is why "image 2"
        // and "9" stand side by side. Index 2 exists, so the message names 9, the first one that
        // does not.
        EXPECT_STREQ(error.what(), "a.qva has no frame in image 2 9 (there are 9)");
    }
}

TEST(ParseWebColor, ReadsRedFirstIntoTheLowByte) {
    EXPECT_EQ(qva::cli::ParseWebColor("FF0000"), 0x0000FFu);
    EXPECT_EQ(qva::cli::ParseWebColor("#00ff00"), 0x00FF00u);
    EXPECT_EQ(qva::cli::ParseWebColor("0000FF"), 0xFF0000u);
    // The red pair 12 ends in the low byte, 34 in the middle and 56 on top, giving 0x563412. A
    // symmetric colour would not show a swapped order.
    EXPECT_EQ(qva::cli::ParseWebColor("#123456"), 0x563412u);
    // "-12345" and "12 456" have the right length of six, so each character has to be checked as a
    // hex digit; a number parser that takes signs or blanks would let them through. Only one
    // leading # is dropped.
    for (const char* text : {"", "#", "FFF", "1234567", "#GG0000", "##123456", "-12345", "12 456"}) {
        EXPECT_THROW(qva::cli::ParseWebColor(text), qva::cli::TCliError) << text;
    }
}

TEST(ParseFormat, TakesTheExtensionsAllowed) {
    const std::vector<qva::TImageFileType> all = {qva::TImageFileType::Bmp, qva::TImageFileType::Tga,
                                                  qva::TImageFileType::Png};
    EXPECT_EQ(qva::cli::ParseFormat("png", all), qva::TImageFileType::Png);
    EXPECT_EQ(qva::cli::ParseFormat("bmp", all), qva::TImageFileType::Bmp);
    // The names follow the order of the list given, with "or" before the last.
    EXPECT_EQ(qva::cli::FormatNames(all), "bmp, tga or png");
    for (const char* text : {"", "PNG", "jpeg", "tga "}) {
        EXPECT_THROW(qva::cli::ParseFormat(text, all), qva::cli::TCliError) << text;
    }
    // A format the program knows is still refused where the command does not allow it.
    EXPECT_THROW(qva::cli::ParseFormat("png", std::vector{qva::TImageFileType::Bmp}), qva::cli::TCliError);
}

TEST(Qvatool, HelpVersionAndUsageExitCodes) {
    const RunResult help = RunTool({"--help"});
    EXPECT_EQ(help.Code, 0);
    // Matches a line start, two blanks and the command's name, so a mention of export inside a
    // sentence does not count.
    EXPECT_NE(help.Out.find("\n  export "), std::string::npos);
    const RunResult exportHelp = RunTool({"export", "-h"});
    EXPECT_EQ(exportHelp.Code, 0);
    EXPECT_NE(exportHelp.Out.find("-j, --jobs N"), std::string::npos);
    // The version is given after a command name too, without the arguments that command needs.
    const RunResult version = RunTool({"compose", "--version"});
    EXPECT_EQ(version.Code, 0);
    EXPECT_EQ(version.Out, qva::cli::VersionText() + "\n");
    // No a.qva is made here, and a missing archive would give 1, so the 2 shows that the job count
    // is what was refused.
    const RunResult usage = RunTool({"export", "--jobs", "0", "a.qva", "p"});
    EXPECT_EQ(usage.Code, 2);
    // Nothing goes to the standard output on a mistake, so a redirected listing never receives the
    // error text.
    EXPECT_TRUE(usage.Out.empty());
}

// ---- Commands on an archive ----

class QvatoolArchiveTest : public testing::Test {
protected:
    // The layout keeps the offsets the builder gave each image and frame, so the tests can compare
    // printed offsets without fixed numbers that would break when the sample changes.
    void SetUp() override {
        const qvatest::ArchiveBuilder builder = qvatest::SampleArchive();
        Layout = builder.Layout();
        builder.WriteFile(Archive);
    }

    // Dir has to come before Archive, whose initialiser uses it.
    qvatest::TempDir Dir;
    std::string Archive = Dir.File("s.qva");
    qvatest::ArchiveLayout Layout;
};

std::string Hex8(std::uint32_t value) {
    // Eight digits and the terminating zero; a 32-bit value never needs more.
    char text[9];
    std::snprintf(text, sizeof text, "%08X", value);
    return text;
}

// A line end at the very end of the text adds no empty row, while blank lines in between are kept.
// The row counts in the tests rely on this.
std::vector<std::string> Lines(const std::string& text) {
    std::istringstream lines(text);
    std::vector<std::string> rows;
    for (std::string line; std::getline(lines, line);) rows.push_back(line);
    return rows;
}

TEST_F(QvatoolArchiveTest, InfoImagesAndFrames) {
    const RunResult info = RunTool({"info", Archive});
    EXPECT_EQ(info.Code, 0);
    // The name is printed without its folder.
    EXPECT_EQ(info.Out, "File name: s.qva\nImage table offset: " + std::to_string(Layout.ImageTableOffset) +
                            "\nImages: 12\n");

    // Format 0x88 in decimal, offsets in hex that says so.
    const RunResult images = RunTool({"images", Archive});
    EXPECT_EQ(images.Code, 0);
    const std::vector<std::string> rows = Lines(images.Out);
    // A heading and one row for each of the 12 images, empty slots included. The assertion also
    // guards the indexing below.
    ASSERT_EQ(rows.size(), 13u);
    EXPECT_EQ(rows[0], "image\tunknown1\tformat\tframes\tunknown2\toffset");
    EXPECT_EQ(rows[1], "0\t0\t136\t2\t0\t0x" + Hex8(Layout.Images[0].Offset));
    EXPECT_EQ(rows[2], "1\t0\t136\t0\t0\t0x" + Hex8(Layout.Images[1].Offset));
    EXPECT_EQ(rows[3], "2");  // empty slot

    const RunResult frames = RunTool({"frames", Archive, "3"});
    EXPECT_EQ(frames.Code, 0);
    const std::vector<std::string> frameRows = Lines(frames.Out);
    // Image 3 has 10 frames, which makes 11 rows with the heading.
    ASSERT_EQ(frameRows.size(), 11u);
    EXPECT_EQ(frameRows[0], "frame\twidth\theight\tcenter_x\tcenter_y\tblocks_x\tblocks_y\toffset");
    EXPECT_EQ(frameRows[1], "0\t2\t2\t0\t3\t0\t0\t0x" + Hex8(Layout.Images[3].FrameOffsets[0]));
    // The centre is signed: -1 must not come out as a large unsigned number.
    EXPECT_EQ(frameRows[2], "1\t2\t2\t-1\t3\t0\t0\t0x" + Hex8(Layout.Images[3].FrameOffsets[1]));

    // Images run from 0 to 11, so 12 is the first that does not exist.
    EXPECT_EQ(RunTool({"frames", Archive, "12"}).Code, 2);
}

// Each archive is listed or exported in turn; one that fails is reported and the rest go on.
TEST_F(QvatoolArchiveTest, SeveralArchivesPerCall) {
    qvatest::ArchiveBuilder small;
    small.AddImage(qvatest::kFormatRaw565Key, {qvatest::SampleFrame()});
    small.WriteFile(Dir.File("small.qva"));
    const std::string missing = Dir.File("missing.qva");
    const std::string smallPath = Dir.File("small.qva");

    // The missing archive stands in the middle, so the output shows that the one after it is still
    // handled, while the exit code remembers the failure.
    const RunResult info = RunTool({"info", Archive, missing, smallPath});
    EXPECT_EQ(info.Code, 1);
    // One blank line separates two listings, and the failed archive leaves no trace between them.
    EXPECT_NE(info.Out.find("Images: 12\n\nFile name: small.qva\n"), std::string::npos) << info.Out;
    EXPECT_NE(info.Err.find(missing), std::string::npos);

    const RunResult images = RunTool({"images", Archive, smallPath});
    EXPECT_EQ(images.Code, 0);
    const std::vector<std::string> rows = Lines(images.Out);
    // One heading serves all archives. With more than one, a first column gives each archive's
    // path as it was passed, which a single listing does not have.
    ASSERT_EQ(rows.size(), 1u + 12u + 1u);
    EXPECT_EQ(rows[0], "archive\timage\tunknown1\tformat\tframes\tunknown2\toffset");
    EXPECT_EQ(rows[1].rfind(Archive + "\t0\t0\t136\t", 0), 0u);
    EXPECT_EQ(rows[13].rfind(smallPath + "\t0\t", 0), 0u);

    // Into a folder that does not exist yet, each archive's files under its name.
    const RunResult exported = RunTool({"export", "-f", "tga", "-i", "-0", Archive, missing, smallPath, Dir.File("out/")});
    EXPECT_EQ(exported.Code, 1);
    // Image numbers are padded to suit each archive: two digits for 12 images, one digit for a
    // single image.
    EXPECT_EQ(qvatest::TempDir::NamesIn(Dir.Path() / "out"),
              (std::vector<std::string>{"s_00_0.tga", "s_00_1.tga", "small_0_0.tga"}));
}

TEST_F(QvatoolArchiveTest, FilesThatAreNotArchivesOrCannotBeRead) {
    qvatest::WriteFileText(Dir.File("text.qva"), std::string(200, 'x'));
    const RunResult notArchive = RunTool({"info", Dir.File("text.qva")});
    // A file that opens but is not an archive counts as a wrong argument, 2; one that cannot be
    // opened counts as a file failure, 1.
    EXPECT_EQ(notArchive.Code, 2);
    EXPECT_NE(notArchive.Err.find(Dir.File("text.qva") + ": not a QVA archive"), std::string::npos) << notArchive.Err;

    const RunResult missing = RunTool({"export", Dir.File("missing.qva"), Dir.File("p")});
    EXPECT_EQ(missing.Code, 1);
    EXPECT_NE(missing.Err.find(Dir.File("missing.qva")), std::string::npos) << missing.Err;
}

TEST_F(QvatoolArchiveTest, ExportNamesEveryFrameOfTheChosenImages) {
    // The folder is made first because the tool does not create the folders of a file prefix.
    std::filesystem::create_directory(Dir.Path() / "all");
    ASSERT_EQ(RunTool({"export", Archive, Dir.File("all/p")}).Code, 0);
    std::vector<std::string> expected = {"p_00_0.bmp", "p_00_1.bmp"};
    // Image 3 has 10 frames but its highest number is 9, and the numbers still get two digits.
    // Padding follows the count, not the last index.
    for (int frame = 0; frame < 10; ++frame) expected.push_back("p_03_0" + std::to_string(frame) + ".bmp");
    expected.push_back("p_11_0.bmp");
    EXPECT_EQ(qvatest::TempDir::NamesIn(Dir.Path() / "all"), expected);

    std::filesystem::create_directory(Dir.Path() / "some");
    ASSERT_EQ(RunTool({"export", "--format", "tga", "--images", "11,0", Archive, Dir.File("some/p")}).Code, 0);
    EXPECT_EQ(qvatest::TempDir::NamesIn(Dir.Path() / "some"),
              (std::vector<std::string>{"p_00_0.tga", "p_00_1.tga", "p_11_0.tga"}));

    std::filesystem::create_directory(Dir.Path() / "frames");
    ASSERT_EQ(RunTool({"export", "--format=png", "--images=3", "--frames=0,8-9", Archive, Dir.File("frames/p")}).Code, 0);
    // With --frames the image number is not padded, hence p_3 and not p_03, while frame numbers
    // keep the width set by the image's 10 frames, not by the number chosen.
    EXPECT_EQ(qvatest::TempDir::NamesIn(Dir.Path() / "frames"),
              (std::vector<std::string>{"p_3_00.png", "p_3_08.png", "p_3_09.png"}));

    std::filesystem::create_directory(Dir.Path() / "open");
    // The open range ends at the image's last frame, 9.
    ASSERT_EQ(RunTool({"export", "-i", "3", "-F", "8-", Archive, Dir.File("open/p")}).Code, 0);
    EXPECT_EQ(qvatest::TempDir::NamesIn(Dir.Path() / "open"), (std::vector<std::string>{"p_3_08.bmp", "p_3_09.bmp"}));

    // Each of these names image 12. "11-12" is refused as a whole, although image 11 exists.
    for (const char* images : {"12", "11-12", "12-"}) {
        EXPECT_EQ(RunTool({"export", "--images", images, Archive, Dir.File("x")}).Code, 2) << images;
    }
    EXPECT_EQ(RunTool({"export", "--images", "3", "--frames", "10", Archive, Dir.File("x")}).Code, 2);
    EXPECT_EQ(RunTool({"export", "--images", "3", "--frames", "10-", Archive, Dir.File("x")}).Code, 2);
}

TEST_F(QvatoolArchiveTest, ParallelExportIsByteIdentical) {
    for (const char* format : {"bmp", "tga", "png"}) {
        // Separate folders with the same prefix, so the file names can be compared directly.
        const auto one = Dir.Path() / (std::string("one-") + format);
        const auto four = Dir.Path() / (std::string("four-") + format);
        std::filesystem::create_directory(one);
        std::filesystem::create_directory(four);
        ASSERT_EQ(RunTool({"export", "--format", format, "--jobs", "1", Archive, (one / "p").string()}).Code, 0);
        ASSERT_EQ(RunTool({"export", "--format", format, "--jobs", "4", Archive, (four / "p").string()}).Code, 0);
        const auto names = qvatest::TempDir::NamesIn(one);
        // 2 frames in image 0, 10 in image 3 and 1 in image 11. Without this, two empty folders
        // would compare equal.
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
    // The same colours as on the command line, but with red in the low byte: web blue 0000FF
    // becomes 0xFF0000. The background comes first, then the tint.
    qva::DrawFrame16(archive.Reader(), *archive.FrameTable(0), 1, {0xFF0000, 0xFFFFFF}, expected);  // blue background
    qva::VectorSink bytes;
    expected.Save(bytes);
    const Bytes file = qvatest::ReadFileBytes(Dir.File("c_00_1.bmp"));
    EXPECT_EQ(file, bytes.Bytes());
    // The key pixel (top right) shows the background: pure blue.
    ASSERT_EQ(file.size(), 66u + 8u);
    // Pure blue in 16 bits is 0x001F, stored low byte first.
    EXPECT_EQ(file[66 + 4 + 2], 0x1F);
    EXPECT_EQ(file[66 + 4 + 3], 0x00);
}

TEST_F(QvatoolArchiveTest, PngHoldsTheTgaPixelsInFullRange) {
    ASSERT_EQ(RunTool({"export", "--format", "png", "--images", "11", Archive, Dir.File("p")}).Code, 0);
    int width = 0;
    int height = 0;
    const Bytes pixels = qvatest::ReadPngBgra(Dir.File("p_11_0.png"), width, height);
    ASSERT_FALSE(pixels.empty());
    qva::TQvaFile archive;
    ASSERT_TRUE(archive.Open(Archive));
    Bytes expected;
    qva::DrawFrame32(archive.Reader(), *archive.FrameTable(11), 0, expected);
    qva::ToShownColours(archive.FrameTable(11)->Format(), expected.data(), expected.size() / 4);
    EXPECT_EQ(pixels, expected);
}

// The channels Pillow reads from the four pixels of v_00_0.<format>, top row first.
std::vector<int> PillowChannels(const std::string& file, const std::string& output) {
    // The Python text keeps to single quotes because the shell command below wraps it in double
    // quotes. Pixels are printed row by row from the top, each with as many channels as Pillow
    // reports.
    const std::string script = "from PIL import Image; im = Image.open('" + file +
                               "'); print(' '.join(str(c) for y in range(2) for x in range(2) for c in "
                               "im.getpixel((x, y))))";
    // On failure the list stays empty, which matches none of the expected ones, so the caller's
    // comparison fails.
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
    // TGA files and PNG files of the stored colours, by repeating the stored bits in PNG files,
    // whose key is transparent.
    const std::vector<int> tga = {16, 68, 160, 255, 248, 224, 0, 255, 248, 0, 0, 255, 0, 252, 0, 255};
    const std::vector<int> png = {16, 69, 165, 255, 0, 0, 0, 0, 255, 0, 0, 255, 0, 255, 0, 255};
    const std::vector<int> bmp = {16, 68, 160, 0, 0, 0, 248, 0, 0, 0, 252, 0};  // the key shows black
    for (const std::string format : {"bmp", "tga", "png", "stored png"}) {
        const bool stored = format == "stored png";
        const std::string extension = stored ? "png" : format;
        std::vector<std::string> arguments = {"export", "--format", extension, "--images", "0", "--background", "000000"};
        if (stored) arguments.push_back("--stored-colours");
        arguments.insert(arguments.end(), {Archive, Dir.File("v")});
        ASSERT_EQ(RunTool(arguments).Code, 0);
        const std::vector<int> seen = PillowChannels(Dir.File("v_00_0." + extension), Dir.File("pil.txt"));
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
    // With two jobs the failure happens in a worker and still has to reach the exit code and the
    // error stream.
    const RunResult result = RunTool({"export", "--jobs", "2", Archive, prefix});
    EXPECT_EQ(result.Code, 1);
    // The match stops at the underscore after the prefix, so it does not matter which frame's file
    // is reported.
    EXPECT_NE(result.Err.find("Cannot create file \"" + prefix + "_"), std::string::npos) << result.Err;
}

TEST_F(QvatoolArchiveTest, DamagedFramesExportWhatWasDrawn) {
    // The last frame's pixels are cut short: the renderer draws nothing, the file is background.
    qvatest::ArchiveBuilder builder;
    builder.AddImage(qvatest::kFormatRaw565Key, {qvatest::SampleFrame()});
    qvatest::Bytes bytes = builder.Build();
    // The cut falls in the pixel data at the end, so the archive still opens and its frame table
    // can be read.
    qvatest::Truncate(bytes, bytes.size() - 3);
    qvatest::WriteBytesToFile(bytes, Dir.File("cut.qva"));
    // Damaged pixels are not an error for the export: it succeeds and writes a file of the full
    // size.
    ASSERT_EQ(RunTool({"export", Dir.File("cut.qva"), Dir.File("cut")}).Code, 0);
    const Bytes file = qvatest::ReadFileBytes(Dir.File("cut_0_0.bmp"));
    ASSERT_EQ(file.size(), 66u + 8u);
    // All four 16-bit pixels are white, the background when none is chosen.
    for (const std::size_t at : {66u, 68u, 70u, 72u}) EXPECT_EQ(qvatest::U16At(file, at), 0xFFFF);

    // A frame table that runs past the end cannot be read.
    qvatest::ArchiveBuilder longImage;
    longImage.AddImage(qvatest::kFormatRaw565Key, qvatest::SampleFrames(30));
    qvatest::Bytes table = longImage.Build();
    // The archive ends four bytes into frame 25 of 30, so reading the table runs out of data.
    // Unlike short pixels, this fails the export.
    qvatest::Truncate(table, longImage.Layout().Images[0].FrameOffsets[25] + 4);
    qvatest::WriteBytesToFile(table, Dir.File("table.qva"));
    const RunResult result = RunTool({"export", Dir.File("table.qva"), Dir.File("t")});
    EXPECT_EQ(result.Code, 1);
    EXPECT_NE(result.Err.find("Stream read error"), std::string::npos) << result.Err;
}

TEST_F(QvatoolArchiveTest, ProgressBarOnlyOnATerminalAndNotWhenQuiet) {
    const RunResult piped = RunTool({"export", Archive, Dir.File("a")}, false);
    EXPECT_TRUE(piped.Err.empty()) << piped.Err;
    // However many workers finish at the end, the final line is drawn once.
    const RunResult terminal = RunTool({"export", "-j", "15", Archive, Dir.File("b")}, true);
    EXPECT_NE(terminal.Err.find("s.qva [####################] 100%  13/13 files"), std::string::npos) << terminal.Err;
    // First and last occurrence are the same, so the finished state appears once.
    EXPECT_EQ(terminal.Err.find("13/13"), terminal.Err.rfind("13/13")) << terminal.Err;
    EXPECT_EQ(terminal.Err.back(), '\n');
    // Quiet wins even on a terminal.
    EXPECT_TRUE(RunTool({"export", "--quiet", Archive, Dir.File("c")}, true).Err.empty());
    EXPECT_TRUE(RunTool({"export", "-q", Archive, Dir.File("d")}, true).Err.empty());
}

// ---- The installed program ----

int ExitCodeOf(const std::string& command) {
    // std::system returns a wait status, not the exit code. The code is valid only after a normal
    // exit; otherwise -1 is returned, which no test expects.
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(QvatoolArchiveTest, ProgramExitCodes) {
    // QVATOOL_PATH is a macro from the build, not an environment variable read at run time.
    const std::string tool = QVATOOL_PATH;
    EXPECT_EQ(ExitCodeOf(tool + " --help > /dev/null"), 0);
    EXPECT_EQ(ExitCodeOf(tool + " export --format jpeg 2> /dev/null"), 2);
    EXPECT_EQ(ExitCodeOf(tool + " info " + Dir.File("missing.qva") + " 2> /dev/null"), 1);
    EXPECT_EQ(ExitCodeOf(tool + " export --quiet " + Archive + " " + Dir.File("e") + " 2> /dev/null"), 0);
    // The frame of the last image exists, so the quiet run did export and did not merely exit with
    // 0.
    EXPECT_TRUE(std::filesystem::exists(Dir.File("e_11_0.bmp")));
}

// Listings that the standard output does not take are a failure with the system's reason;
// short ones fail only at the final flush, long ones on the way.
TEST_F(QvatoolArchiveTest, ListingIntoAFullDeviceExitsWithOne) {
    const std::string tool = QVATOOL_PATH;
    const std::string err = Dir.File("err.txt");
    qvatest::ArchiveBuilder many;
    // 5000 rows of at least the index and a line end come to nearly 24,000 bytes, enough to
    // overrun a usual output buffer and fail before the final flush.
    for (int i = 0; i < 5000; ++i) many.AddEmptySlot();
    many.WriteFile(Dir.File("many.qva"));
    for (const std::string& archive : {Archive, Dir.File("many.qva")}) {
        // /dev/full refuses every write as a full disk would. The error file is truncated by each
        // redirection, so it holds this run's message only.
        EXPECT_EQ(ExitCodeOf(tool + " images " + archive + " > /dev/full 2> " + err), 1) << archive;
        const Bytes message = qvatest::ReadFileBytes(err);
        // Compared as a whole: the message must appear exactly once, however many rows could not
        // be written.
        EXPECT_EQ(std::string(message.begin(), message.end()),
                  "qvatool: cannot write to the standard output: No space left on device\n");
    }
    // The help text goes the same way: a successful command whose output is lost still fails.
    EXPECT_EQ(ExitCodeOf(tool + " --help > /dev/full 2> /dev/null"), 1);
}

}  // namespace
