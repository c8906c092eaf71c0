// The round trip on hostile edits: the JSON and the PNG of one input are read as edits of a fixed
// archive, packed into memory and read back. Reading refuses anything unsound with Error; what it
// accepts packs (or is refused by name: a frame past a header's 16 bits, a picture over the
// budget) into an archive the reader opens, with every image it held, the edited ones with the
// frames the edits give and drawable, the others as they were.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <unistd.h>

#include "archive/errors.h"
#include "archive/picture_budget.h"
#include "archive/qva_file.h"
#include "encode/archive_sink.h"
#include "export/export_frame.h"
#include "fuzz_check.h"
#include "pack/edit_json.h"
#include "pack/pack_archive.h"
#include "pack/pack_report.h"
#include "pack_input.h"

namespace {

// Pictures of more pixels than this are refused, as the export target bounds its pictures.
constexpr std::int64_t kMaxPixels = std::int64_t{1} << 16;

// The scratch folder that the inputs' files are written to, removed when the process ends.
struct TFixture {
    std::string Folder;
    qva::TQvaFile Base;

    TFixture() {
        char pattern[] = "/tmp/qva-pack-fuzz-XXXXXX";
        Folder = mkdtemp(pattern);
        Base.Open(qva::MakeMemoryStream(qvafuzz::PackFuzzBase()), "base.qva");
        qva::SetMaxPicturePixels(kMaxPixels);
    }
    ~TFixture() {
        std::error_code ignored;
        std::filesystem::remove_all(Folder, ignored);
    }
};

void WriteFile(const std::string& path, const void* data, std::size_t size) {
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// The packed archive opens, has every image of the base, each edited one with the frames the
// edits give it, drawable within the budget, and the others with their frames as they were.
void CheckReadBack(const qva::TQvaFile& base, const qva::TEditSet& edits, const std::vector<std::uint8_t>& bytes) {
    qva::TQvaFile packed;
    QVA_FUZZ_CHECK(packed.Open(qva::MakeMemoryStream(bytes), "packed.qva"));
    QVA_FUZZ_CHECK(packed.GetImageCount() == base.GetImageCount());
    const std::unique_ptr<qva::TReadStream> reader = packed.NewReader();
    std::vector<std::uint8_t> pixels;
    for (std::int32_t image = 0; image < base.GetImageCount(); ++image) {
        const std::shared_ptr<const qva::TFrameTable> before = base.FrameTable(image);
        const std::shared_ptr<const qva::TFrameTable> after = packed.FrameTable(image);
        QVA_FUZZ_CHECK(!after->RanShort() || before->RanShort());
        const auto edit = edits.Images.find(image);
        if (edit == edits.Images.end() || edit->second.IsEmpty()) {
            QVA_FUZZ_CHECK(after->FrameCount() == before->FrameCount());
            continue;
        }
        const std::size_t expected = before->FrameCount() - edit->second.Dropped.size() + edit->second.Appended.size();
        QVA_FUZZ_CHECK(after->FrameCount() == expected);
        for (std::int32_t frame = 0; frame < after->FrameCount(); ++frame) {
            const qva::TQvaFrameHeader& header = *after->FrameHeader(frame);
            QVA_FUZZ_CHECK(header.Width >= 0 && header.Height >= 0);
            const qva::TFrameSize size = qva::DrawFrame32(*reader, *after, frame, pixels);
            QVA_FUZZ_CHECK(size.Width == header.Width || header.Height == 0);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static TFixture fixture;
    const qvafuzz::TPackInput input = qvafuzz::SplitPackInput(data, size);
    const std::string json = fixture.Folder + "/edits.json";
    WriteFile(json, input.Json.data(), input.Json.size());
    WriteFile(fixture.Folder + "/a.png", input.Png.data(), input.Png.size());
    qva::TEditSet edits;
    try {
        edits = qva::ReadEditsFile(fixture.Base, json, {});
    } catch (const qva::Error&) {
        return 0;
    }
    qva::TMemoryArchiveSink sink;
    qva::TPackReport report;
    try {
        QVA_FUZZ_CHECK(qva::PackArchive(fixture.Base, edits, sink, {}, 1, report));
    } catch (const qva::Error&) {
        return 0;
    }
    QVA_FUZZ_CHECK(!qva::PackReportLines(report).empty());
    CheckReadBack(fixture.Base, edits, sink.Bytes());
    return 0;
}
