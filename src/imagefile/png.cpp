#include "imagefile/png.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "archive/errors.h"
#include "archive/picture_budget.h"
#include "imagefile/png_chunks.h"
#include "imagefile/png_rows.h"

namespace qva {

namespace {

// What each setting does, measured on sprites from 16 x 16 to 1024 x 1024 against zlib's levels
// through libpng. No one way of choosing each row's filter gives the smallest file of every
// sprite: Small makes a file by each and keeps the smallest.
struct TPngSettings {
    int Level;        // libdeflate's, 1 to 12
    int StreamLevel;  // zlib's, for pictures too large to compress in one piece
    // The ways of choosing each row's filter tried (sets of PngFilterBit; 0 for none), the first
    // also the streamed pictures'.
    std::array<unsigned, 3> FilterChoices;
};

constexpr unsigned kNone = PngFilterBit(TPngFilter::None);
constexpr unsigned kNoneUp = kNone | PngFilterBit(TPngFilter::Up);

// Pictures of rows a few pixels long: level 12 takes microseconds on them, where levels 7 and 9
// left some a few bytes larger than libpng's default settings.
constexpr std::uint64_t kTinyPicturePixels = 32 * 32;
// Up to this size Fast takes a higher level: files no larger than zlib's level 6 gave them, for
// little time, most of which goes to the file itself.
constexpr std::uint64_t kFastSmallPicturePixels = 256 * 256;

// Small tries unfiltered rows too: the exports' pixels are widened from 4, 5 and 6 bits, so
// their rows often repeat exactly and deflate finds them as matches, where the filters'
// differences give it literals. Fast does not: smooth gradients, as on sheets, then come out
// more than twice as large as with None and Up chosen per row.
TPngSettings SettingsFor(TPngCompression compression, std::uint64_t pixels) {
    const bool tiny = pixels <= kTinyPicturePixels;
    switch (compression) {
        case TPngCompression::Fast: return {pixels <= kFastSmallPicturePixels ? 5 : 2, 1, {kNoneUp}};
        case TPngCompression::Default: return {tiny ? 12 : 7, 6, {kAllPngFilters}};
        case TPngCompression::Small: return {tiny ? 12 : 9, 9, {kAllPngFilters, kNoneUp, kNone}};
    }
    return {7, 6, {kAllPngFilters}};
}

struct TFreeCompressor {
    void operator()(libdeflate_compressor* compressor) const { libdeflate_free_compressor(compressor); }
};

// One compressor for each thread, kept from file to file: its tables are made once, not for
// every small file.
libdeflate_compressor& CompressorAt(int level) {
    thread_local std::unique_ptr<libdeflate_compressor, TFreeCompressor> compressor;
    thread_local int compressorLevel = 0;
    if (compressorLevel != level) {
        compressor.reset(libdeflate_alloc_compressor(level));
        compressorLevel = compressor ? level : 0;
        if (!compressor) throw OutOfMemoryError();
    }
    return *compressor;
}

std::size_t FilteredBytes(std::uint32_t width, std::uint32_t height) {
    return std::size_t{height} * (1 + 4 * std::size_t{width});
}

// The filtered rows, and the compressed file of each filter choice tried.
std::int64_t OneShotBytes(std::uint32_t width, std::uint32_t height, const TPngSettings& settings) {
    const std::size_t filtered = FilteredBytes(width, height);
    const std::size_t files = settings.FilterChoices[1] != 0 ? 2 : 1;
    return static_cast<std::int64_t>(filtered + files * libdeflate_zlib_compress_bound(nullptr, filtered));
}

bool FitsInOnePiece(std::uint32_t width, std::uint32_t height, const TPngSettings& settings) {
    const std::int64_t picture = 4 * std::int64_t{width} * height;
    return picture + OneShotBytes(width, height, settings) <= MaxMemoryBytes();
}

// The whole picture filtered into `filtered`, then compressed in one call into `compressed`;
// gives the compressed size.
std::size_t FilterAndCompress(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height, unsigned filters,
                              libdeflate_compressor& compressor, std::uint8_t* filtered, TScratchBytes& compressed) {
    TPngRowFilter filter(width, filters);
    const std::size_t rowBytes = 4 * std::size_t{width};
    for (std::uint32_t row = 0; row < height; ++row) {
        filter.Filter(pixels + row * rowBytes, filtered + row * (rowBytes + 1));
    }
    const std::size_t filteredBytes = FilteredBytes(width, height);
    const std::size_t room = libdeflate_zlib_compress_bound(&compressor, filteredBytes);
    const std::size_t size =
        libdeflate_zlib_compress(&compressor, filtered, filteredBytes, compressed.Reserve(room), room);
    if (size == 0) throw Error("PNG encoder error: the compressed rows do not fit their buffer");
    return size;
}

void WriteInOnePiece(TPngChunkWriter& chunks, const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height,
                     const TPngSettings& settings, TPngWorkspace& workspace) {
    std::uint8_t* filtered = workspace.Filtered.Reserve(FilteredBytes(width, height));
    libdeflate_compressor& compressor = CompressorAt(settings.Level);
    TScratchBytes* kept = &workspace.Compressed[0];
    TScratchBytes* trial = &workspace.Compressed[1];
    std::size_t keptSize = 0;
    for (const unsigned filters : settings.FilterChoices) {
        if (filters == 0) continue;
        const std::size_t size = FilterAndCompress(pixels, width, height, filters, compressor, filtered, *trial);
        if (keptSize == 0 || size < keptSize) {
            std::swap(kept, trial);
            keptSize = size;
        }
    }
    chunks.ImageData(kept->Data(), keptSize);
}

class TZlibStream {
public:
    explicit TZlibStream(int level) {
        if (deflateInit(&Stream_, level) != Z_OK) throw OutOfMemoryError();
    }
    ~TZlibStream() { deflateEnd(&Stream_); }
    TZlibStream(const TZlibStream&) = delete;
    TZlibStream& operator=(const TZlibStream&) = delete;

    // Compresses `size` bytes, then finishes the stream where asked; writes each full buffer
    // as a chunk.
    void Put(TPngChunkWriter& chunks, const std::uint8_t* data, std::size_t size, bool finish) {
        // zlib counts its input in 32 bits.
        constexpr std::size_t kMostAtOnce = std::size_t{1} << 30;
        for (; size > kMostAtOnce; data += kMostAtOnce, size -= kMostAtOnce) Deflate(chunks, data, kMostAtOnce, false);
        Deflate(chunks, data, size, finish);
    }

private:
    void Deflate(TPngChunkWriter& chunks, const std::uint8_t* data, std::size_t size, bool finish) {
        Stream_.next_in = const_cast<Bytef*>(data);  // zlib's interface predates const
        Stream_.avail_in = static_cast<uInt>(size);
        for (;;) {
            Stream_.next_out = Out_.data();
            Stream_.avail_out = static_cast<uInt>(Out_.size());
            const int result = deflate(&Stream_, finish ? Z_FINISH : Z_NO_FLUSH);
            if (result == Z_STREAM_ERROR) throw Error("PNG encoder error: zlib stream error");
            const std::size_t produced = Out_.size() - Stream_.avail_out;
            if (produced > 0) chunks.Chunk("IDAT", Out_.data(), produced);
            if (finish ? result == Z_STREAM_END : Stream_.avail_out != 0) return;
        }
    }

    z_stream Stream_{};
    std::array<std::uint8_t, 1 << 16> Out_;
};

// Row by row through zlib, for pictures whose filtered copy would not fit beside them.
void WriteStreamed(TPngChunkWriter& chunks, const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height,
                   const TPngSettings& settings) {
    TZlibStream stream(settings.StreamLevel);
    TPngRowFilter filter(width, settings.FilterChoices[0]);
    const std::size_t rowBytes = 4 * std::size_t{width};
    std::vector<std::uint8_t> filtered(rowBytes + 1);
    for (std::uint32_t row = 0; row < height; ++row) {
        filter.Filter(pixels + row * rowBytes, filtered.data());
        stream.Put(chunks, filtered.data(), filtered.size(), false);
    }
    stream.Put(chunks, nullptr, 0, true);
}

}  // namespace

std::uint8_t* TScratchBytes::Reserve(std::size_t bytes) {
    if (bytes > Capacity_) {
        Bytes_.reset();  // the old storage goes first: both never need to fit at once
        Capacity_ = 0;
        Bytes_ = std::make_unique_for_overwrite<std::uint8_t[]>(bytes);
        Capacity_ = bytes;
    }
    return Bytes_.get();
}

void TScratchBytes::Clear() {
    Bytes_.reset();
    Capacity_ = 0;
}

void TPngWorkspace::Clear() {
    Filtered.Clear();
    for (TScratchBytes& file : Compressed) file.Clear();
}

std::int64_t PngWorkingBytes(std::int32_t width, std::int32_t height, TPngCompression compression) {
    if (width <= 0 || height <= 0) return 0;
    const auto w = static_cast<std::uint32_t>(width);
    const auto h = static_cast<std::uint32_t>(height);
    const TPngSettings settings = SettingsFor(compression, std::uint64_t{w} * h);
    return FitsInOnePiece(w, h, settings) ? OneShotBytes(w, h, settings) : 0;
}

void WritePng(OutputSink& sink, const std::uint8_t* pixels, std::int32_t width, std::int32_t height,
              TPngCompression compression) {
    TPngWorkspace workspace;
    WritePng(sink, pixels, width, height, compression, workspace);
}

void WritePng(OutputSink& sink, const std::uint8_t* pixels, std::int32_t width, std::int32_t height,
              TPngCompression compression, TPngWorkspace& workspace) {
    if (width <= 0 || height <= 0) return;
    const auto w = static_cast<std::uint32_t>(width);
    const auto h = static_cast<std::uint32_t>(height);
    const TPngSettings settings = SettingsFor(compression, std::uint64_t{w} * h);
    TPngChunkWriter chunks(sink);
    chunks.Header(w, h);
    if (FitsInOnePiece(w, h, settings)) {
        WriteInOnePiece(chunks, pixels, w, h, settings, workspace);
    } else {
        WriteStreamed(chunks, pixels, w, h, settings);
    }
    chunks.End();
}

void SavePngToFile(const std::string& path, const std::uint8_t* pixels, std::int32_t width, std::int32_t height,
                   TPngCompression compression) {
    AtomicFileSink file(path);
    WritePng(file, pixels, width, height, compression);
    file.Commit();
}

}  // namespace qva
