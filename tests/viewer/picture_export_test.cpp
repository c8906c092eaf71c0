// Sprite sheets, animations and PNG files from the window's menus: the files qvatool writes for
// the same choices.
#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <sstream>

#include "cli/qvatool.h"
#include "imagefile/png_read.h"
#include "imagefile/sheet.h"
#include "layer_window_fixture.h"
#include "support/pillow.h"
#include "window_fixture.h"

namespace qvatest {
namespace {

using nlohmann::json;

// Runs qvatool with these arguments; its exit code.
int RunTool(std::vector<std::string> args) {
    // The views point into args, which the function owns by value, so the strings outlive the call
    // that reads them.
    const std::vector<std::string_view> views(args.begin(), args.end());
    std::ostringstream out, err;
    const int code = qva::cli::RunQvatool(views, out, err, false);
    // A failing run is reported here with the tool's own error text. The check is not fatal and
    // the tests ignore the returned code, so a test goes on to compare files that may be missing.
    EXPECT_EQ(code, 0) << err.str();
    return code;
}

json ReadJson(const std::string& path) {
    const Bytes bytes = ReadFileBytes(path);
    return json::parse(bytes.begin(), bytes.end());
}

class PictureExportTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        // A skip inside SetUp returns from it at once and keeps the test body from running, so the
        // archive below is neither written nor opened.
        if (!PillowAvailable()) GTEST_SKIP() << "Pillow not installed";
        // Each number is an image's frame count, and -1 makes an empty slot: images 0, 1 and 3
        // hold 2, 3 and 4 frames, and image 2 holds none. The totals expected in the tests are
        // sums of these.
        Path = Archive("a.qva", {2, 3, -1, 4});
        Open({Path});
    }
    std::string Path;
};

TEST_F(PictureExportTest, CancelWhileTheSheetIsWrittenLeavesNoFile) {
    Click(List(2), 0);
    Dialogs->SaveAnswers.push_back(Folder.File("w"));
    Dialogs->CancelAtStep = true;
    ASSERT_TRUE(Choose("miSaveQVAImageAsSheet"));
    EXPECT_EQ(Dialogs->ProgressSteps, std::vector<std::string>{"正在写入 " + Folder.File("w.png")});
    EXPECT_EQ(TempDir::NamesIn(Folder.Path()), std::vector<std::string>{"a.qva"});
}

TEST_F(PictureExportTest, SheetOfTheSelectedImagesIsTheToolsSheet) {
    Click(List(2), 0);
    Click(List(2), 3, Qt::ControlModifier);
    Dialogs->SaveAnswers.push_back(Folder.File("w"));
    ASSERT_TRUE(Choose("miSaveQVAImageAsSheet"));
    ASSERT_EQ(Dialogs->SaveRequests.size(), 1u);
    EXPECT_EQ(Dialogs->SaveRequests[0].Filter, "PNG 精灵表(*.png)|*.png|所有文件(*.*)|*.*");
    EXPECT_EQ(Dialogs->SaveRequests[0].FileName, "a.qva");
    ASSERT_EQ(Dialogs->SheetChoiceRequests.size(), 1u);
    EXPECT_EQ(Dialogs->SheetChoiceRequests[0].Canvas, qva::TCanvasMode::Frame) << "qvatool sheet's default";
    EXPECT_EQ(Dialogs->SheetChoiceRequests[0].Sheet.FramesPerSecond, 10) << "the playback rate";
    EXPECT_EQ(Dialogs->ProgressTotals, std::vector<int>{6 + 1}) << "the pictures, then the writing";
    EXPECT_EQ(Dialogs->ProgressSteps, (std::vector<std::string>{"正在写入 " + Folder.File("w.png"),
                                                                "正在写入 " + Folder.File("w.json")}));
    EXPECT_EQ(Form->StatusText(), "已保存 2 个文件到 " + Folder.File(""));

    RunTool({"sheet", "-i", "0,3", "-q", Path, Folder.File("t.png")});
    EXPECT_EQ(ReadFileBytes(Folder.File("w.png")), ReadFileBytes(Folder.File("t.png")));
    json window = ReadJson(Folder.File("w.json"));
    EXPECT_EQ(window["meta"]["image"], "w.png");
    window["meta"]["image"] = "t.png";
    EXPECT_EQ(window, ReadJson(Folder.File("t.json")));
    EXPECT_EQ(window["frames"].size(), 6u);
}

TEST_F(PictureExportTest, AnimationsOnePerImageInTheChosenFormat) {
    Click(List(2), 0);
    Click(List(2), 1, Qt::ControlModifier);
    Click(List(2), 2, Qt::ControlModifier);  // an empty slot: no animation
    Dialogs->SaveAnswers.push_back(Folder.File("P"));
    // Filter answers count from 1 in the order of the filter string, so 2 is the GIF entry.
    Dialogs->SaveFilterAnswers.push_back(2);  // GIF
    ASSERT_TRUE(Choose("miSaveQVAImageAsAnimation"));
    EXPECT_EQ(Dialogs->SaveRequests[0].Filter, "WebP 动画(*.webp)|*.webp|GIF 动画(*.gif)|*.gif|所有文件(*.*)|*.*");
    // 2 frames of image 0 and 3 of image 1; the empty slot adds nothing to the total.
    EXPECT_EQ(Dialogs->ProgressTotals, std::vector<int>{5});
    EXPECT_EQ(Form->StatusText(), "已保存 2 个文件到 " + Folder.File(""));
    // Each image gets its own file, named after the answer and the image index, so P_1 is image 1
    // with its 3 frames.
    const PillowPicture gif = ReadWithPillow(Folder.File("P_1.gif"));
    EXPECT_EQ(gif.Format, "GIF");
    EXPECT_EQ(gif.Frames.size(), 3u);
    RunTool({"anim", "-f", "gif", "-q", Path, "1", Folder.File("t.gif")});
    EXPECT_EQ(ReadFileBytes(Folder.File("P_1.gif")), ReadFileBytes(Folder.File("t.gif")));

    // The first filter, WebP, is what the dialog proposes.
    Dialogs->SaveAnswers.push_back(Folder.File("Q"));
    // No filter answer is queued this time, so the format comes from the dialog's default.
    ASSERT_TRUE(Choose("miSaveQVAImageAsAnimation"));
    EXPECT_EQ(ReadWithPillow(Folder.File("Q_0.webp")).Frames.size(), 2u);
    EXPECT_FALSE(std::filesystem::exists(Folder.File("Q_2.webp")));
}

TEST_F(PictureExportTest, CancelledSheetWritesNothing) {
    Click(List(2), 1);
    Dialogs->SaveAnswers.push_back(Folder.File("w"));
    Dialogs->CancelAfterFiles = 1;
    ASSERT_TRUE(Choose("miSaveQVAImageAsSheet"));
    EXPECT_FALSE(State().ExportRunning);
    // Cancelling leaves neither the picture nor its description behind: the archive is the
    // folder's one file, and the status text counts 0.
    EXPECT_EQ(Folder.Names(), std::vector<std::string>{"a.qva"});
    EXPECT_EQ(Form->StatusText(), "已保存 0 个文件到 " + Folder.File(""));
}

TEST_F(PictureExportTest, PngIsTheSecondChoiceOfTheExportDialogs) {
    Click(List(2), 1);
    Dialogs->SaveAnswers.push_back(Folder.File("w"));
    Dialogs->SaveFilterAnswers.push_back(2);
    ASSERT_TRUE(Choose("miSaveQVAImageAsTGA"));
    RunTool({"export", "-f", "png", "-i", "1", "-q", Path, Folder.File("t")});
    // Image 1 has frames 0 to 2. Window and tool both append image and frame index to the given
    // name, so w_1_0.png is compared with t_1_0.png, and so on.
    for (int frame = 0; frame < 3; ++frame) {
        const std::string name = "_1_" + std::to_string(frame) + ".png";
        EXPECT_EQ(ReadFileBytes(Folder.File("w" + name)), ReadFileBytes(Folder.File("t" + name))) << name;
    }
    // The chosen filter decides the format, even though the command is the one that offers TGA.
    EXPECT_FALSE(std::filesystem::exists(Folder.File("w_1_0.tga")));
}

class CompositePictureExportTest : public StackedLayersTest {
protected:
    void SetUp() override {
        StackedLayersTest::SetUp();
        if (!PillowAvailable()) GTEST_SKIP() << "Pillow not installed";
    }
};

TEST_F(CompositePictureExportTest, CompositeRowsAsTheToolsSheetAndAnAnimation) {
    Dialogs->SaveAnswers.push_back(Folder.File("c"));
    ASSERT_TRUE(Choose("miSaveCompositeAsSheet"));
    EXPECT_EQ(Dialogs->SaveRequests.back().FileName, "a");
    EXPECT_EQ(Form->StatusText(), "已保存 2 个文件到 " + Folder.File(""));
    RunTool({"sheet", "-q", "--layer", Walk + ":0", "--layer", Walk + ":1", Folder.File("t.png")});
    EXPECT_EQ(ReadFileBytes(Folder.File("c.png")), ReadFileBytes(Folder.File("t.png")));
    const json sheet = ReadJson(Folder.File("c.json"));
    EXPECT_EQ(sheet["frames"], ReadJson(Folder.File("t.json"))["frames"]);
    EXPECT_EQ(sheet["meta"]["frameTags"][0]["name"], "composite") << "as qvatool names the composite rows";

    Dialogs->SaveAnswers.push_back(Folder.File("c"));
    ASSERT_TRUE(Choose("miSaveCompositeAsAnimation"));
    // Rows 0 to 2 look alike, and so do rows 3 and 4: the encoder keeps each run as one frame
    // shown for as long as the run, at the preview's 10 frames a second.
    const PillowPicture webp = ReadWithPillow(Folder.File("c.webp"));
    ASSERT_EQ(webp.Frames.size(), 2u);
    EXPECT_EQ(webp.Frames[0].Duration, 300);
    EXPECT_EQ(webp.Frames[1].Duration, 200);
    EXPECT_EQ(webp.At(0, 0, 0), 0xFF0000FFu);  // red under blue in rows 0 to 2
    EXPECT_EQ(webp.At(0, 1, 1), 0x0000FFFFu);
    EXPECT_EQ(webp.At(1, 0, 0) & 0xFF, 0u);  // rows 3 and 4 have only b's frame
}

TEST_F(CompositePictureExportTest, CancelledSheetOptionsWriteNothing) {
    Dialogs->SaveAnswers.push_back(Folder.File("c"));
    Dialogs->SheetChoiceAnswers.push_back(std::nullopt);
    ASSERT_TRUE(Choose("miSaveCompositeAsSheet"));
    EXPECT_TRUE(Dialogs->ProgressTotals.empty());
    EXPECT_EQ(Folder.Names(), std::vector<std::string>{"walk.qva"});
    EXPECT_EQ(Form->StatusText(), "就绪");
}

// The window's choices and qvatool's options for them.
struct SheetChoiceCase {
    const char* Name;
    std::vector<std::string> Options;
    std::function<void(qva::TSheetChoices&)> Choose;
};

void PrintTo(const SheetChoiceCase& test, std::ostream* out) { *out << test.Name; }

class ProjectSheetTest : public StackedLayersTest, public ::testing::WithParamInterface<SheetChoiceCase> {
protected:
    void SetUp() override {
        StackedLayersTest::SetUp();
        if (!PillowAvailable()) GTEST_SKIP() << "Pillow not installed";
    }
};

// Every file of the window's sheet is the file qvatool sheet --project writes for the same choices.
TEST_P(ProjectSheetTest, IsTheToolsSheetOfTheProject) {
    Dialogs->SaveAnswers.push_back(Folder.File("scene"));
    ASSERT_TRUE(Choose("miSaveProject"));
    std::filesystem::create_directory(Folder.Path() / "w");
    std::filesystem::create_directory(Folder.Path() / "t");
    qva::TSheetChoices choices;
    GetParam().Choose(choices);
    Dialogs->SaveAnswers.push_back(Folder.File("w/s"));
    Dialogs->SheetChoiceAnswers.push_back(choices);
    ASSERT_TRUE(Choose("miSaveCompositeAsSheet"));

    std::vector<std::string> args = {"sheet", "-q", "--project", Folder.File("scene.qvaproj")};
    args.insert(args.end(), GetParam().Options.begin(), GetParam().Options.end());
    args.push_back(Folder.File("t/s.png"));
    RunTool(args);
    const std::vector<std::string> written = TempDir::NamesIn(Folder.Path() / "t");
    ASSERT_EQ(TempDir::NamesIn(Folder.Path() / "w"), written);
    for (const std::string& name : written) {
        EXPECT_EQ(ReadFileBytes(Folder.File("w/" + name)), ReadFileBytes(Folder.File("t/" + name))) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    EqualChoices, ProjectSheetTest,
    ::testing::Values(
        SheetChoiceCase{"Defaults", {}, [](qva::TSheetChoices&) {}},
        SheetChoiceCase{"ImageCanvasPackedWithEngineFiles",
                        {"--canvas", "image", "--layout", "packed", "--padding", "1", "--extrude", "1", "--border", "2",
                         "--names", "frame", "--engine", "godot", "--engine", "atlas"},
                        [](qva::TSheetChoices& choices) {
                            choices.Canvas = qva::TCanvasMode::Image;
                            qva::TSheetOptions& sheet = choices.Sheet;
                            sheet.Geometry.Layout = qva::TSheetLayout::Packed;
                            sheet.Geometry.Padding = 1;
                            sheet.Geometry.Extrude = 1;
                            sheet.Geometry.Border = 2;
                            sheet.Names = qva::TSheetNames::Frame;
                            sheet.GodotFrames = true;
                            sheet.TextAtlas = true;
                        }},
        SheetChoiceCase{"TrimmedDedupedOnSmallSquareSheets",
                        {"--canvas", "image", "--trim", "--dedupe", "--power-of-two", "--square", "--max-size", "16"},
                        [](qva::TSheetChoices& choices) {
                            choices.Canvas = qva::TCanvasMode::Image;
                            qva::TSheetOptions& sheet = choices.Sheet;
                            sheet.Trim = true;
                            sheet.Dedupe = true;
                            sheet.Geometry.PowerOfTwo = true;
                            sheet.Geometry.Square = true;
                            sheet.Geometry.MaxSide = 16;
                        }}),
    [](const ::testing::TestParamInfo<SheetChoiceCase>& param) { return std::string(param.param.Name); });

TEST_F(CompositePictureExportTest, CommandsNeedCompositeRows) {
    // The item's state is read while its menu is open, and the popup is hidden again so that the
    // next call starts without one.
    const auto enabled = [this](const char* name) {
        OpenMenu(List(5));
        const bool on = Item(name).isEnabled();
        QApplication::activePopupWidget()->hide();
        return on;
    };
    EXPECT_TRUE(enabled("miSaveCompositeAsSheet"));
    // With no layer selected there are no composite rows, and that turns both commands off.
    SelectLayers({});
    EXPECT_FALSE(enabled("miSaveCompositeAsSheet"));
    EXPECT_FALSE(enabled("miSaveCompositeAsAnimation"));
}

class LongCompositeSheetTest : public LayerWindowTest {};

// 2,000 rows of 308 pixels once made one row 616,000 pixels wide, which no engine loads.
TEST_F(LongCompositeSheetTest, WrapsWithinTheLargestSheetSide) {
    OpenSolidArchive("long.qva", {std::vector<SolidFrame>(2000, {308, 2, 0, 0, kRed})});
    AddImages({0});
    Dialogs->SaveAnswers.push_back(Folder.File("long"));
    ASSERT_TRUE(Choose("miSaveCompositeAsSheet"));
    const qva::TPicture32 sheet = qva::ReadPngFile(Folder.File("long.png"));
    EXPECT_LE(sheet.Width, qva::kDefaultMaxSheetSide);
    EXPECT_LE(sheet.Height, qva::kDefaultMaxSheetSide);
    EXPECT_EQ(ReadJson(Folder.File("long.json"))["frames"].size(), 2000u);
}

}  // namespace
}  // namespace qvatest
