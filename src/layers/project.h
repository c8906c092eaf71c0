#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/errors.h"

namespace qva {

// A project file keeps the layers of a composition: which archives they draw from, and each
// layer's name, tint, selection and entries, in list order. It is JSON:
//
//   {"format": "qvaproj", "version": 1,
//    "archives": ["walk.qva", "/data/other.qva"],
//    "layers": [{"name": "body", "tint": "#FFFFFF", "selected": true,
//                "entries": [{"archive": 0, "image": 3, "frames": [0, 11]},
//                            {"archive": 0, "image": 2, "frames": [-1, -1]},
//                            {"archive": null, "image": 5, "frames": [4, 4]}]}]}
//
// An entry run stands for the frames first to last of one image, both included; [-1, -1] is
// the placeholder of an image slot without an image header, and an archive of null keeps entries
// that have none (a closed archive's entries keep its path). An archive that could not be opened stays in the list as it was
// written, its entries with it, so that saving the layers again loses nothing. Archive paths are relative to the project file's folder, or absolute.
// A path that is not UTF-8 is an object that keeps its bytes too ({"path": "\uFFFD.qva",
// "pathBytes": "\\xff.qva"}), and a layer name that is not has "nameBytes" beside "name"
// (imagefile/json_text's SetNameMember).
inline constexpr char kProjectExtension[] = ".qvaproj";
inline constexpr char kProjectFormatName[] = "qvaproj";
inline constexpr int kProjectVersion = 1;

// Budgets that a project file is held to before anything it sizes is allocated.
inline constexpr std::int64_t kMaxProjectFileBytes = std::int64_t{16} << 20;
inline constexpr std::size_t kMaxProjectValues = std::size_t{1} << 20;  // JSON values in the file
inline constexpr std::int64_t kMaxProjectEntries = std::int64_t{1} << 24;  // entries of all layers
inline constexpr std::size_t kMaxProjectArchives = 1024;
// Frame indices are below an image's 16-bit frame count.
inline constexpr std::int32_t kMaxProjectFrame = 65534;

// Entries First to Last of one image, both included.
struct TProjectRun {
    std::optional<std::size_t> Archive;  // index into TProject::Archives; none: entries without an archive
    std::int32_t Image = 0;
    std::int32_t First = 0;  // -1 with Last -1: one placeholder entry
    std::int32_t Last = 0;

    std::int64_t Count() const { return std::int64_t{Last} - First + 1; }
    bool operator==(const TProjectRun&) const = default;
};

struct TProjectLayer {
    std::string Name;
    std::uint32_t Tint = 0xFFFFFF;  // red in the low byte
    bool Selected = true;
    std::vector<TProjectRun> Runs;

    bool operator==(const TProjectLayer&) const = default;
};

struct TProject {
    std::vector<std::string> Archives;  // as written in the file
    std::vector<TProjectLayer> Layers;

    bool operator==(const TProject&) const = default;
};

// A project file that does not hold a project; what() names the place in it, as a JSON pointer
// ("/layers/1/entries/4/frames: ...").
class ProjectFormatError : public Error {
public:
    using Error::Error;
};

// Reads and checks project text. Throws ProjectFormatError for anything that is not a project of
// this version or that passes a budget.
TProject ParseProject(std::string_view text);

// The project as JSON text, laid out for reading, ending with a line break.
std::string FormatProject(const TProject& project);

// Reads a project file; its errors say which file. Throws FileOpenError, StreamReadError or
// ProjectFormatError.
TProject ReadProjectFile(const std::string& path);

// Writes a project file atomically: a failed save leaves an earlier file as it was. A write the
// disk refused throws FileWriteError, which names the file.
void WriteProjectFile(const std::string& path, const TProject& project);

// The file a project is saved to when `chosen` is picked: `chosen` with the extension added
// unless it ends in it already.
std::string ProjectFileFor(const std::string& chosen);

// Whether the name is that of a project file: it ends in the extension, in any case.
bool IsProjectFileName(const std::string& path);

// The JSON pointer of a place in a project file: "/layers/1/entries/4".
std::string LayerPointer(std::size_t layer);
std::string RunPointer(std::size_t layer, std::size_t run);
std::string ArchivePointer(std::size_t archive);

}  // namespace qva
