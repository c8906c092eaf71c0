// Playback: the frames of the frame list's image, or the composite rows, one after another on one
// canvas so that the sprite keeps its place; stepping frame by frame; the rate.
#include <QAction>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTimer>

#include "export/preview_geometry.h"
#include "viewer/form_main.h"
#include "viewer/set_on_exit.h"
#include "viewer/virtual_list.h"

namespace qva {
namespace {

// Frames whose header the frame table knows: the walk reads them from the first on.
std::int32_t KnownFrames(const TFrameTable& table) {
    std::int32_t known = 0;
    while (known < table.FrameCount() && table.KnownFrameHeader(known) != nullptr) ++known;
    return known;
}

}  // namespace

void TFormMain::miPlayClick() {
    if (Playing) {
        StopPlayback();
        SelectShownRow();
    } else if (PreparePlayback()) {
        DrawPreview();
        Playing = true;
        Timer1->start(FrameIntervalMs(PlaybackRate));
    }
    UpdateViewControls();
}

void TFormMain::miPriorFrameClick() { StepPlayback(-1); }
void TFormMain::miNextFrameClick() { StepPlayback(1); }
void TFormMain::miFasterClick() { SpinEdit1->stepUp(); }
void TFormMain::miSlowerClick() { SpinEdit1->stepDown(); }

void TFormMain::SpinEdit1Change(int framesPerSecond) {
    PlaybackRate = ClampRate(framesPerSecond);
    Timer1->setInterval(FrameIntervalMs(PlaybackRate));
}

// An error stops the playback before its box is shown, so that it is shown once.
void TFormMain::Timer1Timer() {
    const std::int32_t length = PlaybackLength();
    if (length == 0) {  // the layers went away under it
        StopPlayback();
        return;
    }
    PreviewSource.Index = StepFrame(PreviewSource.Index, 1, length);
    try {
        DrawPreview();
    } catch (...) {
        StopPlayback();
        throw;
    }
}

bool TFormMain::PreparePlayback() {
    if (PreviewSource.Kind == TPreviewSource::TKind::Composite) return PlaybackLength() > 0;
    if (PreviewSource.Kind != TPreviewSource::TKind::Frame) {
        // Nothing on show: the frames of the frame list's image, from its first selected one.
        if (CurrentArchive == nullptr || ListView3->RowCount() == 0) return false;
        PreviewSource = {TPreviewSource::TKind::Frame, CurrentArchive, ShownFrameImage(), ShownFrameTable(), false,
                         std::max(ListView3->FirstSelected(), 0)};
    }
    if (!PreviewSource.Aligned) {
        // Later frames are drawn where this one is: the view keeps its place on the larger canvas.
        PreviewSource.Aligned = true;
        ScrollBox1->horizontalScrollBar()->setValue(0);
        ScrollBox1->verticalScrollBar()->setValue(0);
    }
    return PlaybackLength() > 0;
}

std::int32_t TFormMain::PlaybackLength() const {
    switch (PreviewSource.Kind) {
        case TPreviewSource::TKind::Frame: return KnownFrames(*PreviewSource.Table);
        case TPreviewSource::TKind::Composite: return CurrentLayer != nullptr ? CurrentLayer->Count() : 0;
        case TPreviewSource::TKind::Nothing: break;
    }
    return 0;
}

void TFormMain::StepPlayback(int delta) {
    StopPlayback();
    if (!PreparePlayback()) return;
    PreviewSource.Index = StepFrame(PreviewSource.Index, delta, PlaybackLength());
    DrawPreview();
    SelectShownRow();
}

void TFormMain::SelectShownRow() {
    TVirtualList* list = nullptr;
    if (PreviewSource.Kind == TPreviewSource::TKind::Composite) {
        list = ListView5;
    } else if (PreviewSource.Kind == TPreviewSource::TKind::Frame && PreviewSource.Archive == CurrentArchive &&
               PreviewSource.Table == ShownFrameTable()) {
        list = ListView3;
    }
    if (list == nullptr || PreviewSource.Index >= list->RowCount()) return;
    std::vector<bool> marks(static_cast<std::size_t>(list->RowCount()), false);
    marks[static_cast<std::size_t>(PreviewSource.Index)] = true;
    const TSetOnExit endSelecting(SelectingShownRow_, false);
    SelectingShownRow_ = true;
    list->SetSelectionMarks(marks);
    list->SetFocused(PreviewSource.Index);
    list->scrollTo(list->model()->index(PreviewSource.Index, 0));
}

void TFormMain::StopPlayback() {
    Playing = false;
    Timer1->stop();
    UpdateViewControls();
}

}  // namespace qva
