#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QWidget>

#include "archive/qva_file.h"
#include "imagefile/bitmap16.h"
#include "layers/composite.h"
#include "layers/composite_export.h"
#include "layers/layer.h"
#include "viewer/dialogs.h"
#include "export/export_loop.h"
#include "export/list_texts.h"
#include "viewer/popup_menu.h"
#include "viewer/preview_image.h"
#include "viewer/splitter.h"
#include "viewer/virtual_list.h"

class QAction;
class QFrame;
class QLabel;
class QScrollArea;
class QStatusBar;

namespace qva {

// The main window. Its state, controls and handlers are public, as the window's other
// handler files (browsing, preview, exports, layers) and the tests work on them directly.
class TFormMain : public QWidget {
public:
    // `dialogs` answers every dialog and message box; Qt's own dialogs when null.
    explicit TFormMain(std::unique_ptr<TDialogs> dialogs = nullptr, QWidget* parent = nullptr);
    ~TFormMain() override;

    // ---- Window state
    TQvaFile* CurrentArchive = nullptr;
    std::vector<std::unique_ptr<TQvaFile>> Archives;
    std::uint32_t BGColor = 0xFFFFFF;
    std::uint32_t TintColor = 0xFFFFFF;
    bool FrameListStale = false;
    // The archive and image the frame list's rows were built for; the frame-row commands make
    // that image current again, since exports and compositions move the archive's current image.
    const TQvaFile* FrameListArchive = nullptr;
    std::int32_t FrameListImage = -1;
    // An export is writing files; nothing may close an archive or the window meanwhile.
    bool ExportRunning = false;

    // ---- Controls
    TSplitter* PanelMain = nullptr;  // the four columns; its bars are Splitter2 and Splitter6
    TSplitter* PanelList = nullptr;  // bars Splitter1 and Splitter3
    TSplitter* PanelConvert = nullptr;  // bar Splitter5
    QFrame* PanelFile = nullptr;
    QFrame* PanelImage = nullptr;
    QFrame* PanelFrame = nullptr;
    QFrame* Panel4 = nullptr;
    QFrame* Panel2 = nullptr;
    QFrame* PanelView = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label6 = nullptr;
    TVirtualList* ListView1 = nullptr;
    TVirtualList* ListView2 = nullptr;
    TVirtualList* ListView3 = nullptr;
    TVirtualList* ListView4 = nullptr;
    TVirtualList* ListView5 = nullptr;
    QScrollArea* ScrollBox1 = nullptr;
    TPreviewImage* Image1 = nullptr;
    TBitmap16 PreviewBitmap;  // the picture Image1 shows
    QStatusBar* StatusBar1 = nullptr;
    QLabel* StatusText1 = nullptr;

    TPopupMenu* PopupMenu1 = nullptr;
    QAction* miOpenQVA = nullptr;
    QAction* miCloseQVA = nullptr;
    QAction* miCloseAllQVA = nullptr;
    TPopupMenu* PopupMenu2 = nullptr;
    QAction* miAddQVAImage = nullptr;
    QAction* miSaveQVAImage = nullptr;
    QAction* miSaveQVAImageAsTGA = nullptr;
    TPopupMenu* PopupMenu3 = nullptr;
    QAction* miAddQVAFrame = nullptr;
    QAction* miSaveQVAFrame = nullptr;
    QAction* miSaveQVAFrameAsTGA = nullptr;
    TPopupMenu* PopupMenu4 = nullptr;
    QAction* miAddCImage = nullptr;
    QAction* miDeleteCImage = nullptr;
    QAction* miDeleteAllCImage = nullptr;
    QAction* miSaveCImageAsBMP = nullptr;
    QAction* miSaveCImageAsTGA = nullptr;
    QAction* miColoration = nullptr;
    QAction* miSaveCImage = nullptr;
    TPopupMenu* PopupMenu5 = nullptr;
    QAction* miDeleteImage = nullptr;
    QAction* miDeleteFrame = nullptr;
    QAction* miDeleteAllFrame = nullptr;
    TPopupMenu* PopupMenu6 = nullptr;
    QAction* miCopyImage = nullptr;
    QAction* miBGColor = nullptr;
    QAction* miChooseColor = nullptr;

    TOpenDialog OpenDialog1;
    TSaveDialog SaveDialog1;
    TColorDialog ColorDialog1;

    // ---- Start-up and shut-down
    void FormCreate();
    void FormDestroy();

    // ---- Archive, image and frame lists
    void PopupMenu1Popup();
    void PopupMenu2Popup();
    void PopupMenu3Popup();
    void miOpenQVAClick();
    void miCloseQVAClick();
    void miCloseAllQVAClick();
    // Opens the files as "打开" does once its dialog is confirmed (command line, drops).
    void OpenArchives(const std::vector<std::string>& files);
    TRowTexts ListView1Data(int row);
    TRowTexts ListView2Data(int row);
    TRowTexts ListView3Data(int row);
    void ListView1SelectItem(int row, bool selected);
    void ListView2SelectItem(int row, bool selected);
    void ListView3SelectItem(int row, bool selected);
    // Makes the image the frame list was built for current again, when it belongs to
    // CurrentArchive, so that the frame rows' marks address that image's frames.
    void SelectFrameListImage();

    // ---- Preview pane
    void ShowFrame(int row);
    void ClearPreview();
    // Shows what PreviewBitmap holds now.
    void RefreshPreview();
    void miBGColorClick();
    void miChooseColorClick();
    void miCopyImageClick();

    // ---- Exports of archive images and frames
    void miSaveQVAImageClick();
    void miSaveQVAImageAsTGAClick();
    void miSaveQVAFrameClick();
    void miSaveQVAFrameAsTGAClick();
    // The common frame of the four: the save dialog, the export, the status text.
    void ExportArchiveFrames(TExportScope scope, TImageFileType type);
    // Writes the export's files under a progress window that holds other commands off; Cancel
    // stops it after the file being written.
    void WriteExportFiles(TQvaFile& archive, TExportScope scope, TImageFileType type, const std::string& prefix,
                          const TVirtualList& rows);

    // ---- Layers and composites (layers/form_layers.cpp)
    TLayerList Layers;
    TMyImage* CurrentLayer = nullptr;
    std::int32_t LayerCounter = 1;
    bool Dragging = false;
    std::int32_t DragIndex = 0;
    std::int32_t MaxLayerCount = -1;
    std::int32_t CompositeLeft = TCompositeBounds::kStart;
    std::int32_t CompositeTop = TCompositeBounds::kStart;
    std::int32_t CompositeWidth = 0;
    std::int32_t CompositeHeight = 0;
    std::string RangeText;

    void BuildLayerHandlers();
    void FormCreateLayers();
    void AddLayer(const std::string& name);
    void PopupMenu4Popup();
    void miAddCImageClick();
    void miDeleteCImageClick();
    void miDeleteAllCImageClick();
    TRowTexts ListView4Data(int row);
    void ListView4SelectItem(int row, bool selected);
    void ListView4Edited(int row, const QString& text);
    void ListView4MouseDown(Qt::MouseButton button, QPoint position);
    bool ListView4MouseMove(QPoint position);
    void ListView4MouseUp(Qt::MouseButton button, QPoint position);
    std::vector<TMyImage*> SelectedLayers() const;
    void PopupMenu5Popup();
    void miAddQVAImageClick();
    void miAddQVAFrameClick();
    void miDeleteImageClick();  // adds a range of images, whatever its name says
    void miDeleteFrameClick();
    void miDeleteAllFrameClick();
    TRowTexts ListView5Data(int row);
    void UpdateCompositeList();
    // Closing an archive: its entries stay in their layers without an archive.
    void DetachLayersFrom(const TQvaFile* archive);
    void ListView5SelectItem(int row, bool selected);
    void miColorationClick();
    void miSaveCImageAsBMPClick();
    void miSaveCImageAsTGAClick();
    void miSaveCImageClick();
    // The per-layer exports: one save dialog per selected layer with entries.
    void SaveLayerComposites(TImageFileType type);
    TCompositeExportResult WriteLayerComposite(const TMyImage& layer, TImageFileType type, const std::string& stem);

    // ---- Status bar, dialogs, event handling
    void SetStatusText(const std::string& text);
    std::string StatusText() const;
    TDialogs& Dialogs() { return *Dialogs_; }
    // Runs an event handler; an error ends it and is shown in the error box, and the program
    // goes on.
    void RunGuarded(const std::function<void()>& handler);
    template <class Handler>
    auto Guarded(Handler handler) {
        return [this, handler](auto&&... arguments) { RunGuarded([&] { handler(arguments...); }); };
    }
    void ProcessPendingEvents();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void BuildLayout();
    void BuildLists();
    void BuildMenus();
    void DestroyArchive(std::size_t index);
    void ShowHint(const QString& hint);
    void EndHint();

    std::unique_ptr<TDialogs> Dialogs_;
    bool Centred_ = false;
    bool ShowingHint_ = false;
    QString TextBeforeHint_;
};

}  // namespace qva
