#include "export/archive_pictures.h"

#include "archive/picture_budget.h"
#include "decode/frame_payload.h"
#include "decode/full_range.h"
#include "decode/render.h"
#include "export/export_frame.h"

namespace qva {

namespace {

// What drawing one picture needs: its frame and the canvas the frame goes on.
struct TFramePicture {
    std::shared_ptr<const TFrameTable> Table;
    std::int32_t Frame = 0;
    TAlignedCanvas Canvas;
};

class TArchiveDrawer : public TPictureDrawer {
public:
    TArchiveDrawer(const TQvaFile& archive, const std::shared_ptr<const std::vector<TFramePicture>>& frames,
                   TColourRange range)
        : Reader_(archive.NewReader()), Frames_(frames), Range_(range) {}

    void Draw(std::size_t index, std::vector<std::uint8_t>& storage) override {
        std::uint8_t* pixels = storage.data();
        const TFramePicture& picture = Frames_->at(index);
        const TQvaFrameHeader* header = picture.Table->FrameHeader(picture.Frame);
        if (header == nullptr || !picture.Canvas.Holds(*header)) return;
        const std::size_t pitch = 4 * static_cast<std::size_t>(picture.Canvas.Width);
        const TCanvasPoint at = picture.Canvas.FrameOffset(*header);
        RenderFrame32(*Reader_, *picture.Table, picture.Frame,
                      pixels + static_cast<std::size_t>(at.Y) * pitch + 4 * static_cast<std::size_t>(at.X),
                      static_cast<std::int32_t>(pitch));
        if (Range_ == TColourRange::Full) {
            ToShownColours(picture.Table->Format(), pixels, static_cast<std::size_t>(picture.Canvas.PixelCount()));
        }
    }

private:
    std::unique_ptr<TReadStream> Reader_;
    std::shared_ptr<const std::vector<TFramePicture>> Frames_;
    TColourRange Range_;
};

}  // namespace

TPictureSet ArchivePictures(TExportJobList jobs) {
    const TQvaFile& archive = jobs.Archive();
    const TPictureStyle style = jobs.Style();
    auto frames = std::make_shared<std::vector<TFramePicture>>();
    TPictureSet set;
    set.Archive = FileNamePart(archive.FileName());
    set.Style = style;
    std::shared_ptr<const TFrameTable> groupTable;
    std::int32_t groupImage = -1;
    TAlignedCanvas imageCanvas;
    TExportJob job;
    while (jobs.Next(job)) {
        if (job.Image != groupImage) {
            groupImage = job.Image;
            set.GroupNames.push_back("image " + std::to_string(job.Image));
        }
        if (style.Canvas == TCanvasMode::Image && job.Table != groupTable) {
            imageCanvas = AlignFrames(*job.Table);
            groupTable = job.Table;
        }
        const TQvaFrameHeader* header = job.Table->FrameHeader(job.Frame);
        const TAlignedCanvas canvas = style.Canvas == TCanvasMode::Image ? imageCanvas
                                      : header != nullptr             ? FrameCanvas(*header)
                                                                      : TAlignedCanvas{};
        // Refused here, by the frame's own name, before anything is drawn: one picture too large
        // fails the whole sheet or animation.
        CheckPictureSize(CanvasPictureName(style.Canvas, job.Image, job.Frame), canvas.Width, canvas.Height);
        set.Pictures.push_back({SheetFrameName(archive.GetImageCount(), job.Image, job.Table->FrameCount(), job.Frame),
                                canvas.Width, canvas.Height, canvas.Reference,
                                static_cast<std::int32_t>(set.GroupNames.size()) - 1, job.Image, job.Frame});
        frames->push_back({job.Table, job.Frame, canvas});
    }
    // What decoding a frame reads whole is held beside its picture.
    set.Working = [&archive, frames](std::size_t index) {
        const TFramePicture& frame = (*frames)[index];
        return DecodeWorkingBytes(*frame.Table, frame.Frame, archive.FileSize());
    };
    set.NewDrawer = [&archive, frames, range = style.Range]() -> std::unique_ptr<TPictureDrawer> {
        return std::make_unique<TArchiveDrawer>(archive, frames, range);
    };
    return set;
}

}  // namespace qva
