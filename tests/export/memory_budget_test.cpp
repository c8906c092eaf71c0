#include "export/memory_budget.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "archive/errors.h"
#include "archive/picture_budget.h"
#include "archive/qva_file.h"
#include "export/export_run.h"
#include "export/archive_pictures.h"
#include "export/picture_run.h"
#include "imagefile/sink.h"
#include "support/allocations.h"
#include "support/scoped_budgets.h"
#include "support/hostile_archives.h"
#include "support/temp_dir.h"

namespace {

constexpr std::int64_t kMiB = std::int64_t{1} << 20;

TEST(MemoryBudget, HoldsStayWithinTheLimitAndALargerOneComesAlone) {
    qva::TMemoryBudget budget(100);
    std::atomic<std::int64_t> held{0};
    std::atomic<bool> overLimit{false};
    std::atomic<bool> largeNotAlone{false};
    std::vector<std::jthread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                // Small requests run from 10 to 59 bytes, so two of them may or may not fit into
                // 100 together; thread 3 at step 6 asks for 10 + 7 * (9 % 8) = 17. Thread 0 asks
                // for 150, more than the whole limit, at every tenth step.
                const std::int64_t bytes = (t == 0 && i % 10 == 0) ? 150 : 10 + 7 * ((t + i) % 8);
                ASSERT_TRUE(budget.Acquire(bytes));
                // The atomic addition returns the new total, so the checks below judge one
                // consistent value instead of reading the counter a second time.
                const std::int64_t now = held += bytes;
                if (bytes > 100 && now != bytes) largeNotAlone = true;
                if (bytes <= 100 && now > 100) overLimit = true;
                // The test's own count goes down before the budget is released. The other way
                // round, a waiting thread could acquire the freed bytes and add them while these
                // were still counted, and the total would seem to pass the limit.
                held -= bytes;
                budget.Release(bytes);
            }
        });
    }
    // Destroying the jthreads joins them, so the flags and the peak are read after the last
    // release.
    threads.clear();
    EXPECT_FALSE(overLimit);
    EXPECT_FALSE(largeNotAlone);
    // Small holds reach 100 at most together, so the peak is exactly one large request with
    // nothing beside it.
    EXPECT_EQ(budget.Peak(), 150);
}

// With 80 of 100 bytes held, a request for 50 would make 130 and has to wait, so it can end only
// through Stop.
TEST(MemoryBudget, StopEndsTheWaitsWithNothingHeld) {
    qva::TMemoryBudget budget(100);
    ASSERT_TRUE(budget.Acquire(80));
    std::atomic<int> refused{0};
    std::vector<std::jthread> waiting;
    for (int i = 0; i < 3; ++i) waiting.emplace_back([&] { refused += budget.Acquire(50) ? 0 : 1; });
    while (!budget.HasWaiters()) std::this_thread::yield();
    // One waiter is enough to go on. A thread that asks after Stop is refused as well, so the
    // count is 3 whichever threads were already waiting.
    budget.Stop();
    waiting.clear();
    EXPECT_EQ(refused, 3);
    // One byte would fit beside the 80 still held; it is refused because a stopped budget grants
    // nothing more.
    EXPECT_FALSE(budget.Acquire(1));
    EXPECT_EQ(budget.Peak(), 80);
}

// A hold that needs more grows in place, keeping its storage, while nobody waits and the rest
// fits; otherwise it frees its storage, gives the hold back and waits its turn, overtaking no one.
TEST(MemoryHold, GrowsInPlaceOnlyWhenNobodyWaitsAndItFits) {
    qva::TMemoryBudget budget(100);
    int drops = 0;
    qva::TMemoryHold hold(budget, [&drops] { ++drops; });
    ASSERT_TRUE(hold.Reserve(30));
    drops = 0;  // the first hold frees what there is to free: nothing yet
    ASSERT_TRUE(hold.Reserve(60));
    EXPECT_EQ(drops, 0);

    ASSERT_TRUE(budget.Acquire(40));  // 100 held: the next growth does not fit
    std::jthread growing([&] { EXPECT_TRUE(hold.Reserve(70)); });
    while (!budget.HasWaiters()) std::this_thread::yield();
    EXPECT_EQ(drops, 1);
    budget.Release(40);
    growing.join();

    std::jthread waiting([&] {
        ASSERT_TRUE(budget.Acquire(80));
        budget.Release(80);
    });
    while (!budget.HasWaiters()) std::this_thread::yield();
    ASSERT_TRUE(hold.Reserve(71));  // fits beside the 70, but the waiting 80 goes first
    waiting.join();
    EXPECT_EQ(drops, 2);
    EXPECT_EQ(budget.Peak(), 100);
}

class BudgetedExportTest : public testing::Test {
protected:
    void Open(const qvatest::Bytes& archive) {
        qvatest::WriteBytesToFile(archive, Dir.File("a.qva"));
        ASSERT_TRUE(Archive.Open(Dir.File("a.qva")));
    }
    // The last path part is a prefix and not a folder: frame 2 of image 0 becomes out_0_2.tga,
    // next to the archive.
    qva::TExportJobList AllFrames(qva::TImageFileType type) {
        return qva::TExportJobList::SelectedImages(Archive, type, Dir.File("out"), [](int) { return true; });
    }
    // Takes off one for a.qva itself, so Open must have run first; on an empty folder the unsigned
    // result would wrap around.
    std::size_t FilesWritten() const { return qvatest::TempDir::NamesIn(Dir.Path()).size() - 1; }

    qvatest::TempDir Dir;
    qva::TQvaFile Archive;
};

// 24 frames of 16 MiB each at 32 bits, eight workers, 40 MiB: never more than two at once.
TEST_F(BudgetedExportTest, ParallelWorkersHoldTheirPicturesWithinTheMemoryBudget) {
    Open(qvatest::LargeFramesArchive(24, 2048));
    const qvatest::ScopedBudgets budgets(qva::kDefaultMaxPicturePixels, 40 * kMiB);
    for (const qva::TImageFileType type : {qva::TImageFileType::Tga, qva::TImageFileType::Bmp}) {
        qva::TExportJobList jobs = AllFrames(type);
        qvatest::ResetLargePeak();
        EXPECT_TRUE(qva::RunExportInParallel(jobs, 24, {}, 8));
        EXPECT_LE(qvatest::LargeBytesPeak(), static_cast<std::size_t>(40 * kMiB)) << qva::FileExtension(type);
        EXPECT_GE(qvatest::LargeBytesPeak(), static_cast<std::size_t>(8 * kMiB)) << qva::FileExtension(type);
    }
    EXPECT_EQ(FilesWritten(), 48u);
}

TEST_F(BudgetedExportTest, PicturesLargerThanTheMemoryBudgetAreDrawnOneAtATime) {
    Open(qvatest::LargeFramesArchive(6, 2048));
    const qvatest::ScopedBudgets budgets(qva::kDefaultMaxPicturePixels, 4 * kMiB);
    qva::TExportJobList jobs = AllFrames(qva::TImageFileType::Tga);
    qvatest::ResetLargePeak();
    EXPECT_TRUE(qva::RunExportInParallel(jobs, 6, {}, 6));
    EXPECT_LE(qvatest::LargeBytesPeak(), static_cast<std::size_t>(17 * kMiB));
    EXPECT_EQ(FilesWritten(), 6u);
}

TEST_F(BudgetedExportTest, PictureSetsDrawnAheadStayWithinTheMemoryBudget) {
    Open(qvatest::LargeFramesArchive(12, 1024));
    const qvatest::ScopedBudgets budgets(qva::kDefaultMaxPicturePixels, 10 * kMiB);
    qva::TExportJobList jobs = AllFrames(qva::TImageFileType::Png);
    const qva::TPictureSet set = qva::ArchivePictures(std::move(jobs));
    qvatest::ResetLargePeak();
    std::size_t taken = 0;
    EXPECT_TRUE(qva::DrawPicturesInOrder(set, 8, [&](std::size_t index, std::vector<std::uint8_t>&) { EXPECT_EQ(index, taken++); }, {}));
    EXPECT_EQ(taken, 12u);
    EXPECT_LE(qvatest::LargeBytesPeak(), static_cast<std::size_t>(10 * kMiB));
}

// Noisy 1024 x 1024 frames in run-length planes: drawing each reads 3 MiB of stored chunks whole
// beside its picture. Fifteen workers under 12 MiB hold no more, exporting or drawing ahead.
TEST_F(BudgetedExportTest, WhatDecodingReadsWholeIsHeldBesideThePictures) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer keeps freed memory in quarantine and adds its own";
#endif
    Open(qvatest::NoisyRunLengthArchive(12, 1024));
    const qvatest::ScopedBudgets budgets(qva::kDefaultMaxPicturePixels, 12 * kMiB);
    const auto heldDuring = [](const std::function<void()>& run) {
        qvatest::ResetLargePeak();
        const std::size_t before = qvatest::LargeBytesInUse();
        run();
        return static_cast<std::int64_t>(qvatest::LargeBytesPeak() - before);
    };
    for (const qva::TImageFileType type : {qva::TImageFileType::Bmp, qva::TImageFileType::Tga}) {
        qva::TExportJobList jobs = AllFrames(type);
        const std::int64_t held = heldDuring([&] { EXPECT_TRUE(qva::RunExportInParallel(jobs, 12, {}, 15)); });
        EXPECT_LE(held, 12 * kMiB) << qva::FileExtension(type) << ": " << held / 1024 << " KiB";
    }
    const qva::TPictureSet set = qva::ArchivePictures(AllFrames(qva::TImageFileType::Png));
    const std::int64_t held = heldDuring([&] {
        EXPECT_TRUE(qva::DrawPicturesInOrder(set, 15, [](std::size_t, std::vector<std::uint8_t>&) {}, {}));
    });
    EXPECT_LE(held, 12 * kMiB) << "drawn ahead: " << held / 1024 << " KiB";
}

long MinorPageFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// Small PNG files are written one after the other by the same encoder state: its working
// storage stays in the heap instead of being handed back to the system and faulted in again for
// every file (that cost some fifty page faults a file, half the time of a small-frame export).
TEST_F(BudgetedExportTest, SmallPngFilesFaultInNoNewMemory) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer keeps freed memory in quarantine: every file takes new pages";
#endif
    qva::ReturnFreedPicturesAtOnce();
    qvatest::ArchiveBuilder builder;
    qvatest::Picture picture{16, 16, {}};
    for (int i = 0; i < 16 * 16; ++i) picture.Argb.push_back(0xFF000000u | static_cast<std::uint32_t>(i * 0x010203));
    builder.AddImage(qvatest::kFormatTiled4444,
                     std::vector<qvatest::Frame>(200, qvatest::MakeFrame(qvatest::kFormatTiled4444, picture)));
    Open(builder.Build());
    qva::TExportJobList warmUp = AllFrames(qva::TImageFileType::Png);
    ASSERT_TRUE(qva::RunExport(warmUp, 200, {}));
    qva::TExportJobList jobs = AllFrames(qva::TImageFileType::Png);
    const long before = MinorPageFaults();
    ASSERT_TRUE(qva::RunExport(jobs, 200, {}));
    EXPECT_LT(MinorPageFaults() - before, 200) << "page faults for 200 files";
}

// Frame 2 is far over the picture budget.
TEST_F(BudgetedExportTest, RefusedPicturesAreReportedAndTheOthersWritten) {
    Open(qvatest::OneHugeFrameAmongSmallOnes());
    for (const unsigned workers : {1u, 4u}) {
        std::vector<std::string> refused;
        qva::TExportCallbacks callbacks;
        callbacks.NotWritten = [&](const qva::TExportJobError& failure) {
            refused.push_back(failure.FileName + ": " + failure.what());
        };
        qva::TExportJobList jobs = AllFrames(qva::TImageFileType::Tga);
        EXPECT_TRUE(workers == 1 ? qva::RunExport(jobs, 5, callbacks) : qva::RunExportInParallel(jobs, 5, callbacks, workers));
        EXPECT_EQ(refused, std::vector<std::string>{Dir.File("out") + "_0_2.tga: Frame 2 of image 0 is 32767 x 32767 pixels, "
                                                    "more than the limit of 268435456 pixels per picture (--max-pixels)"});
        EXPECT_EQ(FilesWritten(), 4u);
        EXPECT_FALSE(std::filesystem::exists(Dir.File("out_0_2.tga")));

        qva::TExportJobList again = AllFrames(qva::TImageFileType::Tga);
        try {
            workers == 1 ? qva::RunExport(again, 5, {}) : qva::RunExportInParallel(again, 5, {}, workers);
            ADD_FAILURE() << "no error without Refused";
        } catch (const qva::TExportJobError& failure) {
            EXPECT_EQ(failure.Frame, 2);
        }
    }
}

// In a child process: the interrupt cannot be taken back. Workers stop at their next write and
// leave neither the file under way nor a temporary one. The serial runner reports each file, so
// its progress interrupts it; the parallel one reports only now and then, and its workers may
// all be done before the first report, so a watcher interrupts it once three files are there.
void ExportWhileInterrupted(const std::string& archivePath, const std::string& folder, unsigned workers) {
    qva::TQvaFile archive;
    // The exit code is the child's whole answer: 2 for an archive that does not open, 1 for an
    // export that finished, 0 for one that was interrupted.
    if (!archive.Open(archivePath)) std::exit(2);
    qva::TExportJobList jobs = qva::TExportJobList::SelectedImages(archive, qva::TImageFileType::Bmp, folder + "/f",
                                                                   [](int) { return true; });
    qva::TExportCallbacks callbacks;
    callbacks.Progress = [](std::size_t done, std::size_t) {
        if (done >= 3) qva::InterruptFileWrites();
    };
    std::atomic<bool> ended{false};
    std::jthread watcher([&] {
        while (!ended && qvatest::TempDir::NamesIn(folder).size() < 3) std::this_thread::yield();
        qva::InterruptFileWrites();
    });
    const bool finished = workers == 1 ? qva::RunExport(jobs, 40, callbacks) : qva::RunExportInParallel(jobs, 40, callbacks, workers);
    // Set before the join: if the export ended with fewer than three files in the folder, the
    // watcher would otherwise loop for ever.
    ended = true;
    // std::exit does not destroy local objects, so the jthread would not be joined by its
    // destructor.
    watcher.join();
    std::exit(finished ? 1 : 0);
}

TEST_F(BudgetedExportTest, InterruptedExportStopsAndLeavesOnlyWholeFiles) {
    Open(qvatest::LargeFramesArchive(40, 512));
    for (const unsigned workers : {1u, 4u}) {
        // On a loaded machine the parallel workers may write all 40 files before the watcher gets
        // to run (the child then exits 1): such a run shows nothing, and is made again.
        std::string folder;
        int code = 1;
        for (int attempt = 0; attempt < 10 && code == 1; ++attempt) {
            // A new folder for each attempt keeps the files of a run that finished out of the
            // counts below.
            folder = Dir.File("out" + std::to_string(workers) + "_" + std::to_string(attempt));
            std::filesystem::create_directory(folder);
            // Called in the parent with the child's wait status. It also hands the exit code to
            // the loop: 1 asks for another attempt, while 2 or death by a signal (-1) fails the
            // expectation and ends the loop.
            const auto interruptedOrFinished = [&code](int status) {
                code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                return code == 0 || code == 1;
            };
            EXPECT_EXIT(ExportWhileInterrupted(Dir.File("a.qva"), folder, workers), interruptedOrFinished, "");
        }
        ASSERT_EQ(code, 0) << "every export finished before it was interrupted";
        const std::vector<std::string> names = qvatest::TempDir::NamesIn(folder);
        EXPECT_GE(names.size(), 3u);
        EXPECT_LT(names.size(), 40u);
        for (const std::string& name : names) {
            // rfind from position 0 tests for a prefix, so a leftover file under another kind of
            // name is caught here.
            EXPECT_EQ(name.rfind("f_0_", 0), 0u) << name;
            // 512 x 512 pixels at two bytes each, and 66 bytes besides, make 524354; a file cut
            // off by the interrupt would be shorter.
            EXPECT_EQ(std::filesystem::file_size(folder + "/" + name), 66u + 1024u * 512u) << name;
        }
    }
}

}  // namespace
