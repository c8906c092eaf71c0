// Edited archives: a frame replaced by a picture, kept as an edit of its archive until the
// archive is saved under a name the user chooses, through the same pack code as qvatool pack.
#include "export/export_names.h"
#include "export/usable_cpus.h"
#include "imagefile/png_read.h"
#include "pack/edit_json.h"
#include "pack/pack_archive.h"
#include "viewer/form_main.h"
#include "viewer/virtual_list.h"
#include "viewer/window_texts.h"

namespace qva {
namespace {

constexpr char kUnsavedArchivesText[] = "QVA文件有尚未保存的修改。是否先另存？";
constexpr char kReplacedStatus[] = "已替换帧（另存QVA文件后生效）：";
constexpr char kSavedArchiveStatus[] = "已保存QVA文件：";

// The PNG as the window's PNG files show a frame: full-range channels, the colour key
// transparent; its reference point where the replaced frame has it.
TFrameEdit PngEdit(const std::string& path) {
    auto picture = std::make_shared<const TPicture32>(ReadPngFile(path));
    return {PictureInMemory(std::move(picture)), TPictureKind::Frame, std::nullopt,
            TEncodeStyle{TColourRange::Full, false}, path};
}

// The picture and reference point that an export's --data JSON (or a sheet's JSON) gives the
// frame.
TFrameEdit JsonEdit(const TQvaFile& archive, std::int32_t image, std::int32_t frame, const std::string& path) {
    TEditSet edits = ReadEditsFile(archive, path, {});
    const auto found = edits.Images.find(image);
    if (found == edits.Images.end() || !found->second.Replaced.contains(frame)) {
        throw Error("\"" + path + "\" names no picture for frame " + std::to_string(frame) + " of image " +
                    std::to_string(image));
    }
    return std::move(found->second.Replaced.at(frame));
}

}  // namespace

void TFormMain::miReplaceQVAFrameClick() {
    if (CurrentArchive == nullptr || ListView3->SelectedCount() != 1 || ExportRunning) return;
    SelectFrameListImage();
    const std::int32_t image = CurrentArchive->CurrentImage();
    const std::int32_t frame = ListView3->FirstSelected();
    if (!OpenDialog3.Execute(*Dialogs_) || OpenDialog3.Files.empty()) {
        SetStatusText(kReadyText);
        return;
    }
    const std::string& path = OpenDialog3.Files.front();
    const bool dataJson = WithExtension(path, "json") == path;
    TFrameEdit edit = dataJson ? JsonEdit(*CurrentArchive, image, frame, path) : PngEdit(path);
    ArchiveEdits[CurrentArchive].Images[image].Replaced[frame] = std::move(edit);
    ListView1->Redraw();
    SetStatusText(kReplacedStatus + FileNamePart(CurrentArchive->FileName()) + " " + std::to_string(image) + "/" +
                  std::to_string(frame));
}

void TFormMain::miSaveQVAAsClick() {
    const int row = ListView1->FirstSelected();
    if (row < 0 || static_cast<std::size_t>(row) >= Archives.size() || ExportRunning) return;
    if (!SaveArchiveAs(*Archives[static_cast<std::size_t>(row)])) SetStatusText(kReadyText);
}

bool TFormMain::SaveArchiveAs(TQvaFile& archive) {
    SaveDialog3.FileName = FileNamePart(archive.FileName());
    SaveDialog3.InitialDir = DirectoryPart(archive.FileName());
    SaveDialog3.FilterIndex = 1;
    if (!SaveDialog3.Execute(*Dialogs_)) return false;
    const std::string path = SaveDialog3.FileName;
    RefuseReplacingOpenFiles(path, &archive);
    const auto found = ArchiveEdits.find(&archive);
    const TEditSet edits = found != ArchiveEdits.end() ? found->second : TEditSet{};
    std::size_t frames = 0;
    for (const auto& [image, edit] : edits.Images) frames += edit.Replaced.size();
    TPackReport report;
    const std::size_t written = RunPictureExport(frames, [&](const TExportCallbacks& callbacks, TProgress&) {
        try {
            return PackArchiveToFile(archive, edits, path, callbacks, UsableCpuCount(), report) ? std::size_t{1} : 0;
        } catch (const StreamWriteError& error) {
            throw FileWriteError(path, error);
        }
    });
    if (written == 0) return false;
    ArchiveEdits.erase(&archive);
    ListView1->Redraw();
    SetStatusText(kSavedArchiveStatus + path);
    return true;
}

std::vector<TQvaFile*> TFormMain::EditedArchives() const {
    std::vector<TQvaFile*> edited;
    for (const auto& archive : Archives)
        if (ArchiveEdits.contains(archive.get())) edited.push_back(archive.get());
    return edited;
}

bool TFormMain::AskToSaveArchives(const std::vector<TQvaFile*>& archives) {
    std::vector<TQvaFile*> edited;
    for (TQvaFile* archive : archives)
        if (ArchiveEdits.contains(archive)) edited.push_back(archive);
    return edited.empty() || SaveOrDiscard(*Dialogs_, kUnsavedArchivesText, [&] {
               for (TQvaFile* archive : edited)
                   if (!SaveArchiveAs(*archive)) return false;
               return true;
           });
}

}  // namespace qva
