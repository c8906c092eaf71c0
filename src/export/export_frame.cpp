#include "export/export_frame.h"

#include "archive/errors.h"
#include "archive/picture_budget.h"
#include "archive/qva_file.h"
#include "decode/full_range.h"
#include "decode/render.h"
#include "imagefile/pixels32.h"
#include "imagefile/png.h"
#include "imagefile/tga.h"

namespace qva {

std::string DescribeFrame(std::int32_t image, std::int32_t frame) {
    return "Frame " + std::to_string(frame) + " of image " + std::to_string(image);
}

// In image mode a size problem belongs to the union of frames, so the message names the canvas and
// not a frame.
std::string CanvasPictureName(TCanvasMode mode, std::int32_t image, std::int32_t frame) {
    if (mode == TCanvasMode::Image) return "The aligned canvas of image " + std::to_string(image);
    return DescribeFrame(image, frame);
}

// The reference is the negated centre, which makes FrameOffset come out as (0, 0): CenterX -12
// gives reference 12, and -12 + 12 is 0. A frame without pixels keeps its reference point on a 0 x
// 0 canvas.
TAlignedCanvas FrameCanvas(const TQvaFrameHeader& frame) {
    const TCanvasPoint reference{-frame.CenterX, -frame.CenterY};
    if (frame.Width <= 0 || frame.Height <= 0) return {0, 0, reference};
    return {frame.Width, frame.Height, reference};
}

namespace {

// Whether the frame takes up the whole canvas, its own.
bool FillsCanvas(const TAlignedCanvas& canvas, const TQvaFrameHeader& frame) {
    // Holds rejects frames without pixels; the other tests demand offset (0, 0) and equal sizes,
    // so no canvas pixel is left for the renderer to miss. An aligned canvas passes too when one
    // frame spans the whole union.
    return canvas.Holds(frame) && canvas.FrameOffset(frame) == TCanvasPoint{} && canvas.Width == frame.Width &&
           canvas.Height == frame.Height;
}

}  // namespace

// Ends in one of three states: an empty bitmap when there is no header or canvas, a picture the
// frame covers completely, or a canvas-sized picture with the frame placed on it.
void DrawFrameOnCanvas16(TReadStream& reader, const TFrameTable& table, std::int32_t frame,
                         const TAlignedCanvas& canvas, const TExportColors& colors, TBitmap16& bitmap,
                         std::string_view picture) {
    bitmap.SetFillColor(colors.Background);
    const TQvaFrameHeader* header = table.FrameHeader(frame);
    if (header == nullptr || canvas.IsEmpty()) {
        bitmap.Clear();
        return;
    }
    // A frame on its own canvas writes every pixel itself, so the picture need not be filled.
    if (FillsCanvas(canvas, *header)) {
        bitmap.SetSizeForOverwrite(canvas.Width, canvas.Height, picture);
        // Nothing has painted the background at this point, so the renderer receives it along with
        // the tint.
        RenderFrame16OverBackground(reader, table, frame, bitmap.ScanLine(0), -bitmap.RowPitch(), colors.Tint,
                                    colors.Background);
        return;
    }
    bitmap.Clear();
    bitmap.SetSize(canvas.Width, canvas.Height, picture);
    // A frame that does not fit is left out, but the picture keeps the canvas size.
    if (!canvas.Holds(*header)) return;
    const TCanvasPoint at = canvas.FrameOffset(*header);
    // Rows are stored bottom-up: one frame row down is one pitch back.
    RenderFrame16(reader, table, frame, bitmap.ScanLine(at.Y) + 2 * static_cast<std::ptrdiff_t>(at.X),
                  -bitmap.RowPitch(), colors.Tint);
}

// Returns the size of the picture now in the vector, which is the canvas size even when the frame
// itself was not drawn, and 0 x 0 when there is no header or canvas.
TFrameSize DrawFrameOnCanvas32(TReadStream& reader, const TFrameTable& table, std::int32_t frame,
                               const TAlignedCanvas& canvas, std::vector<std::uint8_t>& pixels,
                               std::string_view picture) {
    const TQvaFrameHeader* header = table.FrameHeader(frame);
    if (header == nullptr || canvas.IsEmpty()) {
        pixels.clear();
        return {};
    }
    const std::size_t pitch = 4 * static_cast<std::size_t>(canvas.Width);
    // A frame on its own canvas writes every pixel itself, so the picture need not be cleared.
    if (FillsCanvas(canvas, *header)) {
        SizePixels32ForOverwrite(pixels, canvas.Width, canvas.Height, picture);
        RenderFrame32Covering(reader, table, frame, pixels.data(), static_cast<std::int32_t>(pitch));
        return {canvas.Width, canvas.Height};
    }
    SizePixels32(pixels, canvas.Width, canvas.Height, picture);
    if (canvas.Holds(*header)) {
        const TCanvasPoint at = canvas.FrameOffset(*header);
        // Rows run top-down at 4 bytes a pixel: on a canvas 100 wide, a frame at (3, 2) starts at
        // byte 2 * 400 + 12 = 812.
        RenderFrame32(reader, table, frame, pixels.data() + static_cast<std::size_t>(at.Y) * pitch + 4 * static_cast<std::size_t>(at.X),
                      static_cast<std::int32_t>(pitch));
    }
    return {canvas.Width, canvas.Height};
}

void DrawFrame16(TReadStream& reader, const TFrameTable& table, std::int32_t frame, const TExportColors& colors,
                 TBitmap16& bitmap, std::string_view picture) {
    const TQvaFrameHeader* header = table.FrameHeader(frame);
    // A missing header becomes an empty canvas, which leads to a cleared bitmap and no rendering.
    DrawFrameOnCanvas16(reader, table, frame, header != nullptr ? FrameCanvas(*header) : TAlignedCanvas{}, colors,
                        bitmap, picture);
}

TFrameSize DrawFrame32(TReadStream& reader, const TFrameTable& table, std::int32_t frame,
                       std::vector<std::uint8_t>& pixels, std::string_view picture) {
    const TQvaFrameHeader* header = table.FrameHeader(frame);
    return DrawFrameOnCanvas32(reader, table, frame, header != nullptr ? FrameCanvas(*header) : TAlignedCanvas{},
                               pixels, picture);
}

std::string FrameTgaImageId(const std::string& archivePath, const TExportJob& job) {
    const TQvaFrameHeader* found = job.Table->FrameHeader(job.Frame);
    // Without a header the id is still built, from the default header values.
    const TQvaFrameHeader header = found != nullptr ? *found : TQvaFrameHeader{};
    return TgaImageId(FileNamePart(archivePath), job.Image, job.Frame, header.CenterX, header.CenterY, header.Width,
                      header.Height);
}

// The returned reference is to the member, so the next call may change what it shows. In image
// mode the canvas is kept until a job brings another table; in frame mode it is rebuilt for each
// call.
const TAlignedCanvas& TFrameExporter::CanvasOf(const TExportJob& job) {
    if (Style_.Canvas == TCanvasMode::Image) {
        if (CanvasTable_ != job.Table) {
            Canvas_ = AlignFrames(*job.Table);
            CanvasTable_ = job.Table;
        }
    } else {
        const TQvaFrameHeader* header = job.Table->FrameHeader(job.Frame);
        Canvas_ = header != nullptr ? FrameCanvas(*header) : TAlignedCanvas{};
    }
    return Canvas_;
}

std::string TFrameExporter::PictureName(const TExportJob& job) const {
    return CanvasPictureName(Style_.Canvas, job.Image, job.Frame);
}

void TFrameExporter::Draw(TReadStream& reader, const std::string& archivePath, const TExportJob& job,
                          const TExportColors& colors) {
    const TAlignedCanvas& canvas = CanvasOf(job);
    if (Type_ == TImageFileType::Bmp) {
        DrawFrameOnCanvas16(reader, *job.Table, job.Frame, canvas, colors, Bitmap_, PictureName(job));
        return;
    }
    Size_ = DrawFrameOnCanvas32(reader, *job.Table, job.Frame, canvas, Pixels_, PictureName(job));
    if (Type_ == TImageFileType::Png && (Size_.Width == 0 || Size_.Height == 0)) throw EmptyPictureError(PictureName(job));
    if (Type_ == TImageFileType::Tga) {
        TgaId_ = Style_.Canvas == TCanvasMode::Image
                     ? TgaImageId(FileNamePart(archivePath), job.Image, job.Frame, -canvas.Reference.X,
                                  -canvas.Reference.Y, canvas.Width, canvas.Height)
                     : FrameTgaImageId(archivePath, job);
    } else if (Style_.Range == TColourRange::Full) {
        ToShownColours(job.Table->Format(), Pixels_.data(), Pixels_.size() / 4);
    }
}

// Works from the canvas alone, without decoding, so the cost is known before Draw. An empty canvas
// costs 0 and skips the size check; CheckPictureSize comes before the multiplication.
std::int64_t TFrameExporter::PictureBytesFor(const TExportJob& job) {
    const TAlignedCanvas& canvas = CanvasOf(job);
    if (canvas.IsEmpty()) return 0;
    CheckPictureSize(PictureName(job), canvas.Width, canvas.Height);
    // BMP rows are padded to a multiple of 4 bytes: width 5 needs 10, and (10 + 3) with the low
    // two bits cleared is 12. The 32-bit row takes 20 and needs no padding.
    const std::int64_t rowBytes = Type_ == TImageFileType::Bmp ? (2 * std::int64_t{canvas.Width} + 3) & ~std::int64_t{3}
                                                               : 4 * std::int64_t{canvas.Width};
    return rowBytes * canvas.Height;
}

std::int64_t TFrameExporter::MemoryFor(const TExportJob& job) {
    // The file sink's buffer, the TGA encoder's row, the compressors' state.
    constexpr std::int64_t kWriterBytes = std::int64_t{1} << 20;
    const std::int64_t picture = PictureBytesFor(job);
    if (Type_ != TImageFileType::Png || picture == 0) return picture + kWriterBytes;
    const TAlignedCanvas& canvas = CanvasOf(job);
    return picture + kWriterBytes + PngWorkingBytes(canvas.Width, canvas.Height, Style_.Png);
}

void TFrameExporter::DropStorage() {
    Bitmap_.Clear();
    Pixels_ = std::vector<std::uint8_t>();  // "= {}" would keep the storage
    PngWorkspace_.Clear();
}

void TFrameExporter::Write(const std::string& fileName) {
    AtomicFileSink file(fileName);
    Write(file);
    file.Commit();
}

void TFrameExporter::Write(OutputSink& file) {
    switch (Type_) {
        case TImageFileType::Bmp: Bitmap_.Save(file); break;
        case TImageFileType::Tga: WriteTga(file, Pixels_.data(), Size_.Width, Size_.Height, TgaId_, true); break;
        case TImageFileType::Png: WritePng(file, Pixels_.data(), Size_.Width, Size_.Height, Style_.Png, PngWorkspace_); break;
    }
}

}  // namespace qva
