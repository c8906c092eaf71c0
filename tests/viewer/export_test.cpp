// Saving the selected images or frames of the current archive.
#include <filesystem>
#include <sstream>

#include <QCoreApplication>

#include "archive/picture_budget.h"
#include "cli/qvatool.h"
#include "imagefile/sink.h"
#include "support/hostile_archives.h"
#include "support/scoped_budgets.h"
#include "window_fixture.h"

namespace qvatest {
namespace {

using qva::TFormMain;

// Stands for both background and tint when no colour has been chosen: the frames exported from an
// untouched window are compared with pictures rendered in white and white.
constexpr std::uint32_t kWhite = 0xFFFFFF;

// Image commands write every frame of the images selected in list 2, frame commands write the
// frames selected in list 3.
enum class Command { ImageBmp, ImageTga, FrameBmp, FrameTga };

const char* MenuItem(Command command) {
    switch (command) {
        case Command::ImageBmp: return "miSaveQVAImage";
        case Command::ImageTga: return "miSaveQVAImageAsTGA";
        case Command::FrameBmp: return "miSaveQVAFrame";
        case Command::FrameTga: return "miSaveQVAFrameAsTGA";
    }
    // Reached only with a value outside the enumerators; the switch has no default, which lets a
    // compiler that checks enumerations report a forgotten one.
    return "";
}

class ExportTest : public WindowTest {
protected:
    // Chooses the command's menu item, as the user does; false when it is disabled.
    bool RunCommand(Command command) { return Choose(MenuItem(command)); }

    void SetUp() override {
        WindowTest::SetUp();
        // What the probe returns for a file ends up in ProgressTexts, so by default a test sees
        // the status line as it stood for each file. Tests that need another observation replace
        // the probe after this set-up.
        Dialogs->Probe = [this] { return Form->StatusText(); };
    }

    // Exports with the save dialog answered by `prefix` in the test folder; returns the folder's names.
    std::vector<std::string> Export(Command command, const std::string& prefix = "P") {
        // The answer has to be queued before the command runs, because a save dialog that finds no
        // answer counts as cancelled. The names returned include the archives and whatever earlier
        // exports left in the folder.
        Dialogs->SaveAnswers.push_back(Folder.File(prefix));
        RunCommand(command);
        return Folder.Names();
    }

    void SelectAllFrames() {
        // The plain click drops any earlier selection and sets the anchor from which the
        // shift-click extends. The list must have at least one row, as the last row is counted
        // from RowCount().
        Click(List(3), 0);
        Click(List(3), List(3).RowCount() - 1, Qt::ShiftModifier);
    }

    // Folder names without the archives themselves.
    static std::vector<std::string> Without(std::vector<std::string> names, const std::string& archive) {
        // The names were passed by value, so the caller's list keeps the archive.
        std::erase(names, archive);
        return names;
    }

    // Builds the expected names from first to last, both included, with zeros in front up to the
    // given width: Numbered("P_4_", 0, 9, 2, ".bmp") gives P_4_00.bmp to P_4_09.bmp.
    static std::vector<std::string> Numbered(const std::string& stem, int first, int last, int digits,
                                             const std::string& extension) {
        std::vector<std::string> names;
        for (int i = first; i <= last; ++i) {
            std::string number = std::to_string(i);
            // A number already wider than asked gives a negative difference, which the maximum
            // turns into no zeros; cast to size_t as it is, it would become a huge count.
            number.insert(0, static_cast<std::size_t>(std::max(0, digits - static_cast<int>(number.size()))), '0');
            names.push_back(stem + number + extension);
        }
        return names;
    }
};

TEST_F(ExportTest, ImageAndFrameExportsNumberAsTheirFormatsSay) {
    struct Case {
        std::vector<int> FrameCounts;
        int Image;
        Command Kind;
        std::vector<std::string> Expected;
    };
    // The width of a number follows the count, not the highest index: 10 frames give 00 to 09
    // though 9 has one digit, and 10 images give P_04_ where 9 give P_4_. Frame exports pad only
    // the frame number, so image 4 of 10 stays P_4_ there.
    const std::vector<int> nineImages{1, 1, 1, 1, 10, 1, 1, 1, 1};
    const std::vector<int> tenImages{1, 1, 1, 1, 3, 1, 1, 1, 1, 1};
    const std::vector<Case> cases{
        {nineImages, 4, Command::ImageBmp, Numbered("P_4_", 0, 9, 2, ".bmp")},
        {nineImages, 4, Command::FrameBmp, Numbered("P_4_", 0, 9, 2, ".bmp")},
        {tenImages, 4, Command::ImageBmp, Numbered("P_04_", 0, 2, 1, ".bmp")},
        {tenImages, 4, Command::FrameBmp, Numbered("P_4_", 0, 2, 1, ".bmp")},
        {{12, 1}, 0, Command::FrameTga, Numbered("P_0_", 0, 11, 2, ".tga")},
        {{12, 1}, 0, Command::ImageTga, Numbered("P_0_", 0, 11, 2, ".tga")},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE("image " + std::to_string(test.Image) + ", command " + std::to_string(static_cast<int>(test.Kind)));
        // Cases repeat the same file names, so each gets its own folder; in a shared one, files of
        // an earlier case would be counted as results of the next.
        TempDir folder;
        const std::string archive = (folder.Path() / "a.qva").string();
        WriteTestArchive(archive, test.FrameCounts);
        Choose("miCloseAllQVA");
        Open({archive});
        Click(List(2), test.Image);
        // The frame commands write just what is selected here, while the image commands write the
        // whole image anyway, so both kinds can share the expected names.
        SelectAllFrames();
        Dialogs->SaveAnswers.push_back((folder.Path() / "P").string());
        RunCommand(test.Kind);
        EXPECT_EQ(Without(folder.Names(), "a.qva"), test.Expected);
    }
}

TEST_F(ExportTest, ProposedArchiveNameKeepsItsExtensionAndTheFolderIsRememberedForTheNextExport) {
    // Twelve images and ten frames in image 3 make both counts two digits wide, so the same frame
    // is named _03_07 by the image export and _3_07 by the frame export.
    std::vector<int> counts(12, 1);
    counts[3] = 10;
    Open({Archive("abc.qva", counts)});
    Click(List(2), 3);
    Click(List(3), 7);

    // The answer is the proposed name taken unchanged; its extension becomes part of the prefix,
    // and the numbers and the real extension are appended after it.
    Dialogs->SaveAnswers.push_back(Folder.File("abc.qva"));
    RunCommand(Command::ImageBmp);
    ASSERT_EQ(Dialogs->SaveRequests.size(), 1u);
    EXPECT_EQ(Dialogs->SaveRequests[0].FileName, "abc.qva");
    EXPECT_EQ(Dialogs->SaveRequests[0].Filter, "位图(*.bmp)|*.bmp|PNG 图形(*.png)|*.png|所有文件(*.*)|*.*");
    EXPECT_EQ(Dialogs->SaveRequests[0].InitialDir, "");
    EXPECT_TRUE(std::filesystem::exists(Folder.File("abc.qva_03_07.bmp")));

    Click(List(3), 7);  // resynchronises the stale frame list
    Click(List(3), 7);
    Dialogs->SaveAnswers.push_back(Folder.File("abc.qva"));
    RunCommand(Command::FrameTga);
    ASSERT_EQ(Dialogs->SaveRequests.size(), 2u);
    EXPECT_EQ(Dialogs->SaveRequests[1].Filter, "TGA 图形(*.tga)|*.tga|PNG 图形(*.png)|*.png|所有文件(*.*)|*.*");
    EXPECT_EQ(Dialogs->SaveRequests[1].InitialDir, Folder.Path().string() + "/");
    EXPECT_TRUE(std::filesystem::exists(Folder.File("abc.qva_3_07.tga")));
    EXPECT_EQ(Form->StatusText(), "已保存 1 个文件到 " + Folder.File(""));
}

TEST_F(ExportTest, SelectedImagesAreWrittenInOrderWithoutMovingTheCurrentImage) {
    Open({Archive("a.qva", {1, 2, 3, 0, 4, 5})});
    // The images are clicked in the order 5, 1, 3, yet the files must come in index order. Image 3
    // has no frames and adds no file, so the total is 2 + 0 + 5 = 7.
    Click(List(2), 5);
    Click(List(2), 1, Qt::ControlModifier);
    Click(List(2), 3, Qt::ControlModifier);  // images of 2, 0 and 5 frames
    // Read after the clicks, because they may themselves move the current image; from here on only
    // the export could change it.
    const std::int32_t current = State().CurrentArchive->CurrentImage();

    Export(Command::ImageBmp);
    EXPECT_EQ(Dialogs->ProgressTexts,
              (std::vector<std::string>{"保存位图：" + Folder.File("P_1_0.bmp"), "保存位图：" + Folder.File("P_1_1.bmp"),
                                        "保存位图：" + Folder.File("P_5_0.bmp"), "保存位图：" + Folder.File("P_5_1.bmp"),
                                        "保存位图：" + Folder.File("P_5_2.bmp"), "保存位图：" + Folder.File("P_5_3.bmp"),
                                        "保存位图：" + Folder.File("P_5_4.bmp")}));
    EXPECT_EQ(Dialogs->ProgressTotals, std::vector<int>{7});
    EXPECT_EQ(State().CurrentArchive->CurrentImage(), current);
    EXPECT_TRUE(State().FrameListStale);
    EXPECT_EQ(Form->StatusText(), "已保存 7 个文件到 " + Folder.File(""));
}

TEST_F(ExportTest, BmpFollowsTheColoursLikeThePreviewAndTgaDoesNot) {
    const std::string path = Archive("a.qva", {2});
    Open({path});
    Click(List(3), 1);

    struct Colours {
        std::uint32_t Background;
        std::uint32_t Tint;
    };
    std::vector<std::vector<std::uint8_t>> bmps, tgas;
    // The first pair is the reference, the second changes only the background and the third only
    // the tint, so a difference can be put down to one colour. Colours hold red in the lowest
    // byte, which makes 0x0000FF red.
    for (const Colours colours : {Colours{kWhite, kWhite}, Colours{0x000000, kWhite}, Colours{kWhite, 0x0000FF}}) {
        // The answers are used up in order, so the background command has to be chosen before the
        // tint command.
        Dialogs->ColorAnswers = {colours.Background, colours.Tint};
        Choose("miBGColor");
        Choose("miChooseColor");
        // The size grows at the end of each round, giving the stems c0, c1 and c2 and keeping one
        // round from overwriting another.
        const std::string stem = std::string("c").append(std::to_string(bmps.size()));
        Export(Command::FrameBmp, stem);
        Export(Command::FrameTga, stem);
        bmps.push_back(ReadFileBytes(Folder.File(stem + "_0_1.bmp")));
        tgas.push_back(ReadFileBytes(Folder.File(stem + "_0_1.tga")));

        qva::VectorSink expected;
        RenderedFrame(path, 0, 1, colours.Background, colours.Tint).Save(expected);
        EXPECT_EQ(bmps.back(), expected.Bytes());
    }
    // Comparing with the rendered picture alone would also pass if rendering ignored the colours;
    // these two lines show that each colour really changes the bytes.
    EXPECT_NE(bmps[0], bmps[1]);
    EXPECT_NE(bmps[0], bmps[2]);
    EXPECT_EQ(tgas[0], tgas[1]);
    EXPECT_EQ(tgas[0], tgas[2]);
}

TEST_F(ExportTest, CancelledDialogWritesNothingAndOnlyImageExportsMarkTheFrameListStale) {
    Open({Archive("a.qva", {2})});
    // No answer is queued in this test, so both dialogs are cancelled. The image command marks the
    // frame list stale even though it wrote nothing.
    RunCommand(Command::FrameBmp);
    EXPECT_FALSE(State().FrameListStale);
    EXPECT_EQ(Form->StatusText(), "就绪");
    RunCommand(Command::ImageTga);
    EXPECT_TRUE(State().FrameListStale);
    EXPECT_EQ(Folder.Names(), std::vector<std::string>{"a.qva"});
}

TEST_F(ExportTest, NothingSelectedMeansTheCommandsAreOff) {
    Open({Archive("a.qva", {2})});
    // Opening an archive leaves its first image and first frame selected, so a ctrl-click on each
    // takes the mark away.
    Click(List(3), 0, Qt::ControlModifier);
    Click(List(2), 0, Qt::ControlModifier);
    for (Command command : {Command::ImageBmp, Command::ImageTga, Command::FrameBmp, Command::FrameTga})
        EXPECT_FALSE(RunCommand(command)) << MenuItem(command);
    EXPECT_TRUE(Dialogs->SaveRequests.empty());
    EXPECT_FALSE(State().FrameListStale);
}

TEST_F(ExportTest, FrameExportAfterAnImageExportSavesTheFramesTheListShows) {
    const std::string path = Archive("a.qva", {1, 3, 4});
    Open({path});
    Click(List(2), 1);
    Click(List(2), 2, Qt::ControlModifier);
    Click(List(2), 1, Qt::ControlModifier);  // image 2 alone selected, its frames shown
    Click(List(2), 1, Qt::ControlModifier);  // images 1 and 2; the list shows image 1
    // Image 1 has three frames and image 2 has four, so the row count tells which of the two the
    // list shows.
    ASSERT_EQ(List(3).RowCount(), 3);
    // Adds frame 2 to the already selected frame 0. Frame 1 stays unselected and must not appear
    // among the files.
    Click(List(3), 2, Qt::ControlModifier);

    // This export runs through images 1 and 2 and leaves the frame list stale; the frame export
    // right after it must still take its frames from image 1.
    Export(Command::ImageTga, "images");
    Export(Command::FrameBmp, "frames");

    for (int frame : {0, 2}) {
        qva::VectorSink expected;
        RenderedFrame(path, 1, frame, kWhite, kWhite).Save(expected);
        EXPECT_EQ(ReadFileBytes(Folder.File("frames_1_" + std::to_string(frame) + ".bmp")), expected.Bytes());
    }
    EXPECT_FALSE(std::filesystem::exists(Folder.File("frames_1_1.bmp")));
}

TEST_F(ExportTest, FileThatCannotBeCreatedEndsTheExportKeepingTheFilesBeforeIt) {
    Open({Archive("a.qva", {3})});
    SelectAllFrames();
    // A directory under the name of the second file makes creating that file fail, whatever rights
    // the user running the test has.
    std::filesystem::create_directory(Folder.File("P_0_1.bmp"));

    Export(Command::FrameBmp);
    ASSERT_EQ(Dialogs->Errors.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this tests the beginning
    // of the message and leaves the system's own error text open.
    EXPECT_EQ(Dialogs->Errors[0].rfind("Cannot create file \"" + Folder.File("P_0_1.bmp") + "\". ", 0), 0u)
        << Dialogs->Errors[0];
    Dialogs->Errors.clear();
    // P_0_1.bmp is the directory made above. P_0_0.bmp was finished before the failure and is
    // kept, and P_0_2.bmp was not begun.
    EXPECT_EQ(Folder.Names(), (std::vector<std::string>{"P_0_0.bmp", "P_0_1.bmp", "a.qva"}));
    EXPECT_EQ(Form->StatusText(), "保存位图：" + Folder.File("P_0_1.bmp"));
    EXPECT_FALSE(State().ExportRunning);

    // The initial directory was not taken from the failed export.
    Export(Command::FrameBmp, "Q");
    // The request was recorded when the dialog for Q opened, before Q saved anything, so it shows
    // what the failed export left behind.
    EXPECT_EQ(Dialogs->SaveRequests.back().InitialDir, "");
}

TEST_F(ExportTest, FailedImageExportStillMarksTheFrameListStale) {
    Open({Archive("a.qva", {2})});
    // Blocking the very first file means the export writes nothing at all, and the mark must be
    // set all the same.
    std::filesystem::create_directory(Folder.File("P_0_0.bmp"));
    Export(Command::ImageBmp);
    EXPECT_EQ(Dialogs->Errors.size(), 1u);
    Dialogs->Errors.clear();
    EXPECT_TRUE(State().FrameListStale);
}

TEST_F(ExportTest, CancelStopsAfterTheFileBeingWritten) {
    Open({Archive("a.qva", {5})});
    SelectAllFrames();
    Dialogs->CancelAfterFiles = 2;
    Dialogs->Probe = [&] { return std::string(State().ExportRunning ? "running" : "idle"); };

    Export(Command::FrameTga);
    // Two entries for five selected frames: the third file was not begun, and the status line
    // below counts only what was written.
    EXPECT_EQ(Dialogs->ProgressTexts, (std::vector<std::string>{"running", "running"}));
    EXPECT_EQ(Folder.Names(), (std::vector<std::string>{"P_0_0.tga", "P_0_1.tga", "a.qva"}));
    EXPECT_FALSE(State().ExportRunning);
    EXPECT_EQ(Form->StatusText(), "已保存 2 个文件到 " + Folder.File(""));
}

// The close is taken between two files: the export stops there, nothing of a next file is left,
// and the window closes once the export has ended.
TEST_F(ExportTest, ClosingTheWindowStopsTheExportAndThenCloses) {
    Open({Archive("a.qva", {5})});
    SelectAllFrames();
    bool closedAtOnce = true;
    Dialogs->Probe = [&] {
        // ProgressTexts is still empty during the first call, so the window is asked to close just
        // once, in the middle of the export. The close is refused at that moment and close()
        // returns false.
        if (Dialogs->ProgressTexts.empty()) closedAtOnce = Form->close();
        return std::string(State().ExportRunning ? "running" : "idle");
    };

    Export(Command::FrameTga);
    EXPECT_FALSE(closedAtOnce);
    EXPECT_EQ(Dialogs->ProgressTexts, std::vector<std::string>{"running"});
    EXPECT_EQ(Folder.Names(), (std::vector<std::string>{"P_0_0.tga", "a.qva"}));
    EXPECT_FALSE(State().ExportRunning);
    EXPECT_TRUE(Form->isVisible());
    // The postponed close waits in the event queue, so the window stays visible until the events
    // are processed.
    QCoreApplication::processEvents();
    EXPECT_FALSE(Form->isVisible());
}

// Two frames of 1500 x 1500: their preview takes 36 MB, more than an export keeps beside it.
TEST_F(ExportTest, LargePreviewIsPutAsideWhileTheExportRunsAndDrawnAgainAfterwards) {
    const std::string path = Folder.File("large.qva");
    WriteBytesToFile(LargeFramesArchive(2, 1500), path);
    Open({path});
    ASSERT_FALSE(State().Preview.Empty());
    // Gets one entry per file, telling whether the preview was empty while that file was being
    // exported.
    std::vector<bool> previewEmpty;
    Dialogs->Probe = [&] {
        previewEmpty.push_back(State().Preview.Empty());
        return std::string();
    };
    Export(Command::ImageTga);
    EXPECT_EQ(previewEmpty, (std::vector<bool>{true, true}));
    EXPECT_FALSE(State().Preview.Empty());
    EXPECT_EQ(State().Preview.Bitmap.Width(), 1500);

    // A small preview stays while an export runs.
    Open({Archive("a.qva", {3})});
    Click(List(1), 1);
    // The probe still appends to this vector, so the entries of the large archive have to go
    // first.
    previewEmpty.clear();
    Export(Command::ImageTga, "Q");
    EXPECT_EQ(previewEmpty, (std::vector<bool>{false, false, false}));
}

// The preview holds its picture several times over (kPreviewBytesPerPixel); one that would pass
// the memory budget is refused by name, as a picture over the picture budget is.
TEST_F(ExportTest, PreviewThatWouldPassTheMemoryBudgetIsRefusedByName) {
    const ScopedBudgets budgets(qva::kDefaultMaxPicturePixels, std::int64_t{1} << 20);
    const std::string path = Folder.File("large.qva");
    WriteBytesToFile(LargeFramesArchive(1, 300), path);
    Open({path});
    ASSERT_EQ(Dialogs->Errors.size(), 1u);
    EXPECT_EQ(Dialogs->Errors[0].substr(0, Dialogs->Errors[0].find('\n')),
              "Frame 0 of image 0 is 300 x 300 pixels: its preview needs 2 MiB, more than the memory budget of 1 MiB "
              "(--max-memory)");
    EXPECT_TRUE(State().Preview.Empty());
    Dialogs->Errors.clear();
}

TEST_F(ExportTest, WindowWritesWhatTheCommandLineToolWrites) {
    const std::string path = Archive("a.qva", {2, 3});
    Open({path});
    Click(List(2), 1);
    Dialogs->ColorAnswers = {0x336699, 0x00FFFF};  // written web-style as 996633 and FFFF00
    Choose("miBGColor");
    Choose("miChooseColor");
    Export(Command::ImageBmp, "window");
    Export(Command::ImageTga, "window");

    for (const char* format : {"bmp", "tga"}) {
        const std::string prefix = Folder.File("tool");
        // The views own no text, so path and prefix must outlive the call below; both do.
        std::vector<std::string_view> arguments{"export", "--format", format, "--images", "1", "--background",
                                                "996633", "--tint", "FFFF00", "--jobs", "1", "--quiet", path, prefix};
        std::ostringstream out, err;
        ASSERT_EQ(qva::cli::RunQvatool(arguments, out, err, false), 0) << err.str();
        for (int frame = 0; frame < 3; ++frame) {
            // Both programs number alike here, so one suffix such as _1_0.bmp finds the window's
            // file and the tool's, which must match byte for byte.
            const std::string name = "_1_" + std::to_string(frame) + "." + format;
            EXPECT_EQ(ReadFileBytes(Folder.File("window" + name)), ReadFileBytes(Folder.File("tool" + name))) << name;
        }
    }
}

}  // namespace
}  // namespace qvatest
