// The preview pane: the selected frame drawn on the background colour with the tint colour,
// the two colour commands and the copy to the clipboard.
#include <QClipboard>
#include <QGuiApplication>
#include <QScrollArea>
#include <QScrollBar>

#include "viewer/form_main.h"
#include "viewer/preview_image.h"
#include "viewer/virtual_list.h"
#include "viewer/window_texts.h"

namespace qva {

// Playback stops first, so that Timer1 does not go on stepping a source that has just been reset.
void TFormMain::ClearPreview() {
    StopPlayback();
    PreviewSource = {};
    Preview.Clear();
    RefreshPreview();
}

void TFormMain::ShowFrame(int row) {
    ClearPreview();
    if (CurrentArchive == nullptr) return;
    ScrollBox1->horizontalScrollBar()->setValue(0);
    ScrollBox1->verticalScrollBar()->setValue(0);
    const std::shared_ptr<const TFrameTable>& table = ShownFrameTable();
    // Without a header for the row the pane stays as ClearPreview left it, with no source set.
    if (table->FrameHeader(row) == nullptr) return;
    // The frame starts unaligned; PreparePlayback switches Aligned on when playing or stepping
    // begins.
    PreviewSource = {TPreviewSource::TKind::Frame, CurrentArchive, ShownFrameImage(), table, false, row};
    DrawPreview();
}

// Draws whatever PreviewSource names; with neither a frame nor a composite it only refreshes the
// pane. TintColor goes to single frames alone, while BGColor and ShowReference reach both kinds
// through `options`.
void TFormMain::DrawPreview() {
    const TPictureOptions options{BGColor, ShowReference};
    const TPreviewSource& source = PreviewSource;
    // Frames drawn before an error stay on the canvas and are shown.
    try {
        if (source.Kind == TPreviewSource::TKind::Frame) {
            DrawFramePicture(*source.Archive, source.Image, *source.Table, source.Index, source.Aligned, TintColor,
                             options, Preview);
        } else if (source.Kind == TPreviewSource::TKind::Composite) {
            DrawCompositePicture(CompositeBounds(), SelectedLayers(), source.Index, options, Preview);
        }
    } catch (...) {
        RefreshPreview();
        // Passed on so that the caller can react: Timer1Timer stops the playback on it.
        throw;
    }
    RefreshPreview();
}

// Image1 gets its picture before ApplyZoom sizes it; no anchor is given, since no pointer position
// is involved.
void TFormMain::RefreshPreview() {
    Image1->ShowPicture(Preview);
    ApplyZoom(std::nullopt);
    UpdateViewControls();
}

void TFormMain::miBGColorClick() {
    ColorDialog1.Color = BGColor;
    if (ColorDialog1.Execute(*Dialogs_)) {
        BGColor = ColorDialog1.Color;
        // Set here as well because ReshowSelectedFrame does nothing when no frame row is selected.
        Preview.Bitmap.SetFillColor(BGColor);
        ReshowSelectedFrame();
    }
    SetStatusText(kReadyText);
}

void TFormMain::miChooseColorClick() {
    ColorDialog1.Color = TintColor;
    if (ColorDialog1.Execute(*Dialogs_)) {
        TintColor = ColorDialog1.Color;
        ReshowSelectedFrame();
    }
    SetStatusText(kReadyText);
}

// Goes through the list's selection handler instead of DrawPreview; with several rows selected the
// first is used, and a negative row means none.
void TFormMain::ReshowSelectedFrame() {
    const int row = ListView3->FirstSelected();
    if (row >= 0) ListView3SelectItem(row, true);
}

void TFormMain::miCopyImageClick() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Cleared even when the preview is empty, so copying then leaves an empty clipboard instead of
    // its former content.
    clipboard->clear();
    if (!Preview.Empty()) clipboard->setImage(ToQImage(Preview.Bitmap));
    SetStatusText(kReadyText);
}

}  // namespace qva
