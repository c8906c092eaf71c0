/*
 * Runs the export loop over a sample archive of twelve image rows and checks which files it names,
 * writes and reports. The loop walks the rows in order, asks the selection at each one, makes the
 * job's image current and hands the job on; the running export then writes the file between its
 * two callbacks. Those callbacks steer the run, since a false return or a thrown error ends it.
 * The last test saves one job through a second open archive and expects the same bytes.
 */
#include "export/export_loop.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <vector>

#include "archive/errors.h"
#include "support/sample_archive.h"
#include "support/temp_dir.h"

namespace {

using qva::TExportJob;
using qva::TExportScope;
using qva::TImageFileType;

class ExportLoopTest : public testing::Test {
protected:
    void SetUp() override {
        qvatest::SampleArchive().WriteFile(Dir.File("s.qva"));
        ASSERT_TRUE(Archive.Open(Dir.File("s.qva")));
    }

    // Collects the jobs without writing a file, since the visitor just stores each one and returns
    // true to go on. In either scope the job's image must already be current when the visitor sees
    // it, which is checked on every call.
    std::vector<TExportJob> Jobs(TExportScope scope, const std::set<int>& selected) {
        std::vector<TExportJob> jobs;
        qva::ForEachExportJob(Archive, scope, TImageFileType::Bmp, "P", [&](int row) { return selected.count(row) > 0; },
                              [&](const TExportJob& job) {
                                  EXPECT_EQ(Archive.CurrentImage(), job.Image);
                                  jobs.push_back(job);
                                  return true;
                              });
        return jobs;
    }

    static std::vector<std::string> Names(const std::vector<TExportJob>& jobs) {
        std::vector<std::string> names;
        for (const TExportJob& job : jobs) names.push_back(job.FileName);
        return names;
    }

    qvatest::TempDir Dir;
    qva::TQvaFile Archive;
};

TEST_F(ExportLoopTest, SelectedImagesGiveEveryFrameInOrder) {
    // Images of 2, 0 and 10 frames and an empty slot: twelve files, image and frame padded.
    const auto jobs = Jobs(TExportScope::SelectedImages, {3, 0, 1, 2});
    // The image number is padded to the twelve rows of the archive, the frame number to the frame
    // count of its own image: one digit for 2 frames, two for 10. The order in which rows were
    // selected plays no part.
    std::vector<std::string> expected = {"P_00_0.bmp", "P_00_1.bmp"};
    for (int frame = 0; frame < 10; ++frame) expected.push_back("P_03_0" + std::to_string(frame) + ".bmp");
    EXPECT_EQ(Names(jobs), expected);
    EXPECT_EQ(jobs.back().Image, 3);
    EXPECT_EQ(jobs.back().Frame, 9);
    EXPECT_EQ(Archive.CurrentImage(), 3);  // the last exported image stays current
}

TEST_F(ExportLoopTest, SelectedFramesOfTheCurrentImage) {
    // This scope works on the current image, so it has to be selected first. Row 42 lies past the
    // ten frames and gives no job. The image number stays unpadded here, while the frame number
    // still gets two digits.
    Archive.SelectImage(3);
    const auto jobs = Jobs(TExportScope::SelectedFrames, {9, 1, 5, 42});
    EXPECT_EQ(Names(jobs), (std::vector<std::string>{"P_3_01.bmp", "P_3_05.bmp", "P_3_09.bmp"}));
    EXPECT_EQ(Archive.CurrentImage(), 3);
}

TEST_F(ExportLoopTest, SelectionIsAskedAsTheLoopReachesEachRow) {
    std::set<int> selected = {0};
    std::vector<int> asked;
    std::vector<std::string> written;
    int colorReads = 0;
    qva::TExportCallbacks callbacks;
    callbacks.IsSelected = [&](int row) {
        asked.push_back(row);
        return selected.count(row) > 0;
    };
    callbacks.Colors = [&] {
        ++colorReads;
        return qva::TExportColors{};
    };
    callbacks.Written = [&](const std::string& name) {
        written.push_back(name);
        // Row 11 is added after the first file of row 0, long before the loop gets there, so its
        // one frame is exported too. A selection copied at the start would miss it.
        selected.insert(11);  // marked while the export runs
        return true;
    };
    const std::string prefix = Dir.File("out");
    EXPECT_TRUE(qva::RunExport(Archive, TExportScope::SelectedImages, TImageFileType::Bmp, prefix, callbacks));
    std::vector<int> everyRow(12);
    for (int row = 0; row < 12; ++row) everyRow[row] = row;
    // Each row is asked exactly once, in ascending order, including rows without frames.
    EXPECT_EQ(asked, everyRow);
    EXPECT_EQ(written, (std::vector<std::string>{prefix + "_00_0.bmp", prefix + "_00_1.bmp", prefix + "_11_0.bmp"}));
    // Colours are read afresh for each of the three files, so a change during the run takes effect
    // from the next file.
    EXPECT_EQ(colorReads, 3);
}

TEST_F(ExportLoopTest, EachFileIsReportedBeforeAndAfterItIsWritten) {
    std::vector<std::string> events;
    qva::TExportCallbacks callbacks;
    callbacks.IsSelected = [](int row) { return row == 0; };
    callbacks.Writing = [&](const std::string& name) {
        // The word records whether the file was on disk at the moment of the call; "exists" or
        // "missing" in the events would mean a callback came at the wrong time.
        events.push_back((std::filesystem::exists(name) ? "exists " : "writing ") + name);
    };
    callbacks.Written = [&](const std::string& name) {
        events.push_back((std::filesystem::exists(name) ? "written " : "missing ") + name);
        return true;
    };
    const std::string prefix = Dir.File("t");
    EXPECT_TRUE(qva::RunExport(Archive, TExportScope::SelectedImages, TImageFileType::Tga, prefix, callbacks));
    EXPECT_EQ(events, (std::vector<std::string>{"writing " + prefix + "_00_0.tga", "written " + prefix + "_00_0.tga",
                                                "writing " + prefix + "_00_1.tga", "written " + prefix + "_00_1.tga"}));
}

TEST_F(ExportLoopTest, StopsAfterTheFileWhoseCallbackSaysSo) {
    int files = 0;
    qva::TExportCallbacks callbacks;
    callbacks.IsSelected = [](int) { return true; };
    // True for the first file, false for the second. The second file is already complete and
    // stays; c_03_00, next in line, is never started.
    callbacks.Written = [&](const std::string&) { return ++files < 2; };
    EXPECT_FALSE(qva::RunExport(Archive, TExportScope::SelectedImages, TImageFileType::Bmp, Dir.File("c"), callbacks));
    EXPECT_EQ(files, 2);
    EXPECT_TRUE(std::filesystem::exists(Dir.File("c_00_1.bmp")));
    EXPECT_FALSE(std::filesystem::exists(Dir.File("c_03_00.bmp")));
}

TEST_F(ExportLoopTest, AFileThatCannotBeCreatedEndsTheExport) {
    int files = 0;
    qva::TExportCallbacks callbacks;
    callbacks.IsSelected = [](int) { return true; };
    callbacks.Written = [&](const std::string&) { return ++files > 0; };
    // The directory "none" does not exist, so the very first file fails. The error reaches the
    // caller, and Written is not called for a file that was not written.
    EXPECT_THROW(qva::RunExport(Archive, TExportScope::SelectedImages, TImageFileType::Bmp, Dir.File("none/x"),
                                callbacks),
                 qva::FileCreateError);
    EXPECT_EQ(files, 0);
}

TEST_F(ExportLoopTest, WorkerSavesTheSameBytesAsTheLoop) {
    qva::TExportCallbacks callbacks;
    callbacks.IsSelected = [](int row) { return row == 3; };
    ASSERT_TRUE(qva::RunExport(Archive, TExportScope::SelectedImages, TImageFileType::Tga, Dir.File("loop"), callbacks));

    qva::TQvaFile worker;
    ASSERT_TRUE(worker.Open(Dir.File("s.qva")));
    qva::TFrameExporter exporter(TImageFileType::Tga);
    // Image 3, frame 7, under a name of its own. The loop ran without a Colors callback and the
    // job gets empty colours, so both must fall back on the same defaults for the bytes to match.
    qva::SaveExportJob(worker, {3, 7, Dir.File("job.tga")}, {}, exporter);
    EXPECT_EQ(qvatest::ReadFileBytes(Dir.File("job.tga")), qvatest::ReadFileBytes(Dir.File("loop_03_07.tga")));
}

}  // namespace
