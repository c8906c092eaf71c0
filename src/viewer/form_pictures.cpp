// Sprite sheets and animations of the selected images and of the composite rows, through the
// code of qvatool's sheet and anim: a sheet as its dialog chooses, as qvatool sheet's options
// do, an animation on the image's or the composite canvas, at the preview's playback rate.
#include <algorithm>

#include "export/archive_pictures.h"
#include "export/sheet_export.h"
#include "export/usable_cpus.h"
#include "layers/composite_pictures.h"
#include "viewer/form_main.h"
#include "viewer/virtual_list.h"
#include "viewer/window_texts.h"

namespace qva {
namespace {

constexpr char kWritingStepText[] = "正在写入 ";

constexpr TPictureStyle kAnimationStyle{TColourRange::Full, TCanvasMode::Image};

// ChoosePictureFile resets FilterIndex to 1 before each dialog, so one confirmed untouched gives
// Webp and only the second entry gives Gif. The entries of kAnimationFilter must keep that order.
TAnimationFormat ChosenAnimationFormat(const TSaveDialog& dialog) {
    return dialog.FilterIndex == 2 ? TAnimationFormat::Gif : TAnimationFormat::Webp;
}

// One picture with both sides above zero is enough; an empty set gives false.
bool HasPixels(const TPictureSet& set) {
    return std::any_of(set.Pictures.begin(), set.Pictures.end(),
                       [](const TPictureInfo& picture) { return picture.Width > 0 && picture.Height > 0; });
}

// The first name among the layers that is not empty, as the stacked composite proposes.
std::string ProposedLayerName(const std::vector<TMyImage*>& layers) {
    for (const TMyImage* layer : layers) {
        if (!layer->Name.empty()) return layer->Name;
    }
    // With every name empty the result is empty too, and the dialog then proposes no name.
    return {};
}

}  // namespace

TPictureSet TFormMain::SelectedImagePictures(std::int32_t onlyImage, TCanvasMode canvas) const {
    TExportJobList jobs = TExportJobList::SelectedImages(*CurrentArchive, TImageFileType::Png, "", [&](std::int32_t image) {
        return onlyImage < 0 ? ListView2->Selected(image) : image == onlyImage;
    });
    jobs.SetStyle({TColourRange::Full, canvas});
    return ArchivePictures(jobs);
}

std::size_t TFormMain::RunPictureExport(std::size_t total, const TPictureSave& save) {
    std::unique_ptr<TProgress> progress = Dialogs_->BeginProgress(static_cast<int>(std::min<std::size_t>(total, INT32_MAX)));
    const TExportRun exportRun(*this);
    TExportCallbacks callbacks;
    callbacks.Writing =
        RefusingOpenFiles([this](const std::string& fileName) { SetStatusText(SavingPictureStatusText(fileName)); });
    callbacks.Progress = [&](std::size_t done, std::size_t) {
        progress->SetDone(static_cast<int>(std::min<std::size_t>(done, INT32_MAX)));
        ProcessPendingEvents();
    };
    callbacks.Cancelled = [&] { return progress->Cancelled() || CloseRequested_; };
    std::size_t written = 0;
    NamingTheFileUnderWay([&] { written = save(callbacks, *progress); });
    return written;
}

// InitialDir changes only once the dialog is confirmed, so a cancelled one leaves the remembered
// folder alone.
bool TFormMain::ChoosePictureFile(const char* filter, const std::string& proposed) {
    SaveDialog1.Filter = filter;
    SaveDialog1.FilterIndex = 1;
    SaveDialog1.FileName = proposed;
    if (!SaveDialog1.Execute(*Dialogs_)) {
        SetStatusText(kReadyText);
        return false;
    }
    SaveDialog1.InitialDir = DirectoryPart(SaveDialog1.FileName);
    return true;
}

bool TFormMain::ChooseSheetFile(const std::string& proposed, TSheetChoices& choices) {
    if (!ChoosePictureFile(kSheetFilter, proposed)) return false;
    choices.Sheet.FramesPerSecond = PlaybackRate;
    if (!Dialogs_->ChooseSheetOptions(choices)) {
        SetStatusText(kReadyText);
        return false;
    }
    return true;
}

void TFormMain::SavePictureSheet(const TPictureSet& set, const TSheetOptions& options) {
    // The chosen name with .png, so that accepting the archive's own name never writes over it.
    const std::string path = WithExtension(SaveDialog1.FileName, "png");
    const auto save = [&](const TExportCallbacks& drawing, TProgress& progress) -> std::size_t {
        // Once the pictures are drawn, the files are written as a step of their own, the last of
        // the progress; a Cancel pressed meanwhile stops the sheet before its next file, and the
        // files of the sheet written so far are dropped with it.
        TExportCallbacks callbacks = drawing;
        callbacks.Writing = [&](const std::string& fileName) {
            drawing.Writing(fileName);
            progress.SetStep(kWritingStepText + fileName);
            ProcessPendingEvents();
        };
        return SaveSheet(set, path, options, callbacks, UsableCpuCount());
    };
    const std::size_t written = RunPictureExport(set.Pictures.size() + 1, save);
    SetStatusText(FilesWrittenStatusText(written, DirectoryPart(path)));
}

void TFormMain::miSaveQVAImageAsSheetClick() {
    if (CurrentArchive == nullptr || ListView2->SelectedCount() == 0) return;
    TSheetChoices choices;
    if (!ChooseSheetFile(FileNamePart(CurrentArchive->FileName()), choices)) return;
    SavePictureSheet(SelectedImagePictures(-1, choices.Canvas), choices.Sheet);
}

void TFormMain::miSaveQVAImageAsAnimationClick() {
    if (CurrentArchive == nullptr || ListView2->SelectedCount() == 0) return;
    if (!ChoosePictureFile(kAnimationFilter, FileNamePart(CurrentArchive->FileName()))) return;
    const TAnimationFormat format = ChosenAnimationFormat(SaveDialog1);
    // One animation per selected image with pixels, "<name>_<image>.<format>".
    std::vector<std::pair<std::int32_t, TPictureSet>> animations;
    std::size_t total = 0;
    for (std::int32_t image = 0; image < CurrentArchive->GetImageCount(); ++image) {
        if (!ListView2->Selected(image)) continue;
        TPictureSet set = SelectedImagePictures(image, TCanvasMode::Image);
        if (!HasPixels(set)) continue;
        total += set.Pictures.size();
        animations.emplace_back(image, std::move(set));
    }
    const std::string prefix = SaveDialog1.FileName;
    const std::size_t written = RunPictureExport(total, [&](const TExportCallbacks& callbacks, TProgress&) {
        std::size_t files = 0;
        std::size_t before = 0;  // frames of the animations already written
        for (const auto& [image, set] : animations) {
            TExportCallbacks counted = callbacks;
            counted.Progress = [&, before](std::size_t done, std::size_t) { callbacks.Progress(before + done, total); };
            const std::string path =
                AnimationFileName(prefix, CurrentArchive->GetImageCount(), image, AnimationExtension(format));
            if (!SaveAnimation(set, format, path, PlaybackRate, counted, UsableCpuCount())) break;
            ++files;
            before += set.Pictures.size();
        }
        return files;
    });
    SetStatusText(FilesWrittenStatusText(written, SaveDialog1.InitialDir));
}

void TFormMain::miSaveCompositeAsSheetClick() {
    const std::vector<TMyImage*> layers = SelectedLayers();
    if (layers.empty() || ListView5->RowCount() == 0) return;
    TSheetChoices choices;
    if (!ChooseSheetFile(ProposedLayerName(layers), choices)) return;
    // Tagged as qvatool sheet tags the composite rows, so that equal choices make equal files.
    SavePictureSheet(CompositePictures(layers, {TColourRange::Full, choices.Canvas}, "composite"), choices.Sheet);
}

void TFormMain::miSaveCompositeAsAnimationClick() {
    const std::vector<TMyImage*> layers = SelectedLayers();
    if (layers.empty() || ListView5->RowCount() == 0) return;
    const std::string name = ProposedLayerName(layers);
    if (!ChoosePictureFile(kAnimationFilter, name)) return;
    const TAnimationFormat format = ChosenAnimationFormat(SaveDialog1);
    const std::string path = WithExtension(SaveDialog1.FileName, AnimationExtension(format));
    const TPictureSet set = CompositePictures(layers, kAnimationStyle, name);
    const std::size_t written = RunPictureExport(set.Pictures.size(), [&](const TExportCallbacks& callbacks, TProgress&) {
        return SaveAnimation(set, format, path, PlaybackRate, callbacks, UsableCpuCount()) ? std::size_t{1} : 0;
    });
    SetStatusText(FilesWrittenStatusText(written, DirectoryPart(path)));
}

}  // namespace qva
