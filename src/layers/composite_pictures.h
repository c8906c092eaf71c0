#pragma once

#include <span>
#include <string>

#include "export/picture_set.h"
#include "export/picture_style.h"
#include "layers/layer.h"

namespace qva {

// The composite rows of `layers` as pictures of a sheet or an animation: row r stacks entry r
// of every layer that has one, the first layer at the bottom, each frame laid over the ones
// below by its alpha. The frames keep their stored colours (widened by the style's range):
// layer tints belong to the 16-bit pictures. With the image canvas every row lies on the
// composite canvas of all the layers' entries; with the frame canvas each row on the union of
// its own frames. The rows form one group named `name` and are named by their numbers.
// Reads frame tables through the archives' caches and moves no current image; the layers and
// their archives must stay while the set is drawn.
TPictureSet CompositePictures(std::span<TMyImage* const> layers, const TPictureStyle& style, const std::string& name);

}  // namespace qva
