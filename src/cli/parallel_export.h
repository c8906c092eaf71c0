#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "export/export_frame.h"
#include "export/export_loop.h"

namespace qva::cli {

// Saves every job with `workers` threads, each with its own archive object opened from
// `archivePath` and its own working storage, so the files are those a single worker writes.
// `progress` is called on the calling thread with the number of files done, now and then and
// once at the end. The first failure stops the workers after their current file and is thrown
// as a TCliError that names the file concerned.
void SaveJobsInParallel(const std::string& archivePath, const std::vector<TExportJob>& jobs, TImageFileType type,
                        const TExportColors& colors, unsigned workers,
                        const std::function<void(std::size_t done)>& progress);

}  // namespace qva::cli
