#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/command.h"

namespace qva::cli {

struct TArchivesRequest {
    std::vector<std::string> Archives;
    bool Json = false;
};

struct TFramesRequest {
    std::string Archive;
    std::int32_t Image = 0;
    bool Json = false;
};

// info ARCHIVE...: each archive's file name, image-table offset and image count.
TCommand InfoCommand();
// images ARCHIVE...: a header line, then one tab-separated line per image.
TCommand ImagesCommand();
// frames ARCHIVE IMAGE: a header line, then one tab-separated line per frame.
TCommand FramesCommand();

}  // namespace qva::cli
