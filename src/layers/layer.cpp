/*
 * Edits the entry lists of layers: appends frames of an image, removes marked rows and cuts
 * entries loose from an archive. Both appends pass one size check before they touch the list,
 * which keeps the entry count within a signed 32-bit number.
 */
#include "layers/layer.h"

#include <limits>

#include "archive/errors.h"

namespace qva {
namespace {

void ReserveEntries(TMyImage& layer, std::size_t more) {
    constexpr auto kMaxEntries = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
    // Written as a subtraction so that a huge `more` cannot wrap a sum around and pass.
    if (more > kMaxEntries - layer.Frames.size()) throw OutOfMemoryError();
    layer.Frames.reserve(layer.Frames.size() + more);
}

}  // namespace

void AppendImage(TMyImage& layer, TQvaFile& archive, std::int32_t image) {
    const TQvaImageHeader* header = archive.GetImageHeader(image);
    if (header == nullptr) {
        ReserveEntries(layer, 1);
        layer.Frames.push_back({&archive, image, -1});
        return;
    }
    const std::uint16_t frameCount = header->FrameCount;
    ReserveEntries(layer, frameCount);
    for (std::int32_t frame = 0; frame < frameCount; ++frame) layer.Frames.push_back({&archive, image, frame});
}

void AppendFrames(TMyImage& layer, TQvaFile& archive, std::int32_t image,
                  std::span<const std::int32_t> frames) {
    ReserveEntries(layer, frames.size());
    for (std::int32_t frame : frames) layer.Frames.push_back({&archive, image, frame});
}

void RemoveEntries(TMyImage& layer, const std::vector<bool>& selected) {
    std::size_t kept = 0;
    for (std::size_t row = 0; row < layer.Frames.size(); ++row) {
        if (row < selected.size() && selected[row]) continue;
        // Closes the gaps in place and keeps the order: with rows 0 and 2 of four marked, row 1
        // moves to 0 and row 3 to 1.
        layer.Frames[kept++] = layer.Frames[row];
    }
    layer.Frames.resize(kept);
    layer.Frames.shrink_to_fit();
}

std::size_t DetachArchive(TLayerList& layers, const TQvaFile* archive) {
    std::size_t detached = 0;
    for (auto& layer : layers) {
        for (TMyFrame& entry : layer->Frames) {
            // Without the null test, a null `archive` would count entries that are already
            // detached.
            if (entry.Archive != archive || archive == nullptr) continue;
            entry.Archive = nullptr;
            ++detached;
        }
    }
    return detached;
}

}  // namespace qva
