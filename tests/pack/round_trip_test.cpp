// The round trip: an archive exported as PNG files or put on a sheet, packed back unedited,
// comes back byte for byte; edited, it reads back with the edits, rounded as the encoder says,
// and everything else as it was.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <algorithm>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "archive/qva_file.h"
#include "decode/full_range.h"
#include "encode/archive_sink.h"
#include "encode/stored_frame.h"
#include "export/archive_pictures.h"
#include "export/export_data.h"
#include "export/export_frame.h"
#include "export/export_run.h"
#include "export/sheet_export.h"
#include "imagefile/json_text.h"
#include "imagefile/png.h"
#include "imagefile/png_read.h"
#include "pack/edit_json.h"
#include "pack/pack_archive.h"
#include "support/archive_builder.h"
#include "support/case_names.h"
#include "support/scoped_budgets.h"
#include "support/temp_dir.h"

namespace {

using nlohmann::ordered_json;
using qva::TCanvasMode;
using qva::TColourRange;
using qvatest::Bytes;

constexpr std::uint8_t kDrawnFormats[] = {2, 6, 17, 18, 24, 34, 98, 130, 136};

// Flat 4 x 4 blocks, so that the block formats hold it as well; alpha by block, some blocks
// transparent (the key in the colour-key formats), so equal in each horizontal pair.
qvatest::Picture FlatBlocks(int width, int height, std::uint32_t seed) {
    qvatest::Picture picture{width, height, {}};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::uint32_t block = static_cast<std::uint32_t>((x / 4) * 7 + (y / 4) * 11) + seed;
            const std::uint32_t alpha = block % 5 == 0 ? 0 : block % 5 == 1 ? 0x60 : 0xFF;
            picture.Argb.push_back(alpha << 24 | ((block * 0x2F6B35u) & 0xF8FCF8u));
        }
    }
    return picture;
}

qvatest::Frame FrameOf(std::uint8_t format, int width, int height, std::int16_t centreX, std::int16_t centreY,
                       std::uint32_t seed) {
    qvatest::Frame frame = qvatest::MakeFrame(format, FlatBlocks(width, height, seed));
    frame.CenterX = centreX;
    frame.CenterY = centreY;
    return frame;
}

// Every drawn format as one image of three frames: one across two tiles, one whose size is no
// multiple of the block size, one empty; then an empty slot and a format 40 chunk.
Bytes EveryFormatArchive() {
    qvatest::ArchiveBuilder builder;
    std::uint32_t seed = 1;
    for (const std::uint8_t format : kDrawnFormats) {
        qvatest::Frame empty = qvatest::MakeFrame(format, {});
        empty.CenterX = 3;
        builder.AddImage(format, {FrameOf(format, 300, 8, -150, -8, seed), FrameOf(format, 6, 5, 2, -9, seed + 1), empty});
        seed += 2;
    }
    builder.AddEmptySlot();
    builder.AddImage(qvatest::kFormatChunk, {qvatest::MakeFrameChunk(std::vector<std::uint8_t>(12, 7), 2, 2)});
    return builder.Build();
}

// Every frame of `base` as PNG files in `folder`, described in folder/data.json as
// `qvatool export --data` describes them; the data file's path.
std::string ExportWithData(const qva::TQvaFile& base, const std::string& folder, const qva::TPictureStyle& style) {
    std::filesystem::create_directories(folder);
    qva::TExportJobList jobs = qva::TExportJobList::SelectedImages(base, qva::TImageFileType::Png, folder + "/walk",
                                                                   [](std::int32_t) { return true; });
    jobs.SetStyle(style);
    const qva::TExportJobList described = jobs;
    std::vector<qva::TFileNotWritten> notWritten;
    qva::TExportCallbacks callbacks;
    callbacks.NotWritten = [&](const qva::TExportJobError& file) { notWritten.push_back(qva::FileNotWritten(file)); };
    EXPECT_TRUE(qva::RunExport(jobs, jobs.Count(), callbacks));
    const std::string data = folder + "/data.json";
    std::ofstream(data) << qva::JsonText(qva::ExportDataJson(described, data, notWritten));
    return data;
}

struct RoundTripCase {
    const char* Name;
    bool Sheet;  // else PNG files and their data JSON
    TCanvasMode Canvas;
    TColourRange Range;
    qva::TSheetLayout Layout = qva::TSheetLayout::Rows;
    // Cells cut to their visible pixels: what is around them comes back from the base.
    bool Trim = false;
};

class RoundTrip : public testing::TestWithParam<RoundTripCase> {
protected:
    void SetUp() override {
        Original = EveryFormatArchive();
        qvatest::WriteBytesToFile(Original, Dir.File("walk.qva"));
        ASSERT_TRUE(Base.Open(Dir.File("walk.qva")));
    }

    // The EDITS of the case's export: its JSON's path.
    std::string Export(const RoundTripCase& test) {
        if (!test.Sheet) return ExportWithData(Base, Dir.File("out"), {test.Range, test.Canvas});
        qva::TExportJobList jobs = qva::TExportJobList::SelectedImages(Base, qva::TImageFileType::Png, "",
                                                                       [](std::int32_t) { return true; });
        jobs.SetStyle({test.Range, test.Canvas});
        qva::TSheetOptions options;
        options.Geometry.Layout = test.Layout;
        options.Geometry.Padding = 1;
        options.Trim = test.Trim;
        EXPECT_TRUE(qva::SaveSheet(qva::ArchivePictures(jobs), Dir.File("walk.png"), options, {}, 2));
        return Dir.File("walk.json");
    }

    Bytes Pack(const std::string& edits, qva::TPackReport& report, const qva::TEditReading& reading = {}) {
        qva::TMemoryArchiveSink sink;
        EXPECT_TRUE(qva::PackArchive(Base, qva::ReadEditsFile(Base, edits, reading), sink, {}, 3, report));
        return sink.Bytes();
    }

    qvatest::TempDir Dir;
    Bytes Original;
    qva::TQvaFile Base;
};

TEST_P(RoundTrip, UneditedComesBackByteForByte) {
    qva::TPackReport report;
    const Bytes packed = Pack(Export(GetParam()), report);
    EXPECT_EQ(packed, Original);
    for (const qva::TPackedImage& image : report.Images) {
        EXPECT_NE(image.Outcome, qva::TImageOutcome::Rebuilt) << "image " << image.Image;
    }
    EXPECT_FALSE(report.Frames.empty());
    for (const qva::TPackedFrame& frame : report.Frames) EXPECT_TRUE(frame.Report.KeptStoredBytes) << frame.Origin;
}

// The sheet is held while its cells are encoded: with no room beside it for a frame, the pack
// is refused before anything is encoded.
TEST_P(RoundTrip, RefusedWhenItsSheetLeavesNoRoomInTheMemoryBudget) {
    if (!GetParam().Sheet) GTEST_SKIP() << "no sheet";
    const qva::TEditSet edits = qva::ReadEditsFile(Base, Export(GetParam()), {});
    const qvatest::ScopedBudgets budgets(qva::kDefaultMaxPicturePixels, 4096);
    qva::TMemoryArchiveSink sink;
    qva::TPackReport report;
    try {
        qva::PackArchive(Base, edits, sink, {}, 2, report);
        FAIL() << "packed";
    } catch (const qva::Error& error) {
        EXPECT_EQ(std::string(error.what()).rfind("Packing beside the sheets it takes its pictures from needs ", 0), 0u)
            << error.what();
    }
}

INSTANTIATE_TEST_SUITE_P(EveryWay, RoundTrip,
                         testing::Values(RoundTripCase{"FilesOnTheirOwnCanvas", false, TCanvasMode::Frame, TColourRange::Full},
                                         RoundTripCase{"FilesOnTheImageCanvas", false, TCanvasMode::Image, TColourRange::Full},
                                         RoundTripCase{"FilesWithStoredColours", false, TCanvasMode::Frame, TColourRange::Stored},
                                         RoundTripCase{"SheetOfRows", true, TCanvasMode::Frame, TColourRange::Full},
                                         RoundTripCase{"PackedSheetOfImageCanvases", true, TCanvasMode::Image,
                                                       TColourRange::Stored, qva::TSheetLayout::Packed},
                                         RoundTripCase{"TrimmedSheet", true, TCanvasMode::Frame, TColourRange::Full,
                                                       qva::TSheetLayout::Packed, true},
                                         RoundTripCase{"TrimmedSheetOfImageCanvases", true, TCanvasMode::Image,
                                                       TColourRange::Full, qva::TSheetLayout::Rows, true}),
                         qvatest::CaseName());

// The frame as the exports show it: full range, the colour key transparent.
qva::TPicture32 ShownFrame(const qva::TQvaFile& archive, std::int32_t image, std::int32_t frame) {
    const std::shared_ptr<const qva::TFrameTable> table = archive.FrameTable(image);
    const std::unique_ptr<qva::TReadStream> reader = archive.NewReader();
    qva::TPicture32 picture;
    const qva::TFrameSize size = qva::DrawFrame32(*reader, *table, frame, picture.Pixels);
    qva::ToShownColours(table->Format(), picture.Pixels.data(), picture.Pixels.size() / 4);
    picture.Width = size.Width;
    picture.Height = size.Height;
    return picture;
}

// The pixels as they look: a fully transparent pixel's colour does not matter (the block
// formats do not keep it), so it is made 0.
std::vector<std::uint8_t> Seen(std::vector<std::uint8_t> pixels) {
    for (std::size_t at = 0; at < pixels.size(); at += 4) {
        if (pixels[at + 3] == 0) std::fill_n(pixels.begin() + static_cast<std::ptrdiff_t>(at), 3, 0);
    }
    return pixels;
}

// A picture every format holds exactly: flat 4 x 4 blocks of white, black and green, and blocks
// of transparent black where the format has transparency (the block format 34 has none).
qva::TPicture32 StorablePicture(int width, int height, std::uint8_t format) {
    qva::TPicture32 picture{width, height, {}};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int block = x / 4 + y / 4;
            static constexpr std::uint32_t kBgra[] = {0xFFFFFFFF, 0xFF000000, 0xFF00FF00, 0x00000000};
            const std::uint32_t bgra = format == qvatest::kFormatTiledBlock && block % 4 == 3 ? 0xFF000000 : kBgra[block % 4];
            for (int shift = 0; shift < 32; shift += 8) picture.Pixels.push_back(static_cast<std::uint8_t>(bgra >> shift));
        }
    }
    return picture;
}

class EditedRoundTrip : public testing::TestWithParam<std::uint8_t> {
protected:
    void SetUp() override {
        Original = EveryFormatArchive();
        qvatest::WriteBytesToFile(Original, Dir.File("walk.qva"));
        ASSERT_TRUE(Base.Open(Dir.File("walk.qva")));
        std::ifstream data(ExportWithData(Base, Dir.File("out"), {}));
        Data = ordered_json::parse(data);
    }

    static void Save(const qva::TPicture32& picture, const std::string& path) {
        qva::SavePngToFile(path, picture.Pixels.data(), picture.Width, picture.Height);
    }

    ordered_json& FileOf(std::int32_t image, std::int32_t frame) {
        for (ordered_json& file : Data["files"]) {
            if (file["image"] == image && file["frame"] == frame) return file;
        }
        throw std::runtime_error("no such file");
    }

    qvatest::TempDir Dir;
    Bytes Original;
    qva::TQvaFile Base;
    ordered_json Data;
};

// A changed pixel, a new size with a moved reference point, an added frame: each reads back as
// it was drawn (every picture here is one each format holds exactly), and every other frame and
// image keeps its bytes.
TEST_P(EditedRoundTrip, EditsReadBackAndTheRestKeepsItsBytes) {
    const std::uint8_t format = GetParam();
    const auto image = static_cast<std::int32_t>(std::find(std::begin(kDrawnFormats), std::end(kDrawnFormats), format) -
                                                 std::begin(kDrawnFormats));
    // A pixel of an opaque block of frame 0 turned white.
    qva::TPicture32 changed = qva::ReadPngFile(Dir.File("out/") + FileOf(image, 0)["file"].get<std::string>());
    std::size_t at = 0;
    const auto white = [&](std::size_t pixel) { return std::all_of(&changed.Pixels[pixel], &changed.Pixels[pixel + 4], [](std::uint8_t c) { return c == 0xFF; }); };
    while (at < changed.Pixels.size() && (changed.Pixels[at + 3] != 0xFF || white(at))) at += 4;
    ASSERT_LT(at, changed.Pixels.size());
    std::fill_n(changed.Pixels.begin() + static_cast<std::ptrdiff_t>(at), 4, 0xFF);
    Save(changed, Dir.File("changed.png"));
    FileOf(image, 0)["file"] = Dir.File("changed.png");
    const qva::TPicture32 grown = StorablePicture(12, 8, format);
    Save(grown, Dir.File("grown.png"));
    FileOf(image, 1)["file"] = Dir.File("grown.png");
    FileOf(image, 1)["reference"] = {{"x", 4}, {"y", 7}};
    Data["files"].push_back({{"file", Dir.File("grown.png")}, {"image", image}, {"frame", 3}, {"reference", {{"x", 0}, {"y", 0}}}});
    std::ofstream(Dir.File("out/edited.json")) << Data.dump();

    qva::TMemoryArchiveSink sink;
    qva::TPackReport report;
    ASSERT_TRUE(qva::PackArchive(Base, qva::ReadEditsFile(Base, Dir.File("out/edited.json"), {}), sink, {}, 2, report));
    qva::TQvaFile packed;
    ASSERT_TRUE(packed.Open(qva::MakeMemoryStream(sink.Bytes()), "packed.qva"));

    const std::shared_ptr<const qva::TFrameTable> table = packed.FrameTable(image);
    ASSERT_EQ(table->FrameCount(), 4);
    EXPECT_EQ(Seen(ShownFrame(packed, image, 0).Pixels), Seen(changed.Pixels));
    EXPECT_EQ(Seen(ShownFrame(packed, image, 1).Pixels), Seen(grown.Pixels));
    EXPECT_EQ(Seen(ShownFrame(packed, image, 3).Pixels), Seen(grown.Pixels));
    const qva::TQvaFrameHeader& moved = *table->FrameHeader(1);
    EXPECT_EQ(moved.Width, 12);
    EXPECT_EQ(moved.CenterX, -4);
    EXPECT_EQ(moved.CenterY, -7);
    EXPECT_EQ(table->FrameHeader(3)->CenterX, 0);
    for (const qva::TPackedFrame& frame : report.Frames) {
        if (frame.Image == image && frame.Frame != 2) {
            EXPECT_EQ(frame.Report.LargestChannelError, 0) << frame.Origin;
        }
    }

    const std::unique_ptr<qva::TReadStream> baseReader = Base.NewReader();
    const std::unique_ptr<qva::TReadStream> packedReader = packed.NewReader();
    for (std::int32_t other = 0; other < Base.GetImageCount(); ++other) {
        const std::shared_ptr<const qva::TFrameTable> before = Base.FrameTable(other);
        const std::shared_ptr<const qva::TFrameTable> after = packed.FrameTable(other);
        if (Base.GetImageOffset(other) == 0) {
            EXPECT_EQ(packed.GetImageOffset(other), 0u);
            continue;
        }
        for (std::int32_t frame = 0; frame < before->FrameCount(); ++frame) {
            if (other == image && frame < 2) continue;
            const qva::TStoredFrame stored = qva::ReadStoredFrame(*baseReader, *before, frame);
            const qva::TStoredFrame written = qva::ReadStoredFrame(*packedReader, *after, frame);
            EXPECT_EQ(written.Payload, stored.Payload) << "image " << other << ", frame " << frame;
        }
    }
}

// A reference point moved alone keeps the frame's payload; the report says the frame moved.
TEST_F(EditedRoundTrip, AMovedReferencePointKeepsThePayloadAndIsReported) {
    ordered_json& file = FileOf(0, 0);
    file["reference"]["x"] = file["reference"]["x"].get<int>() + 5;
    std::ofstream(Dir.File("out/edited.json")) << Data.dump();
    qva::TMemoryArchiveSink sink;
    qva::TPackReport report;
    ASSERT_TRUE(qva::PackArchive(Base, qva::ReadEditsFile(Base, Dir.File("out/edited.json"), {}), sink, {}, 1, report));
    qva::TQvaFile packed;
    ASSERT_TRUE(packed.Open(qva::MakeMemoryStream(sink.Bytes()), "packed.qva"));
    EXPECT_EQ(packed.FrameTable(0)->FrameHeader(0)->CenterX, Base.FrameTable(0)->FrameHeader(0)->CenterX - 5);
    const std::unique_ptr<qva::TReadStream> baseReader = Base.NewReader();
    const std::unique_ptr<qva::TReadStream> packedReader = packed.NewReader();
    EXPECT_EQ(qva::ReadStoredFrame(*packedReader, *packed.FrameTable(0), 0).Payload,
              qva::ReadStoredFrame(*baseReader, *Base.FrameTable(0), 0).Payload);
    EXPECT_EQ(report.Images[0].Outcome, qva::TImageOutcome::Rebuilt);
    EXPECT_EQ(report.Images[0].Moved, 1);
    EXPECT_EQ(report.Images[0].Encoded, 0);
    EXPECT_EQ(report.Images[1].Outcome, qva::TImageOutcome::Kept);
}

INSTANTIATE_TEST_SUITE_P(EveryFormat, EditedRoundTrip, testing::ValuesIn(kDrawnFormats),
                         [](const testing::TestParamInfo<std::uint8_t>& format) { return "Format" + std::to_string(format.param); });

}  // namespace
