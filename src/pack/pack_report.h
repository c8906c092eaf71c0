#pragma once

#include <string>
#include <vector>

#include "pack/pack_archive.h"

namespace qva {

// The report of a pack for people, one line each: every image edited or copied as stored
// because its frames cannot be stepped over (images copied unchanged are counted in the last
// line), then every frame encoded anew with its error figures or moved, then the totals.
std::vector<std::string> PackReportLines(const TPackReport& report);

}  // namespace qva
