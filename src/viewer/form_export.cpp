// Saving the selected images or frames of the current archive, one file per frame.
#include <optional>

#include <QTimer>

#include "export/export_run.h"
#include "imagefile/sink.h"
#include "layers/preview_picture.h"
#include "viewer/form_main.h"
#include "viewer/set_on_exit.h"
#include "viewer/virtual_list.h"
#include "viewer/window_texts.h"

namespace qva {
namespace {

// How many files the export is going to write, for its progress window: an upper bound, as
// frames without a header are passed over. Read errors are left for the export to meet.
int CountExportFiles(TQvaFile& archive, TExportScope scope, const TVirtualList& rows) {
    // Summed in 64 bits, as many large images could pass the int range; the result is capped on
    // return.
    std::int64_t total = 0;
    if (scope == TExportScope::SelectedFrames) {
        for (int frame = 0; frame < archive.GetFrameCount(); ++frame)
            if (rows.Selected(frame) && archive.GetFrameHeader(frame) != nullptr) ++total;
    } else {
        for (int image = 0; image < archive.GetImageCount(); ++image) {
            if (!rows.Selected(image)) continue;
            try {
                // An image without a header adds nothing, and one whose header cannot be read is
                // skipped: counts of 10, unreadable and 5 give 15.
                if (const TQvaImageHeader* header = archive.GetImageHeader(image)) total += header->FrameCount;
            } catch (const std::exception&) {
            }
        }
    }
    return static_cast<int>(std::min<std::int64_t>(total, INT32_MAX));
}

}  // namespace

// Marks an export as running for as long as the object lives. A preview above the size limit is
// emptied meanwhile to free its memory; one exactly at the limit stays. The choice is stored
// because the preview is already empty when the destructor needs to know.
TFormMain::TExportRun::TExportRun(TFormMain& form)
    : Form_(form),
      PreviewSetAside_(!form.Preview.Empty() && PreviewBytes(form.Preview.Canvas) > kPreviewKeptDuringExports) {
    Form_.ExportRunning = true;
    if (!PreviewSetAside_) return;
    Form_.Preview.Clear();
    Form_.RefreshPreview();
}

// Runs on every way out of an export, also after an error. The redraw goes through RunGuarded, as
// an exception leaving a destructor would end the program. The zero timer lets the window close
// from the event loop, after the exporting command has returned.
TFormMain::TExportRun::~TExportRun() {
    Form_.ExportRunning = false;
    if (PreviewSetAside_) Form_.RunGuarded([this] { Form_.DrawPreview(); });
    // Closed while the export ran: the window closes now that it has stopped.
    if (Form_.CloseRequested_) QTimer::singleShot(0, &Form_, &QWidget::close);
}

void TFormMain::miSaveQVAImageClick() { ExportArchiveFrames(TExportScope::SelectedImages, TImageFileType::Bmp); }
void TFormMain::miSaveQVAImageAsTGAClick() { ExportArchiveFrames(TExportScope::SelectedImages, TImageFileType::Tga); }
void TFormMain::miSaveQVAFrameClick() { ExportArchiveFrames(TExportScope::SelectedFrames, TImageFileType::Bmp); }
void TFormMain::miSaveQVAFrameAsTGAClick() { ExportArchiveFrames(TExportScope::SelectedFrames, TImageFileType::Tga); }

// The list that supplies the selection follows from the scope: ListView2 for images, ListView3 for
// frames. Nothing selected means no dialog.
void TFormMain::ExportArchiveFrames(TExportScope scope, TImageFileType type) {
    const bool imageExport = scope == TExportScope::SelectedImages;
    TVirtualList& rows = imageExport ? *ListView2 : *ListView3;
    if (CurrentArchive == nullptr || rows.SelectedCount() == 0) return;
    // An image export reads its frames through frame tables and leaves the current image where it
    // was, but the window keeps its rule that the next frame click after one, also after one that
    // was cancelled or failed, rebuilds the frame list for the first selected image.
    std::optional<TSetOnExit> markStale;
    // Leaves a mark for ListView3SelectItem, which reloads the frame list at the next frame
    // selection.
    if (imageExport) markStale.emplace(FrameListStale, true);

    SaveDialog1.Filter = type == TImageFileType::Bmp ? kBmpFilter : kTgaFilter;
    // Reset each time, because an earlier dialog may have left it at 2, which ChosenFileType takes
    // as PNG.
    SaveDialog1.FilterIndex = 1;
    SaveDialog1.FileName = FileNamePart(CurrentArchive->FileName());
    if (!SaveDialog1.Execute(*Dialogs_)) {
        SetStatusText(kReadyText);
        return;
    }
    // Must come before WriteExportFiles, which counts the frames of the archive's current image
    // and passes CurrentImage on to the job list.
    if (!imageExport) SelectFrameListImage();
    const std::size_t written =
        WriteExportFiles(*CurrentArchive, scope, ChosenFileType(SaveDialog1, type), SaveDialog1.FileName, rows);
    // Set only after the writing, so an export that throws keeps the previous directory.
    SaveDialog1.InitialDir = DirectoryPart(SaveDialog1.FileName);
    SetStatusText(FilesWrittenStatusText(written, SaveDialog1.InitialDir));
}

void TFormMain::RefuseReplacingOpenFiles(const std::string& path, const TQvaFile* saved, bool savingProject) const {
    for (const auto& archive : Archives) {
        if (archive.get() != saved && SavingReplaces(path, archive->FileName())) {
            throw Error(kCannotSaveToText + path + kIsOpenArchiveText + archive->FileName() + kSentenceEnd);
        }
    }
    if (!savingProject && SavingReplaces(path, ProjectFileName)) {
        throw Error(kCannotSaveToText + path + kIsOpenProjectText + ProjectFileName + kSentenceEnd);
    }
}

std::function<void(const std::string&)> TFormMain::RefusingOpenFiles(std::function<void(const std::string&)> writing) {
    return [this, writing = std::move(writing)](const std::string& fileName) {
        RefuseReplacingOpenFiles(fileName);
        FileUnderWay_ = fileName;
        if (writing) writing(fileName);
    };
}

void TFormMain::NamingTheFileUnderWay(const std::function<void()>& save) {
    FileUnderWay_.clear();
    try {
        save();
    } catch (const FileWriteError&) {
        throw;
    } catch (const StreamWriteError& error) {
        if (FileUnderWay_.empty()) throw;
        throw FileWriteError(FileUnderWay_, error);
    } catch (const TExportJobError& failure) {
        // The export runner's failure of one file, which names it.
        std::optional<FileWriteError> named;
        try {
            std::rethrow_exception(failure.Cause);
        } catch (const StreamWriteError& error) {
            named.emplace(failure.FileName, error);
        } catch (...) {
        }
        if (named) throw *named;
        throw;
    }
}

std::size_t TFormMain::WriteExportFiles(TQvaFile& archive, TExportScope scope, TImageFileType type,
                                        const std::string& prefix, const TVirtualList& rows) {
    const int total = CountExportFiles(archive, scope, rows);
    std::unique_ptr<TProgress> progress = Dialogs_->BeginProgress(total);
    const TExportRun exportRun(*this);

    const TSelectionQuery isSelected = [&rows](std::int32_t row) { return rows.Selected(row); };
    TExportJobList jobs = scope == TExportScope::SelectedImages
                              ? TExportJobList::SelectedImages(archive, type, prefix, isSelected)
                              : TExportJobList::SelectedFrames(archive, archive.CurrentImage(), type, prefix, isSelected);
    TExportCallbacks callbacks;
    callbacks.Colors = [this] { return TExportColors{BGColor, TintColor}; };
    callbacks.Writing =
        RefusingOpenFiles([this, type](const std::string& fileName) { SetStatusText(SavingStatusText(type, fileName)); });
    std::size_t written = 0;
    callbacks.Progress = [&](std::size_t done, std::size_t) {
        written = done;
        progress->SetDone(static_cast<int>(std::min<std::size_t>(done, INT32_MAX)));
        ProcessPendingEvents();
    };
    callbacks.Cancelled = [&] { return progress->Cancelled() || CloseRequested_; };
    NamingTheFileUnderWay([&] { RunExport(jobs, static_cast<std::size_t>(total), callbacks); });
    return written;
}

}  // namespace qva
