/*
 * Spreads a list of export jobs over threads that claim runs of jobs from a shared atomic counter.
 * Each worker opens the archive for itself and counts every file it saves, while the calling
 * thread sleeps, wakes to report progress, and waits for the workers to end. The first failure is
 * stored and raises a stop flag that the workers test before each job; the calling thread throws
 * it once all have ended.
 */
#include "cli/parallel_export.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "archive/errors.h"
#include "cli/cli_error.h"

namespace qva::cli {

namespace {

constexpr auto kProgressInterval = std::chrono::milliseconds(100);
// Workers take runs of consecutive files, which mostly share an image, so that each worker walks
// an image's frame table once per run rather than once per file of that image it happens to get.
constexpr std::size_t kJobsPerClaim = 8;

// What a failed job reports: the system's text, with the file or frame it concerns where the
// text does not name it already.
TCliError JobFailure(const std::string& archivePath, const TExportJob& job) {
    // Rethrows the exception being handled to sort it by type, so this may only be called from
    // inside a catch block. The specific types must stay ahead of Error and std::exception, or a
    // general handler could take them first and word them differently.
    try {
        throw;
    } catch (const FileCreateError& error) {
        return TCliError(kExitFileFailure, error.what());
    } catch (const FileOpenError& error) {
        return TCliError(kExitFileFailure, error.what());
    } catch (const TCliError& error) {
        return error;
    } catch (const StreamReadError& error) {
        return TCliError(kExitFileFailure, archivePath + ": image " + std::to_string(job.Image) + ", frame " +
                                               std::to_string(job.Frame) + ": " + error.what());
    } catch (const Error& error) {
        return TCliError(kExitFileFailure, job.FileName + ": " + error.what());
    } catch (const std::bad_alloc&) {
        return TCliError(kExitFileFailure, job.FileName + ": " + OutOfMemoryError().what());
    } catch (const std::exception& error) {
        return TCliError(kExitFileFailure, job.FileName + ": " + error.what());
    }
}

class TParallelExport {
public:
    TParallelExport(const std::string& archivePath, const std::vector<TExportJob>& jobs, TImageFileType type,
                    const TExportColors& colors)
        : ArchivePath_(archivePath), Jobs_(jobs), Type_(type), Colors_(colors) {}

    void Work() {
        TQvaFile archive;
        TFrameExporter exporter(Type_);
        std::size_t index = 0;
        try {
            if (!archive.Open(ArchivePath_)) throw TCliError(kExitUsage, ArchivePath_ + ": not a QVA archive");
            // fetch_add gives each worker a run of its own without a lock. With 20 jobs the claims
            // start at 0, 8 and 16, the last one cut to 16 to 19; a claim of 24 ends the loop.
            while (!Stopped_ && (index = Next_.fetch_add(kJobsPerClaim)) < Jobs_.size()) {
                const std::size_t end = std::min(index + kJobsPerClaim, Jobs_.size());
                for (; index < end && !Stopped_; ++index) {
                    SaveExportJob(archive, Jobs_[index], Colors_, exporter);
                    ++Done_;
                }
            }
        } catch (...) {
            // `index` still names the job that threw, or is 0 if the archive did not open. No
            // exception may leave the thread function, as that would terminate the process.
            Fail(JobFailure(ArchivePath_, Jobs_[std::min(index, Jobs_.size() - 1)]));
        }
        // Reached after success and failure alike; Watch would wait forever for a worker that
        // skipped it.
        FinishWorker();
    }

    // Calls progress until every worker has ended; then throws the failure, if any.
    void Watch(unsigned workers, const std::function<void(std::size_t)>& progress) {
        std::unique_lock lock(Mutex_);
        while (FinishedWorkers_ < workers) {
            // The mutex is free only during this wait, so `progress` runs with it held and should
            // be brief. An early or spurious wake merely reports once more, since the loop tests
            // the count again.
            Wake_.wait_for(lock, kProgressInterval);
            if (progress) progress(Done_);
        }
        if (Failure_) throw *Failure_;
    }

private:
    void Fail(TCliError failure) {
        std::lock_guard lock(Mutex_);
        // Later failures are dropped, so the user sees the one that stopped the run.
        if (!Failure_) Failure_ = std::move(failure);
        Stopped_ = true;
    }

    void FinishWorker() {
        {
            std::lock_guard lock(Mutex_);
            ++FinishedWorkers_;
        }
        Wake_.notify_one();
    }

    // Both references belong to the caller and are read by all workers without a lock, so they
    // must stay unchanged until the threads are joined.
    const std::string& ArchivePath_;
    const std::vector<TExportJob>& Jobs_;
    TImageFileType Type_;
    TExportColors Colors_;
    std::atomic<std::size_t> Next_{0};
    std::atomic<std::size_t> Done_{0};
    std::atomic<bool> Stopped_{false};
    std::mutex Mutex_;
    std::condition_variable Wake_;
    // This count and the failure are plain members, to be touched only under Mutex_; the atomics
    // above are read without it.
    unsigned FinishedWorkers_ = 0;
    std::optional<TCliError> Failure_;
};

}  // namespace

void SaveJobsInParallel(const std::string& archivePath, const std::vector<TExportJob>& jobs, TImageFileType type,
                        const TExportColors& colors, unsigned workers,
                        const std::function<void(std::size_t done)>& progress) {
    if (jobs.empty()) {
        if (progress) progress(0);
        return;
    }
    // More threads than jobs would find nothing to do: 16 workers for 3 jobs become 3, and 0
    // becomes 1.
    workers = static_cast<unsigned>(std::clamp<std::size_t>(workers, 1, jobs.size()));
    TParallelExport exportRun(archivePath, jobs, type, colors);
    // Declared after `exportRun` so that it is destroyed first: the jthread destructors join the
    // workers before the object they use goes away, also when Watch throws.
    std::vector<std::jthread> threads;
    threads.reserve(workers);
    for (unsigned i = 0; i < workers; ++i) threads.emplace_back([&exportRun] { exportRun.Work(); });
    exportRun.Watch(workers, progress);
}

}  // namespace qva::cli
