#include "cli/layer_argument.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli_error.h"
#include "cli/qvatool.h"
#include "decode/full_range.h"
#include "decode/pixel.h"
#include "layers/project.h"
#include "support/file_size_limit.h"
#include "support/image_files.h"
#include "support/layer_fixture.h"

namespace {

using qva::cli::ParseLayerArgument;
using qvatest::SolidFrame;

TEST(ParseLayerArgument, SplitsArchiveListsAndTint) {
    // The list 0,3-4 leaves a gap, so image 2 must be absent while both ends of the range are
    // present. With no @ part the tint is white.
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

    // The dash of an open frame range ends the argument here, with no tint behind it: 5- starts at
    // 5 and has no upper end.
    const auto open = ParseLayerArgument("a.qva:2:5-");
    EXPECT_EQ(open.Archive, "a.qva");
    EXPECT_TRUE(open.Images.IsSingle());
    EXPECT_TRUE(open.Frames->Contains(70'000));
    EXPECT_FALSE(open.Frames->Contains(4));
    EXPECT_TRUE(ParseLayerArgument("a.qva:all").Images.Contains(9));
}

TEST(ParseLayerArgument, RefusesWhatItCannotRead) {
    // The texts lack an image list, an archive or the list after the colon, or hold a word that is
    // no index. Frames after 1-3 or all are refused because they need exactly one image. The rest
    // have a tint of five digits, a tint that is not hexadecimal, and a reversed range.
    for (const char* text : {"a.qva", ":3", "a.qva:", "a.qva:x", "a.qva:1-3:0", "a.qva:all:0", "a.qva:3@12345",
                             "a.qva:3@GGGGGG", "a.qva:5-2"}) {
        EXPECT_THROW(ParseLayerArgument(text), qva::cli::TCliError) << text;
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
        // The blue frames sit at offset 1,1, so pixel 0,0 shows what lies beneath and pixel 1,1
        // shows the cape.
        qvatest::AddSolidImage(cape, std::vector<SolidFrame>(3, {2, 2, 1, 1, qvatest::kBlue}));
        cape.WriteFile(Dir.File("cape.qva"));
    }

    int Run(std::vector<std::string> args, bool terminal = false) {
        // The views point into args, which is taken by value and so lives until the command
        // returns, even when callers build the strings from temporaries.
        std::vector<std::string_view> views = {"compose"};
        views.insert(views.end(), args.begin(), args.end());
        // Clearing both streams first means that a check on Err sees the text of the latest run
        // only.
        Out.str("");
        Err.str("");
        return qva::cli::RunQvatool(views, Out, Err, terminal);
    }

    std::vector<std::string> OutputNames() {
        std::vector<std::string> names;
        for (const std::string& name : Dir.Names()) {
            // Keeps the input archives and project files in the same folder out of the result, and
            // so out of RemoveOutputs().
            if (name.rfind("out", 0) == 0) names.push_back(name);
        }
        return names;
    }

    // The files named out..., by name.
    std::map<std::string, qvatest::Bytes> OutputFiles() {
        std::map<std::string, qvatest::Bytes> files;
        // Keyed by name with the full bytes as value, so comparing two maps checks both which
        // files exist and what they hold.
        for (const std::string& name : OutputNames()) files[name] = qvatest::ReadFileBytes(Dir.File(name));
        return files;
    }

    void RemoveOutputs() {
        for (const std::string& name : OutputNames()) std::filesystem::remove(Dir.File(name));
    }

    // The layers of walk.qva:0-1 and cape.qva:0@000080, and one more that is not selected, as
    // the window would save them.
    std::string WriteProject() {
        qva::TProject project;
        // The names are relative to the folder of the project file. Their order differs from that
        // of the layers on purpose for the indices below: 1 is walk.qva and 0 is cape.qva.
        project.Archives = {"cape.qva", "walk.qva"};
        // An entry gives archive, image, first frame and last frame. Image 0 spans frames 0 to 11;
        // the empty slot has no frames and is written as -1, -1.
        project.Layers.push_back({"walk", 0xFFFFFF, true, {{1, 0, 0, 11}, {1, 1, -1, -1}}});
        // The unselected layer stands between the two selected ones, so the layers drawn cannot
        // simply be the first ones in the list.
        project.Layers.push_back({"hidden", 0x0000FF, false, {{1, 0, 0, 0}}});
        // 0x800000 is the stored form of @000080, with blue in the high byte.
        project.Layers.push_back({"cape", 0x800000, true, {{0, 0, 0, 2}}});
        const std::string path = Dir.File("scene.qvaproj");
        qva::WriteProjectFile(path, project);
        return path;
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
    // Row numbers have two digits here because they run to 12; the per-layer test below, with
    // three files at most in a layer, expects one digit.
    ASSERT_EQ(names.size(), 13u);  // twelve frames and the empty slot's row
    EXPECT_EQ(names.front(), "out_00.bmp");
    EXPECT_EQ(names.back(), "out_12.bmp");
    // The expected colour is the blue of the frame tinted by 000080 in 16-bit form.
    const std::uint16_t darkBlue = qva::TintRgb565(qva::ColorToRgb565(0x800000), qvatest::kBlue565);
    // If the tint left the blue unchanged, the pixel checks below could not show that it was
    // applied.
    ASSERT_NE(darkBlue, qvatest::kBlue565);
    // The rows lie at the changes: 2 is the last with a cape frame, 3 the first without, 11 the
    // last frame of the walk and 12 the empty slot.
    for (int row : {0, 2, 3, 11, 12}) {
        char name[16];
        std::snprintf(name, sizeof name, "out_%02d.bmp", row);
        const qvatest::Bmp bmp = qvatest::ReadBmp(Dir.File(name));
        // Row 12 draws nothing, yet its file has the same 4 x 4 size as the others.
        ASSERT_EQ(bmp.Width, 4);
        ASSERT_EQ(bmp.Height, 4);
        EXPECT_EQ(bmp.At(0, 0), row < 12 ? qvatest::kRed565 : 0) << row;
        // Rows 0 to 2 show the later layer on top, rows 3 to 11 the red walk, and row 12 the black
        // background.
        EXPECT_EQ(bmp.At(1, 1), row < 3 ? darkBlue : row < 12 ? qvatest::kRed565 : 0) << row;
    }
}

TEST_F(ComposeCommandTest, PerLayerWritesEachLayerUnderItsNumber) {
    // Frames 2 and 5 of the walk become files 0 and 1 of layer 0: the last number counts the files
    // of a layer and is not the frame index. The cape has no frame list and gives all three.
    ASSERT_EQ(Run({"--per-layer", "--format=tga", "--layer", Dir.File("walk.qva") + ":0:2,5",
                   "--layer", Dir.File("cape.qva") + ":0", Dir.File("out")}),
              qva::cli::kExitDone)
        << Err.str();
    EXPECT_EQ(OutputNames(),
              (std::vector<std::string>{"out_0_0.tga", "out_0_1.tga", "out_1_0.tga", "out_1_1.tga", "out_1_2.tga"}));
}

// PNG files hold the pixels of the TGA files; a folder prefix names them after the first archive.
TEST_F(ComposeCommandTest, PerLayerPngHoldsTheTgaPixelsInFullRange) {
    for (const char* format : {"tga", "png"}) {
        ASSERT_EQ(Run({"--per-layer", "-f", format, "--layer", Dir.File("walk.qva") + ":0:0", "--layer",
                       Dir.File("cape.qva") + ":0:1-", Dir.File("out/")}),
                  qva::cli::kExitDone)
            << Err.str();
    }
    EXPECT_EQ(qvatest::TempDir::NamesIn(Dir.Path() / "out"),
              (std::vector<std::string>{"walk_0_0.png", "walk_0_0.tga", "walk_1_0.png", "walk_1_0.tga", "walk_1_1.png",
                                        "walk_1_1.tga"}));
    for (const char* stem : {"walk_0_0", "walk_1_1"}) {
        const qvatest::Tga tga = qvatest::ReadTga(Dir.File(std::string("out/") + stem + ".tga"));
        int width = 0;
        int height = 0;
        const qvatest::Bytes png = qvatest::ReadPngBgra(Dir.File(std::string("out/") + stem + ".png"), width, height);
        EXPECT_EQ(width, tga.Width);
        EXPECT_EQ(height, tga.Height);
        ASSERT_EQ(png.size(), tga.Pixels.size() * 4) << stem;
        // The solid frames are of the colour-key format: 5, 6 and 5 bits widened.
        std::vector<std::uint32_t> full = tga.Pixels;
        qva::ToShownColours(qvatest::kFormatRaw565Key, reinterpret_cast<std::uint8_t*>(full.data()), full.size());
        for (std::size_t i = 0; i < tga.Pixels.size(); ++i) {
            EXPECT_EQ(qvatest::U32At(png, 4 * i), full[i]) << stem << " pixel " << i;
        }
    }
}

// Workers draw the rows; the files are those of one worker, in every mode and format.
TEST_F(ComposeCommandTest, ParallelWorkersWriteTheFilesOfOne) {
    const std::vector<std::vector<std::string>> modes = {
        {}, {"--per-layer"}, {"--per-layer", "-f", "tga"}, {"--per-layer", "-f", "png"}};
    for (const std::vector<std::string>& mode : modes) {
        // Starts empty for each mode: the run with one worker fills it and the run with four is
        // compared with it.
        std::map<std::string, qvatest::Bytes> serial;
        for (const char* jobs : {"1", "4"}) {
            std::vector<std::string> args = mode;
            args.insert(args.end(), {"-j", jobs, "--background", "203040", "--layer", Dir.File("walk.qva") + ":all",
                                     "--layer", Dir.File("cape.qva") + ":0@FF8000", Dir.File("out")});
            ASSERT_EQ(Run(args), qva::cli::kExitDone) << Err.str();
            if (serial.empty()) {
                serial = OutputFiles();
                // Stacked, the walk gives 12 frames and one row for the slot, 13 in all, and the
                // cape shares those rows. Per layer, the three cape files come on top, which makes
                // 16.
                ASSERT_EQ(serial.size(), mode.empty() ? 13u : 16u);  // the empty slot gives a row
            } else {
                EXPECT_EQ(OutputFiles(), serial) << (mode.empty() ? "stacked" : mode.back());
            }
            // Without this, files left by the first run could hide ones that the second run failed
            // to write.
            RemoveOutputs();
        }
    }
    // A failure while several workers are in use must still reach the exit code and name the path.
    // The prefix does not end in a slash, so the missing folder is not created.
    EXPECT_EQ(Run({"-j", "4", "--layer", Dir.File("walk.qva") + ":0", Dir.File("nofolder/out")}),
              qva::cli::kExitFileFailure);
    EXPECT_NE(Err.str().find("nofolder"), std::string::npos) << Err.str();
}

TEST_F(ComposeCommandTest, ProgressCountsTheFilesOnATerminalOnly) {
    ASSERT_EQ(Run({"--layer", Dir.File("walk.qva") + ":0", Dir.File("out")}, true), qva::cli::kExitDone);
    EXPECT_NE(Err.str().find("100%  12/12 files"), std::string::npos) << Err.str();
    // The first and last positions are equal only if the finished count is written exactly once.
    EXPECT_EQ(Err.str().find("12/12"), Err.str().rfind("12/12"));
    ASSERT_EQ(Run({"--per-layer", "--layer", Dir.File("walk.qva") + ":0", "--layer", Dir.File("cape.qva") + ":0",
                   Dir.File("out")}, true),
              qva::cli::kExitDone);
    EXPECT_NE(Err.str().find("layer 0 [####################] 100%  12/12 files"), std::string::npos) << Err.str();
    EXPECT_NE(Err.str().find("layer 1 [####################] 100%  3/3 files"), std::string::npos) << Err.str();
    // The && runs the command before Err is read. Quiet must silence progress even on a terminal,
    // and the next line checks that no terminal has the same effect.
    EXPECT_TRUE(Run({"-q", "--layer", Dir.File("walk.qva") + ":0", Dir.File("out")}, true) == 0 && Err.str().empty());
    EXPECT_TRUE(Run({"--layer", Dir.File("walk.qva") + ":0", Dir.File("out")}, false) == 0 && Err.str().empty());
}

TEST_F(ComposeCommandTest, ReportsArchivesAndIndicesThatAreNotThere) {
    // An archive that cannot be opened is a file failure, while one that opens but holds something
    // else, as below, is a usage error.
    EXPECT_EQ(Run({"--layer", Dir.File("missing.qva") + ":0", Dir.File("out")}), qva::cli::kExitFileFailure);
    EXPECT_NE(Err.str().find("missing.qva"), std::string::npos);
    qvatest::WriteFileText(Dir.File("text.qva"), "not an archive at all, not even close to one");
    EXPECT_EQ(Run({"--layer", Dir.File("text.qva") + ":0", Dir.File("out")}), qva::cli::kExitUsage);
    // The walk has images 0 and 1 and frames 0 to 11, so image 2 and frame 12 are each one past
    // the end. An open range that starts past the end is refused as well.
    EXPECT_EQ(Run({"--layer", Dir.File("walk.qva") + ":2", Dir.File("out")}), qva::cli::kExitUsage);
    EXPECT_EQ(Run({"--layer", Dir.File("walk.qva") + ":0:12", Dir.File("out")}), qva::cli::kExitUsage);
    EXPECT_EQ(Run({"--layer", Dir.File("walk.qva") + ":2-", Dir.File("out")}), qva::cli::kExitUsage);
    EXPECT_EQ(Run({"--layer", Dir.File("walk.qva") + ":0", Dir.File("nofolder/out")}), qva::cli::kExitFileFailure);
    // Checked once after all the runs, as none of them may leave a file behind.
    EXPECT_TRUE(OutputNames().empty());
}

// A file of the composite that is one of the layers' archives or the project, by another name,
// is refused before it is written; the file stays as it was.
TEST_F(ComposeCommandTest, OutputsThatAreTheLayersArchivesOrTheProjectAreRefused) {
    const std::string walk = Dir.File("walk.qva");
    const std::string cape = Dir.File("cape.qva");
    const std::string project = WriteProject();
    const struct {
        std::vector<std::string> Args;
        std::string Link;  // the output name that the input is given
        std::string Input;
    } cases[] = {
        {{"--layer", walk + ":0", Dir.File("out")}, "out_03.bmp", walk},
        {{"--per-layer", "-f", "tga", "--layer", walk + ":0", "--layer", cape + ":0", Dir.File("out")}, "out_1_2.tga", cape},
        {{"-j", "3", "--project", project, Dir.File("out")}, "out_01.bmp", project},
    };
    for (const auto& test : cases) {
        const qvatest::Bytes before = qvatest::ReadFileBytes(test.Input);
        std::filesystem::create_hard_link(test.Input, Dir.File(test.Link));
        EXPECT_EQ(Run(test.Args), qva::cli::kExitUsage) << test.Link;
        EXPECT_EQ(Err.str().rfind("qvatool: the output \"" + Dir.File(test.Link) + "\" is the input \"" + test.Input + "\"", 0),
                  0u)
            << Err.str();
        EXPECT_EQ(qvatest::ReadFileBytes(test.Input), before);
        RemoveOutputs();
    }
}

// A refusal names the layers it concerns by their place and archive, and the row it came at; a
// write the disk refused names the file.
TEST_F(ComposeCommandTest, RefusalsNameTheLayerTheRowOrTheFile) {
    const std::string walk = Dir.File("walk.qva");
    const std::string cape = Dir.File("cape.qva");
    EXPECT_EQ(Run({"--max-pixels", "8", "--per-layer", "--layer", cape + ":0", "--layer", walk + ":0", Dir.File("out")}),
              qva::cli::kExitFileFailure);
    EXPECT_EQ(Err.str().rfind("qvatool: layer 1 (" + walk + "): The composite picture is 4 x 4 pixels", 0), 0u) << Err.str();

    std::filesystem::create_directory(Dir.File("out_01.bmp"));
    EXPECT_EQ(Run({"--layer", walk + ":0", "--layer", cape + ":0", Dir.File("out")}), qva::cli::kExitFileFailure);
    EXPECT_EQ(Err.str().rfind("qvatool: layer 0 (" + walk + "), layer 1 (" + cape + "): Row 1: Cannot create file \"" +
                                  Dir.File("out_01.bmp") + "\"",
                              0),
              0u)
        << Err.str();
    std::filesystem::remove(Dir.File("out_01.bmp"));
    RemoveOutputs();

    const qvatest::FileSizeLimit limit(40);
    EXPECT_EQ(Run({"-j", "2", "--layer", walk + ":0", Dir.File("out")}), qva::cli::kExitFileFailure);
    EXPECT_EQ(Err.str(), "qvatool: " + Dir.File("out_00.bmp") + ": Stream write error. File too large\n");
    EXPECT_TRUE(OutputNames().empty());
}

TEST_F(ComposeCommandTest, NothingToDrawWritesNothing) {
    // Image 1 is the empty slot. Beside drawn frames it gives a row, but alone it leaves nothing
    // to draw; that is reported, yet still counts as success.
    EXPECT_EQ(Run({"--layer", Dir.File("walk.qva") + ":1", Dir.File("out")}), qva::cli::kExitDone);
    EXPECT_NE(Err.str().find("nothing written"), std::string::npos);
    EXPECT_TRUE(OutputNames().empty());
}

TEST_F(ComposeCommandTest, ProjectGivesTheFilesOfTheLayersItSelects) {
    const std::string project = WriteProject();
    for (const std::vector<std::string>& options : {std::vector<std::string>{"--background", "000000"},
                                                    std::vector<std::string>{"--per-layer", "-f", "tga"}}) {
        RemoveOutputs();
        std::vector<std::string> byLayers = options;
        byLayers.insert(byLayers.end(), {"--layer", Dir.File("walk.qva") + ":0-1", "--layer",
                                         Dir.File("cape.qva") + ":0@000080", Dir.File("out")});
        ASSERT_EQ(Run(byLayers), qva::cli::kExitDone) << Err.str();
        const auto expected = OutputFiles();
        // Two empty sets would be equal, so the comparison below needs proof that files were
        // written.
        ASSERT_FALSE(expected.empty());
        RemoveOutputs();

        std::vector<std::string> byProject = options;
        byProject.insert(byProject.end(), {"--project", project, Dir.File("out")});
        ASSERT_EQ(Run(byProject), qva::cli::kExitDone) << Err.str();
        // Compared inside EXPECT_TRUE so that a failure prints a short message instead of the
        // bytes of all the files.
        EXPECT_TRUE(OutputFiles() == expected) << "the files differ";
    }
    // With a folder as prefix the files are named after the project file, scene, and not after an
    // archive.
    ASSERT_EQ(Run({"--project", project, Dir.File("folder/")}), qva::cli::kExitDone) << Err.str();
    EXPECT_EQ(qvatest::TempDir::NamesIn(Dir.Path() / "folder").front(), "scene_00.bmp");
}

TEST_F(ComposeCommandTest, ProjectFaultsEndTheCommandBeforeAnyFile) {
    const std::string project = WriteProject();
    EXPECT_EQ(Run({"--project", project, "--layer", Dir.File("walk.qva") + ":0", Dir.File("out")}),
              qva::cli::kExitUsage);
    EXPECT_NE(Err.str().find("--layer and --project do not go together"), std::string::npos) << Err.str();
    EXPECT_EQ(Run({"--project", Dir.File("missing.qvaproj"), Dir.File("out")}), qva::cli::kExitFileFailure);

    const std::string broken = Dir.File("broken.qvaproj");
    // This is well-formed JSON with a value of the wrong type, so the message must give the place
    // in the file, /layers, as well as what was expected.
    qvatest::WriteFileText(broken, R"({"format": "qvaproj", "version": 1, "archives": [], "layers": 7})");
    EXPECT_EQ(Run({"--project", broken, Dir.File("out")}), qva::cli::kExitUsage);
    EXPECT_EQ(Err.str(), "qvatool: \"" + broken +
                             "\" is not a valid project file: /layers: expected an array, found an integer\n");

    // The project itself can still be read; the fault appears when its archives are opened. The
    // message names the entry by its index in the archive list, 0 for the cape.
    std::filesystem::remove(Dir.File("cape.qva"));
    EXPECT_EQ(Run({"--project", project, Dir.File("out")}), qva::cli::kExitFileFailure);
    EXPECT_EQ(Err.str(), "qvatool: " + project + ": the archives no longer hold what the project names:\n"
                         "/archives/0 \"cape.qva\": Cannot open file \"" + Dir.File("cape.qva") +
                         "\". No such file or directory\n");
    EXPECT_TRUE(OutputNames().empty());

    const std::string none = Dir.File("none.qvaproj");
    // A valid project whose only layer is not selected is no error: the command says so, writes
    // nothing and ends with success.
    qvatest::WriteFileText(none, R"({"format": "qvaproj", "version": 1, "archives": [],
                                     "layers": [{"name": "x", "selected": false, "entries": []}]})");
    EXPECT_EQ(Run({"--project", none, Dir.File("out")}), qva::cli::kExitDone);
    EXPECT_EQ(Err.str(), "qvatool: the project selects no layer; nothing written\n");
    EXPECT_TRUE(OutputNames().empty());
}

}  // namespace
