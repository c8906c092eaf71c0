// The TGA writer and its row encoder against stb_image_write's run-length TGA writer, the BMP
// saver, and the PNG writer at each of its settings against libpng's default settings, on the
// same decoded sprite frames.

#include <png.h>
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "images.h"
#include "imagefile/bitmap16.h"
#include "imagefile/png.h"
#include "imagefile/tga.h"
#include "peer_ratio.h"
#include "suites.h"

namespace qvabench {

namespace {

using Bytes = std::vector<std::uint8_t>;

// The least WriteTga to stbi_write_tga throughput ratio that the table marks as met.
constexpr double kTgaTarget = 1.5;
// This 48-byte text goes into the files of WriteTga and PlainTga alike, unchanged for the
// 1024-pixel frames, so it must stay under 256 bytes to fit the one-byte length field.
constexpr char kImageId[] = "\"sprites.qva\" I:3 F:0 X:-128 Y:-128 W:256 H:256 ";

// Rates count the 32-bit input, not the file written, so encoders with different output sizes
// compare by time alone: a 256 x 256 frame counts as 262,144 bytes.
std::int64_t PixelBytes(const SpriteImage& image) { return static_cast<std::int64_t>(image.Bgra.size()); }

// The copy through memcpy puts no alignment demand on `row`. The value holds all four channels, so
// two pixels that differ only in alpha are not equal and end a run.
std::uint32_t PixelAt(const std::uint8_t* row, int x) {
    std::uint32_t value;
    std::memcpy(&value, row + 4 * x, 4);
    return value;
}

// A packet's header is its kind (0x00 raw, 0x80 run) with the pixel count less one in the low
// seven bits, hence the limit of 128. A run of 300 becomes 128 + 128 + 44, with headers FF, FF and
// AB. A count of 0 appends nothing, which PlainRleRow relies on when a row starts with a run.
void AppendPackets(Bytes& out, std::uint8_t kind, const std::uint8_t* pixels, int count, bool copyAll) {
    while (count > 0) {
        const int packet = std::min(count, 128);
        out.push_back(static_cast<std::uint8_t>(kind | (packet - 1)));
        out.insert(out.end(), pixels, pixels + (copyAll ? 4 * packet : 4));
        // Only raw pixels are consumed; a long run repeats the same pixel in its next packet.
        if (copyAll) pixels += 4 * packet;
        count -= packet;
    }
}

// The packets of one row, found pixel by pixel: a raw stretch up to the first equal pair, then
// the run that pair starts.
void PlainRleRow(const std::uint8_t* row, int count, Bytes& out) {
    // For pixels A A B C C the first pass finds raw = 0 and a run of two A; the second finds raw =
    // 1 for B, then a run of two C.
    int at = 0;
    while (at < count) {
        const int left = count - at;
        // Without an equal pair ahead, the whole rest of the row is raw.
        int raw = left;
        for (int k = 1; k < left; ++k) {
            if (PixelAt(row, at + k) == PixelAt(row, at + k - 1)) {
                // Pixel k - 1 is the first of the pair and belongs to the run, so the raw stretch
                // stops before it.
                raw = k - 1;
                break;
            }
        }
        AppendPackets(out, 0x00, row + 4 * at, raw, true);
        at += raw;
        // The raw stretch reached the end of the row. Going on would append a run whose pixel lies
        // past it.
        if (at == count) break;
        int run = 1;
        while (at + run < count && PixelAt(row, at + run) == PixelAt(row, at)) ++run;
        AppendPackets(out, 0x80, row + 4 * at, run, false);
        at += run;
    }
}

// The reference file for CheckWriteTga, built the plain way: header, ID text, then each row packed
// by itself so that no packet crosses a row end.
Bytes PlainTga(const SpriteImage& image, const std::string& id) {
    const auto w = static_cast<std::uint8_t>(image.Width);
    const auto h = static_cast<std::uint8_t>(image.Height);
    // The comparison is byte for byte, so even the colour-map fields count, though map type 0 says
    // there is no map. Type 10 is run-length true colour, 32 the bits per pixel, and 0x20 marks
    // the top row as first. Sizes are stored low byte first: a width of 1024 gives 00 04.
    Bytes out = {static_cast<std::uint8_t>(id.size() % 256), 0, 10, 0, 0, 0x00, 0x01, 24, 0, 0, 0, 0,
                 w, static_cast<std::uint8_t>(image.Width >> 8), h, static_cast<std::uint8_t>(image.Height >> 8),
                 32, 0x20};
    out.insert(out.end(), id.begin(), id.end());
    for (int y = 0; y < image.Height; ++y) {
        PlainRleRow(image.Bgra.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(image.Width) * 4,
                    image.Width, out);
    }
    return out;
}

// Decodes a TGA or PNG file with stb_image and compares it with the image's pixels.
std::string DecodesBackTo(std::span<const std::uint8_t> file, const SpriteImage& image) {
    // The caller gets an empty text for a match, as RegisterChecked expects, else the first
    // difference found.
    int width = 0;
    int height = 0;
    int channels = 0;
    // Asking for 4 channels fixes the decoded layout at R, G, B, A whatever the file holds, so
    // both buffers can be walked in steps of four.
    std::unique_ptr<stbi_uc, void (*)(void*)> rgba(
        stbi_load_from_memory(file.data(), static_cast<int>(file.size()), &width, &height, &channels, 4),
        stbi_image_free);
    if (!rgba) return std::string("does not decode: ") + stbi_failure_reason();
    // The size must match before the loop, which takes its bound from the image and would
    // otherwise read past a smaller decoded buffer.
    if (width != image.Width || height != image.Height) return "decodes to another size";
    for (std::size_t i = 0; i < image.Bgra.size(); i += 4) {
        const std::uint8_t* got = rgba.get() + i;
        const std::uint8_t* want = image.Bgra.data() + i;
        // The decoder gives R first and the image holds B first, so channels 0 and 2 are compared
        // crosswise. Colour counts even where alpha is 0.
        if (got[0] != want[2] || got[1] != want[1] || got[2] != want[0] || got[3] != want[3]) {
            return "decodes to other pixels at pixel " + std::to_string(i / 4);
        }
    }
    return {};
}

// Two checks that complement each other: equal bytes pin down the packet choices, which decoding
// alone would not show, and decoding with an independent reader catches a mistake that both
// encoders share.
std::string CheckWriteTga(const SpriteImage& image) {
    MemorySink sink;
    qva::WriteTga(sink, image.Bgra.data(), image.Width, image.Height, kImageId, true);
    const Bytes reference = PlainTga(image, kImageId);
    // With both end iterators given, a difference in length fails too.
    if (!std::equal(sink.Bytes().begin(), sink.Bytes().end(), reference.begin(), reference.end())) {
        return "WriteTga bytes differ from the plain encoder's";
    }
    return DecodesBackTo(sink.Bytes(), image);
}

// The sink outlives the passes, so its buffer grows in the first and is reused after that. Without
// Rewind each pass would append another file and time the growing memory.
void BenchWriteTga(benchmark::State& state, const SpriteImage& image) {
    MemorySink sink;
    for (auto _ : state) {
        sink.Rewind();
        qva::WriteTga(sink, image.Bgra.data(), image.Width, image.Height, kImageId, true);
        benchmark::DoNotOptimize(sink.Bytes().data());
    }
    state.SetBytesProcessed(state.iterations() * PixelBytes(image));
}

std::string CheckRleEncodeRow32(const SpriteImage& image) {
    // Room for the worst case: a packet holds at least one pixel and takes one header byte plus at
    // most four bytes for each pixel, so never more than five a pixel.
    std::vector<std::uint8_t> scratch(static_cast<std::size_t>(image.Width) * 5);
    const std::size_t rowBytes = static_cast<std::size_t>(image.Width) * 4;
    for (int y = 0; y < image.Height; ++y) {
        const std::uint8_t* row = image.Bgra.data() + static_cast<std::size_t>(y) * rowBytes;
        Bytes reference;
        PlainRleRow(row, image.Width, reference);
        const std::size_t produced = qva::RleEncodeRow32(row, scratch.data(), image.Width);
        // Only the `produced` bytes count; the rest of the scratch row is left over from earlier
        // rows.
        if (!std::equal(scratch.begin(), scratch.begin() + static_cast<std::ptrdiff_t>(produced), reference.begin(),
                        reference.end())) {
            return "row " + std::to_string(y) + " differs from the plain encoder's";
        }
    }
    return {};
}

void BenchRleEncodeRow32(benchmark::State& state, const SpriteImage& image) {
    std::vector<std::uint8_t> scratch(static_cast<std::size_t>(image.Width) * 5);
    const std::size_t rowBytes = static_cast<std::size_t>(image.Width) * 4;
    for (auto _ : state) {
        // Rows are encoded one after another into the same scratch row, so this times the packing
        // without the sink or the header.
        for (std::size_t offset = 0; offset < image.Bgra.size(); offset += rowBytes) {
            benchmark::DoNotOptimize(qva::RleEncodeRow32(image.Bgra.data() + offset, scratch.data(), image.Width));
        }
        // Makes the compiler treat the scratch bytes as read, so the encoder's stores count as
        // needed work.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * PixelBytes(image));
}

// The callback for stb_image_write: `context` is the sink that StbWriteTga passes. The file may
// arrive in several pieces, so each call appends.
void AppendToSink(void* context, void* data, int size) {
    static_cast<MemorySink*>(context)->Write(data, static_cast<std::size_t>(size));
}

// stb_image_write takes bytes R, G, B, A.
std::shared_ptr<const Bytes> RgbaOf(const SpriteImage& image) {
    // A shared copy: the image itself keeps its B, G, R, A order, and the check and the timing can
    // hold the same buffer.
    auto rgba = std::make_shared<Bytes>(image.Bgra);
    for (std::size_t i = 0; i < rgba->size(); i += 4) std::swap((*rgba)[i], (*rgba)[i + 2]);
    return rgba;
}

void StbWriteTga(MemorySink& sink, const SpriteImage& image, const Bytes& rgba) {
    // A global switch of the library, set on each write so that the peer does run-length work too,
    // whatever value it had before.
    stbi_write_tga_with_rle = 1;
    stbi_write_tga_to_func(AppendToSink, &sink, image.Width, image.Height, 4, rgba.data());
}

// No byte reference here, since this writer's packets and row order are its own. Decoding is
// compared with image.Bgra, so a mistake in RgbaOf would show as well.
std::string CheckStbTga(const SpriteImage& image, const Bytes& rgba) {
    MemorySink sink;
    StbWriteTga(sink, image, rgba);
    return DecodesBackTo(sink.Bytes(), image);
}

// The channel swap was done at registration and is not timed.
void BenchStbTga(benchmark::State& state, const SpriteImage& image, const Bytes& rgba) {
    MemorySink sink;
    for (auto _ : state) {
        sink.Rewind();
        StbWriteTga(sink, image, rgba);
        benchmark::DoNotOptimize(sink.Bytes().data());
    }
    state.SetBytesProcessed(state.iterations() * PixelBytes(image));
}

qva::TBitmap16 BitmapOf(const SpriteImage& image) {
    qva::TBitmap16 bitmap;
    bitmap.SetSize(image.Width, image.Height);
    for (int y = 0; y < image.Height; ++y) {
        std::uint8_t* row = bitmap.ScanLine(y);
        for (int x = 0; x < image.Width; ++x) {
            const std::uint16_t word =
                image.Rgb565[static_cast<std::size_t>(y) * static_cast<std::size_t>(image.Width) +
                             static_cast<std::size_t>(x)];
            // Each word is stored low byte first: 0x8410 becomes 10 84.
            row[2 * x] = static_cast<std::uint8_t>(word);
            row[2 * x + 1] = static_cast<std::uint8_t>(word >> 8);
        }
    }
    return bitmap;
}

void PutLe(Bytes& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// A 16-bit bit-field BMP: the 66 bytes of headers and masks, then the rows bottom-up.
Bytes PlainBmp(const qva::TBitmap16& bitmap) {
    // Rows are padded to a multiple of four bytes: a width of 3 needs 6 bytes and takes 8, a width
    // of 256 takes 512.
    const auto pitch = static_cast<std::uint32_t>((2 * bitmap.Width() + 3) / 4 * 4);
    const std::uint32_t imageSize = pitch * static_cast<std::uint32_t>(bitmap.Height());
    Bytes out = {'B', 'M'};
    PutLe(out, 66 + imageSize, 4);
    PutLe(out, 0, 4);
    PutLe(out, 66, 4);
    PutLe(out, 40, 4);
    PutLe(out, static_cast<std::uint32_t>(bitmap.Width()), 4);
    PutLe(out, static_cast<std::uint32_t>(bitmap.Height()), 4);
    PutLe(out, 1, 2);
    PutLe(out, 16, 2);
    // Compression 3 means bit fields, which is why the three colour masks follow the header.
    PutLe(out, 3, 4);
    PutLe(out, imageSize, 4);
    PutLe(out, 0, 16);
    PutLe(out, 0xF800, 4);
    PutLe(out, 0x07E0, 4);
    PutLe(out, 0x001F, 4);
    for (int y = bitmap.Height() - 1; y >= 0; --y) {
        const std::uint8_t* row = bitmap.ScanLine(y);
        // The copy covers the padding too, so each scan line must hold `pitch` bytes.
        out.insert(out.end(), row, row + pitch);
    }
    return out;
}

// File and reference come from the same bitmap, so this checks the file layout, not the conversion
// in BitmapOf.
std::string CheckSaveBmp(const SpriteImage& image) {
    const qva::TBitmap16 bitmap = BitmapOf(image);
    MemorySink sink;
    bitmap.Save(sink);
    const Bytes reference = PlainBmp(bitmap);
    if (!std::equal(sink.Bytes().begin(), sink.Bytes().end(), reference.begin(), reference.end())) {
        return "BMP bytes differ from the plain writer's";
    }
    return {};
}

void BenchSaveBmp(benchmark::State& state, const SpriteImage& image) {
    const qva::TBitmap16 bitmap = BitmapOf(image);
    MemorySink sink;
    for (auto _ : state) {
        sink.Rewind();
        bitmap.Save(sink);
        benchmark::DoNotOptimize(sink.Bytes().data());
    }
    // Counted at two bytes a pixel, so this rate is not on the scale of the 32-bit writers.
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(image.Rgb565.size() * 2));
}

constexpr std::pair<const char*, qva::TPngCompression> kPngLevels[] = {
    {"fast", qva::TPngCompression::Fast}, {"default", qva::TPngCompression::Default}, {"small", qva::TPngCompression::Small}};

std::string CheckWritePng(const SpriteImage& image, qva::TPngCompression compression) {
    MemorySink sink;
    qva::WritePng(sink, image.Bgra.data(), image.Width, image.Height, compression);
    return DecodesBackTo(sink.Bytes(), image);
}

void OnLibpngWrite(png_structp png, png_bytep data, png_size_t length) {
    static_cast<MemorySink*>(png_get_io_ptr(png))->Write(data, length);
}
void OnLibpngFlush(png_structp) {}

// libpng with its default settings (zlib level 6, each row's filter chosen of all five).
void WriteLibpngDefault(MemorySink& sink, const SpriteImage& image) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &sink, OnLibpngWrite, OnLibpngFlush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.Width), static_cast<png_uint_32>(image.Height), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_set_bgr(png);
    for (int row = 0; row < image.Height; ++row) {
        png_write_row(png, image.Bgra.data() + 4 * static_cast<std::size_t>(row) * static_cast<std::size_t>(image.Width));
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
}

std::size_t LibpngDefaultBytes(const SpriteImage& image) {
    MemorySink sink;
    WriteLibpngDefault(sink, image);
    return sink.Bytes().size();
}

// The file's size beside the speed: in bytes, and as a share of libpng's default file.
void BenchWritePng(benchmark::State& state, const SpriteImage& image, qva::TPngCompression compression) {
    MemorySink sink;
    for (auto _ : state) {
        sink.Rewind();
        qva::WritePng(sink, image.Bgra.data(), image.Width, image.Height, compression);
        benchmark::DoNotOptimize(sink.Bytes().data());
    }
    state.SetBytesProcessed(state.iterations() * PixelBytes(image));
    state.counters["file_bytes"] = static_cast<double>(sink.Bytes().size());
    state.counters["of_libpng"] = static_cast<double>(sink.Bytes().size()) / static_cast<double>(LibpngDefaultBytes(image));
}

void BenchLibpngDefault(benchmark::State& state, const SpriteImage& image) {
    MemorySink sink;
    for (auto _ : state) {
        sink.Rewind();
        WriteLibpngDefault(sink, image);
        benchmark::DoNotOptimize(sink.Bytes().data());
    }
    state.SetBytesProcessed(state.iterations() * PixelBytes(image));
    state.counters["file_bytes"] = static_cast<double>(sink.Bytes().size());
}

void RegisterPngLevels() {
    DescribePeer("libpng_default", "libpng with its default settings (zlib level 6, each row's filter chosen of "
                                   "all five) on the same pixels; file sizes are in the counters above");
    for (const SpriteImage& image : FullRangeSpriteImages()) {
        const SpriteImage* shown = &image;
        const std::string peer = "libpng_default/" + image.Name;
        RegisterChecked(peer, [] { return std::string(); },
                        [shown](benchmark::State& state) { BenchLibpngDefault(state, *shown); });
        for (const auto& [level, compression] : kPngLevels) {
            const qva::TPngCompression chosen = compression;
            const std::string ours = std::string("WritePng/") + level + "/" + image.Name;
            RegisterChecked(ours, [shown, chosen] { return CheckWritePng(*shown, chosen); },
                            [shown, chosen](benchmark::State& state) { BenchWritePng(state, *shown, chosen); });
            ComparePeers(ours, peer);
        }
    }
}

}  // namespace

void RegisterImageFileBenchmarks() {
    DescribePeer("stbi_write_tga", "stb_image_write's run-length TGA writer on the same pixels; it writes other "
                                   "bytes (its own packets, no ID text, rows bottom-up)");
    for (const SpriteImage& image : SpriteImages()) {
        const SpriteImage* shown = &image;
        const std::string ours = "WriteTga/" + image.Name;
        const std::string stb = "stbi_write_tga/" + image.Name;
        RegisterChecked(ours, [shown] { return CheckWriteTga(*shown); },
                        [shown](benchmark::State& state) { BenchWriteTga(state, *shown); });
        const std::shared_ptr<const Bytes> rgba = RgbaOf(image);
        RegisterChecked(stb, [shown, rgba] { return CheckStbTga(*shown, *rgba); },
                        [shown, rgba](benchmark::State& state) { BenchStbTga(state, *shown, *rgba); });
        ComparePeers(ours, stb, kTgaTarget);

        const std::string rows = "RleEncodeRow32/" + image.Name;
        RegisterChecked(rows, [shown] { return CheckRleEncodeRow32(*shown); },
                        [shown](benchmark::State& state) { BenchRleEncodeRow32(state, *shown); });
        ComparePeers(rows, MemcpyPeer(image.Bgra.size()));

        RegisterChecked("SaveBmp/" + image.Name, [shown] { return CheckSaveBmp(*shown); },
                        [shown](benchmark::State& state) { BenchSaveBmp(state, *shown); });
    }
    RegisterPngLevels();
}

}  // namespace qvabench
