#include "layers/project_layers.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <system_error>
#include <utility>

#include "archive/errors.h"
#include "export/export_names.h"

namespace qva {
namespace {

namespace fs = std::filesystem;

// Relative paths are taken from the current folder. Dots are removed in the text alone, without
// following links.
fs::path AbsoluteNormal(const std::string& path) { return fs::absolute(fs::path(path)).lexically_normal(); }


// Frames 3, 4, 5 fold into [3, 5]; a gap, a repeat or a step back starts a new run. The test of
// First keeps frame 0 from joining a placeholder, since -1 + 1 is 0 and the resulting [-1, 0]
// would be refused on reading.
bool ExtendsRun(const TProjectRun& run, std::optional<std::size_t> archive, const TMyFrame& entry) {
    return run.Archive == archive && run.Image == entry.ImageIndex && run.First >= 0 &&
           entry.FrameIndex == run.Last + 1;
}

// The path as stored while it still names the file from `projectPath`'s folder.
std::string MissingArchivePath(const TMissingArchive& archive, const std::string& projectPath) {
    if (!archive.Stored.empty() && ResolveProjectArchivePath(archive.Stored, projectPath) == archive.Path)
        return archive.Stored;
    return ProjectArchivePath(archive.Path, projectPath);
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

std::string CountOf(std::int64_t count, const std::string& thing) {
    return std::to_string(count) + " " + thing + (count == 1 ? "" : "s");
}

std::string FrameSpan(std::int32_t first, std::int32_t last) {
    return first == last ? "frame " + std::to_string(first)
                         : "frames " + std::to_string(first) + " to " + std::to_string(last);
}

class TLayerBuilder {
public:
    TLayerBuilder(const TProject& project, const std::vector<TQvaFile*>& archives,
                  const std::vector<std::shared_ptr<const TMissingArchive>>& missing, TProjectProblems& problems)
        : Project_(project), Archives_(archives), Missing_(missing), Problems_(problems) {}

    std::unique_ptr<TMyImage> Build(std::size_t index) {
        const TProjectLayer& source = Project_.Layers[index];
        auto layer = std::make_unique<TMyImage>(TMyImage{source.Name, source.Tint, {}});
        std::int64_t entries = 0;
        for (const TProjectRun& run : source.Runs) entries += run.Count();
        // ParseProject has held the entries of all layers to kMaxProjectEntries.
        layer->Frames.reserve(static_cast<std::size_t>(entries));
        for (std::size_t r = 0; r < source.Runs.size(); ++r) AddRun(*layer, source.Runs[r], RunPointer(index, r));
        return layer;
    }

private:
    void AddRun(TMyImage& layer, const TProjectRun& run, const std::string& place) {
        TQvaFile* archive = run.Archive ? Archives_[*run.Archive] : nullptr;
        const std::shared_ptr<const TMissingArchive> missing = run.Archive ? Missing_[*run.Archive] : nullptr;
        std::int32_t attachedLast = run.Last;  // entries after it lose their archive
        if (archive != nullptr) attachedLast = CheckRun(*archive, run, place);
        for (std::int64_t frame = run.First; frame <= run.Last; ++frame) {
            layer.Frames.emplace_back(frame <= attachedLast ? archive : nullptr, run.Image,
                                      static_cast<std::int32_t>(frame), missing);
        }
    }

    // The last entry of the run that the archive still holds (First - 1 when none), reporting
    // the rest. A placeholder needs only its image slot.
    std::int32_t CheckRun(TQvaFile& archive, const TProjectRun& run, const std::string& place) {
        const std::string name = Quoted(Project_.Archives[*run.Archive]);
        if (run.Image >= archive.GetImageCount()) {
            Problems_.Add(place + ": " + name + " has no image " + std::to_string(run.Image) + " (it has " +
                          CountOf(archive.GetImageCount(), "image") + ")");
            // One below First, so that no entry of the run gets the archive; for a placeholder
            // this is -2.
            return run.First - 1;
        }
        // A placeholder's slot has no image header, so it must return before the frame table is
        // asked for.
        if (run.First < 0) return run.Last;
        std::int32_t frames = 0;
        try {
            frames = archive.FrameTable(run.Image)->FrameCount();
        } catch (const Error& error) {
            // An image whose table cannot be read costs only this run its archive; the other runs
            // go on.
            Problems_.Add(place + ": image " + std::to_string(run.Image) + " of " + name + ": " + error.what());
            return run.First - 1;
        }
        if (run.Last < frames) return run.Last;
        // With 8 frames, a run [6, 12] lacks 8 to 12 and returns 7, while [10, 12] lies wholly
        // outside, is reported from 10 and returns 9.
        const std::int32_t missingFrom = std::max(run.First, frames);
        Problems_.Add(place + ": image " + std::to_string(run.Image) + " of " + name + " has no " +
                      FrameSpan(missingFrom, run.Last) + " (it has " + CountOf(frames, "frame") + ")");
        return missingFrom - 1;
    }

    const TProject& Project_;
    const std::vector<TQvaFile*>& Archives_;
    const std::vector<std::shared_ptr<const TMissingArchive>>& Missing_;
    TProjectProblems& Problems_;
};

}  // namespace

std::string ProjectArchivePath(const std::string& archivePath, const std::string& projectPath) {
    return PathFromFolderOf(archivePath, projectPath);
}

std::string ResolveProjectArchivePath(const std::string& stored, const std::string& projectPath) {
    const fs::path path(stored);
    if (path.is_absolute()) return path.lexically_normal().string();
    // Relative paths start at the project file's folder, not at the current one, so a project can
    // move together with its archives.
    return (AbsoluteNormal(projectPath).parent_path() / path).lexically_normal().string();
}

std::shared_ptr<const TMissingArchive> ClosedArchive(const std::string& fileName) {
    return std::make_shared<const TMissingArchive>(TMissingArchive{{}, AbsoluteNormal(fileName).string()});
}

bool IsSameArchiveFile(const std::string& openedAs, const std::string& path) {
    // Equal paths are settled without touching the disk. Otherwise the file system is asked, which
    // also recognises links; if it reports an error, the files count as different.
    if (AbsoluteNormal(openedAs) == AbsoluteNormal(path)) return true;
    std::error_code error;
    return fs::equivalent(openedAs, path, error) && !error;
}

std::unique_ptr<TQvaFile> OpenProjectArchive(const std::string& path) {
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    // A path that does not exist goes on to Open, so that it is reported as an error and not as a
    // file of the wrong kind.
    if (fs::exists(status) && !fs::is_regular_file(status)) return nullptr;
    auto archive = std::make_unique<TQvaFile>();
    try {
        if (!archive->Open(path)) return nullptr;
    } catch (const StreamReadError&) {
        return nullptr;  // shorter than an archive's header and image table
    }
    return archive;
}

TQvaFile* FindOrOpenArchive(const std::vector<std::unique_ptr<TQvaFile>>& open,
                            std::vector<std::unique_ptr<TQvaFile>>& opened, const std::string& path) {
    using TArchives = std::vector<std::unique_ptr<TQvaFile>>;
    // `opened` is searched too, because one project may name the same file by two paths. as_const
    // gives both pointers the same type for the list.
    for (const TArchives* archives : {&open, &std::as_const(opened)}) {
        for (const auto& archive : *archives) {
            if (IsSameArchiveFile(archive->FileName(), path)) return archive.get();
        }
    }
    std::unique_ptr<TQvaFile> archive = OpenProjectArchive(path);
    if (archive == nullptr) return nullptr;
    opened.push_back(std::move(archive));
    // The pointer stays valid as `opened` grows, since the vector moves the unique_ptr and not the
    // archive.
    return opened.back().get();
}

void TProjectProblems::Add(std::string line) {
    // After 103 calls there are 100 lines and LeftOut is 3. Lines fills first, so Empty needs to
    // look only there.
    if (Lines.size() < kMaxLines) {
        Lines.push_back(std::move(line));
    } else {
        ++LeftOut;
    }
}

std::string TProjectProblems::Text() const {
    std::string text;
    for (const std::string& line : Lines) text += line + "\n";
    if (LeftOut > 0) text += "(and " + std::to_string(LeftOut) + " more)\n";
    return text;
}

TProject MakeProject(const TLayerList& layers, const std::vector<bool>& selected, const std::string& projectPath) {
    TProject project;
    std::map<const TQvaFile*, std::size_t> archiveIndex;
    std::map<std::string, std::size_t> missingIndex;  // by absolute path
    for (std::size_t l = 0; l < layers.size(); ++l) {
        const TMyImage& layer = *layers[l];
        TProjectLayer& saved = project.Layers.emplace_back();
        saved.Name = layer.Name;
        saved.Tint = layer.Tint;
        saved.Selected = l < selected.size() && selected[l];
        for (const TMyFrame& entry : layer.Frames) {
            std::optional<std::size_t> archive;
            if (entry.Archive != nullptr) {
                const auto [found, added] = archiveIndex.emplace(entry.Archive, project.Archives.size());
                if (added) project.Archives.push_back(ProjectArchivePath(entry.Archive->FileName(), projectPath));
                archive = found->second;
            } else if (entry.Missing != nullptr) {
                const auto [found, added] = missingIndex.emplace(entry.Missing->Path, project.Archives.size());
                if (added) project.Archives.push_back(MissingArchivePath(*entry.Missing, projectPath));
                archive = found->second;
            }
            if (!saved.Runs.empty() && ExtendsRun(saved.Runs.back(), archive, entry)) {
                saved.Runs.back().Last = entry.FrameIndex;
            } else {
                saved.Runs.push_back({archive, entry.ImageIndex, entry.FrameIndex, entry.FrameIndex});
            }
        }
    }
    return project;
}

TOpenedProject BuildProjectLayers(const TProject& project, const std::string& projectPath,
                                  const TArchiveLookup& lookup) {
    TOpenedProject opened;
    std::vector<TQvaFile*> archives(project.Archives.size(), nullptr);
    std::vector<std::shared_ptr<const TMissingArchive>> missing(project.Archives.size());
    for (std::size_t a = 0; a < project.Archives.size(); ++a) {
        const std::string place = ArchivePointer(a) + " " + Quoted(project.Archives[a]) + ": ";
        const std::string path = ResolveProjectArchivePath(project.Archives[a], projectPath);
        try {
            archives[a] = lookup(path);
            if (archives[a] == nullptr) opened.Problems.Add(place + Quoted(path) + " is not a QVA archive");
        } catch (const Error& error) {
            opened.Problems.Add(place + error.what());
        }
        if (archives[a] == nullptr) {
            missing[a] = std::make_shared<const TMissingArchive>(TMissingArchive{project.Archives[a], path});
            opened.MissingArchives.push_back(path);
        }
    }
    TLayerBuilder builder(project, archives, missing, opened.Problems);
    for (std::size_t l = 0; l < project.Layers.size(); ++l) {
        opened.Layers.push_back(builder.Build(l));
        opened.Selected.push_back(project.Layers[l].Selected);
    }
    return opened;
}

}  // namespace qva
