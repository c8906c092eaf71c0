// The layer list and the composite frame list: layers and their entries, drag reordering,
// the composite preview, coloration and the composite exports.
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <utility>

#include "layers/composite.h"
#include "layers/composite_export.h"
#include "layers/project_layers.h"
#include "layers/range_text.h"
#include "layers/row_moves.h"
#include "layers/row_texts.h"
#include "viewer/file_names.h"
#include "viewer/form_main.h"
#include "viewer/preview_image.h"
#include "viewer/virtual_list.h"
#include "viewer/window_texts.h"

namespace qva {
namespace {

constexpr char kLayerNamePrefix[] = "图层";
constexpr char kNewLayerCaption[] = "新建图层";
constexpr char kNewLayerPrompt[] = "输入新建图层的标题（随意的）：";
constexpr char kRangeCaption[] = "添加帧 - ";
constexpr char kRangePrompt[] = "输入要添加的范围：";
// Has the "lo - hi" form that ParseRangeText accepts.
constexpr char kStartRangeText[] = "100 - 200";

// What the menu items 撤销 and 重做 name.
constexpr char kAddLayerStep[] = "添加图层";
constexpr char kDeleteLayersStep[] = "删除图层";
constexpr char kDeleteAllLayersStep[] = "全部删除图层";
constexpr char kMoveLayersStep[] = "移动图层";
constexpr char kRenameLayerStep[] = "重命名图层";
constexpr char kTintLayersStep[] = "染色图层";
constexpr char kAddImagesStep[] = "添加图象到图层";
constexpr char kAddFramesStep[] = "添加帧到图层";
constexpr char kAddRangeStep[] = "添加范围到图层";
constexpr char kDeleteEntriesStep[] = "删除帧";
constexpr char kDeleteAllEntriesStep[] = "全部删除帧";

std::vector<bool> OnlyLastRow(std::size_t rows) {
    std::vector<bool> marks(rows);
    if (rows > 0) marks.back() = true;
    return marks;
}

template <std::size_t N>
TRowTexts ToRowTexts(const std::array<std::string, N>& texts) {
    return TRowTexts(texts.begin(), texts.end());
}

// Number of steps for the progress window: placeholder entries have no archive and are left out,
// so five entries with two placeholders give 3.
int EntriesWithArchive(const TMyImage& layer) {
    int count = 0;
    for (const TMyFrame& entry : layer.Frames) count += entry.Archive != nullptr ? 1 : 0;
    return count;
}

}  // namespace

// The counter starts at 1 and AddLayer raises it, so the first layer carries number 1 and the next
// proposal number 2.
void TFormMain::FormCreateLayers() {
    LayerCounter = 1;
    RangeText = kStartRangeText;
    CurrentLayer = nullptr;
    Layers.clear();
    AddLayer(kLayerNamePrefix + std::to_string(LayerCounter));
}

// ---- The layer list

void TFormMain::AddLayer(const std::string& name) {
    Layers.push_back(std::make_unique<TMyImage>(TMyImage{name, 0xFFFFFF, {}}));
    // Rises for each added layer whatever its name, and deleting layers does not lower it, so a
    // proposed number is not offered again after its layer is gone. Cancelling the name prompt
    // does not reach this line.
    ++LayerCounter;
    ListView4->SetRowCount(0);
    ListView4->SetRowCount(static_cast<int>(Layers.size()));
    ListView4->SelectRow(static_cast<int>(Layers.size()) - 1);
    ListView4->Redraw();
}

void TFormMain::PopupMenu4Popup() {
    const bool anySelected = ListView4->SelectedCount() > 0;
    miAddCImage->setEnabled(true);
    miDeleteCImage->setEnabled(anySelected);
    miDeleteAllCImage->setEnabled(ListView4->RowCount() > 0);
    miSaveCImageAsBMP->setEnabled(anySelected);
    miSaveCImageAsTGA->setEnabled(anySelected);
    miColoration->setEnabled(anySelected);
    miSaveCImage->setEnabled(anySelected);
}

void TFormMain::miAddCImageClick() {
    const std::string proposed = kLayerNamePrefix + std::to_string(LayerCounter);
    if (const auto name = Dialogs_->InputText(kNewLayerCaption, kNewLayerPrompt, proposed)) {
        const TLayerView before = LayerView();
        AddLayer(*name);
        Remember(LayersAddedStep(kAddLayerStep, Stage_, OnlyLastRow(Layers.size()), before, LayerView()));
    }
    SetStatusText(kReadyText);
}

void TFormMain::miDeleteCImageClick() {
    const TLayerView before = LayerView();
    std::vector<bool> marks = before.Selected;
    marks.resize(Layers.size());
    TLayerList removed = TakeMarkedRows(Layers, marks);
    CurrentLayer = nullptr;
    ListView4->SetRowCount(0);
    ListView5->SetRowCount(0);
    ListView4->SetRowCount(static_cast<int>(Layers.size()));
    if (!Layers.empty()) ListView4->SelectRow(0);
    ListView4->Redraw();
    ListView5->Redraw();
    SetStatusText(kReadyText);
    if (!removed.empty())
        Remember(LayersRemovedStep(kDeleteLayersStep, Stage_, std::move(marks), std::move(removed), before, LayerView()));
}

void TFormMain::miDeleteAllCImageClick() {
    if (!AskToSaveLayers()) return;
    const TLayerView before = LayerView();
    std::vector<bool> marks(Layers.size(), true);
    TLayerList removed = std::exchange(Layers, {});
    DeleteAllLayers();
    if (!removed.empty())
        Remember(LayersRemovedStep(kDeleteAllLayersStep, Stage_, std::move(marks), std::move(removed), before, LayerView()));
}

void TFormMain::DeleteAllLayers() {
    Layers.clear();
    ListView4->SetRowCount(0);
    ListView5->SetRowCount(0);
    ListView4->Redraw();
    ListView5->Redraw();
    CurrentLayer = nullptr;
    SetStatusText(kReadyText);
}

TRowTexts TFormMain::ListView4Data(int row) {
    if (row < 0 || static_cast<std::size_t>(row) >= Layers.size()) return {};
    return ToRowTexts(LayerRowTexts(*Layers[static_cast<std::size_t>(row)], row));
}

// Only marking is handled here; changes that merely unmark rows arrive through
// ListView4DataStateChange.
void TFormMain::ListView4SelectItem(int, bool selected) {
    if (selected) UpdateCompositeList();
}

// Rows unmarked without one being marked: a shift-click that shrinks the range, a ctrl-click, a
// click on one of several selected rows. The composite list follows every change of the range.
void TFormMain::ListView4DataStateChange() { UpdateCompositeList(); }

void TFormMain::ListView4Edited(int row, const QString& text) {
    if (row < 0 || static_cast<std::size_t>(row) >= Layers.size()) return;
    std::string& name = Layers[static_cast<std::size_t>(row)]->Name;
    // A name that is not UTF-8 is edited as its escaped form; left as it is, it keeps its bytes.
    if (text == ShownText(name)) return;
    const TLayerView before = LayerView();
    std::string old = std::exchange(name, text.toStdString());
    Remember(LayerRenamedStep(kRenameLayerStep, Stage_, static_cast<std::size_t>(row), std::move(old), before, LayerView()));
}

std::vector<TMyImage*> TFormMain::SelectedLayers() const {
    const std::vector<bool> marks = ListView4->SelectionMarks();
    std::vector<TMyImage*> selected;
    for (std::size_t i = 0; i < Layers.size() && i < marks.size(); ++i) {
        if (marks[i]) selected.push_back(Layers[i].get());
    }
    return selected;
}

// ---- Drag reordering of the layer list

void TFormMain::ListView4MouseDown(Qt::MouseButton button, QPoint position) {
    if (button != Qt::LeftButton) return;
    const int row = ListView4->RowAt(position);
    if (row < 0 || !ListView4->CaptionRect(row).contains(position)) return;
    // The press's implicit grab brings every move and the release to the list, also
    // outside it, until the button goes up.
    Dragging = true;
    DragIndex = row;
    ++Drags_;
}

// DragIndex is the row the drag has reached, and each move is measured from it. From row 2 to a
// pointer over row 4 the selected layers move by 2 and DragIndex becomes 4. If one of them would
// leave the list, nothing moves and DragIndex stays 2.
bool TFormMain::ListView4MouseMove(QPoint position) {
    if (!Dragging) return false;
    // Scrolls first, so that the target below is the row under the pointer after scrolling.
    ScrollLayerListTowards(position);
    const int target = ListView4->RowAt(position);
    if (target >= 0 && target != DragIndex && MoveSelectedLayers(target - DragIndex)) DragIndex = target;
    return true;
}

// Scrolls at most one row per mouse move, and only when the pointer is beyond the rows in view.
void TFormMain::ScrollLayerListTowards(QPoint position) {
    const int top = ListView4->TopRow();
    const int fit = ListView4->FullyVisibleRowCount();
    const int rows = ListView4->RowCount();
    if (top < 0 || (top == 0 && top + fit >= rows)) return;  // every row is in view
    if (position.y() < ListView4->RowRect(top).top()) {
        // The row at top + fit is the first one not fully visible. With top 3 and fit 4 that is
        // row 7, and the list scrolls down once the pointer is below its bottom edge, provided the
        // list has more than 7 rows.
        ListView4->ScrollRows(-1);
    } else if (top + fit < rows && position.y() > ListView4->RowRect(top + fit).bottom()) {
        ListView4->ScrollRows(1);
    }
}

bool TFormMain::MoveSelectedLayers(int delta) {
    const TLayerView before = LayerView();
    std::vector<bool> marks = before.Selected;
    std::int32_t focused = before.Focused;
    if (!MoveSelectedRows(Layers, marks, focused, delta)) return false;
    // Setting the marks rebuilds the composite list with the final stacking order.
    ListView4->SetSelectionMarks(marks);
    if (focused >= 0) ListView4->SetFocused(focused);
    ListView4->Redraw();
    Remember(LayersMovedStep(kMoveLayersStep, Stage_, Drags_, before.Selected, delta, before, LayerView()));
    return true;
}

void TFormMain::ListView4MouseUp(Qt::MouseButton, QPoint) { Dragging = false; }

// ---- Undo and redo

// A running export reads the layers.
void TFormMain::miUndoClick() {
    if (ExportRunning || !History_.Stack().canUndo()) return;
    History_.Stack().undo();
    SetStatusText(kReadyText);
}

void TFormMain::miRedoClick() {
    if (ExportRunning || !History_.Stack().canRedo()) return;
    History_.Stack().redo();
    SetStatusText(kReadyText);
}

TLayerView TFormMain::LayerView() const {
    const auto current = std::find_if(Layers.begin(), Layers.end(), [this](const auto& layer) { return layer.get() == CurrentLayer; });
    return {ListView4->SelectionMarks(), ListView4->Focused(),
            current != Layers.end() ? static_cast<std::int32_t>(current - Layers.begin()) : -1};
}

void TFormMain::ShowLayerView(const TLayerView& view) {
    RunGuarded([&] {
        const bool hasCurrent = view.Current >= 0 && static_cast<std::size_t>(view.Current) < Layers.size();
        CurrentLayer = hasCurrent ? Layers[static_cast<std::size_t>(view.Current)].get() : nullptr;
        ListView4->SetRowCount(0);
        ListView5->SetRowCount(0);
        ListView4->SetRowCount(static_cast<int>(Layers.size()));
        // The marks rebuild the composite list once, as a click would; without any, it shows the
        // current layer's entries.
        ListView4->SetSelectionMarks(view.Selected);
        if (ListView4->SelectedCount() == 0) UpdateCompositeList();
        ListView4->SetFocused(view.Focused);
        ListView4->Redraw();
    });
}

void TFormMain::Remember(std::unique_ptr<TLayerStep> step) {
    History_.Remember(std::move(step));
    UpdateLayersUnsaved();
}

void TFormMain::UpdateLayersUnsaved() { LayersUnsaved = History_.Unsaved() && !Layers.empty(); }

void TFormMain::AddEntries(const char* stepText, const std::function<void(TMyImage&)>& add) {
    const TLayerView before = LayerView();
    TMyImage& layer = *CurrentLayer;
    const std::size_t first = layer.Frames.size();
    const auto remember = [&] {
        std::vector<bool> rows(layer.Frames.size());
        if (rows.size() == first || before.Current < 0) return;
        std::fill(rows.begin() + static_cast<std::ptrdiff_t>(first), rows.end(), true);
        Remember(EntriesAddedStep(stepText, Stage_, static_cast<std::size_t>(before.Current), std::move(rows), before,
                                  LayerView()));
    };
    try {
        add(layer);
    } catch (...) {
        remember();
        throw;
    }
    remember();
}

// ---- The composite frame list

void TFormMain::PopupMenu5Popup() {
    miDeleteImage->setEnabled(CurrentLayer != nullptr && CurrentArchive != nullptr);
    miDeleteFrame->setEnabled(ListView5->SelectedCount() > 0);
    miDeleteAllFrame->setEnabled(ListView5->RowCount() > 0);
    // A composite needs both an entry to show and at least one selected layer, as CurrentLayer can
    // remain set with none selected.
    const bool composites = ListView5->RowCount() > 0 && !SelectedLayers().empty();
    miSaveCompositeAsSheet->setEnabled(composites);
    miSaveCompositeAsAnimation->setEnabled(composites);
}

void TFormMain::miAddQVAImageClick() {
    if (CurrentLayer == nullptr || CurrentArchive == nullptr || ListView2->SelectedCount() == 0) return;
    AddEntries(kAddImagesStep, [this](TMyImage& layer) {
        for (std::int32_t image = 0; image < CurrentArchive->GetImageCount(); ++image) {
            if (ListView2->Selected(image)) AppendImage(layer, *CurrentArchive, image);
        }
    });
    UpdateCompositeList();
    SetStatusText(kReadyText);
}

void TFormMain::miAddQVAFrameClick() {
    if (CurrentLayer == nullptr || CurrentArchive == nullptr || ListView3->SelectedCount() == 0) return;
    SelectFrameListImage();
    std::vector<std::int32_t> frames;
    for (std::int32_t frame = 0; frame < CurrentArchive->GetFrameCount(); ++frame) {
        if (ListView3->Selected(frame)) frames.push_back(frame);
    }
    AddEntries(kAddFramesStep, [&](TMyImage& layer) {
        AppendFrames(layer, *CurrentArchive, CurrentArchive->CurrentImage(), frames);
    });
    UpdateCompositeList();
    SetStatusText(kReadyText);
}

void TFormMain::miDeleteImageClick() {
    if (CurrentLayer == nullptr || CurrentArchive == nullptr) return;
    const std::string caption = kRangeCaption + FileNamePart(CurrentArchive->FileName());
    if (const auto text = Dialogs_->InputText(caption, kRangePrompt, RangeText)) {
        RangeText = *text;
        TRangeAddResult added = TRangeAddResult::NotARange;
        AddEntries(kAddRangeStep, [&](TMyImage& layer) { added = AppendImageRange(layer, *CurrentArchive, RangeText); });
        if (added == TRangeAddResult::OutOfRange) return;
    }
    UpdateCompositeList();
    SetStatusText(kReadyText);
}

void TFormMain::miDeleteFrameClick() {
    if (CurrentLayer == nullptr) return;
    RemoveEntries(kDeleteEntriesStep, ListView5->SelectionMarks());
    if (CurrentLayer->Count() > 0) ListView5->SelectRow(0);
    ListView5->Redraw();
    SetStatusText(kReadyText);
}

void TFormMain::miDeleteAllFrameClick() {
    if (CurrentLayer == nullptr) return;
    RemoveEntries(kDeleteAllEntriesStep, std::vector<bool>(CurrentLayer->Frames.size(), true));
    ListView5->Redraw();
    SetStatusText(kReadyText);
}

void TFormMain::RemoveEntries(const char* stepText, std::vector<bool> rows) {
    const TLayerView before = LayerView();
    rows.resize(CurrentLayer->Frames.size());
    std::vector<TMyFrame> removed = TakeMarkedRows(CurrentLayer->Frames, rows);
    ListView5->SetRowCount(0);
    ListView5->SetRowCount(CurrentLayer->Count());
    ListView4->Redraw();
    if (removed.empty() || before.Current < 0) return;
    Remember(EntriesRemovedStep(stepText, Stage_, static_cast<std::size_t>(before.Current), std::move(rows),
                                std::move(removed), before, LayerView()));
}

// The number of selected layers decides whether a row shows its own entry or the composite's
// bounds.
TRowTexts TFormMain::ListView5Data(int row) {
    return ToRowTexts(CompositeRowTexts(CurrentLayer, row, ListView4->SelectedCount(), CompositeBounds()));
}

void TFormMain::UpdateCompositeList() {
    ++CompositeRebuilds;
    ListView5->SetRowCount(0);
    ClearPreview();
    // Start from an empty canvas, so that a frame table that fails to load below leaves
    // nothing to draw on rather than bounds that do not hold the frames.
    SetCompositeBounds(TCompositeBounds{});
    MaxLayerCount = -1;
    const std::vector<TMyImage*> selected = SelectedLayers();
    if (TMyImage* chosen = ChooseCurrentLayer(selected)) {
        CurrentLayer = chosen;
        MaxLayerCount = chosen->Count();
    }
    SetCompositeBounds(ComputeCompositeBounds(selected));

    ListView5->SetRowCount(CurrentLayer != nullptr ? CurrentLayer->Count() : 0);
    if (ListView5->RowCount() > 0) ListView5->SelectRow(0);
    ListView4->Redraw();
    ListView5->Redraw();
}

void TFormMain::SetCompositeBounds(const TCompositeBounds& bounds) {
    CompositeLeft = bounds.Left;
    CompositeTop = bounds.Top;
    CompositeWidth = bounds.Width;
    CompositeHeight = bounds.Height;
}

void TFormMain::DetachLayersFrom(const TQvaFile* archive) {
    const std::shared_ptr<const TMissingArchive> kept = ClosedArchive(archive->FileName());
    History_.Detach(archive, kept);
    if (DetachArchive(Layers, archive, kept) > 0) RunGuarded([this] { UpdateCompositeList(); });
}

// ---- Composite preview and coloration

void TFormMain::ListView5SelectItem(int row, bool selected) {
    if (!selected || row < 0 || CurrentLayer == nullptr || SelectingShownRow_) return;
    StopPlayback();
    ScrollBox1->horizontalScrollBar()->setValue(0);
    ScrollBox1->verticalScrollBar()->setValue(0);
    PreviewSource = {TPreviewSource::TKind::Composite, nullptr, -1, nullptr, false, row};
    DrawPreview();
}

void TFormMain::miColorationClick() {
    const std::vector<TMyImage*> selected = SelectedLayers();
    if (selected.empty()) return;
    ColorDialog1.Color = selected.size() == 1 ? selected.front()->Tint : 0xFFFFFF;
    if (ColorDialog1.Execute(*Dialogs_)) {
        const TLayerView before = LayerView();
        std::vector<std::size_t> tinted;
        std::vector<std::uint32_t> tints;
        for (std::size_t i = 0; i < Layers.size(); ++i) {
            if (i >= before.Selected.size() || !before.Selected[i] || Layers[i]->Tint == ColorDialog1.Color) continue;
            tinted.push_back(i);
            tints.push_back(std::exchange(Layers[i]->Tint, ColorDialog1.Color));
        }
        ListView4->Redraw();
        if (!tinted.empty()) {
            Remember(LayersTintedStep(kTintLayersStep, Stage_, std::move(tinted), std::move(tints), ColorDialog1.Color,
                                      before, LayerView()));
        }
    }
    const int row = ListView5->FirstSelected();
    if (row >= 0) ListView5SelectItem(row, true);
}

// ---- Composite exports

void TFormMain::miSaveCImageAsBMPClick() { SaveLayerComposites(TImageFileType::Bmp); }
void TFormMain::miSaveCImageAsTGAClick() { SaveLayerComposites(TImageFileType::Tga); }

// Asks for a file name for each selected layer that has entries and writes each layer on its own.
// The count runs on across layers: after 4 files and then 3, the status reports 7.
void TFormMain::SaveLayerComposites(TImageFileType type) {
    SaveDialog1.Filter = type == TImageFileType::Bmp ? kBmpFilter : kTgaFilter;
    std::size_t written = 0;
    for (std::size_t i = 0; i < Layers.size(); ++i) {
        if (!ListView4->Selected(static_cast<int>(i)) || Layers[i]->Count() <= 0) continue;
        SaveDialog1.FileName = Layers[i]->Name;
        // Reset for each layer, so choosing PNG for one does not carry over to the next dialog.
        SaveDialog1.FilterIndex = 1;
        // Cancelling skips this layer only; the next selected one still gets its dialog.
        if (!SaveDialog1.Execute(*Dialogs_)) continue;
        const TCompositeExportResult result =
            WriteLayerComposite(*Layers[i], ChosenFileType(SaveDialog1, type), SaveDialog1.FileName, written);
        if (result != TCompositeExportResult::Empty) {
            SetStatusText(FilesWrittenStatusText(written, DirectoryPart(SaveDialog1.FileName)));
        }
        // Stopping during the writing also drops the layers still to come.
        if (result == TCompositeExportResult::Stopped) break;
    }
    SaveDialog1.InitialDir = DirectoryPart(SaveDialog1.FileName);
}

TCompositeExportResult TFormMain::WriteLayerComposite(const TMyImage& layer, TImageFileType type,
                                                      const std::string& stem, std::size_t& written) {
    // The progress window comes with the first file, so that a layer with nothing to draw
    // shows none.
    std::unique_ptr<TProgress> progress;
    int done = 0;
    TCompositeProgress callbacks;
    callbacks.Writing = RefusingOpenFiles([&](const std::string& fileName) {
        if (!progress) progress = Dialogs_->BeginProgress(EntriesWithArchive(layer));
        SetStatusText(SavingStatusText(type, fileName));
    });
    callbacks.Written = [&](const std::string&) {
        ++written;
        progress->SetDone(++done);
        ProcessPendingEvents();
        return !progress->Cancelled() && !CloseRequested_;
    };
    const TExportRun exportRun(*this);
    TCompositeExportResult result{};
    NamingTheFileUnderWay([&] {
        result = type == TImageFileType::Bmp   ? SaveCompositeBmp(stem, layer, BGColor, callbacks)
                 : type == TImageFileType::Png ? SaveCompositePng(stem, layer, callbacks)
                                               : SaveCompositeTga(stem, layer, callbacks);
    });
    return result;
}

void TFormMain::miSaveCImageClick() {
    const std::vector<TMyImage*> selected = SelectedLayers();
    if (selected.empty()) return;
    std::string proposed;
    for (const TMyImage* layer : selected) {
        if (!layer->Name.empty()) {
            proposed = layer->Name;
            break;
        }
    }
    if (ComputeCompositeBounds(selected).IsEmpty()) return;
    SaveDialog1.FileName = proposed;
    SaveDialog1.Filter = kStackedFilter;
    SaveDialog1.FilterIndex = 1;
    if (!SaveDialog1.Execute(*Dialogs_)) return;
    SaveDialog1.InitialDir = DirectoryPart(SaveDialog1.FileName);
    const TExportRun exportRun(*this);
    std::size_t written = 0;
    TCompositeProgress counted;
    counted.Writing = RefusingOpenFiles({});
    counted.Written = [&written](const std::string&) {
        ++written;
        return true;
    };
    NamingTheFileUnderWay([&] { SaveStackedComposite(SaveDialog1.FileName, selected, BGColor, counted); });
    SetStatusText(FilesWrittenStatusText(written, SaveDialog1.InitialDir));
}

}  // namespace qva
