#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QKeySequence>
#include <QList>
#include <QWidget>

#include "export/export_jobs.h"
#include "export/export_run.h"
#include "export/picture_set.h"
#include "export/list_texts.h"
#include "layers/composite_export.h"
#include "viewer/dialogs.h"
#include "viewer/form_state.h"
#include "viewer/layer_history.h"

class QAction;
class QFrame;
class QLabel;
class QMenu;
class QMenuBar;
class QScrollArea;
class QSpinBox;
class QStatusBar;
class QTimer;
class QToolBar;
class QToolButton;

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
//   MenuBar1       the menu 编辑 (miEdit): undo and redo of the layer changes
//   PanelMain      the four columns, left to right: PanelList, Splitter2, PanelConvert,
//                  Splitter6, PanelView
//   PanelList      left column: PanelFile, Splitter1, PanelImage, Splitter3, PanelFrame
//   PanelFile      Label1 "QVA 文件" over ListView1, the open archives; menu PopupMenu1
//   PanelImage     Label2 "QVA 图象" over ListView2, the images of CurrentArchive; PopupMenu2
//   PanelFrame     Label3 "QVA 帧" over ListView3, the frames of the image last selected; PopupMenu3
//   PanelConvert   second column: Panel4, Splitter5, Panel2
//   Panel4         Label6 "图象层" over ListView4, the layers; PopupMenu4
//   Panel2         Label4 "合成帧" over ListView5, the composite frames of CurrentLayer; PopupMenu5
//   PanelView      the preview: the tool strip ToolBar1 (play, frames, zoom ToolButton1, views)
//                  and ToolBar2 (rate SpinEdit1, frame counter Label8) over ScrollBox1, a scrolling area
//                  holding the picture Image1; PopupMenu6 on both; Timer1 plays
//   StatusBar1     StatusText1: menu hints, export progress, "就绪"; Label7 at its right end:
//                  the pixel under the pointer
//   OpenDialog1, SaveDialog1, ColorDialog1   the dialogs, answered through TDialogs;
//   OpenDialog2, SaveDialog2   those of project files, which keep their own folder;
//   OpenDialog3, SaveDialog3   a frame's new picture and an edited archive
class TFormMain : public QWidget, private TFormState {
public:
    // `dialogs` answers every dialog and message box; Qt's own dialogs when null.
    explicit TFormMain(std::unique_ptr<TDialogs> dialogs = nullptr, QWidget* parent = nullptr);
    ~TFormMain() override;

    // The window's state, to read.
    const TFormState& State() const { return *this; }
    std::string StatusText() const;
    // Opens the files as "打开" does once its dialog is confirmed (the command line, drops), and
    // the first project file among them (*.qvaproj) as "打开项目..." does.
    void OpenFiles(const std::vector<std::string>& files);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // ---- Construction (form_main.cpp)
    void BuildLists();
    void BuildMenus();
    void BuildViewMenu();
    void BuildEditMenu();
    void BuildLayout();
    QWidget* BuildPreviewPane();
    void BuildShortcuts();
    TPopupMenu* BuildMenu(const char* name, std::vector<QWidget*> owners, void (TFormMain::*onPopup)());
    QAction* AddMenuItem(TPopupMenu* menu, const char* name, const char* caption, const char* hint,
                         void (TFormMain::*onClick)());
    // Gives the item its keys, shown in its menu. Pressed while focus is in `scope` (the window
    // for a WindowShortcut), they choose it as the menu would: its menu's enabling rule first.
    void BindShortcut(QAction* item, const QList<QKeySequence>& keys, QWidget* scope, Qt::ShortcutContext context);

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
    void CloseAllArchives();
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
    // CurrentArchive, else CurrentArchive's current image's (empty without an archive), and the
    // index of its image.
    const std::shared_ptr<const TFrameTable>& ShownFrameTable() const;
    std::int32_t ShownFrameImage() const;

    // ---- Preview pane (form_preview.cpp)
    void ShowFrame(int row);
    void ClearPreview();
    // Draws PreviewSource again with the colours and view options of now, and shows it.
    void DrawPreview();
    void RefreshPreview();  // shows what Preview holds now, at the zoom of now
    void miBGColorClick();
    void miChooseColorClick();
    void miCopyImageClick();
    // Runs the frame selection for the frame list's first selected row, if any.
    void ReshowSelectedFrame();

    // ---- The preview's zoom, backgrounds and reference marker (form_view.cpp)
    void miZoomInClick();
    void miZoomOutClick();
    void miZoomFitClick();
    void miZoom100Click();
    void miZoom200Click();
    void miZoom400Click();
    void miZoom800Click();
    void SetZoom(double zoom, bool toFit);
    // Zooms one step in (direction > 0) or out, keeping the pixel under `anchor` (a point of
    // ScrollBox1's visible area; the middle of the picture in view when none) where it is.
    void StepZoomAt(int direction, std::optional<QPoint> anchor);
    // Sizes Image1 for the zoom of now, keeping the picture point under `anchor` in place.
    void ApplyZoom(std::optional<QPoint> anchor);
    double DevicePixelsPerPixel() const;
    void miCheckerboardClick();
    void miShowReferenceClick();
    // The pixel readout in the status bar, for the pixel under the pointer (none: cleared).
    void Image1PointerMove(std::optional<TCanvasPoint> pixel);
    // Menu checks, the zoom shown and the frame counter as the view is now.
    void UpdateViewControls();

    // ---- Playback (form_playback.cpp)
    void miPlayClick();
    void miPriorFrameClick();
    void miNextFrameClick();
    void miFasterClick();
    void miSlowerClick();
    void SpinEdit1Change(int framesPerSecond);
    void Timer1Timer();
    // Puts the preview on a canvas that plays without jumping: the image's aligned canvas for a
    // frame of the frame list, the composite canvas for a composite row. False when nothing plays.
    bool PreparePlayback();
    std::int32_t PlaybackLength() const;
    void StepPlayback(int delta);
    void StopPlayback();
    // The frame list, or the composite list, selects the row on show, so that the commands on
    // selected rows act on what the user sees; the picture stays on its playback canvas.
    void SelectShownRow();

    // ---- Exports of archive images and frames (form_export.cpp)
    void miSaveQVAImageClick();
    void miSaveQVAImageAsTGAClick();
    void miSaveQVAFrameClick();
    void miSaveQVAFrameAsTGAClick();
    // The common frame of the four: the save dialog, the export, the status text.
    void ExportArchiveFrames(TExportScope scope, TImageFileType type);
    // While an export runs: other commands are held off (ExportRunning); a preview larger than
    // kPreviewKeptDuringExports gives its storage up, so that it and the export's pictures stay
    // within the memory budget together, and is drawn again afterwards; a close of the window
    // stops the export after the file being written and closes the window once it has stopped.
    static constexpr std::int64_t kPreviewKeptDuringExports = std::int64_t{32} << 20;
    class TExportRun {
    public:
        explicit TExportRun(TFormMain& form);
        ~TExportRun();
        TExportRun(const TExportRun&) = delete;
        TExportRun& operator=(const TExportRun&) = delete;

    private:
        TFormMain& Form_;
        bool PreviewSetAside_;
    };
    // Writes the export's files under a progress window that holds other commands off; Cancel
    // stops it after the file being written. Returns how many files were written.
    std::size_t WriteExportFiles(TQvaFile& archive, TExportScope scope, TImageFileType type, const std::string& prefix,
                                 const TVirtualList& rows);
    // Throws the refusal that the error box shows when saving `path` would replace an open
    // archive or the open project, which the window goes on reading: only `saved` (an archive
    // saved over itself) and, with `savingProject`, the project may be saved over themselves.
    void RefuseReplacingOpenFiles(const std::string& path, const TQvaFile* saved = nullptr,
                                  bool savingProject = false) const;
    // A save's Writing callback (or none) that first refuses a file replacing an open one, and
    // keeps the file's name for NamingTheFileUnderWay.
    std::function<void(const std::string&)> RefusingOpenFiles(std::function<void(const std::string&)> writing);
    // Runs a save whose files are told to a RefusingOpenFiles callback: a write the disk refused
    // is named by the file it was writing (FileWriteError).
    void NamingTheFileUnderWay(const std::function<void()>& save);

    // ---- Sprite sheets and animations (form_pictures.cpp)
    void miSaveQVAImageAsSheetClick();
    void miSaveQVAImageAsAnimationClick();
    void miSaveCompositeAsSheetClick();
    void miSaveCompositeAsAnimationClick();
    // The frames of the selected images (or of `onlyImage` alone, when not negative) on `canvas`.
    TPictureSet SelectedImagePictures(std::int32_t onlyImage, TCanvasMode canvas) const;
    // Shows SaveDialog1 with `filter` and the proposed name; false (and "就绪") when cancelled.
    bool ChoosePictureFile(const char* filter, const std::string& proposed);
    // SaveDialog1 for a sheet, then its choices, proposed as qvatool sheet's defaults at the
    // playback rate; false (and "就绪") when either is cancelled.
    bool ChooseSheetFile(const std::string& proposed, TSheetChoices& choices);
    // The sheet of `set` under SaveDialog1's name with .png, and its JSON.
    void SavePictureSheet(const TPictureSet& set, const TSheetOptions& options);
    // Runs `save` under the progress window of `total` pictures, as WriteExportFiles runs its
    // files; returns what `save` returns, the number of files written.
    using TPictureSave = std::function<std::size_t(const TExportCallbacks&, TProgress& progress)>;
    std::size_t RunPictureExport(std::size_t total, const TPictureSave& save);

    // ---- Layers (form_layers.cpp)
    void FormCreateLayers();
    void AddLayer(const std::string& name);
    void PopupMenu4Popup();
    void miAddCImageClick();
    void miDeleteCImageClick();
    void miDeleteAllCImageClick();
    void DeleteAllLayers();
    TRowTexts ListView4Data(int row);
    void ListView4SelectItem(int row, bool selected);
    void ListView4DataStateChange();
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

    // ---- Undo and redo of the layer changes (form_layers.cpp)
    void miUndoClick();
    void miRedoClick();
    TLayerView LayerView() const;
    // Shows Layers as the view says: its rows selected and focused, the composite list rebuilt.
    void ShowLayerView(const TLayerView& view);
    // Keeps the step of a change done, and whether the layers are unsaved now.
    void Remember(std::unique_ptr<TLayerStep> step);
    // Layers are unsaved while they differ from those saved or opened, unless none is left.
    void UpdateLayersUnsaved();
    // Runs `add` on the current layer and remembers the entries it appended, also when an error
    // ended it part of the way.
    void AddEntries(const char* stepText, const std::function<void(TMyImage&)>& add);

    // ---- Composite frame list, composition and composite exports (form_layers.cpp)
    void PopupMenu5Popup();
    void miAddQVAImageClick();
    void miAddQVAFrameClick();
    void miDeleteImageClick();  // adds a range of images, whatever its name says
    void miDeleteFrameClick();
    void miDeleteAllFrameClick();
    TRowTexts ListView5Data(int row);
    void UpdateCompositeList();
    // Removes the marked entries of the current layer and remembers them.
    void RemoveEntries(const char* stepText, std::vector<bool> rows);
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
    // Counts the files it writes into `written`.
    TCompositeExportResult WriteLayerComposite(const TMyImage& layer, TImageFileType type, const std::string& stem,
                                               std::size_t& written);

    // ---- Edited archives: frames replaced from pictures, saved through the pack code (form_edit.cpp)
    void miReplaceQVAFrameClick();
    void miSaveQVAAsClick();
    // The save dialog of archives and the pack of `archive` with its edits; false when cancelled.
    bool SaveArchiveAs(TQvaFile& archive);
    // Before the edits of `archives` are lost: asks to save them, discard them or cancel. True
    // when the command may go on.
    bool AskToSaveArchives(const std::vector<TQvaFile*>& archives);
    std::vector<TQvaFile*> EditedArchives() const;

    // ---- Project files (form_project.cpp)
    void miOpenProjectClick();
    void miSaveProjectClick();
    // The save dialog of projects and the save; false when it was cancelled.
    bool SaveProjectAs();
    // Before unsaved layers are lost: asks to save them, discard them or cancel. True when the
    // command may go on (saved or discarded, or nothing unsaved).
    bool AskToSaveLayers();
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
    QMenuBar* MenuBar1 = nullptr;
    QMenu* miEdit = nullptr;
    QAction* miUndo = nullptr;
    QAction* miRedo = nullptr;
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
    QToolBar* ToolBar1 = nullptr;  // the preview's tool strip: play, frames, zoom, views
    QToolBar* ToolBar2 = nullptr;  // its second row: the rate and the frame counter
    QSpinBox* SpinEdit1 = nullptr;  // playback rate, frames per second
    QToolButton* ToolButton1 = nullptr;  // shows the zoom, opens the zoom menu miZoom
    QLabel* Label8 = nullptr;       // the frame shown while playing, "3 / 12"
    QScrollArea* ScrollBox1 = nullptr;
    TPreviewImage* Image1 = nullptr;
    QTimer* Timer1 = nullptr;  // playback
    QStatusBar* StatusBar1 = nullptr;
    QLabel* StatusText1 = nullptr;
    QLabel* Label7 = nullptr;  // the pixel under the pointer, at the status bar's right end

    TPopupMenu* PopupMenu1 = nullptr;
    QAction* miOpenQVA = nullptr;
    QAction* miCloseQVA = nullptr;
    QAction* miCloseAllQVA = nullptr;
    QAction* miSaveQVAAs = nullptr;
    TPopupMenu* PopupMenu2 = nullptr;
    QAction* miAddQVAImage = nullptr;
    QAction* miSaveQVAImage = nullptr;
    QAction* miSaveQVAImageAsTGA = nullptr;
    QAction* miSaveQVAImageAsSheet = nullptr;
    QAction* miSaveQVAImageAsAnimation = nullptr;
    TPopupMenu* PopupMenu3 = nullptr;
    QAction* miAddQVAFrame = nullptr;
    QAction* miSaveQVAFrame = nullptr;
    QAction* miSaveQVAFrameAsTGA = nullptr;
    QAction* miReplaceQVAFrame = nullptr;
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
    QAction* miSaveCompositeAsSheet = nullptr;
    QAction* miSaveCompositeAsAnimation = nullptr;
    TPopupMenu* PopupMenu6 = nullptr;
    QAction* miCopyImage = nullptr;
    QAction* miBGColor = nullptr;
    QAction* miChooseColor = nullptr;
    QAction* miPlay = nullptr;
    QAction* miPriorFrame = nullptr;
    QAction* miNextFrame = nullptr;
    TPopupMenu* miRate = nullptr;
    QAction* miFaster = nullptr;
    QAction* miSlower = nullptr;
    TPopupMenu* miZoom = nullptr;
    QAction* miZoomIn = nullptr;
    QAction* miZoomOut = nullptr;
    QAction* miZoomFit = nullptr;
    QAction* miZoom100 = nullptr;
    QAction* miZoom200 = nullptr;
    QAction* miZoom400 = nullptr;
    QAction* miZoom800 = nullptr;
    QAction* miCheckerboard = nullptr;
    QAction* miShowReference = nullptr;

    TOpenDialog OpenDialog1;
    TSaveDialog SaveDialog1;
    TColorDialog ColorDialog1;
    TOpenDialog OpenDialog2;
    TSaveDialog SaveDialog2;
    TOpenDialog OpenDialog3;  // a frame's new picture
    TSaveDialog SaveDialog3;  // an edited archive

    std::unique_ptr<TDialogs> Dialogs_;
    TLayerStage Stage_{*this, [this](const TLayerView& view) { ShowLayerView(view); }};
    TLayerHistory History_;
    std::uint64_t Drags_ = 0;  // the drags of the layer list so far; the steps of one merge
    bool Centred_ = false;
    bool CloseRequested_ = false;  // the window was closed while an export ran
    std::string FileUnderWay_;     // the file a save is writing, for its messages
    bool ShowingHint_ = false;
    bool SelectingShownRow_ = false;  // the row selected is on show already
    QString TextBeforeHint_;
};

}  // namespace qva
