#include "layers/layer.h"

#include <algorithm>
#include <limits>

#include "archive/errors.h"
#include "archive/picture_budget.h"
#include "imagefile/sink.h"

namespace qva {
namespace {

// Room for `more` entries. It grows geometrically, so that adding image after image stays
// linear, and within the memory budget: a small archive can name one image of thousands of
// frames from thousands of image-table entries. Growing holds the old entries beside the new
// ones, so a layer's entries may take half the budget.
void ReserveEntries(TMyImage& layer, std::size_t more) {
    constexpr auto kMaxEntries = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
    if (more > kMaxEntries - layer.Frames.size()) throw OutOfMemoryError();
    const std::size_t needed = layer.Frames.size() + more;
    if (needed <= layer.Frames.capacity()) return;
    const auto budgetEntries = static_cast<std::size_t>(MaxMemoryBytes()) / 2 / sizeof(TMyFrame);
    if (needed > budgetEntries) {
        constexpr std::size_t kMiB = std::size_t{1} << 20;
        throw Error("A layer of " + std::to_string(needed) + " entries needs " +
                    std::to_string((2 * needed * sizeof(TMyFrame) + kMiB - 1) / kMiB) +
                    " MiB as it grows, more than the memory budget of " +
                    std::to_string(static_cast<std::size_t>(MaxMemoryBytes()) / kMiB) + " MiB (--max-memory)");
    }
    layer.Frames.reserve(std::min(std::max(needed, 2 * layer.Frames.capacity()), std::min(budgetEntries, kMaxEntries)));
}

// Adding the images of a large archive takes a while; a stop signal ends it.
void StopIfInterrupted() {
    if (FileWritesInterrupted()) throw InterruptedError();
}

}  // namespace

void AppendImage(TMyImage& layer, TQvaFile& archive, std::int32_t image) {
    StopIfInterrupted();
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

std::size_t DetachArchive(std::span<TMyFrame> entries, const TQvaFile* archive,
                          const std::shared_ptr<const TMissingArchive>& kept) {
    if (archive == nullptr) return 0;
    std::size_t detached = 0;
    for (TMyFrame& entry : entries) {
        if (entry.Archive != archive) continue;
        entry.Archive = nullptr;
        entry.Missing = kept;
        ++detached;
    }
    return detached;
}

std::size_t DetachArchive(TLayerList& layers, const TQvaFile* archive,
                          const std::shared_ptr<const TMissingArchive>& kept) {
    std::size_t detached = 0;
    for (auto& layer : layers) detached += DetachArchive(layer->Frames, archive, kept);
    return detached;
}

}  // namespace qva
