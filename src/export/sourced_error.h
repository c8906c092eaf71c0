#pragma once

#include <cstdint>
#include <string>

#include "archive/errors.h"

namespace qva {

// An error met while a frame or an image of an archive was read or drawn, with where it came
// from written after the error's own text:
//   <text>
//
//   QVA 文件：<archive path>
//   图象：<image>，帧：<frame>        (without the frame when there is none)
class SourcedError : public Error {
public:
    SourcedError(const std::string& text, const std::string& archivePath, std::int32_t image,
                 std::int32_t frame = -1);
};

// For a catch block: throws the error being handled again as a SourcedError naming the source, a
// failed allocation with the text "Out of memory". An error that names its source already, or one
// that is no std::exception, goes on unchanged.
[[noreturn]] void RethrowNamingSource(const std::string& archivePath, std::int32_t image, std::int32_t frame = -1);

}  // namespace qva
