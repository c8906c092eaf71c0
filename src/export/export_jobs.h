#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "archive/qva_file.h"
#include "export/export_names.h"
#include "export/picture_style.h"

namespace qva {

enum class TExportScope {
    // Every frame of each selected image; the image export's names.
    SelectedImages,
    // Each selected frame of one image; the frame export's names.
    SelectedFrames,
};

// One file of an export: frame `Frame` of image `Image`, whose frame table is `Table`.
struct TExportJob {
    std::int32_t Image = 0;
    std::int32_t Frame = 0;
    std::shared_ptr<const TFrameTable> Table;
};

// Whether row `index` (an image row or a frame row, by scope) is selected. Asked when the list
// reaches the row, not beforehand, so marks changed during an export count.
using TSelectionQuery = std::function<bool(std::int32_t index)>;

// The files an export writes, enumerated as they are needed: nothing per file is held, and a
// file's name is made only when it is asked for. Rows come in ascending order; empty image slots
// and images without frames give nothing. Reads frame tables through the archive's cache and
// never moves its current image.
class TExportJobList {
public:
    // Every frame of each image whose row is selected.
    static TExportJobList SelectedImages(const TQvaFile& archive, TImageFileType type, std::string prefix,
                                         TSelectionQuery isSelected);
    // Each selected frame of `image`.
    static TExportJobList SelectedFrames(const TQvaFile& archive, std::int32_t image, TImageFileType type,
                                         std::string prefix, TSelectionQuery isSelected);

    // The next file; false after the last. Throws StreamReadError when the frame table of an
    // image to export ran past the end of the file.
    bool Next(TExportJob& job);
    // The file the job is saved as.
    std::string FileName(const TExportJob& job) const;
    // How many files the list gives, counted by walking the frame tables of every selected row
    // now; throws as Next does. Leaves the list where it was.
    std::size_t Count() const;

    const TQvaFile& Archive() const { return *Archive_; }
    TImageFileType Type() const { return Type_; }
    // How the files' pictures are made; the default is each frame's own rectangle in full range.
    const TPictureStyle& Style() const { return Style_; }
    void SetStyle(const TPictureStyle& style) { Style_ = style; }

private:
    TExportJobList(const TQvaFile& archive, TExportScope scope, std::int32_t image, TImageFileType type,
                   std::string prefix, TSelectionQuery isSelected);
    // The table of an image to export; throws for a table that ran short.
    std::shared_ptr<const TFrameTable> TableOf(std::int32_t image) const;

    const TQvaFile* Archive_;
    TExportScope Scope_;
    TImageFileType Type_;
    TPictureStyle Style_;
    std::string Prefix_;
    TSelectionQuery IsSelected_;
    std::int32_t Image_;   // the image being enumerated
    std::int32_t Frame_ = 0;  // the next frame of it
    std::shared_ptr<const TFrameTable> Table_;  // its table, once its row was found selected
};

}  // namespace qva
