#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "export/aligned_canvas.h"
#include "encode/frame_encode.h"
#include "export/picture_style.h"
#include "imagefile/png_read.h"

namespace qva {

// Where a frame's new picture comes from. Its size is known before its pixels are loaded, so
// that the memory budget holds them before they are made.
class TPictureSource {
public:
    virtual ~TPictureSource() = default;
    virtual std::int32_t Width() const = 0;
    virtual std::int32_t Height() const = 0;
    // The picture, exactly Width() x Height(); throws Error when it cannot be had.
    virtual void Load(TPicture32& picture) const = 0;
};

// A picture held in memory (the window's edits).
std::shared_ptr<const TPictureSource> PictureInMemory(std::shared_ptr<const TPicture32> picture);
// A PNG file, whose header is read now for its size; its pixels are read by Load. Throws as
// ReadPng does for a file that is not a PNG.
std::shared_ptr<const TPictureSource> PngFilePicture(const std::string& path);
// The cell (x, y, width, height) of a sheet held in memory, which must lie on the sheet.
std::shared_ptr<const TPictureSource> SheetCell(std::shared_ptr<const TPicture32> sheet, std::int32_t x,
                                                std::int32_t y, std::int32_t width, std::int32_t height);
// A trimmed cell: `cell` placed at (x, y) on a transparent picture of width x height, the
// untrimmed cell it was cut from.
std::shared_ptr<const TPictureSource> Untrimmed(std::shared_ptr<const TPictureSource> cell, std::int32_t x,
                                                std::int32_t y, std::int32_t width, std::int32_t height);

// What a new picture shows: the frame itself, or a canvas around it (an image's aligned canvas)
// whose visible pixels are the frame.
enum class TPictureKind { Frame, Canvas };

// A frame's new picture and its place around the image's reference point.
struct TFrameEdit {
    std::shared_ptr<const TPictureSource> Picture;
    TPictureKind Kind = TPictureKind::Frame;
    // Where the reference point lies, from the picture's top-left corner. None keeps the base's:
    // a frame's top-left where the replaced frame had it, a canvas's reference point where the
    // image's aligned canvas has it; an appended frame then has it at the picture's centre.
    std::optional<TCanvasPoint> Reference;
    // How the picture's channels and colour key are to be read.
    TEncodeStyle Style;
    // How messages name the edit: "walk.json, frames[12]".
    std::string Origin;
};

// What changes in one image. Frames keep their order; dropped ones leave, appended ones follow.
struct TImageEdit {
    std::map<std::int32_t, TFrameEdit> Replaced;  // by frame index in the base
    std::set<std::int32_t> Dropped;
    std::vector<TFrameEdit> Appended;
    // Every frame re-encoded in this format code (a drawn one).
    std::optional<std::uint8_t> Format;

    bool IsEmpty() const { return Replaced.empty() && Dropped.empty() && Appended.empty() && !Format; }
};

// The edits of one archive, by image index. Images it does not name are copied unchanged.
struct TEditSet {
    std::map<std::int32_t, TImageEdit> Images;
    // Bytes of the pictures the edits hold throughout (whole sheets whose cells they take), which
    // share the memory budget with the frames being encoded.
    std::int64_t HeldPictureBytes = 0;
};

}  // namespace qva
