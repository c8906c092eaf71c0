#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "export/aligned_canvas.h"
#include "export/picture_style.h"

namespace qva {

// One picture of a sprite sheet or an animation: a frame, or a composite row, on its canvas.
struct TPictureInfo {
    std::string Name;
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    // Where the reference point lies, from the picture's top-left corner.
    TCanvasPoint Reference;
    // Pictures that belong together (the frames of one image) share a group, numbered from 0.
    std::int32_t Group = 0;
    // Where it comes from: an archive's image and frame, or a composite row (Image -1).
    std::int32_t Image = -1;
    std::int32_t Frame = -1;
    std::int32_t Row = -1;
};

// Draws the pictures of one set; each thread that draws has a drawer of its own.
class TPictureDrawer {
public:
    virtual ~TPictureDrawer() = default;
    // Draws picture `index` into `pixels`: its Width x Height pixels, bytes B, G, R, A, top row
    // first, all 0 beforehand (or what the set's Bytes says). A drawer may draw into storage of
    // its own that it exchanges with `pixels`, as long as the size stays.
    virtual void Draw(std::size_t index, std::vector<std::uint8_t>& pixels) = 0;
};

// What a sheet or an animation is made of, known in full before anything is drawn.
struct TPictureSet {
    std::vector<TPictureInfo> Pictures;
    std::vector<std::string> GroupNames;  // one per group
    std::string Archive;  // the archive's file name; empty for composite rows
    TPictureStyle Style;
    // A new drawer; safe to call from several threads, and the drawers draw at once.
    std::function<std::unique_ptr<TPictureDrawer>()> NewDrawer;
    // The bytes picture `index` is drawn into, when they are not just its 32-bit pixels
    // (PictureBytes): 16-bit pictures, or pixels followed by room the drawer works in. Checks the
    // picture budget as PictureBytes does.
    std::function<std::size_t(std::size_t index)> Bytes;
    // Bytes a drawer works in besides the ones it draws into, held of the memory budget with them
    // (the round trip's encoders: the picture they read and the frame they encode). A drawer of
    // a set with working bytes may leave in its storage a result of any size up to them.
    std::function<std::int64_t(std::size_t index)> Working;
};

}  // namespace qva
