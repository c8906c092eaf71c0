#include "export/export_run.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "archive/picture_budget.h"
#include "decode/frame_payload.h"
#include "export/memory_budget.h"

namespace qva {
namespace {

constexpr auto kProgressInterval = std::chrono::milliseconds(100);
// Workers take runs of consecutive files, which mostly share an image and so its frame table:
// up to eight small pictures at a time, but only as many as hold kBytesPerClaim, so that a few
// big pictures are shared out one each.
constexpr std::size_t kJobsPerClaim = 8;
constexpr std::int64_t kBytesPerClaim = 256 * 1024;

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

// Runs `step` for the job, turning what fails into a TExportJobError.
template <class Step>
void ForJob(const TExportJobList& jobs, const TExportJob& job, Step step) {
    std::string fileName;
    try {
        fileName = jobs.FileName(job);
        step(fileName);
    } catch (const TExportJobError&) {
        throw;
    } catch (...) {
        throw TExportJobError(job.Image, job.Frame, fileName, std::current_exception());
    }
}

// Draws and writes one job: in place, or into `files` to be put in place with them.
void SaveJob(const TExportJobList& jobs, TReadStream& reader, const TExportJob& job, const TExportColors& colors,
             TFrameExporter& exporter, const std::function<void(const std::string&)>& writing, TAtomicFileGroup* files) {
    ForJob(jobs, job, [&](const std::string& fileName) {
        exporter.Draw(reader, jobs.Archive().FileName(), job, colors);
        if (writing) writing(fileName);
        if (files == nullptr) {
            exporter.Write(fileName);
            return;
        }
        auto file = std::make_unique<AtomicFileSink>(fileName);
        exporter.Write(*file);
        files->Keep(std::move(file));
    });
}

template <class T>
bool CauseIs(const TExportJobError& failure) {
    try {
        std::rethrow_exception(failure.Cause);
    } catch (const T&) {
        return true;
    } catch (...) {
        return false;
    }
}

// What a failed file means for the rest of the export.
enum class TFailureKind {
    NotWritten,   // the file is left out and the export goes on (NotWritten)
    Interrupted,  // the program was asked to stop: the export stops as if cancelled
    Fatal,        // the export ends with the error
};

TFailureKind KindOf(const TExportJobError& failure, const TExportCallbacks& callbacks) {
    if (CauseIs<InterruptedError>(failure)) return TFailureKind::Interrupted;
    if (CauseIs<EmptyPictureError>(failure)) return TFailureKind::NotWritten;
    if (callbacks.NotWritten && CauseIs<PictureTooLargeError>(failure)) return TFailureKind::NotWritten;
    return TFailureKind::Fatal;
}

TExportColors ColorsOf(const TExportCallbacks& callbacks) { return callbacks.Colors ? callbacks.Colors() : TExportColors{}; }

class TParallelExport {
public:
    TParallelExport(TExportJobList& jobs, const TExportCallbacks& callbacks)
        : Jobs_(jobs), Callbacks_(callbacks), Colors_(ColorsOf(callbacks)), Budget_(MaxMemoryBytes()) {}

    void Work() {
        try {
            const std::unique_ptr<TReadStream> reader = Jobs_.Archive().NewReader();
            TFrameExporter exporter(Jobs_.Type(), Jobs_.Style());
            TMemoryHold hold(Budget_, [&exporter] { exporter.DropStorage(); });
            std::vector<TExportJob> claimed;
            while (!Stopped_ && Claim(exporter, claimed)) {
                for (const TExportJob& job : claimed) {
                    if (Stopped_ || !SaveWithinBudget(*reader, job, exporter, hold)) break;
                }
            }
        } catch (...) {
            Fail(std::current_exception());
        }
        FinishWorker();
    }

    // Reports progress and files left out until every worker has ended; then throws the
    // failure, if any. False when the caller cancelled or the program was interrupted.
    bool Watch(unsigned workers, std::size_t total) {
        bool cancelled = false;
        {
            std::unique_lock lock(Mutex_);
            while (FinishedWorkers_ < workers) {
                Wake_.wait_for(lock, kProgressInterval);
                lock.unlock();
                ReportNotWritten();
                if (Callbacks_.Progress) Callbacks_.Progress(Done_, total);
                if (!cancelled && Callbacks_.Cancelled && Callbacks_.Cancelled()) {
                    cancelled = true;
                    Stop();
                }
                lock.lock();
            }
        }
        ReportNotWritten();
        if (Failure_) std::rethrow_exception(Failure_);
        if (Callbacks_.Progress) Callbacks_.Progress(Done_, total);
        return !cancelled && !Interrupted_;
    }

private:
    // Holds the memory the job's picture needs, then draws and writes it. False when the export
    // stops: the budget was stopped, or the program interrupted.
    bool SaveWithinBudget(TReadStream& reader, const TExportJob& job, TFrameExporter& exporter, TMemoryHold& hold) {
        try {
            bool held = true;
            ForJob(Jobs_, job, [&](const std::string&) { held = hold.Reserve(HeldFor(exporter, job)); });
            if (!held) return false;
            SaveJob(Jobs_, reader, job, Colors_, exporter, nullptr, Callbacks_.Files);
            ++Done_;
        } catch (const TExportJobError& failure) {
            switch (KindOf(failure, Callbacks_)) {
                case TFailureKind::NotWritten: {
                    std::lock_guard lock(Mutex_);
                    NotWritten_.push_back(failure);
                    break;
                }
                case TFailureKind::Interrupted:
                    Interrupted_ = true;
                    Stop();
                    return false;
                case TFailureKind::Fatal: throw;
            }
        }
        hold.YieldIfWanted();
        return true;
    }

    // What drawing and writing the job holds: the exporter's storage, and what decoding its frame
    // reads whole beside it.
    std::int64_t HeldFor(TFrameExporter& exporter, const TExportJob& job) const {
        return exporter.MemoryFor(job) + DecodeWorkingBytes(*job.Table, job.Frame, Jobs_.Archive().FileSize());
    }

    // Takes the next run of files, by the bytes of their pictures.
    bool Claim(TFrameExporter& exporter, std::vector<TExportJob>& claimed) {
        claimed.clear();
        std::lock_guard lock(JobsMutex_);
        std::int64_t bytes = 0;
        TExportJob job;
        while (claimed.size() < kJobsPerClaim && bytes < kBytesPerClaim && Jobs_.Next(job)) {
            bytes += ClaimedBytes(exporter, job);
            claimed.push_back(std::move(job));
        }
        return !claimed.empty();
    }

    // A picture the picture budget refuses ends its run: saving it fails at once.
    static std::int64_t ClaimedBytes(TFrameExporter& exporter, const TExportJob& job) {
        try {
            return exporter.PictureBytesFor(job);
        } catch (const Error&) {
            return kBytesPerClaim;
        }
    }

    void ReportNotWritten() {
        std::vector<TExportJobError> notWritten;
        {
            std::lock_guard lock(Mutex_);
            notWritten.swap(NotWritten_);
        }
        if (!Callbacks_.NotWritten) return;
        for (const TExportJobError& failure : notWritten) Callbacks_.NotWritten(failure);
    }

    void Stop() {
        Stopped_ = true;
        Budget_.Stop();
    }

    void Fail(std::exception_ptr failure) {
        {
            std::lock_guard lock(Mutex_);
            if (!Failure_) Failure_ = std::move(failure);
        }
        Stop();
    }

    void FinishWorker() {
        {
            std::lock_guard lock(Mutex_);
            ++FinishedWorkers_;
        }
        Wake_.notify_one();
    }

    TExportJobList& Jobs_;
    const TExportCallbacks& Callbacks_;
    TExportColors Colors_;
    TMemoryBudget Budget_;
    std::mutex JobsMutex_;
    std::atomic<std::size_t> Done_{0};
    std::atomic<bool> Stopped_{false};
    std::atomic<bool> Interrupted_{false};
    std::mutex Mutex_;
    std::condition_variable Wake_;
    unsigned FinishedWorkers_ = 0;
    std::exception_ptr Failure_;
    std::vector<TExportJobError> NotWritten_;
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
        try {
            SaveJob(jobs, *reader, job, ColorsOf(callbacks), exporter, callbacks.Writing, callbacks.Files);
            ++done;
        } catch (const TExportJobError& failure) {
            switch (KindOf(failure, callbacks)) {
                case TFailureKind::NotWritten:
                    if (callbacks.NotWritten) callbacks.NotWritten(failure);
                    break;
                case TFailureKind::Interrupted: return false;
                case TFailureKind::Fatal: throw;
            }
        }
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
    TParallelExport exportRun(jobs, callbacks);
    std::vector<std::jthread> threads;
    threads.reserve(workers);
    for (unsigned i = 0; i < workers; ++i) threads.emplace_back([&exportRun] { exportRun.Work(); });
    return exportRun.Watch(workers, total);
}

}  // namespace qva
