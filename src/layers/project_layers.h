#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "archive/qva_file.h"
#include "layers/layer.h"
#include "layers/project.h"

namespace qva {

// The layers as a project kept in a file at `projectPath`: consecutive frames of one image as
// one run, the archives in the order the layers first name them, each by its path relative to
// the project file's folder. An archive a project named that was missing keeps the path it was
// stored with where that still names the same file. `selected[i]` is whether layer i is selected (false past its end).
TProject MakeProject(const TLayerList& layers, const std::vector<bool>& selected, const std::string& projectPath);

// How a project file at `projectPath` names the archive opened as `archivePath`: relative to the
// file's folder, or absolute when the two share no folder below the root (/data and /home).
std::string ProjectArchivePath(const std::string& archivePath, const std::string& projectPath);
// The absolute, lexically normal path of an archive that a project file at `projectPath` names.
std::string ResolveProjectArchivePath(const std::string& stored, const std::string& projectPath);

// What the entries of the archive opened as `fileName` keep of it once it is closed.
std::shared_ptr<const TMissingArchive> ClosedArchive(const std::string& fileName);

// Whether the archive opened as `openedAs` is the file at `path`.
bool IsSameArchiveFile(const std::string& openedAs, const std::string& path);

// Opens the archive of a project; nullptr when the path is not a QVA archive: not a regular file
// (a folder, or a pipe that would block), or too short for its header and image table. Throws
// FileOpenError when it cannot be opened.
std::unique_ptr<TQvaFile> OpenProjectArchive(const std::string& path);

// The archive at `path` among `open`, or else opened and added to `opened`; nullptr when the
// file is not an archive. Each file is opened once, however many paths name it.
TQvaFile* FindOrOpenArchive(const std::vector<std::unique_ptr<TQvaFile>>& open,
                            std::vector<std::unique_ptr<TQvaFile>>& opened, const std::string& path);

// The open archive for an absolute path: one open already, or one it opens; nullptr when the
// file is not an archive. Throws the error that opening met.
using TArchiveLookup = std::function<TQvaFile*(const std::string& path)>;

// What a project's archives no longer hold, one line each naming the place in the file; kept up
// to kMaxLines, the rest only counted.
struct TProjectProblems {
    static constexpr std::size_t kMaxLines = 100;
    std::vector<std::string> Lines;
    std::size_t LeftOut = 0;

    bool Empty() const { return Lines.empty(); }
    void Add(std::string line);
    // The lines one below the other, and how many more there were.
    std::string Text() const;
};

struct TOpenedProject {
    TLayerList Layers;
    std::vector<bool> Selected;
    // The absolute paths of the archives that could not be opened, in the file's order; their
    // entries keep them (TMyFrame::Missing).
    std::vector<std::string> MissingArchives;
    // Entries whose archive, image or frame is missing stay in their layers without an archive.
    TProjectProblems Problems;
};

// The layers of a project read from `projectPath`, their entries referring to the archives
// `lookup` gives. Every archive the project names is looked up once, in the file's order.
TOpenedProject BuildProjectLayers(const TProject& project, const std::string& projectPath,
                                  const TArchiveLookup& lookup);

}  // namespace qva
