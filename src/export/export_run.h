#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <string>

#include "archive/errors.h"
#include "export/export_frame.h"
#include "export/export_jobs.h"
#include "imagefile/sink.h"

namespace qva {

class TExportJobError;

// What an export runner asks its caller and tells it as it goes. Every member may be absent.
struct TExportCallbacks {
    // The colours of BMP files: read anew for every frame by the serial runner, once by the
    // parallel one; white on white when absent.
    std::function<TExportColors()> Colors;
    // Serial runner only: after a frame is drawn and before its file is written (the window's
    // status text).
    std::function<void(const std::string& fileName)> Writing;
    // Files done so far of `total` (the caller's count). The serial runner calls it after each
    // file; the parallel one now and then, and once when the workers have ended. Always on the
    // calling thread.
    std::function<void(std::size_t done, std::size_t total)> Progress;
    // Asked after each Progress; true stops the export once the files under way are written.
    std::function<bool()> Cancelled;
    // A file left out for what its picture is, the export going on without it: a picture the
    // picture budget refused (PictureTooLargeError), which ends the export like any failure
    // when this is absent, or one without pixels in a format that has no empty picture
    // (EmptyPictureError: PNG), which is left out in any case. On the calling thread, the
    // parallel runner's with its progress. Files left out do not count as done.
    std::function<void(const TExportJobError& notWritten)> NotWritten;
    // When given, each file is written in full and kept in this group instead of put in place
    // at once, so that the caller commits the run's files together with others, or none.
    TAtomicFileGroup* Files = nullptr;
};

// A file of an export that could not be drawn or written. what() is the cause's own text (the
// system's message, which names the file where it concerns one); Cause is the error itself.
class TExportJobError : public Error {
public:
    TExportJobError(std::int32_t image, std::int32_t frame, std::string fileName, std::exception_ptr cause);
    std::int32_t Image;
    std::int32_t Frame;
    std::string FileName;
    std::exception_ptr Cause;
};

// Draws and writes every file of `jobs`, one at a time on the calling thread, with one set of
// working storage and a reader of its own. Returns false when Cancelled stopped it or the file
// writes were interrupted (InterruptFileWrites: the file under way is not left), true when it
// ran to the end. A file that fails ends the export with a TExportJobError, except the files
// that NotWritten leaves out; an error of the job list itself (a frame table that ran short)
// is thrown as it is.
bool RunExport(TExportJobList& jobs, std::size_t total, const TExportCallbacks& callbacks);

// The same with `workers` threads sharing the one open archive, each with its own reader and
// working storage, so the files are those the serial runner writes. The job list is asked under
// a lock, in runs of consecutive files that hold a few hundred KiB of pictures (one file where
// a picture is that big, at most eight small ones), so a few big pictures spread over the
// workers. Workers are scheduled by bytes also in memory: each holds what its next
// picture needs of one memory budget of MaxMemoryBytes() before it draws it (TMemoryBudget), so
// the pictures held at once stay within it however many workers there are. The first failure
// stops the workers after their current file and is thrown on the calling thread once they
// have ended.
bool RunExportInParallel(TExportJobList& jobs, std::size_t total, const TExportCallbacks& callbacks,
                         unsigned workers);

}  // namespace qva
