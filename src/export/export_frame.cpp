#include "export/export_frame.h"

#include "archive/qva_file.h"
#include "decode/render.h"
#include "imagefile/png.h"
#include "imagefile/tga.h"

namespace qva {

void DrawFrame16(TReadStream& reader, const TFrameTable& table, std::int32_t frame, const TExportColors& colors,
                 TBitmap16& bitmap) {
    bitmap.Clear();
    bitmap.SetFillColor(colors.Background);
    const TQvaFrameHeader* header = table.FrameHeader(frame);
    if (header == nullptr) return;
    bitmap.SetSize(header->Width, header->Height);
    if (bitmap.Empty()) return;
    RenderFrame16(reader, table, frame, bitmap.ScanLine(0), -bitmap.RowPitch(), colors.Tint);
}

TFrameSize DrawFrame32(TReadStream& reader, const TFrameTable& table, std::int32_t frame,
                       std::vector<std::uint8_t>& pixels) {
    pixels.clear();
    const TQvaFrameHeader* header = table.FrameHeader(frame);
    if (header == nullptr || header->Width <= 0 || header->Height <= 0) return {};
    const TFrameSize size{header->Width, header->Height};
    pixels.assign(static_cast<std::size_t>(size.Width) * static_cast<std::size_t>(size.Height) * 4, 0);
    RenderFrame32(reader, table, frame, pixels.data(), size.Width * 4);
    return size;
}

std::string FrameTgaImageId(const std::string& archivePath, const TExportJob& job) {
    const TQvaFrameHeader* found = job.Table->FrameHeader(job.Frame);
    const TQvaFrameHeader header = found != nullptr ? *found : TQvaFrameHeader{};
    return TgaImageId(FileNamePart(archivePath), job.Image, job.Frame, header.CenterX, header.CenterY, header.Width,
                      header.Height);
}

void TFrameExporter::Draw(TReadStream& reader, const std::string& archivePath, const TExportJob& job,
                          const TExportColors& colors) {
    if (Type_ == TImageFileType::Bmp) {
        DrawFrame16(reader, *job.Table, job.Frame, colors, Bitmap_);
        return;
    }
    Size_ = DrawFrame32(reader, *job.Table, job.Frame, Pixels_);
    if (Type_ == TImageFileType::Tga) TgaId_ = FrameTgaImageId(archivePath, job);
}

void TFrameExporter::Write(const std::string& fileName) const {
    switch (Type_) {
        case TImageFileType::Bmp: Bitmap_.SaveToFile(fileName); break;
        case TImageFileType::Tga: SaveTgaToFile(fileName, Pixels_.data(), Size_.Width, Size_.Height, TgaId_); break;
        case TImageFileType::Png: SavePngToFile(fileName, Pixels_.data(), Size_.Width, Size_.Height); break;
    }
}

}  // namespace qva
