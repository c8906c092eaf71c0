#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QWidget>

#include "export/export_jobs.h"
#include "export/list_texts.h"
#include "layers/composite_export.h"
#include "viewer/dialogs.h"
#include "viewer/form_state.h"

class QAction;
class QFrame;
class QLabel;
class QScrollArea;
class QStatusBar;

namespace qva {

class TPopupMenu;
class TPreviewImage;
class TSplitter;
class TVirtualList;

// The main window. Every user action reaches it as a Qt event (a menu command, a list click, a
// mouse or key event, a drop) and is handled by a short handler that calls the Qt-free core.
//
// Key to the controls. Each carries its name as its object name, so tests and tools find it in
// the window's object tree; menu items carry theirs (miOpenQVA, ...) the same way.
//   PanelMain      the four columns, left to right: PanelList, Splitter2, PanelConvert,
//                  Splitter6, PanelView
//   PanelList      left column: PanelFile, Splitter1, PanelImage, Splitter3, PanelFrame
//   PanelFile      Label1 "QVA 文件" over ListView1, the open archives; menu PopupMenu1
//   PanelImage     Label2 "QVA 图象" over ListView2, the images of CurrentArchive; PopupMenu2
//   PanelFrame     Label3 "QVA 帧" over ListView3, the frames of the image last selected; PopupMenu3
//   PanelConvert   second column: Panel4, Splitter5, Panel2
//   Panel4         Label6 "图象层" over ListView4, the layers; PopupMenu4
//   Panel2         Label4 "合成帧" over ListView5, the composite frames of CurrentLayer; PopupMenu5
//   PanelView      the preview: ScrollBox1, a scrolling area holding the picture Image1;
//                  PopupMenu6 on both
//   StatusBar1     one text (StatusText1): menu hints, export progress, "就绪"
//   OpenDialog1, SaveDialog1, ColorDialog1   the dialogs, answered through TDialogs;
//   OpenDialog2, SaveDialog2   those of project files, which keep their own folder
class TFormMain : public QWidget, private TFormState {
public:
    // `dialogs` answers every dialog and message box; Qt's own dialogs when null.
    explicit TFormMain(std::unique_ptr<TDialogs> dialogs = nullptr, QWidget* parent = nullptr);
    ~TFormMain() override;

    // The window's state, to read.
    const TFormState& State() const { return *this; }
    std::string StatusText() const;
    // Opens the files as "打开" does once its dialog is confirmed (the command line, drops).
    void OpenFiles(const std::vector<std::string>& files);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // ---- Construction (form_main.cpp)
    void BuildLists();
    void BuildMenus();
    void BuildLayout();
    TPopupMenu* BuildMenu(const char* name, std::vector<QWidget*> owners, void (TFormMain::*onPopup)());
    QAction* AddMenuItem(TPopupMenu* menu, const char* name, const char* caption, const char* hint,
                         void (TFormMain::*onClick)());

    // ---- Start-up and shut-down
    void FormCreate();
    void FormDestroy();

    // ---- Archive, image and frame lists (form_browse.cpp)
    void PopupMenu1Popup();
    void PopupMenu2Popup();
    void PopupMenu3Popup();
    void miOpenQVAClick();
    void miCloseQVAClick();
    void miCloseAllQVAClick();
    void OpenArchives(const std::vector<std::string>& files);
    // Shows the archive list anew after archives were opened, the first one selected.
    void ShowOpenedArchives();
    void DestroyArchive(std::size_t index);
    TRowTexts ListView1Data(int row);
    TRowTexts ListView2Data(int row);
    TRowTexts ListView3Data(int row);
    void ListView1SelectItem(int row, bool selected);
    void ListView2SelectItem(int row, bool selected);
    void ListView3SelectItem(int row, bool selected);
    // Makes the image the frame list was built for current again, when it belongs to
    // CurrentArchive, so that the frame rows' marks address that image's frames.
    void SelectFrameListImage();
    // The table whose frames the frame list shows: FrameListTable while it belongs to
    // CurrentArchive, else CurrentArchive's current image's (empty without an archive).
    const TFrameTable& ShownFrameTable() const;

    // ---- Preview pane (form_preview.cpp)
    void ShowFrame(int row);
    void ClearPreview();
    void RefreshPreview();  // shows what PreviewBitmap holds now
    void miBGColorClick();
    void miChooseColorClick();
    void miCopyImageClick();
    // Runs the frame selection for the frame list's first selected row, if any.
    void ReshowSelectedFrame();

    // ---- Exports of archive images and frames (form_export.cpp)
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

    // ---- Layers (form_layers.cpp)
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
    // True while a drag takes the move, so that the list does not extend its selection.
    bool ListView4MouseMove(QPoint position);
    void ListView4MouseUp(Qt::MouseButton button, QPoint position);
    // One auto-scroll step of a drag whose pointer lies above or below the visible rows.
    void ScrollLayerListTowards(QPoint position);
    // Moves every selected layer by `delta` rows, or none when one would leave the list.
    bool MoveSelectedLayers(int delta);
    std::vector<TMyImage*> SelectedLayers() const;

    // ---- Composite frame list, composition and composite exports (form_layers.cpp)
    void PopupMenu5Popup();
    void miAddQVAImageClick();
    void miAddQVAFrameClick();
    void miDeleteImageClick();  // adds a range of images, whatever its name says
    void miDeleteFrameClick();
    void miDeleteAllFrameClick();
    TRowTexts ListView5Data(int row);
    void UpdateCompositeList();
    void SetCompositeBounds(const TCompositeBounds& bounds);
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

    // ---- Project files (form_project.cpp)
    void miOpenProjectClick();
    void miSaveProjectClick();
    // Replaces the layers with those of the project file, opening the archives it needs that are
    // not open yet; says in one message what the archives no longer hold.
    void OpenProject(const std::string& path);
    void ShowProjectLayers(TLayerList layers, const std::vector<bool>& selected);

    // ---- Status bar, dialogs, event handling (form_main.cpp)
    void SetStatusText(const std::string& text);
    void ShowHint(const QString& hint);
    void EndHint();
    // Runs an event handler; an error ends it and is shown in the error box, and the program
    // goes on.
    void RunGuarded(const std::function<void()>& handler);
    template <class Handler>
    auto Guarded(Handler handler) {
        return [this, handler](auto&&... arguments) { RunGuarded([&] { handler(arguments...); }); };
    }
    void ProcessPendingEvents();

    // ---- Controls (see the key above)
    TSplitter* PanelMain = nullptr;
    TSplitter* PanelList = nullptr;
    TSplitter* PanelConvert = nullptr;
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
    QAction* miOpenProject = nullptr;
    QAction* miSaveProject = nullptr;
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
    TOpenDialog OpenDialog2;
    TSaveDialog SaveDialog2;

    std::unique_ptr<TDialogs> Dialogs_;
    bool Centred_ = false;
    bool ShowingHint_ = false;
    QString TextBeforeHint_;
};

}  // namespace qva
