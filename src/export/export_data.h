#pragma once

#include <nlohmann/json.hpp>

#include "export/export_jobs.h"

namespace qva {

// For scripts and engines: a JSON description of every file that `jobs` writes, in order. Per
// file its name, image and frame, the size of its picture, the frame's own size and centre
// values, where the frame's top-left pixel lies in the picture ("offset") and where the
// reference point lies ("reference"). Walks the whole list; throws as the list does.
nlohmann::ordered_json ExportDataJson(TExportJobList jobs);

}  // namespace qva
