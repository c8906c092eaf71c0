// RenderFrame16 and RenderFrame32 per format and frame size, against memcpy of their output;
// and at 1024 x 1024 the drawing an export does (DrawFrame16 into a bitmap filled with the
// background, DrawFrame32 into cleared pixels), from the archive in memory and from a file.
// The targets are held on the last: the real file path, fills included.

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "archive/byte_order.h"
#include "archive/formats.h"
#include "archive/qva_file.h"
#include "archive/stream.h"
#include "decode/pixel.h"
#include "decode/render.h"
#include "export/export_frame.h"
#include "imagefile/bitmap16.h"
#include "peer_ratio.h"
#include "support/sprites.h"
#include "suites.h"

namespace qvabench {

using qvatest::DecodedFrame;
using qvatest::ExpectedDecode;
using qvatest::ReferenceRender16;
using qvatest::ReferenceRender32;
using qvatest::SpritePicture;
using qvatest::kDrawnFormats;

namespace {

// Must contain kExportSide: the export benchmarks look their image up by that side and throw if it
// is absent.
constexpr int kSides[] = {64, 256, 1024};
constexpr int kExportSide = 1024;
// The file path holds this share of the in-memory speed at least, for the raw 32-bit formats.
constexpr double kFileToMemoryTarget = 0.9;
constexpr std::uint32_t kWhite = 0xFFFFFF;
constexpr std::uint32_t kTint = 0x50A0E0;  // a warm orange: red 0xE0, green 0xA0, blue 0x50
// Red 0x20, green 0x40, blue 0x80, in the same byte order as the tint. The channels differ, so
// swapped channels or an unfilled bitmap show up in the comparison.
constexpr std::uint32_t kBackground = 0x804020;

// Both lookup results are dereferenced directly, so the format must be a known one and must have a
// colour plane.
bool IsRawFormat(std::uint8_t format) {
    return qva::FindPlane(*qva::FindFormat(format), qva::TPlaneRole::Colour)->Coding == qva::TPlaneCoding::Raw;
}

// Raw formats are held to half the speed of copying their output; the run-length and block
// formats (format 24 is keyed but run-length coded) to 0.3 of it at 32 bits and 0.2 at 16 bits,
// where each pixel is blended onto the background.
double DecodeTarget(std::uint8_t format, std::size_t pixelBytes) {
    if (IsRawFormat(format)) return 0.5;
    return pixelBytes == 4 ? 0.3 : 0.2;
}

// What the profiles show holds a format's drawing back, for the table's line under a missed target.
std::string DecodeBound(std::uint8_t format, std::size_t pixelBytes) {
    if (format == qva::fmtTiledRle4444 || format == qva::fmtTiledRle4444Alt) {
        const std::string runs =
            "51.5k runs a megapixel: the 63 % drawn in one fixed shape (literals of up to 16 pixels, repeats of up "
            "to 64) take two thirds of the time, the 37 % left (near the end of a 256-pixel tile row, on into the "
            "next row, or longer) about as much each, piece by piece";
        return pixelBytes == 4 ? runs
                               : runs + "; a run in the fixed shape is some 90 instructions, its group of pixels "
                                        "tinted and mixed with the background in registers (tinted, about 20 % longer)";
    }
    if (format == qva::fmtRle565Alpha && pixelBytes == 2) {
        return "40k colour runs a megapixel (59 % of 16 pixels or fewer) beside 13.5k alpha runs: 80 % of the time "
               "is the walk of the colour runs, a short run's blend over the background some 40 instructions in "
               "one group of lanes, 9 % the alpha plane's decoding into its band";
    }
    if (format == qva::fmtRaw565Key && pixelBytes == 2) {
        return "the stored words are first copied from the page cache (about 30 % of the time), then each is keyed "
               "and, with a tint, multiplied channel by channel in registers; drawn from memory it reaches 0.60 of "
               "memcpy white, 0.38 tinted";
    }
    if (IsRawFormat(format) && pixelBytes == 2) {
        return "each 2-byte pixel is tinted and mixed with the background in registers, so that drawn from memory it "
               "reaches only 0.31-0.38 of memcpy, and the stored words are first copied from the page cache (17-31 % "
               "of the time)";
    }
    return {};
}

// Each side is widened before the multiplication, so the product is formed in size_t. Side 1024
// gives 1048576 pixels.
std::size_t Area(int side) { return static_cast<std::size_t>(side) * static_cast<std::size_t>(side); }

// One image per format and size, each of one sprite frame, opened from memory.
class SpriteArchive {
public:
    // Built on the first call, which comes from a check or a benchmark and not from registration.
    // If the constructor throws, the next call tries again.
    static SpriteArchive& Instance() {
        static SpriteArchive archive;
        return archive;
    }

    // Makes the frame's image current and returns what its decode must give.
    const DecodedFrame& Select(std::uint8_t format, int side) {
        // The position in Frames_ is also the image number in the archive, because the constructor
        // adds to both in the same step. Comparing the width alone is enough, as the frames are
        // square.
        for (std::size_t i = 0; i < Frames_.size(); ++i) {
            if (Frames_[i].Format == format && Frames_[i].Width == side) {
                // Changes the current image of the in-memory archive only. The archive on disk
                // keeps its own selection, so its users ask for a table by image number.
                File_.SelectImage(static_cast<std::int32_t>(i));
                return Frames_[i];
            }
        }
        throw std::logic_error("no sprite of that format and size");
    }

    qva::TQvaFile& File() { return File_; }
    // The same archive opened from a file, read as exports read it.
    qva::TQvaFile& OnDisk() { return OnDisk_; }
    // Finds the image number without changing any selection, which is what the export drawings
    // need for FrameTable. Throws for a pair that was not built.
    std::int32_t ImageOf(std::uint8_t format, int side) const {
        for (std::size_t i = 0; i < Frames_.size(); ++i) {
            if (Frames_[i].Format == format && Frames_[i].Width == side) return static_cast<std::int32_t>(i);
        }
        throw std::logic_error("no sprite of that format and size");
    }
    // The number must come from ImageOf; it is used as an index without a range check.
    const DecodedFrame& Expected(std::int32_t image) const { return Frames_[static_cast<std::size_t>(image)]; }

private:
    SpriteArchive() {
        qvatest::ArchiveBuilder builder;
        // Sides vary fastest, so with three sides the second format at 1024 becomes image 1 * 3 +
        // 2 = 5.
        for (std::uint8_t format : kDrawnFormats) {
            for (int side : kSides) {
                const qvatest::Picture picture = SpritePicture(format, side, side);
                // The stored frame and its expected decode come from the same picture, so a
                // mismatch later points at encoding, decoding or drawing and not at differing
                // input.
                builder.AddImage(format, {qvatest::MakeFrame(format, picture)});
                Frames_.push_back(ExpectedDecode(format, picture));
            }
        }
        const qvatest::Bytes bytes = builder.Build();
        // Opened and then unlinked: the open file stays readable and nothing is left behind.
        const char* folder = std::getenv("TMPDIR");
        // The process number in the name keeps benchmark runs going on at the same time from
        // overwriting each other's file.
        const std::string path = std::string(folder != nullptr ? folder : "/tmp") + "/qva-bench-sprites-" +
                                 std::to_string(getpid()) + ".qva";
        qvatest::WriteBytesToFile(bytes, path);
        // The result is kept and tested only after the removal, so the file is deleted even when
        // opening it failed.
        const bool openedFile = OnDisk_.Open(path);
        std::remove(path.c_str());
        if (!openedFile || !File_.Open(qva::MakeMemoryStream(bytes), "sprites.qva")) {
            throw std::runtime_error("the sprite archive does not open");
        }
    }

    qva::TQvaFile File_;
    qva::TQvaFile OnDisk_;
    std::vector<DecodedFrame> Frames_;
};

// The number promotes to int and prints as digits: format 24 at side 64 gives "fmt24/64x64".
std::string FrameName(std::uint8_t format, int side) {
    return "fmt" + std::to_string(format) + "/" + std::to_string(side) + "x" + std::to_string(side);
}

// Renders frame 0, the only frame of each image, top row first with rows packed at side * 4 bytes.
// That matches the order of the reference, so one running index serves both.
std::string CheckRender32(std::uint8_t format, int side) {
    SpriteArchive& archive = SpriteArchive::Instance();
    const DecodedFrame& expected = archive.Select(format, side);
    std::vector<std::uint8_t> pixels(Area(side) * 4);
    if (!RenderFrame32(archive.File().Reader(), *archive.File().CurrentTable(), 0, pixels.data(), side * 4)) return "RenderFrame32 returned false";
    const std::vector<std::uint32_t> reference = ReferenceRender32(expected);
    for (std::size_t i = 0; i < reference.size(); ++i) {
        std::uint32_t got;
        std::memcpy(&got, pixels.data() + 4 * i, 4);  // the bytes B, G, R, A of a little-endian word
        if (got != reference[i]) return "RenderFrame32 differs from the reference at pixel " + std::to_string(i);
    }
    return {};
}

void BenchRender32(benchmark::State& state, std::uint8_t format, int side) {
    SpriteArchive& archive = SpriteArchive::Instance();
    // Selected once before the loop, so the search for the image is not timed. The buffer is not
    // cleared between iterations either.
    archive.Select(format, side);
    std::vector<std::uint8_t> pixels(Area(side) * 4);
    for (auto _ : state) {
        RenderFrame32(archive.File().Reader(), *archive.File().CurrentTable(), 0, pixels.data(), side * 4);
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(pixels.size()));
}

// Drawn as the exports draw: into a bottom-up bitmap filled with the background.
std::string CheckRender16(std::uint8_t format, int side, std::uint32_t tint) {
    SpriteArchive& archive = SpriteArchive::Instance();
    const DecodedFrame& expected = archive.Select(format, side);
    qva::TBitmap16 bitmap;
    // ReferenceRender16 starts each pixel at this background, so the bitmap must hold it before
    // the frame is drawn over it; keyed and translucent pixels depend on it.
    bitmap.SetFillColor(kBackground);
    bitmap.SetSize(side, side);
    // Row 0 is the top of the picture but lies last in a bottom-up bitmap. The negative pitch
    // therefore steps down the picture: row y begins at ScanLine(0) - y * RowPitch().
    if (!RenderFrame16(archive.File().Reader(), *archive.File().CurrentTable(), 0, bitmap.ScanLine(0), -bitmap.RowPitch(), tint)) {
        return "RenderFrame16 returned false";
    }
    // The renderer takes the tint as a 24-bit colour while the reference takes RGB565 words, so
    // both colours are converted here.
    const std::vector<std::uint16_t> reference =
        ReferenceRender16(expected, qva::ColorToRgb565(tint), qva::ColorToRgb565(kBackground));
    for (int y = 0; y < side; ++y) {
        // The bitmap is walked through ScanLine because its rows run the other way in memory; the
        // reference is packed and top-down, with pixel (x, y) at y * side + x.
        const std::uint8_t* row = bitmap.ScanLine(y);
        for (int x = 0; x < side; ++x) {
            const auto got = qva::LoadU16(row + 2 * x);
            if (got != reference[static_cast<std::size_t>(y) * static_cast<std::size_t>(side) +
                                 static_cast<std::size_t>(x)]) {
                return "RenderFrame16 differs from the reference at x " + std::to_string(x) + ", y " +
                       std::to_string(y);
            }
        }
    }
    return {};
}

// The bitmap is filled once, before the loop, and later iterations draw over the earlier result.
// The rate thus leaves out the fill, which the DrawFrame16 benchmarks include.
void BenchRender16(benchmark::State& state, std::uint8_t format, int side, std::uint32_t tint) {
    SpriteArchive& archive = SpriteArchive::Instance();
    archive.Select(format, side);
    qva::TBitmap16 bitmap;
    bitmap.SetFillColor(kBackground);
    bitmap.SetSize(side, side);
    for (auto _ : state) {
        RenderFrame16(archive.File().Reader(), *archive.File().CurrentTable(), 0, bitmap.ScanLine(0), -bitmap.RowPitch(), tint);
        benchmark::DoNotOptimize(bitmap.ScanLine(0));
        benchmark::ClobberMemory();
    }
    // Counts two bytes per pixel, without any padding at the end of bitmap rows, to match the size
    // of the memcpy peer.
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(Area(side) * 2));
}

// ---- The drawing of an export: fills included, from memory or from a file ----

enum class Source { Memory, File };

qva::TQvaFile& ArchiveOf(Source source) {
    SpriteArchive& archive = SpriteArchive::Instance();
    return source == Source::File ? archive.OnDisk() : archive.File();
}

// Registration and peer comparison both build their names here, so they agree. An example is
// "DrawFrame32/fmt24/1024x1024/file".
std::string ExportName(const char* drawing, std::uint8_t format, Source source) {
    return std::string(drawing) + "/" + FrameName(format, kExportSide) + (source == Source::File ? "/file" : "/memory");
}

std::string CheckDrawFrame32(std::uint8_t format, Source source) {
    qva::TQvaFile& file = ArchiveOf(source);
    const std::int32_t image = SpriteArchive::Instance().ImageOf(format, kExportSide);
    // Passed in empty: DrawFrame32 has to give the vector its size, which is why the size is
    // checked below.
    std::vector<std::uint8_t> pixels;
    qva::DrawFrame32(file.Reader(), *file.FrameTable(image), 0, pixels);
    const std::vector<std::uint32_t> reference = ReferenceRender32(SpriteArchive::Instance().Expected(image));
    // Must come before memcmp, which reads pixels.size() bytes from both buffers and would run
    // past a shorter reference.
    if (pixels.size() != 4 * reference.size()) return "DrawFrame32 made a picture of another size";
    // Comparing words with bytes in one go relies on a little-endian machine, where the word
    // 0xAARRGGBB lies in memory as B, G, R, A.
    if (std::memcmp(pixels.data(), reference.data(), pixels.size()) != 0) return "DrawFrame32 differs from the reference";
    return {};
}

void BenchDrawFrame32(benchmark::State& state, std::uint8_t format, Source source) {
    qva::TQvaFile& file = ArchiveOf(source);
    // Looked up before the loop so that only drawing is timed; the shared pointer keeps the table
    // alive throughout.
    const std::shared_ptr<const qva::TFrameTable> table = file.FrameTable(SpriteArchive::Instance().ImageOf(format, kExportSide));
    // Kept from frame to frame, as an export keeps it.
    std::vector<std::uint8_t> pixels;
    for (auto _ : state) {
        qva::DrawFrame32(file.Reader(), *table, 0, pixels);
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(Area(kExportSide) * 4));
}

std::string CheckDrawFrame16(std::uint8_t format, Source source, std::uint32_t tint) {
    qva::TQvaFile& file = ArchiveOf(source);
    const std::int32_t image = SpriteArchive::Instance().ImageOf(format, kExportSide);
    qva::TBitmap16 bitmap;
    // The bitmap arrives without a size or colour, so this check also covers the sizing and
    // background fill done by DrawFrame16.
    qva::DrawFrame16(file.Reader(), *file.FrameTable(image), 0, {kBackground, tint}, bitmap);
    const std::vector<std::uint16_t> reference = ReferenceRender16(
        SpriteArchive::Instance().Expected(image), qva::ColorToRgb565(tint), qva::ColorToRgb565(kBackground));
    for (int y = 0; y < kExportSide; ++y) {
        // Compares 2 * 1024 = 2048 bytes per row, which leaves out any row padding. Going row by
        // row also bridges the bottom-up bitmap and the top-down reference.
        if (std::memcmp(bitmap.ScanLine(y), reference.data() + static_cast<std::size_t>(y) * kExportSide,
                        2 * kExportSide) != 0) {
            return "DrawFrame16 differs from the reference in row " + std::to_string(y);
        }
    }
    return {};
}

void BenchDrawFrame16(benchmark::State& state, std::uint8_t format, Source source, std::uint32_t tint) {
    qva::TQvaFile& file = ArchiveOf(source);
    const std::shared_ptr<const qva::TFrameTable> table = file.FrameTable(SpriteArchive::Instance().ImageOf(format, kExportSide));
    // Lives across the iterations, so the loop times drawing into an existing bitmap from the
    // second iteration on.
    qva::TBitmap16 bitmap;
    for (auto _ : state) {
        qva::DrawFrame16(file.Reader(), *table, 0, {kBackground, tint}, bitmap);
        benchmark::DoNotOptimize(bitmap.ScanLine(0));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(Area(kExportSide) * 2));
}

void RegisterExportDrawing() {
    for (std::uint8_t format : kDrawnFormats) {
        for (Source source : {Source::Memory, Source::File}) {
            const std::string name = ExportName("DrawFrame32", format, source);
            RegisterChecked(
                name, [=] { return CheckDrawFrame32(format, source); },
                [=](benchmark::State& state) { BenchDrawFrame32(state, format, source); });
        }
        const std::string onDisk = ExportName("DrawFrame32", format, Source::File);
        ComparePeers(onDisk, MemcpyPeer(Area(kExportSide) * 4), DecodeTarget(format, 4), DecodeBound(format, 4));
        ComparePeers(onDisk, ExportName("DrawFrame32", format, Source::Memory),
                     IsRawFormat(format) ? std::optional<double>(kFileToMemoryTarget) : std::nullopt);
    }
    for (std::uint8_t format : kDrawnFormats) {
        for (const auto& [tintName, tint] : {std::pair{"white", kWhite}, std::pair{"tinted", kTint}}) {
            const std::uint32_t tintValue = tint;
            for (Source source : {Source::Memory, Source::File}) {
                const std::string name = ExportName("DrawFrame16", format, source) + "/" + tintName;
                RegisterChecked(
                    name, [=] { return CheckDrawFrame16(format, source, tintValue); },
                    [=](benchmark::State& state) { BenchDrawFrame16(state, format, source, tintValue); });
            }
            const std::string onDisk = ExportName("DrawFrame16", format, Source::File) + "/" + tintName;
            ComparePeers(onDisk, MemcpyPeer(Area(kExportSide) * 2), DecodeTarget(format, 2), DecodeBound(format, 2));
            ComparePeers(onDisk, ExportName("DrawFrame16", format, Source::Memory) + "/" + tintName);
        }
    }
}

}  // namespace

void RegisterRenderBenchmarks() {
    // These texts describe the in-memory variants, which stand as peers to the file variants in
    // RegisterExportDrawing.
    DescribePeer("DrawFrame32", "our own drawing of the same frame read from memory: what the file path costs");
    DescribePeer("DrawFrame16", "our own drawing of the same frame read from memory: what the file path costs");
    for (std::uint8_t format : kDrawnFormats) {
        for (int side : kSides) {
            const std::string name = "RenderFrame32/" + FrameName(format, side);
            // Format and side are captured by value because both callbacks run after these loops
            // have ended.
            RegisterChecked(
                name, [=] { return CheckRender32(format, side); },
                [=](benchmark::State& state) { BenchRender32(state, format, side); });
            // No target is given: the plain renders are compared for information, while the
            // targets are set on the file drawings.
            ComparePeers(name, MemcpyPeer(Area(side) * 4));
        }
    }
    for (std::uint8_t format : kDrawnFormats) {
        for (int side : kSides) {
            for (const auto& [tintName, tint] : {std::pair{"white", kWhite}, std::pair{"tinted", kTint}}) {
                const std::string name = "RenderFrame16/" + FrameName(format, side) + "/" + tintName;
                const std::uint32_t tintValue = tint;
                RegisterChecked(
                    name, [=] { return CheckRender16(format, side, tintValue); },
                    [=](benchmark::State& state) { BenchRender16(state, format, side, tintValue); });
                ComparePeers(name, MemcpyPeer(Area(side) * 2));
            }
        }
    }
    RegisterExportDrawing();
}

}  // namespace qvabench
