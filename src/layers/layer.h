#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "archive/qva_file.h"

namespace qva {

// An archive that a project file names but that could not be opened: the path as the file
// wrote it, and the absolute path it stood for. An archive closed in the window has no stored
// path (empty): a project names it as it names an open one.
struct TMissingArchive {
    std::string Stored;
    std::string Path;
};

// One composite frame entry: a frame of an open archive. FrameIndex -1 marks a placeholder
// for an image slot without an image header. An entry without an archive draws nothing; one
// that came without it from a project keeps the archive it was missing, to be saved again.
struct TMyFrame {
    TMyFrame() = default;
    TMyFrame(TQvaFile* archive, std::int32_t image, std::int32_t frame,
             std::shared_ptr<const TMissingArchive> missing = nullptr)
        : Archive(archive), ImageIndex(image), FrameIndex(frame), Missing(std::move(missing)) {}

    TQvaFile* Archive = nullptr;  // not owned
    std::int32_t ImageIndex = 0;
    std::int32_t FrameIndex = 0;
    std::shared_ptr<const TMissingArchive> Missing;  // only without an archive
};

// One layer: a named sequence of entries and the tint its frames are composed with.
struct TMyImage {
    std::string Name;
    std::uint32_t Tint = 0xFFFFFF;
    std::vector<TMyFrame> Frames;

    // Number of entries; the appends keep it within 32 bits.
    std::int32_t Count() const { return static_cast<std::int32_t>(Frames.size()); }
};

// The window's layers in list order, which is also the stacking order (first at the bottom).
using TLayerList = std::vector<std::unique_ptr<TMyImage>>;

// Appends every frame of image `image` of `archive`, frame indices 0 to FrameCount - 1; an
// empty image slot (no image header) appends one placeholder. Reads the image header from
// the file. Throws OutOfMemoryError when the layer would pass 2^31 - 1 entries, Error when its
// entries would pass the memory budget, InterruptedError once file writes are interrupted.
void AppendImage(TMyImage& layer, TQvaFile& archive, std::int32_t image);

// Appends the given frames of `image` of `archive`, in the order given, within the same limits.
void AppendFrames(TMyImage& layer, TQvaFile& archive, std::int32_t image,
                  std::span<const std::int32_t> frames);

// Turns every entry that refers to `archive` into an entry without an archive that keeps `kept`,
// the file it came from, so that no entry outlives its archive and a project saved afterwards
// still names the file. Returns how many entries it changed.
std::size_t DetachArchive(std::span<TMyFrame> entries, const TQvaFile* archive,
                          const std::shared_ptr<const TMissingArchive>& kept);
std::size_t DetachArchive(TLayerList& layers, const TQvaFile* archive,
                          const std::shared_ptr<const TMissingArchive>& kept);

}  // namespace qva
