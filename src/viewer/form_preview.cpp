// The preview pane: the selected frame drawn on the background colour with the tint colour,
// the two colour commands and the copy to the clipboard.
#include <QClipboard>
#include <QGuiApplication>
#include <QScrollArea>
#include <QScrollBar>

#include "export/export_frame.h"
#include "viewer/form_main.h"
#include "viewer/preview_image.h"
#include "viewer/virtual_list.h"
#include "viewer/window_texts.h"

namespace qva {

void TFormMain::ClearPreview() {
    PreviewBitmap.Clear();
    RefreshPreview();
}

void TFormMain::RefreshPreview() { Image1->ShowBitmap(PreviewBitmap); }

void TFormMain::ShowFrame(int row) {
    ClearPreview();
    if (CurrentArchive == nullptr) return;
    ScrollBox1->horizontalScrollBar()->setValue(0);
    ScrollBox1->verticalScrollBar()->setValue(0);
    const TFrameTable& table = ShownFrameTable();
    const TQvaFrameHeader* frame = table.FrameHeader(row);
    if (frame == nullptr) return;
    Image1->resize(std::max<int>(frame->Width, 0), std::max<int>(frame->Height, 0));
    DrawFrame16(CurrentArchive->Reader(), table, row, TExportColors{BGColor, TintColor}, PreviewBitmap,
                DescribeFrame(FrameListImage, row));
    RefreshPreview();
}

void TFormMain::miBGColorClick() {
    ColorDialog1.Color = BGColor;
    if (ColorDialog1.Execute(*Dialogs_)) {
        BGColor = ColorDialog1.Color;
        PreviewBitmap.SetFillColor(BGColor);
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

void TFormMain::ReshowSelectedFrame() {
    const int row = ListView3->FirstSelected();
    if (row >= 0) ListView3SelectItem(row, true);
}

void TFormMain::miCopyImageClick() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    if (!PreviewBitmap.Empty()) clipboard->setImage(ToQImage(PreviewBitmap));
    SetStatusText(kReadyText);
}

}  // namespace qva
