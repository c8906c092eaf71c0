// Project files: the layers saved with their archives, tints, selection and entries, and
// opened again as if built by hand.
#include <algorithm>
#include <limits>
#include <utility>

#include "layers/project.h"
#include "layers/project_layers.h"
#include "viewer/file_names.h"
#include "viewer/form_main.h"
#include "viewer/virtual_list.h"
#include "viewer/window_texts.h"

namespace qva {
namespace {

constexpr char kOpenProjectCaption[] = "打开项目";
constexpr char kMissingEntriesText[] = "项目中的以下内容已找不到，相应的帧已与QVA文件分离：\n";
constexpr char kMissingArchivesText[] = "找不到项目的QVA文件：";
constexpr char kUnsavedLayersText[] = "图象层有尚未保存的更改。是否先保存为项目文件？";
constexpr char kOpenProjectStep[] = "打开项目";

// The status text after a project was opened: the archives it names that could not be opened.
std::string OpenedProjectStatusText(const std::vector<std::string>& missingArchives) {
    if (missingArchives.empty()) return kReadyText;
    std::string text = kMissingArchivesText;
    for (std::size_t i = 0; i < missingArchives.size(); ++i) text += (i > 0 ? kPathSeparator : "") + missingArchives[i];
    return text;
}

}  // namespace

void TFormMain::miOpenProjectClick() {
    // The shortcut reaches the window also between two files of a running export, which reads
    // the layers that opening replaces.
    if (ExportRunning) return;
    if (AskToSaveLayers() && OpenDialog2.Execute(*Dialogs_) && !OpenDialog2.Files.empty()) {
        OpenProject(OpenDialog2.Files.front());
    } else {
        SetStatusText(kReadyText);
    }
}

void TFormMain::miSaveProjectClick() {
    if (ExportRunning) return;
    SaveProjectAs();
    SetStatusText(kReadyText);
}

bool TFormMain::SaveProjectAs() {
    SaveDialog2.FileName = ProjectFileName;
    if (!SaveDialog2.Execute(*Dialogs_)) return false;
    const std::string path = ProjectFileFor(SaveDialog2.FileName);
    SaveDialog2.InitialDir = DirectoryPart(path);
    RefuseReplacingOpenFiles(path, nullptr, true);
    WriteProjectFile(path, MakeProject(Layers, ListView4->SelectionMarks(), path));
    ProjectFileName = path;
    History_.MarkSaved();
    UpdateLayersUnsaved();
    return true;
}

bool TFormMain::AskToSaveLayers() {
    return !LayersUnsaved || SaveOrDiscard(*Dialogs_, kUnsavedLayersText, [this] { return SaveProjectAs(); });
}

void TFormMain::OpenProject(const std::string& path) {
    const TProject project = ReadProjectFile(path);
    std::vector<std::unique_ptr<TQvaFile>> opened;
    TOpenedProject result = BuildProjectLayers(
        project, path, [&](const std::string& archive) { return FindOrOpenArchive(Archives, opened, archive); });

    const TLayerView before = LayerView();
    std::string fileNameBefore = std::exchange(ProjectFileName, path);
    if (!opened.empty()) {
        for (auto& archive : opened) Archives.push_back(std::move(archive));
        ShowOpenedArchives();
    }
    TLayerList replaced = std::exchange(Layers, {});
    ShowProjectLayers(std::move(result.Layers), result.Selected);
    Remember(LayerSetReplacedStep(kOpenProjectStep, Stage_, std::move(replaced), std::move(fileNameBefore), before,
                                  LayerView()));
    History_.MarkSaved();
    UpdateLayersUnsaved();
    std::vector<std::string> names = project.Archives;
    names.push_back(path);
    for (const TProjectLayer& layer : project.Layers) names.push_back(layer.Name);
    SetStatusText(WithNamesNotShownExactly(OpenedProjectStatusText(result.MissingArchives), names));
    if (!result.Problems.Empty()) {
        Dialogs_->ShowNotice(kOpenProjectCaption, kMissingEntriesText + result.Problems.Text());
    }
}

void TFormMain::ShowProjectLayers(TLayerList layers, const std::vector<bool>& selected) {
    Layers = std::move(layers);
    // As if each layer had been added by hand.
    LayerCounter = static_cast<std::int32_t>(std::min<std::int64_t>(
        std::numeric_limits<std::int32_t>::max(), std::int64_t{LayerCounter} + static_cast<std::int64_t>(Layers.size())));
    // Without a selected layer, none is current.
    const auto firstSelected = std::find(selected.begin(), selected.end(), true);
    ShowLayerView({selected, firstSelected != selected.end() ? static_cast<std::int32_t>(firstSelected - selected.begin()) : -1, -1});
}

}  // namespace qva
