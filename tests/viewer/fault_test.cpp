// Faults that strike while the window works: an archive cut short on disk after it was opened
// (browsed, exported, played), an export folder that vanishes halfway, and an archive of 100,000
// empty slots. Each must end
// in error boxes or in nothing at all, and the window must go on working afterwards.
#include <filesystem>
#include <string>
#include <vector>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QTimerEvent>

#include "archive/qva_file.h"
#include "support/archive_builder.h"
#include "fault_fixture.h"

namespace qvatest {
namespace {

namespace fs = std::filesystem;

TEST_F(FaultTest, ArchiveCutOnDiskWhileOpenShowsReadErrorsWhenBrowsedAndExported) {
    // Three images of 150 frames, some 7 KB each: the cut lies inside image 1, and image 2 lies
    // past all that the reader may still hold in memory from before the cut.
    const std::string path = Archive("cut.qva", {150, 150, 150});
    Open({path});
    std::uint32_t cutAt = 0;
    {
        qva::TQvaFile probe;
        ASSERT_TRUE(probe.Open(path));
        cutAt = probe.GetImageOffset(1) + 100;
        ASSERT_GT(probe.GetImageOffset(2), cutAt + 4096);
    }
    fs::resize_file(path, cutAt);

    for (int image = 0; image < 3; ++image) {
        Click(List(2), image);
        for (int frame : {0, 75, 149}) {
            if (frame < List(3).RowCount()) Click(List(3), frame);
        }
        for (int row = 0; row < 3; ++row) EXPECT_FALSE(RowTexts(List(2), row).empty());
    }
    std::vector<std::string> errors = TakeErrors();
    ASSERT_FALSE(errors.empty());
    // Browsing names the archive and the image (and the frame) each error came from.
    for (const std::string& error : errors) EXPECT_TRUE(error.starts_with("Stream read error\n\nQVA 文件：" + path + "\n图象：")) << error;

    // Exports of every image: the frames that lie before the cut are written, then the read error ends it.
    const fs::path out = Folder.Path() / "out";
    fs::create_directory(out);
    for (const char* command : {"miSaveQVAImage", "miSaveQVAImageAsTGA"}) {
        SelectAll(List(2));
        TakeErrors();  // selecting shows the images, which fails as above
        Dialogs->SaveAnswers.push_back((out / "P").string());
        ASSERT_TRUE(Choose(command));
        EXPECT_EQ(TakeErrors(), std::vector<std::string>{"Stream read error"});
    }
    EXPECT_EQ(CountNamesStartingWith(out, "P_0_"), 2 * 150);
    EXPECT_EQ(CountNamesStartingWith(out, "P_2_"), 0);
    ExpectWindowStillWorks();
}

TEST_F(FaultTest, PlaybackThatMeetsAReadErrorStopsWithOneErrorBox) {
    // Frames of 24 KB, more than the reader holds from before the cut.
    ArchiveBuilder builder;
    builder.AddImage(kFormatRaw565Key, {MakeFrame(kFormatRaw565Key, Picture{1, 1, {0xFF000000}})});
    std::vector<Frame> frames;
    for (int frame = 0; frame < 8; ++frame)
        frames.push_back(MakeFrame(kFormatRaw565Key, Picture{96, 128, std::vector<std::uint32_t>(96 * 128, 0xFF336699)}));
    builder.AddImage(kFormatRaw565Key, std::move(frames));
    const std::string path = Folder.File("cut.qva");
    builder.WriteFile(path);
    Open({path});
    Click(List(2), 1);  // image 1's frame table is read now
    fs::resize_file(path, builder.Layout().Images[1].PayloadOffsets[5] + 100);  // inside frame 5
    QTest::keyClick(&List(3), Qt::Key_Space);
    ASSERT_TRUE(State().Playing);
    QTimer& timer = Control<QTimer>("Timer1");
    for (int frame = 1; frame <= 5 && timer.isActive(); ++frame) {
        QTimerEvent tick(timer.timerId());
        QApplication::sendEvent(&timer, &tick);
    }
    const std::vector<std::string> errors = TakeErrors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].starts_with("Stream read error\n\nQVA 文件：" + path + "\n图象：1，帧：5")) << errors[0];
    EXPECT_FALSE(State().Playing);
    EXPECT_FALSE(timer.isActive());
    ExpectWindowStillWorks();
}

TEST_F(FaultTest, ExportFolderThatVanishesHalfwayEndsWithOneErrorAndNoFiles) {
    Open({Archive("a.qva", {6})});
    const fs::path out = Folder.Path() / "vanishing";
    bool removed = false;
    Dialogs->Probe = [&] {
        if (!removed) removed = fs::remove_all(out) > 0;
        return std::string();
    };
    for (const char* command : {"miSaveQVAFrame", "miSaveQVAFrameAsTGA"}) {
        fs::create_directory(out);
        removed = false;
        SelectAll(List(3));
        Dialogs->SaveAnswers.push_back((out / "F").string());
        ASSERT_TRUE(Choose(command));

        ASSERT_TRUE(removed);
        const std::vector<std::string> errors = TakeErrors();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_TRUE(errors[0].starts_with("Cannot create file \"" + (out / "F_0_1.").string())) << errors[0];
        EXPECT_FALSE(fs::exists(out));
    }
    // Nothing was left beside the folder either: no temporary file, no stray export.
    EXPECT_EQ(Folder.Names(), std::vector<std::string>{"a.qva"});
    ExpectWindowStillWorks();
}

TEST_F(FaultTest, HundredThousandEmptySlotsBrowseAndExportToNothing) {
    ArchiveBuilder builder;
    for (int slot = 0; slot < 100000; ++slot) builder.AddEmptySlot();
    const std::string path = Folder.File("slots.qva");
    builder.WriteFile(path);
    Open({path});
    ASSERT_EQ(List(2).RowCount(), 100000);

    for (int row : {0, 54321, 99999}) {
        Click(List(2), row);
        EXPECT_EQ(List(3).RowCount(), 0);
        EXPECT_EQ(RowTexts(List(2), row), qva::TRowTexts{std::to_string(row)});
    }
    const fs::path out = Folder.Path() / "out";
    fs::create_directory(out);
    SelectAll(List(2));
    Dialogs->SaveAnswers.push_back((out / "S").string());
    ASSERT_TRUE(Choose("miSaveQVAImageAsTGA"));
    EXPECT_TRUE(TempDir::NamesIn(out).empty());
    EXPECT_EQ(Form->StatusText(), "已保存 0 个文件到 " + out.string() + "/");
    ExpectWindowStillWorks();
}

}  // namespace
}  // namespace qvatest
