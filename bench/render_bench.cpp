// RenderFrame16 and RenderFrame32 per format and frame size, against memcpy of their output.

#include <cstring>
#include <memory>
#include <stdexcept>

#include "decode/render.h"
#include "archive/byte_order.h"
#include "archive/formats.h"
#include "archive/qva_file.h"
#include "archive/stream.h"
#include "decode/pixel.h"
#include "imagefile/bitmap16.h"
#include "peer_ratio.h"
#include "sprites.h"
#include "suites.h"

namespace qvabench {

namespace {

constexpr int kSides[] = {64, 256, 1024};
constexpr std::uint32_t kWhite = 0xFFFFFF;
constexpr std::uint32_t kTint = 0x50A0E0;  // a warm orange: red 0xE0, green 0xA0, blue 0x50
constexpr std::uint32_t kBackground = 0x804020;

bool IsRawFormat(std::uint8_t format) {
    return qva::FindPlane(*qva::FindFormat(format), qva::TPlaneRole::Colour)->Coding == qva::TPlaneCoding::Raw;
}

// Raw formats are held to half the speed of copying their output, the others to a quarter.
double DecodeTarget(std::uint8_t format) { return IsRawFormat(format) ? 0.5 : 0.25; }

std::size_t Area(int side) { return static_cast<std::size_t>(side) * static_cast<std::size_t>(side); }

// One image per format and size, each of one sprite frame, opened from memory.
class SpriteArchive {
public:
    static SpriteArchive& Instance() {
        static SpriteArchive archive;
        return archive;
    }

    // Makes the frame's image current and returns what its decode must give.
    const DecodedFrame& Select(std::uint8_t format, int side) {
        for (std::size_t i = 0; i < Frames_.size(); ++i) {
            if (Frames_[i].Format == format && Frames_[i].Width == side) {
                File_.SelectImage(static_cast<std::int32_t>(i));
                return Frames_[i];
            }
        }
        throw std::logic_error("no sprite of that format and size");
    }

    qva::TQvaFile& File() { return File_; }

private:
    SpriteArchive() {
        qvatest::ArchiveBuilder builder;
        for (std::uint8_t format : kDrawnFormats) {
            for (int side : kSides) {
                const qvatest::Picture picture = SpritePicture(format, side, side);
                builder.AddImage(format, {qvatest::MakeFrame(format, picture)});
                Frames_.push_back(ExpectedDecode(format, picture));
            }
        }
        if (!File_.Open(qva::MakeMemoryStream(builder.Build()), "sprites.qva")) {
            throw std::runtime_error("the sprite archive does not open");
        }
    }

    qva::TQvaFile File_;
    std::vector<DecodedFrame> Frames_;
};

std::string FrameName(std::uint8_t format, int side) {
    return "fmt" + std::to_string(format) + "/" + std::to_string(side) + "x" + std::to_string(side);
}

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
    bitmap.SetFillColor(kBackground);
    bitmap.SetSize(side, side);
    if (!RenderFrame16(archive.File().Reader(), *archive.File().CurrentTable(), 0, bitmap.ScanLine(0), -bitmap.RowPitch(), tint)) {
        return "RenderFrame16 returned false";
    }
    const std::vector<std::uint16_t> reference =
        ReferenceRender16(expected, qva::ColorToRgb565(tint), qva::ColorToRgb565(kBackground));
    for (int y = 0; y < side; ++y) {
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
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(Area(side) * 2));
}

}  // namespace

void RegisterRenderBenchmarks() {
    for (std::uint8_t format : kDrawnFormats) {
        for (int side : kSides) {
            const std::string name = "RenderFrame32/" + FrameName(format, side);
            RegisterChecked(
                name, [=] { return CheckRender32(format, side); },
                [=](benchmark::State& state) { BenchRender32(state, format, side); });
            ComparePeers(name, MemcpyPeer(Area(side) * 4), DecodeTarget(format));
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
                ComparePeers(name, MemcpyPeer(Area(side) * 2), DecodeTarget(format));
            }
        }
    }
}

}  // namespace qvabench
