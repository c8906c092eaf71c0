#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "archive/frame_table.h"
#include "archive/stream.h"
#include "export/aligned_canvas.h"
#include "export/export_jobs.h"
#include "export/export_names.h"
#include "export/picture_style.h"
#include "imagefile/bitmap16.h"
#include "imagefile/png.h"

namespace qva {

// The two colours a 16-bit picture is drawn with (colour values, red in the low byte).
struct TExportColors {
    std::uint32_t Background = 0xFFFFFF;
    std::uint32_t Tint = 0xFFFFFF;
};

// "Frame <frame> of image <image>": how a refused picture is named.
std::string DescribeFrame(std::int32_t image, std::int32_t frame);
// How a refused frame's picture is named on a canvas of `mode`: the frame, or "The aligned
// canvas of image <image>".
std::string CanvasPictureName(TCanvasMode mode, std::int32_t image, std::int32_t frame);

// Sizes `bitmap` to frame `frame` of the table's image, every pixel the background, and draws
// the frame onto it with the tint, top row on top, reading through `reader`: exactly what the
// preview shows. A frame without a header, or with a width or height of 0 or less, leaves the
// bitmap empty. A frame over the picture budget throws PictureTooLargeError naming `picture`
// before any storage is made.
void DrawFrame16(TReadStream& reader, const TFrameTable& table, std::int32_t frame, const TExportColors& colors,
                 TBitmap16& bitmap, std::string_view picture = "A frame");

// Resizes `pixels` to the frame's width x height x 4 bytes, all zero, and decodes the frame into
// it (bytes B, G, R, A, top row first). Returns the size drawn; 0 x 0 (and no pixels) for a frame
// without a header or with a width or height of 0 or less. Over the picture budget as DrawFrame16.
struct TFrameSize {
    std::int32_t Width = 0;
    std::int32_t Height = 0;
};
TFrameSize DrawFrame32(TReadStream& reader, const TFrameTable& table, std::int32_t frame,
                       std::vector<std::uint8_t>& pixels, std::string_view picture = "A frame");

// The frame's own canvas: its rectangle, the reference point at (-CenterX, -CenterY); 0 x 0
// (with that reference point) for a frame with a width or height of 0 or less.
TAlignedCanvas FrameCanvas(const TQvaFrameHeader& frame);

// DrawFrame16 onto a canvas that holds the frame (an image's aligned canvas): the bitmap takes
// the canvas's size and the frame goes to its offset. An empty canvas leaves the bitmap empty; a
// canvas over the picture budget is refused by the name `picture`.
void DrawFrameOnCanvas16(TReadStream& reader, const TFrameTable& table, std::int32_t frame,
                         const TAlignedCanvas& canvas, const TExportColors& colors, TBitmap16& bitmap,
                         std::string_view picture = "A frame");
// DrawFrame32 onto such a canvas: `pixels` takes its size, transparent black around the frame.
TFrameSize DrawFrameOnCanvas32(TReadStream& reader, const TFrameTable& table, std::int32_t frame,
                               const TAlignedCanvas& canvas, std::vector<std::uint8_t>& pixels,
                               std::string_view picture = "A frame");

// The ID text a TGA of the job's frame carries: the file-name part of the archive's path, the
// image, the frame and the frame's centre and size.
std::string FrameTgaImageId(const std::string& archivePath, const TExportJob& job);

// Saves frames, one at a time, with working storage kept for a whole export. A frame is drawn
// first and written afterwards, so that a caller can report the file between the two (the
// window's status text). Empty frames give empty pictures on their own canvas (an empty BMP, a
// 0 x 0 TGA; PNG has none, so Draw throws EmptyPictureError and no file is made), and a
// transparent or background picture on their image's. PNG
// takes the style's colour range; TGA always carries the stored values, and with the image's
// canvas its ID text gives the canvas's size and the picture's top-left corner measured from
// the reference point, as a frame's centre values do. Files are replaced atomically; failures
// throw.
class TFrameExporter {
public:
    explicit TFrameExporter(TImageFileType type, TPictureStyle style = {}) : Type_(type), Style_(style) {}

    // Draws the job's frame of the archive at `archivePath`, read through `reader`; the colours
    // matter only for BMP.
    void Draw(TReadStream& reader, const std::string& archivePath, const TExportJob& job,
              const TExportColors& colors);
    // Writes what the last Draw made under `fileName`, or into `file`.
    void Write(const std::string& fileName);
    void Write(OutputSink& file);

    // The memory drawing and writing the job takes: its picture and the writer's working
    // storage. A picture over the picture budget throws PictureTooLargeError, as Draw would.
    std::int64_t MemoryFor(const TExportJob& job);
    // The bytes of the job's picture alone, which is what its drawing and writing take time in
    // proportion to. Throws as MemoryFor does.
    std::int64_t PictureBytesFor(const TExportJob& job);
    // Frees the pictures and the writer's working storage kept for reuse.
    void DropStorage();

private:
    // The canvas the job's frame goes on, by the style.
    const TAlignedCanvas& CanvasOf(const TExportJob& job);
    // How a picture of the job that the budget refuses is named.
    std::string PictureName(const TExportJob& job) const;

    TImageFileType Type_;
    TPictureStyle Style_;
    std::shared_ptr<const TFrameTable> CanvasTable_;  // the table Canvas_ was made for
    TAlignedCanvas Canvas_;
    TBitmap16 Bitmap_;
    std::vector<std::uint8_t> Pixels_;
    TPngWorkspace PngWorkspace_;
    TFrameSize Size_;
    std::string TgaId_;
};

}  // namespace qva
