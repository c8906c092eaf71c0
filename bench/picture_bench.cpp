// The outputs a modder asks for, on the frames the TGA writer is timed on: the widening to the
// full range, full-range PNG, lossless animated WebP, GIF and a packed sprite sheet. Each reports
// pixels a second, and the table of ratios sets each beside WriteTga on the same frame.

#include <stb/stb_image.h>
#include <webp/demux.h>

#include <cstring>
#include <memory>

#include "decode/full_range.h"
#include "images.h"
#include "imagefile/animation.h"
#include "imagefile/png.h"
#include "imagefile/sheet.h"
#include "peer_ratio.h"
#include "suites.h"

namespace qvabench {

namespace {

using Bytes = std::vector<std::uint8_t>;

// Frames on a sheet: a 4 x 4 block of copies of the frame.
constexpr int kSheetCopies = 16;

std::int64_t PixelCount(const SpriteImage& image) { return std::int64_t{image.Width} * image.Height; }

// Throughput in the units of the ratio table (the frame's 32-bit bytes) and in pixels.
void SetRate(benchmark::State& state, const SpriteImage& image, int copies = 1) {
    state.SetBytesProcessed(state.iterations() * copies * PixelCount(image) * 4);
    state.counters["pixels/s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * copies * PixelCount(image)), benchmark::Counter::kIsRate);
}

Bytes Widened(const SpriteImage& image) {
    Bytes pixels = image.Bgra;
    qva::ToShownColours(image.Format, pixels.data(), pixels.size() / 4);
    return pixels;
}

// Bit replication, channel by channel, as the plain form of the widening.
std::string CheckWiden(const SpriteImage& image) {
    const Bytes widened = Widened(image);
    const bool rgb565 = image.Format == 6 || image.Format == 24 || image.Format == 130 || image.Format == 136;
    const bool alpha8 = rgb565 || image.Format == 98;
    for (std::size_t i = 0; i < widened.size(); ++i) {
        const unsigned stored = image.Bgra[i];
        const int channel = static_cast<int>(i % 4);
        unsigned expected = stored;
        if (channel == 3 && alpha8) {
            expected = stored;
        } else if (!rgb565) {
            expected = stored | stored >> 4;
        } else {
            expected = stored | stored >> (channel == 1 ? 6 : 5);
        }
        if (widened[i] != expected) return "byte " + std::to_string(i) + " is not the stored bits repeated";
    }
    return {};
}

void BenchWiden(benchmark::State& state, const SpriteImage& image) {
    Bytes pixels = image.Bgra;
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(pixels.data(), image.Bgra.data(), pixels.size());
        state.ResumeTiming();
        qva::ToShownColours(image.Format, pixels.data(), pixels.size() / 4);
        benchmark::ClobberMemory();
    }
    SetRate(state, image);
}

// Every pixel of `rgba` (R, G, B, A) is pixel of `bgra` (B, G, R, A); alpha 0 matches any colour.
std::string SamePixels(const std::uint8_t* rgba, const Bytes& bgra) {
    for (std::size_t i = 0; i < bgra.size(); i += 4) {
        const std::uint8_t* got = rgba + i;
        if (got[3] != bgra[i + 3]) return "alpha differs at pixel " + std::to_string(i / 4);
        if (got[3] == 0) continue;
        if (got[0] != bgra[i + 2] || got[1] != bgra[i + 1] || got[2] != bgra[i]) {
            return "colour differs at pixel " + std::to_string(i / 4);
        }
    }
    return {};
}

std::string CheckPng(const SpriteImage& image) {
    const Bytes widened = Widened(image);
    MemorySink sink;
    qva::WritePng(sink, widened.data(), image.Width, image.Height);
    int width = 0, height = 0, channels = 0;
    std::unique_ptr<stbi_uc, void (*)(void*)> rgba(
        stbi_load_from_memory(sink.Bytes().data(), static_cast<int>(sink.Bytes().size()), &width, &height, &channels, 4),
        stbi_image_free);
    if (!rgba || width != image.Width || height != image.Height) return "the PNG does not decode";
    return SamePixels(rgba.get(), widened);
}

// What each pass of the full-range PNG does: widen the decoded frame, then write it.
void BenchPng(benchmark::State& state, const SpriteImage& image) {
    Bytes pixels = image.Bgra;
    MemorySink sink;
    for (auto _ : state) {
        std::memcpy(pixels.data(), image.Bgra.data(), pixels.size());
        qva::ToShownColours(image.Format, pixels.data(), pixels.size() / 4);
        sink.Rewind();
        qva::WritePng(sink, pixels.data(), image.Width, image.Height);
        benchmark::DoNotOptimize(sink.Bytes().data());
    }
    SetRate(state, image);
}

void WriteAnimation(qva::TAnimationFormat format, MemorySink& sink, const SpriteImage& image, const Bytes& pixels) {
    auto writer = qva::NewAnimationWriter(format, sink, image.Width, image.Height, 1);
    writer->AddFrame(pixels.data(), 100);
    writer->Finish();
}

// libwebp's own animation decoder reads the frame back.
std::string CheckWebp(const SpriteImage& image) {
    const Bytes widened = Widened(image);
    MemorySink sink;
    WriteAnimation(qva::TAnimationFormat::Webp, sink, image, widened);
    const WebPData data{sink.Bytes().data(), sink.Bytes().size()};
    WebPAnimDecoderOptions options;
    WebPAnimDecoderOptionsInit(&options);
    options.color_mode = MODE_RGBA;
    std::unique_ptr<WebPAnimDecoder, void (*)(WebPAnimDecoder*)> decoder(WebPAnimDecoderNew(&data, &options),
                                                                          WebPAnimDecoderDelete);
    std::uint8_t* rgba = nullptr;
    int timestamp = 0;
    if (!decoder || !WebPAnimDecoderGetNext(decoder.get(), &rgba, &timestamp)) return "the WebP does not decode";
    return SamePixels(rgba, widened);
}

// stb_image reads the GIF's first frame: opaque pixels keep their alpha only as on or off.
std::string CheckGif(const SpriteImage& image) {
    const Bytes widened = Widened(image);
    MemorySink sink;
    WriteAnimation(qva::TAnimationFormat::Gif, sink, image, widened);
    int width = 0, height = 0, channels = 0;
    std::unique_ptr<stbi_uc, void (*)(void*)> rgba(
        stbi_load_from_memory(sink.Bytes().data(), static_cast<int>(sink.Bytes().size()), &width, &height, &channels, 4),
        stbi_image_free);
    if (!rgba || width != image.Width || height != image.Height) return "the GIF does not decode";
    for (std::size_t i = 0; i < widened.size(); i += 4) {
        if ((rgba.get()[i + 3] == 255) != (widened[i + 3] >= 128)) return "alpha not cut at 128 at pixel " + std::to_string(i / 4);
    }
    return {};
}

void BenchAnimation(benchmark::State& state, const SpriteImage& image, qva::TAnimationFormat format) {
    const Bytes widened = Widened(image);
    MemorySink sink;
    for (auto _ : state) {
        sink.Rewind();
        WriteAnimation(format, sink, image, widened);
        benchmark::DoNotOptimize(sink.Bytes().data());
    }
    SetRate(state, image);
}

// The packed sheet of kSheetCopies copies of the frame, as SaveSheet makes it: the plan, the
// copies placed, the PNG.
void WriteSheet(MemorySink& sink, const SpriteImage& image, const Bytes& pixels, Bytes& sheet) {
    const std::vector<qva::TSheetCell> cells(kSheetCopies, qva::TSheetCell{image.Width, image.Height, 0});
    qva::TSheetGeometry geometry;
    geometry.Layout = qva::TSheetLayout::Packed;
    geometry.Padding = 1;
    const qva::TSheetPlan plan = qva::PlanSheet(cells, geometry);
    const qva::TSheetSize size = plan.Sheets.front();
    sheet.assign(4 * static_cast<std::size_t>(size.Width) * static_cast<std::size_t>(size.Height), 0);
    for (const qva::TSheetPosition& at : plan.Positions) {
        qva::PlaceOnSheet(sheet.data(), size.Width, at, {pixels.data(), image.Width, image.Width, image.Height});
    }
    qva::WritePng(sink, sheet.data(), size.Width, size.Height);
}

std::string CheckSheet(const SpriteImage& image) {
    const Bytes widened = Widened(image);
    MemorySink sink;
    Bytes sheet;
    WriteSheet(sink, image, widened, sheet);
    int width = 0, height = 0, channels = 0;
    std::unique_ptr<stbi_uc, void (*)(void*)> rgba(
        stbi_load_from_memory(sink.Bytes().data(), static_cast<int>(sink.Bytes().size()), &width, &height, &channels, 4),
        stbi_image_free);
    if (!rgba) return "the sheet does not decode";
    // The first copy sits at the sheet's corner.
    for (int y = 0; y < image.Height; ++y) {
        const Bytes row(widened.begin() + 4 * static_cast<std::ptrdiff_t>(y) * image.Width,
                        widened.begin() + 4 * static_cast<std::ptrdiff_t>(y + 1) * image.Width);
        const std::string fault = SamePixels(rgba.get() + 4 * static_cast<std::size_t>(y) * static_cast<std::size_t>(width), row);
        if (!fault.empty()) return "row " + std::to_string(y) + ": " + fault;
    }
    return {};
}

void BenchSheet(benchmark::State& state, const SpriteImage& image) {
    const Bytes widened = Widened(image);
    MemorySink sink;
    Bytes sheet;
    for (auto _ : state) {
        sink.Rewind();
        WriteSheet(sink, image, widened, sheet);
        benchmark::DoNotOptimize(sink.Bytes().data());
    }
    SetRate(state, image, kSheetCopies);
}

}  // namespace

void RegisterPictureBenchmarks() {
    DescribePeer("WriteTga", "our own TGA writer on the same pixels, the fastest of our formats");
    for (const SpriteImage& image : SpriteImages()) {
        const SpriteImage* shown = &image;
        const std::string tga = "WriteTga/" + image.Name;
        const std::string widen = "ToShownColours/" + image.Name;
        RegisterChecked(widen, [shown] { return CheckWiden(*shown); },
                        [shown](benchmark::State& state) { BenchWiden(state, *shown); });
        ComparePeers(widen, MemcpyPeer(image.Bgra.size()));
        const std::string png = "FullRangePng/" + image.Name;
        RegisterChecked(png, [shown] { return CheckPng(*shown); }, [shown](benchmark::State& state) { BenchPng(state, *shown); });
        ComparePeers(png, tga);
        const std::string webp = "WebpAnimation/" + image.Name;
        RegisterChecked(webp, [shown] { return CheckWebp(*shown); }, [shown](benchmark::State& state) {
            BenchAnimation(state, *shown, qva::TAnimationFormat::Webp);
        });
        ComparePeers(webp, tga);
        const std::string gif = "GifAnimation/" + image.Name;
        RegisterChecked(gif, [shown] { return CheckGif(*shown); }, [shown](benchmark::State& state) {
            BenchAnimation(state, *shown, qva::TAnimationFormat::Gif);
        });
        ComparePeers(gif, tga);
        if (image.Width > 256) continue;  // a sheet of sixteen 1024 x 1024 frames is 64 MiB a pass
        const std::string sheet = "PackedSheet16/" + image.Name;
        RegisterChecked(sheet, [shown] { return CheckSheet(*shown); },
                        [shown](benchmark::State& state) { BenchSheet(state, *shown); });
        ComparePeers(sheet, tga);
    }
}

}  // namespace qvabench
