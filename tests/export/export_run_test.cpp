/*
 * Tests the job list and the two runners that consume it. The list walks the selected rows lazily,
 * handing out one job per frame through Next, and reads the archive without moving its current
 * image. The serial runner and the parallel one take such a list, a total for progress reports and
 * a set of callbacks; both return false when cancelled and wrap a failure in an error that names
 * the job. With the same input they must leave the same files with the same bytes.
 */
#include "export/export_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <vector>

#include "archive/errors.h"
#include "support/sample_archive.h"
#include "support/temp_dir.h"

namespace {

using qva::TExportJob;
using qva::TExportJobList;
using qva::TImageFileType;

class ExportRunTest : public testing::Test {
protected:
    void SetUp() override {
        qvatest::SampleArchive().WriteFile(Dir.File("s.qva"));
        ASSERT_TRUE(Archive.Open(Dir.File("s.qva")));
    }

    // The set is captured by value because the list keeps the predicate and calls it later, when
    // the temporary set passed by a test is already gone.
    TExportJobList Images(const std::set<int>& selected, const std::string& prefix = "P",
                          TImageFileType type = TImageFileType::Bmp) {
        return TExportJobList::SelectedImages(Archive, type, prefix,
                                              [selected](int row) { return selected.count(row) > 0; });
    }

    // Takes the list by value: Next advances it, so walking a copy leaves the caller's list at its
    // start. The name is not read from the job but asked of the list.
    static std::vector<std::string> Names(TExportJobList jobs) {
        std::vector<std::string> names;
        TExportJob job;
        while (jobs.Next(job)) names.push_back(jobs.FileName(job));
        return names;
    }

    qvatest::TempDir Dir;
    qva::TQvaFile Archive;
};

TEST_F(ExportRunTest, SelectedImagesGiveEveryFrameInOrderWithoutMovingTheCurrentImage) {
    // Images of 2, 0 and 10 frames and an empty slot: twelve files, image and frame padded.
    Archive.SelectImage(11);
    std::vector<std::string> expected = {"P_00_0.bmp", "P_00_1.bmp"};
    for (int frame = 0; frame < 10; ++frame) expected.push_back("P_03_0" + std::to_string(frame) + ".bmp");
    EXPECT_EQ(Names(Images({3, 0, 1, 2})), expected);
    EXPECT_EQ(Images({3, 0, 1, 2}).Count(), 12u);
    EXPECT_EQ(Archive.CurrentImage(), 11);
}

TEST_F(ExportRunTest, SelectedFramesOfOneImage) {
    // The image is an argument here, so nothing has to be selected and the current image is still
    // -1 afterwards.
    const auto frames = TExportJobList::SelectedFrames(Archive, 3, TImageFileType::Bmp, "P",
                                                       [](int frame) { return frame == 9 || frame == 1 || frame == 5; });
    EXPECT_EQ(Names(frames), (std::vector<std::string>{"P_3_01.bmp", "P_3_05.bmp", "P_3_09.bmp"}));
    EXPECT_EQ(frames.Count(), 3u);
    EXPECT_EQ(Archive.CurrentImage(), -1);
}

TEST_F(ExportRunTest, SelectionIsAskedAsTheRunReachesEachRow) {
    std::set<int> selected = {0};
    std::vector<int> asked;
    std::vector<std::size_t> progress;
    int colorReads = 0;
    const std::string prefix = Dir.File("out");
    TExportJobList jobs = TExportJobList::SelectedImages(Archive, TImageFileType::Bmp, prefix, [&](int row) {
        asked.push_back(row);
        return selected.count(row) > 0;
    });
    qva::TExportCallbacks callbacks;
    callbacks.Colors = [&] {
        ++colorReads;
        return qva::TExportColors{};
    };
    callbacks.Progress = [&](std::size_t done, std::size_t total) {
        // The total is the number handed to RunExport and is passed through unchanged, even though
        // this run ends after three files.
        EXPECT_EQ(total, 7u);
        progress.push_back(done);
        selected.insert(11);  // marked while the export runs
    };
    EXPECT_TRUE(qva::RunExport(jobs, 7, callbacks));
    std::vector<int> everyRow(12);
    for (int row = 0; row < 12; ++row) everyRow[row] = row;
    // One question per row also shows that the runner does not count the list beforehand, which
    // would ask every row twice.
    EXPECT_EQ(asked, everyRow);
    EXPECT_EQ(progress, (std::vector<std::size_t>{1, 2, 3}));
    EXPECT_EQ(colorReads, 3);
    // The archive lies in the same directory, hence the last name.
    EXPECT_EQ(Dir.Names(), (std::vector<std::string>{"out_00_0.bmp", "out_00_1.bmp", "out_11_0.bmp", "s.qva"}));
}

TEST_F(ExportRunTest, EachFileIsReportedBeforeAndAfterItIsWritten) {
    std::vector<std::string> events;
    const std::string prefix = Dir.File("t");
    TExportJobList jobs = Images({0}, prefix, TImageFileType::Tga);
    qva::TExportCallbacks callbacks;
    callbacks.Writing = [&](const std::string& name) {
        events.push_back((std::filesystem::exists(name) ? "exists " : "writing ") + name);
    };
    // Progress takes the place of a callback after writing: it comes once the file is finished,
    // with the number done so far.
    callbacks.Progress = [&](std::size_t done, std::size_t) { events.push_back("done " + std::to_string(done)); };
    EXPECT_TRUE(qva::RunExport(jobs, 2, callbacks));
    EXPECT_EQ(events, (std::vector<std::string>{"writing " + prefix + "_00_0.tga", "done 1",
                                                "writing " + prefix + "_00_1.tga", "done 2"}));
}

TEST_F(ExportRunTest, CancelStopsAfterTheFileUnderWay) {
    int asked = 0;
    TExportJobList jobs = Images({0, 3, 11}, Dir.File("c"));
    qva::TExportCallbacks callbacks;
    // Answers true at the second question, by which time the second file has to be complete. The
    // run then returns false before image 3 begins.
    callbacks.Cancelled = [&] { return ++asked == 2; };
    EXPECT_FALSE(qva::RunExport(jobs, 13, callbacks));
    EXPECT_TRUE(std::filesystem::exists(Dir.File("c_00_1.bmp")));
    EXPECT_FALSE(std::filesystem::exists(Dir.File("c_03_00.bmp")));

    TExportJobList parallel = Images({0, 3, 11}, Dir.File("p"));
    // Cancelled from the outset, the parallel run must not leave even the first file behind.
    callbacks.Cancelled = [] { return true; };
    EXPECT_FALSE(qva::RunExportInParallel(parallel, 13, callbacks, 2));
    EXPECT_FALSE(std::filesystem::exists(Dir.File("p_00_0.bmp")));
}

TEST_F(ExportRunTest, AFileThatCannotBeCreatedEndsEitherRunnerNamingTheJob) {
    // Zero stands for the serial runner in this loop; 1 and 4 are worker counts for the parallel
    // one.
    for (const unsigned workers : {0u, 1u, 4u}) {
        TExportJobList jobs = Images({3}, Dir.File("none/x"));
        // 99 cannot be a real count in a run of ten, so it means Progress was never called. As no
        // file can be written, the only other value accepted is 0.
        std::size_t lastDone = 99;
        qva::TExportCallbacks callbacks;
        callbacks.Progress = [&](std::size_t done, std::size_t) { lastDone = done; };
        try {
            if (workers == 0) {
                qva::RunExport(jobs, 10, callbacks);
            } else {
                qva::RunExportInParallel(jobs, 10, callbacks, workers);
            }
            ADD_FAILURE() << "no error with " << workers << " workers";
        } catch (const qva::TExportJobError& error) {
            EXPECT_EQ(error.Image, 3);
            // rfind with position 0 tests for a prefix. Several workers may fail on different
            // frames, so only the part of the name shared by all frames of image 3 is compared.
            EXPECT_EQ(error.FileName.rfind(Dir.File("none/x_03_"), 0), 0u) << error.FileName;
            EXPECT_NE(std::string(error.what()).find("Cannot create file"), std::string::npos) << error.what();
            // Cause holds the original exception, so callers can still tell its type after the
            // wrapping.
            EXPECT_THROW(std::rethrow_exception(error.Cause), qva::FileCreateError);
        }
        EXPECT_TRUE(lastDone == 99 || lastDone == 0) << workers;
    }
}

TEST_F(ExportRunTest, ParallelWorkersWriteTheFilesOfTheSerialRunner) {
    for (const auto type : {TImageFileType::Bmp, TImageFileType::Tga}) {
        // Each run gets a directory of its own, so both can use the prefix "f" and their names can
        // be compared directly. No archive is in there, so the 13 names are just the exports: 2 +
        // 10 + 1 frames.
        qvatest::TempDir serialDir;
        qvatest::TempDir parallelDir;
        TExportJobList serial = Images({0, 3, 11}, serialDir.File("f"), type);
        TExportJobList parallel = Images({0, 3, 11}, parallelDir.File("f"), type);
        qva::TExportCallbacks callbacks;
        callbacks.Colors = [] { return qva::TExportColors{0x102030, 0x8080FF}; };
        std::size_t finalDone = 0;
        callbacks.Progress = [&](std::size_t done, std::size_t total) {
            EXPECT_EQ(total, 13u);
            finalDone = done;
        };
        ASSERT_TRUE(qva::RunExport(serial, 13, callbacks));
        ASSERT_TRUE(qva::RunExportInParallel(parallel, 13, callbacks, 4));
        EXPECT_EQ(finalDone, 13u);
        ASSERT_EQ(serialDir.Names().size(), 13u);
        // The names are compared first, because the loop below opens every serial name in the
        // parallel directory as well.
        ASSERT_EQ(parallelDir.Names(), serialDir.Names());
        for (const std::string& name : serialDir.Names()) {
            EXPECT_EQ(qvatest::ReadFileBytes(parallelDir.File(name)), qvatest::ReadFileBytes(serialDir.File(name)))
                << name;
        }
    }
}

TEST(ExportJobListTest, AFrameTableThatRanShortFailsWhenTheListReachesIt) {
    qvatest::ArchiveBuilder builder = qvatest::SampleArchive();
    builder.AddImage(qvatest::kFormatRaw565Key, qvatest::SampleFrames(3));
    const auto layout = builder.Layout();
    qvatest::Bytes bytes = builder.Build();
    // The sample has twelve rows, so the added image is row 12. The cut falls into the header of
    // its frame 2, and its table cannot be read to the end.
    qvatest::Truncate(bytes, layout.Images[12].FrameOffsets[2] + 4);
    qva::TQvaFile archive;
    ASSERT_TRUE(archive.Open(qva::MakeMemoryStream(bytes), "cut.qva"));
    auto jobs = TExportJobList::SelectedImages(archive, TImageFileType::Bmp, "P", [](int row) { return row != 3; });
    // Count meets the same error, yet leaves the list at its start: the walk below still gets the
    // jobs of images 0 and 11.
    EXPECT_THROW(jobs.Count(), qva::StreamReadError);
    TExportJob job;
    int before = 0;
    try {
        while (jobs.Next(job)) ++before;
        ADD_FAILURE() << "the list ran to its end";
    } catch (const qva::StreamReadError&) {
    }
    // Two frames of image 0 and one of image 11. Image 12 gives no job at all, not even for the
    // two frames before the cut.
    EXPECT_EQ(before, 3);  // images 0 and 11
    EXPECT_EQ(archive.CurrentImage(), -1);
}

}  // namespace
