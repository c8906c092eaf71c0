#include "export/export_run.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace qva {
namespace {

constexpr auto kProgressInterval = std::chrono::milliseconds(100);
// Workers take runs of consecutive files, which mostly share an image and so its frame table.
constexpr std::size_t kJobsPerClaim = 8;

// The text of the error being handled, for TExportJobError.
std::string CauseText(const std::exception_ptr& cause) {
    try {
        std::rethrow_exception(cause);
    } catch (const std::bad_alloc&) {
        return OutOfMemoryError().what();
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "Unknown error";
    }
}

// Draws and writes one job, turning what fails into a TExportJobError.
void SaveJob(const TExportJobList& jobs, TReadStream& reader, const TExportJob& job, const TExportColors& colors,
             TFrameExporter& exporter, const std::function<void(const std::string&)>& writing) {
    std::string fileName;
    try {
        fileName = jobs.FileName(job);
        exporter.Draw(reader, jobs.Archive().FileName(), job, colors);
        if (writing) writing(fileName);
        exporter.Write(fileName);
    } catch (const TExportJobError&) {
        throw;
    } catch (...) {
        throw TExportJobError(job.Image, job.Frame, fileName, std::current_exception());
    }
}

TExportColors ColorsOf(const TExportCallbacks& callbacks) { return callbacks.Colors ? callbacks.Colors() : TExportColors{}; }

class TParallelExport {
public:
    TParallelExport(TExportJobList& jobs, const TExportColors& colors) : Jobs_(jobs), Colors_(colors) {}

    void Work() {
        try {
            const std::unique_ptr<TReadStream> reader = Jobs_.Archive().NewReader();
            TFrameExporter exporter(Jobs_.Type(), Jobs_.Style());
            std::vector<TExportJob> claimed;
            while (!Stopped_ && Claim(claimed)) {
                for (const TExportJob& job : claimed) {
                    if (Stopped_) break;
                    SaveJob(Jobs_, *reader, job, Colors_, exporter, nullptr);
                    ++Done_;
                }
            }
        } catch (...) {
            Fail(std::current_exception());
        }
        FinishWorker();
    }

    // Reports progress until every worker has ended; then throws the failure, if any. False
    // when the caller cancelled.
    bool Watch(unsigned workers, std::size_t total, const TExportCallbacks& callbacks) {
        bool cancelled = false;
        {
            std::unique_lock lock(Mutex_);
            while (FinishedWorkers_ < workers) {
                Wake_.wait_for(lock, kProgressInterval);
                lock.unlock();
                if (callbacks.Progress) callbacks.Progress(Done_, total);
                if (!cancelled && callbacks.Cancelled && callbacks.Cancelled()) {
                    cancelled = true;
                    Stopped_ = true;
                }
                lock.lock();
            }
        }
        if (Failure_) std::rethrow_exception(Failure_);
        if (callbacks.Progress) callbacks.Progress(Done_, total);
        return !cancelled;
    }

private:
    bool Claim(std::vector<TExportJob>& claimed) {
        claimed.clear();
        std::lock_guard lock(JobsMutex_);
        TExportJob job;
        while (claimed.size() < kJobsPerClaim && Jobs_.Next(job)) claimed.push_back(std::move(job));
        return !claimed.empty();
    }

    void Fail(std::exception_ptr failure) {
        std::lock_guard lock(Mutex_);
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

    TExportJobList& Jobs_;
    TExportColors Colors_;
    std::mutex JobsMutex_;
    std::atomic<std::size_t> Done_{0};
    std::atomic<bool> Stopped_{false};
    std::mutex Mutex_;
    std::condition_variable Wake_;
    unsigned FinishedWorkers_ = 0;
    std::exception_ptr Failure_;
};

}  // namespace

TExportJobError::TExportJobError(std::int32_t image, std::int32_t frame, std::string fileName,
                                 std::exception_ptr cause)
    : Error(CauseText(cause)), Image(image), Frame(frame), FileName(std::move(fileName)), Cause(std::move(cause)) {}

bool RunExport(TExportJobList& jobs, std::size_t total, const TExportCallbacks& callbacks) {
    const std::unique_ptr<TReadStream> reader = jobs.Archive().NewReader();
    TFrameExporter exporter(jobs.Type(), jobs.Style());
    std::size_t done = 0;
    TExportJob job;
    while (jobs.Next(job)) {
        SaveJob(jobs, *reader, job, ColorsOf(callbacks), exporter, callbacks.Writing);
        ++done;
        if (callbacks.Progress) callbacks.Progress(done, total);
        if (callbacks.Cancelled && callbacks.Cancelled()) return false;
    }
    return true;
}

bool RunExportInParallel(TExportJobList& jobs, std::size_t total, const TExportCallbacks& callbacks,
                         unsigned workers) {
    // Asked once before any worker starts, so that a run cancelled beforehand writes nothing
    // however fast the workers would have finished.
    if (callbacks.Cancelled && callbacks.Cancelled()) return false;
    workers = static_cast<unsigned>(std::clamp<std::size_t>(workers, 1, std::max<std::size_t>(total, 1)));
    TParallelExport exportRun(jobs, ColorsOf(callbacks));
    std::vector<std::jthread> threads;
    threads.reserve(workers);
    for (unsigned i = 0; i < workers; ++i) threads.emplace_back([&exportRun] { exportRun.Work(); });
    return exportRun.Watch(workers, total, callbacks);
}

}  // namespace qva
