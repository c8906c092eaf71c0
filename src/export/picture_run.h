#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "export/export_run.h"
#include "export/picture_set.h"

namespace qva {

// Draws every picture of `set` and hands each to `take`, in order, on the calling thread. With
// more than one worker, worker threads draw a few pictures ahead while `take` works. Reports
// Progress (pictures taken of all) after each picture and stops when Cancelled says so, then
// returning false. The first failure, of a drawer or of `take`, is thrown once the workers have
// ended. Writing is not called.
bool DrawPicturesInOrder(const TPictureSet& set, unsigned workers,
                         const std::function<void(std::size_t index, const std::uint8_t* pixels)>& take,
                         const TExportCallbacks& callbacks);

// Bytes a picture takes; a picture over the picture budget throws PictureTooLargeError.
std::size_t PictureBytes(const TPictureInfo& picture);

}  // namespace qva
