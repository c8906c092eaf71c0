/*
 * Turns a selection of rows into a stream of frames to save, keeping just a cursor (Image_,
 * Frame_, Table_) between calls. Next moves that cursor; FileName and Count leave it alone. Next
 * and Count both get tables through TableOf, so a table that ran short throws from either. Nothing
 * here locks, so threads that share a list must take turns calling Next.
 */
#include "export/export_jobs.h"

#include "archive/errors.h"

namespace qva {

TExportJobList::TExportJobList(const TQvaFile& archive, TExportScope scope, std::int32_t image, TImageFileType type,
                               std::string prefix, TSelectionQuery isSelected)
    : Archive_(&archive),
      Scope_(scope),
      Type_(type),
      Prefix_(std::move(prefix)),
      IsSelected_(std::move(isSelected)),
      Image_(image) {}

TExportJobList TExportJobList::SelectedImages(const TQvaFile& archive, TImageFileType type, std::string prefix,
                                              TSelectionQuery isSelected) {
    return TExportJobList(archive, TExportScope::SelectedImages, 0, type, std::move(prefix), std::move(isSelected));
}

TExportJobList TExportJobList::SelectedFrames(const TQvaFile& archive, std::int32_t image, TImageFileType type,
                                              std::string prefix, TSelectionQuery isSelected) {
    return TExportJobList(archive, TExportScope::SelectedFrames, image, type, std::move(prefix),
                          std::move(isSelected));
}

// A null table becomes the empty one, so callers can ask for FrameCount without a null check.
std::shared_ptr<const TFrameTable> TExportJobList::TableOf(std::int32_t image) const {
    std::shared_ptr<const TFrameTable> table = Archive_->FrameTable(image);
    if (table == nullptr) return EmptyFrameTable();
    if (table->RanShort()) throw StreamReadError();
    return table;
}

// The cursor moves past a frame before that frame is returned, so the following call starts at the
// next one. If TableOf throws, the cursor stays on that image and another call tries it again.
bool TExportJobList::Next(TExportJob& job) {
    if (Scope_ == TExportScope::SelectedFrames) {
        if (Table_ == nullptr) Table_ = TableOf(Image_);
        for (; Frame_ < Table_->FrameCount(); ++Frame_) {
            if (!IsSelected_(Frame_)) continue;
            job = {Image_, Frame_++, Table_};
            return true;
        }
        return false;
    }
    // Frame_ and Table_ are reset together with Image_, so a non-null Table_ means this image was
    // already found selected and its row is not asked about again. With 3 frames, three calls give
    // 0, 1 and 2; the fourth finds Frame_ at 3 and moves on.
    for (; Image_ < Archive_->GetImageCount(); ++Image_, Frame_ = 0, Table_ = nullptr) {
        if (Table_ == nullptr) {
            // Asked before the table is fetched, so a short table in an unselected image does not
            // throw.
            if (!IsSelected_(Image_)) continue;
            Table_ = TableOf(Image_);
        }
        if (Frame_ < Table_->FrameCount()) {
            job = {Image_, Frame_++, Table_};
            return true;
        }
    }
    return false;
}

// Padding follows the image's whole frame count, not the number selected: frame 3 of 12 is written
// 03 even when exported alone.
std::string TExportJobList::FileName(const TExportJob& job) const {
    const std::int64_t frameCount = job.Table->FrameCount();
    if (Scope_ == TExportScope::SelectedFrames) return FrameExportFileName(Prefix_, job.Image, frameCount, job.Frame, Type_);
    return ImageExportFileName(Prefix_, Archive_->GetImageCount(), job.Image, frameCount, job.Frame, Type_);
}

// Counts from row 0 with its own loops, so files Next has already given are included. Marks
// changed afterwards can make Next give a different number.
std::size_t TExportJobList::Count() const {
    std::size_t count = 0;
    if (Scope_ == TExportScope::SelectedFrames) {
        const std::shared_ptr<const TFrameTable> table = TableOf(Image_);
        for (std::int32_t frame = 0; frame < table->FrameCount(); ++frame) count += IsSelected_(frame) ? 1 : 0;
        return count;
    }
    for (std::int32_t image = 0; image < Archive_->GetImageCount(); ++image) {
        if (IsSelected_(image)) count += TableOf(image)->FrameCount();
    }
    return count;
}

}  // namespace qva
