#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "export/export_run.h"
#include "export/picture_set.h"

namespace qva {

// Takes picture `index`, drawn into `pixels`; may move from `pixels` (what it leaves there is freed).
using TTakePicture = std::function<void(std::size_t index, std::vector<std::uint8_t>& pixels)>;

// Draws every picture of `set` and hands each to `take`, in order, on the calling thread. With
// more than one worker, worker threads draw a few pictures ahead while `take` works. Reports
// Progress (pictures taken of all) after each picture and stops when Cancelled says so, then
// returning false. The first failure, of a drawer or of `take`, is thrown once the workers have
// ended. Writing is not called. The pictures held at once share the memory budget with
// `takerBytes`, what the taker keeps throughout (a sheet, an animation encoder).
bool DrawPicturesInOrder(const TPictureSet& set, unsigned workers, const TTakePicture& take,
                         const TExportCallbacks& callbacks, std::int64_t takerBytes = 0);

// Refuses (Error), before anything is made, a sheet or an animation whose own storage
// (`takerBytes`: the sheet, an encoder's working memory) does not fit in the memory budget beside
// its largest picture: drawn one picture at a time it would still pass the budget. `what` names it.
void CheckTakerFitsMemoryBudget(std::string_view what, const TPictureSet& set, std::int64_t takerBytes);

// Bytes a picture takes; a picture over the picture budget throws PictureTooLargeError.
std::size_t PictureBytes(const TPictureInfo& picture);

}  // namespace qva
