// Opens project files from the fuzzer's bytes as the window and qvatool do: the text is read
// and checked, written out again and read back (which must give the same project), and its
// layers are built against archives given by the path's ending: ".qva" the sample archive of
// the tests (twelve image slots, some empty), ".txt" a file that is not an archive, anything
// else a file that cannot be opened. Every entry that keeps an archive must name an image and
// frame that archive holds.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "archive/errors.h"
#include "archive/qva_file.h"
#include "archive/stream.h"
#include "fuzz_check.h"
#include "layers/project.h"
#include "layers/project_layers.h"
#include "support/sample_archive.h"

namespace {

// Layers of more entries than this are checked but not built, to keep each input fast.
constexpr std::int64_t kMaxBuiltEntries = std::int64_t{1} << 20;

bool EndsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

std::int64_t EntryCount(const qva::TProject& project) {
    std::int64_t entries = 0;
    for (const qva::TProjectLayer& layer : project.Layers) {
        for (const qva::TProjectRun& run : layer.Runs) entries += run.Count();
    }
    return entries;
}

void CheckEntriesExist(const qva::TOpenedProject& opened, const qva::TProject& project) {
    QVA_FUZZ_CHECK(opened.Layers.size() == project.Layers.size());
    for (std::size_t l = 0; l < opened.Layers.size(); ++l) {
        const qva::TMyImage& layer = *opened.Layers[l];
        std::int64_t expected = 0;
        for (const qva::TProjectRun& run : project.Layers[l].Runs) expected += run.Count();
        QVA_FUZZ_CHECK(layer.Count() == expected);
        QVA_FUZZ_CHECK(layer.Name == project.Layers[l].Name && layer.Tint == project.Layers[l].Tint);
        for (const qva::TMyFrame& entry : layer.Frames) {
            if (entry.Archive == nullptr) continue;
            QVA_FUZZ_CHECK(entry.ImageIndex >= 0 && entry.ImageIndex < entry.Archive->GetImageCount());
            if (entry.FrameIndex == -1) continue;
            QVA_FUZZ_CHECK(entry.FrameIndex >= 0 &&
                           entry.FrameIndex < entry.Archive->FrameTable(entry.ImageIndex)->FrameCount());
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qva::TProject project;
    try {
        project = qva::ParseProject(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const qva::ProjectFormatError&) {
        return 0;
    }
    QVA_FUZZ_CHECK(qva::ParseProject(qva::FormatProject(project)) == project);
    if (EntryCount(project) > kMaxBuiltEntries) return 0;

    qva::TQvaFile sample;
    QVA_FUZZ_CHECK(sample.Open(qva::MakeMemoryStream(qvatest::SampleArchive().Build()), "sample.qva"));
    const qva::TArchiveLookup lookup = [&sample](const std::string& path) -> qva::TQvaFile* {
        if (EndsWith(path, ".qva")) return &sample;
        if (EndsWith(path, ".txt")) return nullptr;
        throw qva::FileOpenError(path, "No such file or directory");
    };
    const qva::TOpenedProject opened = qva::BuildProjectLayers(project, "/projects/fuzz.qvaproj", lookup);
    CheckEntriesExist(opened, project);
    QVA_FUZZ_CHECK(opened.Problems.Lines.size() <= qva::TProjectProblems::kMaxLines);
    return 0;
}
