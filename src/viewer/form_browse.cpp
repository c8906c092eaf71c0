// The archive, image and frame lists: opening and closing archives, row texts and the
// selection cascade archive -> image -> frame.
#include <optional>

#include "export/sourced_error.h"
#include "layers/project.h"
#include "viewer/file_names.h"
#include "viewer/form_main.h"
#include "viewer/virtual_list.h"
#include "viewer/window_texts.h"

namespace qva {

void TFormMain::PopupMenu1Popup() {
    miOpenQVA->setEnabled(true);
    miCloseQVA->setEnabled(ListView1->SelectedCount() > 0);
    miCloseAllQVA->setEnabled(ListView1->RowCount() > 0);
    miSaveQVAAs->setEnabled(ListView1->SelectedCount() > 0);
}

void TFormMain::PopupMenu2Popup() {
    const bool anySelected = ListView2->SelectedCount() > 0;
    miAddQVAImage->setEnabled(CurrentLayer != nullptr && anySelected);
    miSaveQVAImage->setEnabled(anySelected);
    miSaveQVAImageAsTGA->setEnabled(anySelected);
    miSaveQVAImageAsSheet->setEnabled(anySelected);
    miSaveQVAImageAsAnimation->setEnabled(anySelected);
}

void TFormMain::PopupMenu3Popup() {
    const bool anySelected = ListView3->SelectedCount() > 0;
    miAddQVAFrame->setEnabled(CurrentLayer != nullptr && anySelected);
    miSaveQVAFrame->setEnabled(anySelected);
    miSaveQVAFrameAsTGA->setEnabled(anySelected);
    miReplaceQVAFrame->setEnabled(ListView3->SelectedCount() == 1);
}

void TFormMain::miOpenQVAClick() {
    if (OpenDialog1.Execute(*Dialogs_))
        OpenArchives(OpenDialog1.Files);
    else
        SetStatusText(kReadyText);
}

void TFormMain::OpenFiles(const std::vector<std::string>& files) {
    std::vector<std::string> archives;
    std::optional<std::string> project;
    for (const std::string& file : files) {
        if (!IsProjectFileName(file)) {
            archives.push_back(file);
        } else if (!project) {
            project = file;
        }
    }
    RunGuarded([&] { OpenArchives(archives); });
    if (project) RunGuarded([&] {
            if (AskToSaveLayers()) OpenProject(*project);
        });
}

void TFormMain::OpenArchives(const std::vector<std::string>& files) {
    std::vector<std::string> opened;
    for (const std::string& file : files) {
        auto archive = std::make_unique<TQvaFile>();
        try {
            if (archive->Open(file)) {
                opened.push_back(file);
                Archives.push_back(std::move(archive));
            }
        } catch (const std::exception&) {
            // A file that cannot be read is passed over like one that is not an archive.
        }
    }
    ShowOpenedArchives();
    SetStatusText(WithNamesNotShownExactly(kReadyText, opened));
}

// Selects row 0, so the first archive of the list is shown, not the one just opened.
void TFormMain::ShowOpenedArchives() {
    ListView1->SetRowCount(static_cast<int>(Archives.size()));
    if (!Archives.empty()) ListView1->SelectRow(0);
    ListView1->Redraw();
}

void TFormMain::DestroyArchive(std::size_t index) {
    ArchiveEdits.erase(Archives[index].get());
    DetachLayersFrom(Archives[index].get());
    // The picture stays on show; nothing draws from the archive again.
    if (PreviewSource.Archive == Archives[index].get()) {
        StopPlayback();
        PreviewSource = {};
    }
    if (FrameListArchive == Archives[index].get()) {
        FrameListArchive = nullptr;
        FrameListTable = nullptr;
    }
    Archives.erase(Archives.begin() + static_cast<std::ptrdiff_t>(index));
}

void TFormMain::miCloseQVAClick() {
    std::vector<TQvaFile*> closing;
    for (std::size_t i = 0; i < Archives.size(); ++i)
        if (ListView1->Selected(static_cast<int>(i))) closing.push_back(Archives[i].get());
    if (!AskToSaveArchives(closing)) return;
    CurrentArchive = nullptr;
    for (std::size_t i = Archives.size(); i-- > 0;)
        if (ListView1->Selected(static_cast<int>(i))) DestroyArchive(i);
    ListView1->SetRowCount(0);
    ListView2->SetRowCount(0);
    ListView3->SetRowCount(0);
    ListView1->SetRowCount(static_cast<int>(Archives.size()));
    if (!Archives.empty()) ListView1->SelectRow(0);
    ListView1->Redraw();
    ListView2->Redraw();
    ListView3->Redraw();
    SetStatusText(kReadyText);
}

void TFormMain::miCloseAllQVAClick() {
    if (!AskToSaveArchives(EditedArchives())) return;
    CloseAllArchives();
}

void TFormMain::CloseAllArchives() {
    ListView1->SetRowCount(0);
    ListView2->SetRowCount(0);
    ListView3->SetRowCount(0);
    CurrentArchive = nullptr;
    for (std::size_t i = Archives.size(); i-- > 0;) DestroyArchive(i);
    ClearPreview();
    ListView1->Redraw();
    ListView2->Redraw();
    ListView3->Redraw();
    SetStatusText(kReadyText);
}

TRowTexts TFormMain::ListView1Data(int row) {
    if (row < 0 || static_cast<std::size_t>(row) >= Archives.size()) return {};
    const TQvaFile& archive = *Archives[static_cast<std::size_t>(row)];
    TRowTexts texts = ArchiveRowTexts(row, archive);
    // An archive with edits not yet saved is marked, as editors mark their unsaved documents.
    if (texts.size() > 1 && ArchiveEdits.contains(&archive)) texts[1] = "*" + texts[1];
    return texts;
}

TRowTexts TFormMain::ListView2Data(int row) {
    return CurrentArchive != nullptr ? ImageRowTexts(*CurrentArchive, row) : TRowTexts{};
}

TRowTexts TFormMain::ListView3Data(int row) {
    // Without a current archive this is the empty table, so there is always one to dereference.
    return FrameRowTexts(*ShownFrameTable(), row);
}

// First step of the cascade: the image list gets its new length before its row 0 is selected,
// which leads on to the frame list. Unmarked rows are ignored.
void TFormMain::ListView1SelectItem(int row, bool selected) {
    if (!selected || row < 0 || static_cast<std::size_t>(row) >= Archives.size()) return;
    ListView2->SetRowCount(0);
    ClearPreview();
    CurrentArchive = Archives[static_cast<std::size_t>(row)].get();
    ListView2->SetRowCount(CurrentArchive->GetImageCount());
    if (ListView2->RowCount() > 0) ListView2->SelectRow(0);
    ListView2->Redraw();
}

void TFormMain::ListView2SelectItem(int row, bool selected) {
    if (!selected || row < 0 || CurrentArchive == nullptr) return;
    ListView3->SetRowCount(0);
    ClearPreview();
    // Forgotten before the load, so that when SelectImage throws, the frame list is empty and no
    // longer tied to the previous image.
    FrameListArchive = nullptr;
    FrameListTable = nullptr;
    try {
        CurrentArchive->SelectImage(row);
    } catch (...) {
        RethrowNamingSource(CurrentArchive->FileName(), row);
    }
    // Remembers what the list shows apart from the archive's current image, which exports may move
    // afterwards.
    FrameListArchive = CurrentArchive;
    FrameListImage = row;
    FrameListTable = CurrentArchive->CurrentTable();
    ListView3->SetRowCount(CurrentArchive->GetFrameCount());
    if (ListView3->RowCount() > 0) ListView3->SelectRow(0);
    ListView3->Redraw();
    FrameListStale = false;
}

void TFormMain::ListView3SelectItem(int row, bool selected) {
    if (!selected || row < 0 || SelectingShownRow_) return;
    if (FrameListStale) {
        FrameListStale = false;
        const int image = ListView2->FirstSelected();
        if (image >= 0) ListView2SelectItem(image, true);
        return;
    }
    ShowFrame(row);
}

// Prefers the table the frame list was filled from over the archive's current one. If the list
// shows image 3 and an image export has moved the archive to 9, the rows still describe image 3.
const std::shared_ptr<const TFrameTable>& TFormMain::ShownFrameTable() const {
    if (CurrentArchive == nullptr) return EmptyFrameTable();
    if (CurrentArchive == FrameListArchive && FrameListTable != nullptr) return FrameListTable;
    return CurrentArchive->CurrentTable();
}

// Makes the same choice as ShownFrameTable, so that image number and table belong together; the
// two conditions must stay alike.
std::int32_t TFormMain::ShownFrameImage() const {
    if (CurrentArchive == nullptr) return -1;
    if (CurrentArchive == FrameListArchive && FrameListTable != nullptr) return FrameListImage;
    return CurrentArchive->CurrentImage();
}

// Brings the archive back to the image on show. Needed before code that works on the archive's
// current image, such as a frame export or adding frames to a layer.
void TFormMain::SelectFrameListImage() {
    if (CurrentArchive != nullptr && CurrentArchive == FrameListArchive && FrameListImage >= 0)
        CurrentArchive->SelectImage(FrameListImage);
}

}  // namespace qva
