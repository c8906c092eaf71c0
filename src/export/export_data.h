#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "export/export_jobs.h"
#include "export/export_run.h"

namespace qva {

// A file of an export that was left out (TExportCallbacks::NotWritten), and why: "reason" is
// "empty" (no pixels, and the format has no empty picture) or "too large" (over the picture
// budget); `Message` is the text that was reported.
struct TFileNotWritten {
    std::int32_t Image = 0;
    std::int32_t Frame = 0;
    std::string Reason;
    std::string Message;
};
TFileNotWritten FileNotWritten(const TExportJobError& notWritten);

// For scripts and engines: a JSON description of the files that `jobs` wrote, in order, for a
// JSON file at `dataPath`. Per file its name (relative to the folder of `dataPath`,
// PathFromFolderOf), image and frame, the size of its picture, the frame's own size and centre
// values, where the frame's top-left pixel lies in the picture ("offset") and where the
// reference point lies ("reference"). The files of `notWritten` are listed apart, under
// "notWritten", each with its name, image, frame, reason and message. Walks the whole list;
// throws as the list does.
nlohmann::ordered_json ExportDataJson(TExportJobList jobs, const std::string& dataPath,
                                      const std::vector<TFileNotWritten>& notWritten = {});

}  // namespace qva
