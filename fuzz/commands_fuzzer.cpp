// Runs the export commands on an archive opened from the fuzzer's bytes, end to end through the
// library calls qvatool and the window make: the export runners (serial and parallel, with and
// without the data file), sprite sheets of frames and of composite rows, animations, and the
// composite exports, under small picture, memory and output budgets that the option bytes choose,
// into a scratch folder in memory. Besides memory safety and UB it checks what the user is
// promised of the files: no temporary file is left; a run that ends well writes every file it
// owes and nothing else; files that go together (an export with its data file, a sheet's
// files, an animation) are all there or none is.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "archive/errors.h"
#include "archive/picture_budget.h"
#include "archive/qva_file.h"
#include "commands_input.h"
#include "export/archive_pictures.h"
#include "export/export_data.h"
#include "export/export_jobs.h"
#include "export/export_run.h"
#include "export/sheet_export.h"
#include "fuzz_archive.h"
#include "fuzz_bytes.h"
#include "fuzz_check.h"
#include "imagefile/json_text.h"
#include "imagefile/sink.h"
#include "layers/composite.h"
#include "layers/composite_export.h"
#include "layers/composite_pictures.h"
#include "layers/layer.h"
#include "scratch_folder.h"

namespace {

using qvafuzz::TCommandKind;

// An animation encodes every frame slowly: at most this many frames, of at most this many pixels.
constexpr std::int32_t kMaxAnimationFrames = 8;
constexpr std::int64_t kMaxAnimationPixels = std::int64_t{1} << 14;
// A few bytes of archive can list 65535 frames of no pixels in each of many images, which the
// commands write as as many empty files. Runs of more files or layer entries than this are left
// out, and sheets of more pictures, so that every input takes milliseconds.
constexpr std::size_t kMaxFiles = 64;
constexpr std::size_t kMaxSheetPictures = 1024;

// Which rows of the archive a run takes.
enum class TSelection {
    AllImages,      // every image
    ImageMask,      // the images whose number modulo 8 is a set bit of the argument
    OneImage,       // every frame of image `argument`
    EveryKthFrame,  // of image `argument` mod 16, the frames whose number is a multiple of (argument / 16) + 1
};

// What the option bytes choose.
struct TRun {
    TCommandKind Command = TCommandKind::Export;
    qva::TImageFileType Type = qva::TImageFileType::Bmp;
    qva::TPictureStyle Style;
    qva::TAnimationFormat Animation = qva::TAnimationFormat::Gif;
    unsigned Workers = 1;
    bool Serial = false;
    TSelection Selection = TSelection::AllImages;
    std::uint8_t Argument = 0;
    int CancelAfter = 0;  // progress reports before the run is cancelled; 0 never
    qva::TSheetOptions Sheet;
    std::int64_t MaxPixels = 0;
    std::int64_t MaxMemory = 0;
    std::int64_t MaxOutput = 0;
    std::uint32_t Background = 0;
};

TRun ReadRun(qvafuzz::FuzzBytes options) {
    TRun run;
    run.Command = qvafuzz::CommandOf(options.U8());

    const std::uint8_t kinds = options.U8();
    constexpr qva::TImageFileType kTypes[] = {qva::TImageFileType::Bmp, qva::TImageFileType::Tga, qva::TImageFileType::Png,
                                              qva::TImageFileType::Png};
    run.Type = kTypes[kinds & 3];
    run.Style.Canvas = (kinds & 4) != 0 ? qva::TCanvasMode::Image : qva::TCanvasMode::Frame;
    run.Style.Range = (kinds & 8) != 0 ? qva::TColourRange::Stored : qva::TColourRange::Full;
    constexpr qva::TPngCompression kCompressions[] = {qva::TPngCompression::Fast, qva::TPngCompression::Fast,
                                                      qva::TPngCompression::Default, qva::TPngCompression::Small};
    run.Style.Png = kCompressions[kinds >> 4 & 3];
    constexpr qva::TAnimationFormat kAnimations[] = {qva::TAnimationFormat::Apng, qva::TAnimationFormat::Apng,
                                                     qva::TAnimationFormat::Gif, qva::TAnimationFormat::Webp};
    run.Animation = kAnimations[kinds >> 6];

    const std::uint8_t workers = options.U8();
    run.Workers = 1 + (workers & 3);
    run.Serial = (workers & 4) != 0;
    run.Selection = static_cast<TSelection>(workers >> 3 & 3);
    run.CancelAfter = workers >> 5;
    run.Argument = options.U8();

    const std::uint8_t geometry = options.U8();
    run.Sheet.Geometry.Layout = (geometry & 1) != 0 ? qva::TSheetLayout::Packed : qva::TSheetLayout::Rows;
    constexpr std::int32_t kPaddings[] = {0, 1, 3, qva::kMaxSheetPadding};
    run.Sheet.Geometry.Padding = kPaddings[geometry >> 1 & 3];
    run.Sheet.Geometry.Extrude = geometry >> 3 & 3;
    run.Sheet.Geometry.PowerOfTwo = (geometry & 0x20) != 0;
    run.Sheet.Geometry.Square = (geometry & 0x40) != 0;
    run.Sheet.Geometry.Border = (geometry & 0x80) != 0 ? 2 : 0;

    const std::uint8_t sheet = options.U8();
    constexpr std::int32_t kMaxSides[] = {qva::kSmallestMaxSheetSide, 32, 64, 128, 256, 1024, qva::kDefaultMaxSheetSide,
                                          qva::kLargestMaxSheetSide};
    run.Sheet.Geometry.MaxSide = kMaxSides[sheet & 7];
    run.Sheet.Trim = (sheet & 8) != 0;
    run.Sheet.Dedupe = (sheet & 0x10) != 0;
    run.Sheet.GodotFrames = (sheet & 0x20) != 0;
    run.Sheet.TextAtlas = (sheet & 0x40) != 0;
    run.Sheet.Names = (sheet & 0x80) != 0 ? qva::TSheetNames::Frame : qva::TSheetNames::Index;

    // Pictures of 2^10 to 2^17 pixels, 64 KiB to 8 MiB of them held at once, 64 KiB to 4 MiB
    // written in all.
    const std::uint8_t budgets = options.U8();
    run.MaxPixels = std::int64_t{1} << (10 + (budgets & 7));
    run.MaxMemory = std::int64_t{64} << (10 + (budgets >> 3 & 7));
    run.MaxOutput = std::int64_t{64} << (10 + 2 * (budgets >> 6));

    const std::uint8_t pace = options.U8();
    run.Sheet.FramesPerSecond = 1 + pace % 100;
    run.Background = pace * 0x010203u;
    return run;
}

class TCommandRun {
public:
    TCommandRun(qva::TQvaFile& archive, const TRun& run, const qvafuzz::TScratchFolder& folder)
        : Archive_(archive), Run_(run), Folder_(folder) {}

    void Go() {
        switch (Run_.Command) {
            case TCommandKind::Export: ExportFiles(); break;
            case TCommandKind::ExportWithData: ExportWithData(); break;
            case TCommandKind::Sheet: FrameSheet(); break;
            case TCommandKind::CompositeSheet: CompositeSheet(); break;
            case TCommandKind::PerLayer: PerLayer(); break;
            case TCommandKind::Stacked: Stacked(); break;
            case TCommandKind::Animation: Animation(); break;
        }
        CheckNoTemporaries();
    }

private:
    std::int32_t OneImage() const {
        const std::int32_t images = Archive_.GetImageCount();
        const std::int32_t image = Run_.Selection == TSelection::EveryKthFrame ? Run_.Argument % 16 : Run_.Argument;
        return images > 0 ? image % images : 0;
    }

    bool ImageSelected(std::int32_t image) const {
        switch (Run_.Selection) {
            case TSelection::AllImages: return true;
            case TSelection::ImageMask: return (Run_.Argument >> (image % 8) & 1) != 0;
            case TSelection::OneImage:
            case TSelection::EveryKthFrame: return image == OneImage();
        }
        return false;
    }

    qva::TExportJobList Jobs(qva::TImageFileType type, const std::string& prefix) const {
        qva::TExportJobList jobs =
            Run_.Selection == TSelection::EveryKthFrame && Archive_.GetImageCount() > 0
                ? qva::TExportJobList::SelectedFrames(Archive_, OneImage(), type, prefix,
                                                      [step = Run_.Argument / 16 + 1](std::int32_t frame) { return frame % step == 0; })
                : qva::TExportJobList::SelectedImages(Archive_, type, prefix,
                                                      [this](std::int32_t image) { return ImageSelected(image); });
        jobs.SetStyle(Run_.Style);
        return jobs;
    }

    qva::TExportCallbacks Callbacks() {
        qva::TExportCallbacks callbacks;
        callbacks.Colors = [this] { return qva::TExportColors{Run_.Background, Archive_.Header().Unknown}; };
        callbacks.Cancelled = [this] { return Cancelled(); };
        callbacks.NotWritten = [this](const qva::TExportJobError&) { ++NotWritten_; };
        return callbacks;
    }

    // Whether the run lists more than `most` files or pictures; a list that cannot be counted
    // is for the run to report.
    static bool ListsMoreThan(const qva::TExportJobList& jobs, std::size_t most) {
        try {
            return jobs.Count() > most;
        } catch (const qva::Error&) {
            return false;
        }
    }

    bool LayersTooLong() const { return Forward_.Frames.size() > kMaxFiles; }

    bool Cancelled() { return Run_.CancelAfter != 0 && ++ProgressReports_ >= Run_.CancelAfter; }

    bool RunJobs(qva::TExportJobList& jobs, std::size_t total, const qva::TExportCallbacks& callbacks) const {
        return Run_.Serial ? qva::RunExport(jobs, total, callbacks) : qva::RunExportInParallel(jobs, total, callbacks, Run_.Workers);
    }

    // One file per frame, each put in place as it is written.
    void ExportFiles() {
        qva::TExportJobList jobs = Jobs(Run_.Type, Folder_ / "out");
        if (ListsMoreThan(jobs, kMaxFiles)) return;
        std::size_t total = 0;
        bool complete = false;
        try {
            total = jobs.Count();
            complete = RunJobs(jobs, total, Callbacks());
        } catch (const qva::Error&) {
        }
        const std::size_t files = Folder_.Names().size();
        QVA_FUZZ_CHECK(complete ? files + NotWritten_ == total : files <= total);
    }

    // The same, the files kept back and put in place together with the data file describing
    // them, or none of them.
    void ExportWithData() {
        const std::string dataPath = Folder_ / "data.json";
        std::vector<qva::TFileNotWritten> notWritten;
        std::size_t total = 0;
        if (!CommitWithData(dataPath, notWritten, total)) {
            QVA_FUZZ_CHECK(Folder_.Names().empty());
            return;
        }
        const std::size_t written = total - notWritten.size();
        QVA_FUZZ_CHECK(Folder_.Names().size() == written + 1);
        const nlohmann::json data = nlohmann::json::parse(ReadFile(dataPath));
        QVA_FUZZ_CHECK(data.at("files").size() == written && data.at("notWritten").size() == notWritten.size());
    }

    // As `export --data` does: false when the export failed or was cancelled, and then the
    // files set aside are gone with their group.
    bool CommitWithData(const std::string& dataPath, std::vector<qva::TFileNotWritten>& notWritten, std::size_t& total) {
        qva::TExportJobList jobs = Jobs(Run_.Type, Folder_ / "out");
        if (ListsMoreThan(jobs, kMaxFiles)) return false;
        const qva::TExportJobList listed = jobs;
        qva::TExportCallbacks callbacks = Callbacks();
        callbacks.NotWritten = [&notWritten](const qva::TExportJobError& failure) {
            notWritten.push_back(qva::FileNotWritten(failure));
        };
        qva::TAtomicFileGroup files;
        callbacks.Files = &files;
        try {
            total = jobs.Count();
            if (!RunJobs(jobs, total, callbacks)) return false;
            const std::string text = qva::JsonText(qva::ExportDataJson(listed, dataPath, notWritten));
            qva::TAtomicFileGroup dataFile;
            dataFile.Write(dataPath, [&text](qva::OutputSink& file) { file.Write(text.data(), text.size()); });
            files.Commit();
            dataFile.Commit();
        } catch (const qva::Error&) {
            return false;
        }
        return true;
    }

    // The sheet's files are all written, or none is; a cancelled sheet writes nothing.
    void SaveSheet(const std::function<qva::TPictureSet()>& pictures) {
        std::size_t written = 0;
        try {
            written = qva::SaveSheet(pictures(), Folder_ / "sheet.png", Run_.Sheet, Callbacks(), Run_.Workers);
        } catch (const qva::Error&) {
            QVA_FUZZ_CHECK(Folder_.Names().empty());
            return;
        }
        const std::set<std::string> names = Folder_.Names();
        QVA_FUZZ_CHECK(names.size() == written);
        if (written == 0) return;
        QVA_FUZZ_CHECK(names.contains("sheet.png") && names.contains("sheet.json"));
        QVA_FUZZ_CHECK(names.contains("sheet.tres") == Run_.Sheet.GodotFrames && names.contains("sheet.atlas") == Run_.Sheet.TextAtlas);
        (void)nlohmann::json::parse(ReadFile(Folder_ / "sheet.json"));
    }

    void FrameSheet() {
        const qva::TExportJobList jobs = Jobs(qva::TImageFileType::Png, "");
        if (ListsMoreThan(jobs, kMaxSheetPictures)) return;
        SaveSheet([&jobs] { return qva::ArchivePictures(jobs); });
    }

    void CompositeSheet() {
        BuildLayers();
        if (Forward_.Frames.size() > kMaxSheetPictures) return;
        SaveSheet([this] { return qva::CompositePictures(Layers(), Run_.Style, "composite"); });
    }

    // The frames of one image on the image's canvas; one file or none.
    void Animation() {
        if (Archive_.GetImageCount() == 0) return;
        qva::SetMaxPicturePixels(std::min(Run_.MaxPixels, kMaxAnimationPixels));
        const std::string path = Folder_ / "anim";
        bool finished = false;
        try {
            qva::TExportJobList jobs = qva::TExportJobList::SelectedFrames(
                Archive_, OneImage(), qva::TImageFileType::Png, "", [](std::int32_t frame) { return frame < kMaxAnimationFrames; });
            qva::TPictureStyle style = Run_.Style;
            style.Canvas = qva::TCanvasMode::Image;
            jobs.SetStyle(style);
            finished = qva::SaveAnimation(qva::ArchivePictures(jobs), Run_.Animation, path, Run_.Sheet.FramesPerSecond,
                                          Callbacks(), Run_.Workers);
        } catch (const qva::Error&) {
        }
        QVA_FUZZ_CHECK(Folder_.Names() == (finished ? std::set<std::string>{"anim"} : std::set<std::string>{}));
    }

    // Two layers of the chosen images, as `compose --layer ARCHIVE:IMAGES` makes them: in order,
    // and reversed with the header's word as its tint.
    void BuildLayers() {
        Backward_.Tint = Archive_.Header().Unknown;
        std::vector<std::int32_t> images;
        for (std::int32_t image = 0; image < Archive_.GetImageCount(); ++image) {
            if (ImageSelected(image)) images.push_back(image);
        }
        try {
            for (const std::int32_t image : images) qva::AppendImage(Forward_, Archive_, image);
            for (auto image = images.rbegin(); image != images.rend(); ++image) qva::AppendImage(Backward_, Archive_, *image);
        } catch (const qva::Error&) {
        }
    }

    std::span<qva::TMyImage* const> Layers() { return LayerList_; }

    qva::TCompositeProgress CompositeProgress(std::size_t& written) {
        return {{}, [this, &written](const std::string&) {
                    ++written;
                    return !Cancelled();
                }};
    }

    // Each layer's entries as files of the chosen kind; a run written in full wrote one file per
    // entry that has an archive.
    void PerLayer() {
        BuildLayers();
        if (LayersTooLong()) return;
        for (std::size_t k = 0; k < LayerList_.size(); ++k) {
            const qva::TMyImage& layer = *LayerList_[k];
            const std::string stem = Folder_ / ("layer_" + std::to_string(k));
            const std::size_t before = Folder_.Names().size();
            std::size_t written = 0;
            try {
                const qva::TCompositeProgress progress = CompositeProgress(written);
                qva::TCompositeExportResult result = qva::TCompositeExportResult::Empty;
                switch (Run_.Type) {
                    case qva::TImageFileType::Bmp:
                        result = qva::SaveCompositeBmp(stem, layer, Run_.Background, progress, Run_.Workers);
                        break;
                    case qva::TImageFileType::Tga: result = qva::SaveCompositeTga(stem, layer, progress, Run_.Workers); break;
                    case qva::TImageFileType::Png:
                        result = qva::SaveCompositePng(stem, layer, progress, Run_.Style.Range, Run_.Workers);
                        break;
                }
                const std::size_t files = Folder_.Names().size() - before;
                QVA_FUZZ_CHECK(files == written);
                if (result == qva::TCompositeExportResult::Written) QVA_FUZZ_CHECK(files == EntriesWithArchive(layer));
                if (result == qva::TCompositeExportResult::Empty) QVA_FUZZ_CHECK(files == 0);
            } catch (const qva::Error&) {
                QVA_FUZZ_CHECK(Folder_.Names().size() - before <= EntriesWithArchive(layer));
            }
        }
    }

    // The layers stacked: a run written in full wrote one BMP per row.
    void Stacked() {
        BuildLayers();
        if (LayersTooLong()) return;
        std::size_t written = 0;
        try {
            const qva::TCompositeExportResult result =
                qva::SaveStackedComposite(Folder_ / "stacked", Layers(), Run_.Background, CompositeProgress(written), Run_.Workers);
            const std::size_t files = Folder_.Names().size();
            QVA_FUZZ_CHECK(files == written);
            if (result == qva::TCompositeExportResult::Written) {
                QVA_FUZZ_CHECK(files == static_cast<std::size_t>(qva::LargestCount(Layers())));
            }
            if (result == qva::TCompositeExportResult::Empty) QVA_FUZZ_CHECK(files == 0);
        } catch (const qva::Error&) {
            QVA_FUZZ_CHECK(Folder_.Names().size() <= static_cast<std::size_t>(qva::LargestCount(Layers())));
        }
    }

    static std::size_t EntriesWithArchive(const qva::TMyImage& layer) {
        std::size_t entries = 0;
        for (const qva::TMyFrame& entry : layer.Frames) entries += entry.Archive != nullptr ? 1 : 0;
        return entries;
    }

    void CheckNoTemporaries() const {
        for (const std::string& name : Folder_.Names()) QVA_FUZZ_CHECK(!name.starts_with(".qvatmp-"));
    }

    static std::string ReadFile(const std::string& path) {
        std::string text;
        if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
            char buffer[4096];
            for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, got);
            std::fclose(file);
        }
        return text;
    }

    qva::TQvaFile& Archive_;
    const TRun& Run_;
    const qvafuzz::TScratchFolder& Folder_;
    std::size_t NotWritten_ = 0;
    int ProgressReports_ = 0;
    qva::TMyImage Forward_;
    qva::TMyImage Backward_;
    std::vector<qva::TMyImage*> LayerList_{&Forward_, &Backward_};
};

const qvafuzz::TScratchFolder& Folder() {
    static const qvafuzz::TScratchFolder folder;
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    (void)Folder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < qvafuzz::kCommandOptionBytes) return 0;
    const TRun run = ReadRun(qvafuzz::FuzzBytes(std::span(data, qvafuzz::kCommandOptionBytes)));
    qva::TQvaFile archive;
    if (!qvafuzz::OpenFuzzArchive(archive, data + qvafuzz::kCommandOptionBytes, size - qvafuzz::kCommandOptionBytes)) return 0;
    qva::SetMaxPicturePixels(run.MaxPixels);
    qva::SetMaxMemoryBytes(run.MaxMemory);
    qva::SetMaxOutputBytes(qva::OutputBytesWritten() + run.MaxOutput);
    TCommandRun(archive, run, Folder()).Go();
    Folder().Clear();
    return 0;
}
