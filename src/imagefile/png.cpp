#include "imagefile/png.h"

#include <png.h>

#include <exception>

#include "archive/errors.h"

namespace qva {

namespace {

struct TPngWriteContext {
    OutputSink* Sink = nullptr;
    std::exception_ptr SinkError;
    const char* EncoderMessage = nullptr;
};

TPngWriteContext& ContextOf(png_structp png) { return *static_cast<TPngWriteContext*>(png_get_error_ptr(png)); }

[[noreturn]] void OnPngError(png_structp png, png_const_charp message) {
    ContextOf(png).EncoderMessage = message;
    png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

// libpng returns to its caller by longjmp, so the sink's exception is kept and thrown again once
// libpng is out of the way; no C++ object lives across the jump.
void OnPngWrite(png_structp png, png_bytep data, png_size_t length) {
    TPngWriteContext& context = ContextOf(png);
    bool failed = false;
    try {
        context.Sink->Write(data, length);
    } catch (...) {
        context.SinkError = std::current_exception();
        failed = true;
    }
    if (failed) png_error(png, "write failed");
}

void OnPngFlush(png_structp) {}

// Measured on sprites, icons and photographs: level 1 with None and Up is several times as fast
// as libpng's default, with files as small on sprites; small pictures need level 6 for that,
// and take little time at it.
constexpr std::uint64_t kFastSmallPicturePixels = 256 * 256;

void SetCompression(png_structp png, TPngCompression compression, std::uint64_t pixels) {
    switch (compression) {
        case TPngCompression::Fast:
            png_set_compression_level(png, pixels <= kFastSmallPicturePixels ? 6 : 1);
            png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE | PNG_FILTER_UP);
            break;
        case TPngCompression::Default: break;
        case TPngCompression::Small:
            png_set_compression_level(png, 9);
            png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE | PNG_FILTER_UP | PNG_FILTER_PAETH);
            break;
    }
}

// Holds only trivially destructible state so that a longjmp out of libpng skips nothing.
bool EncodeRows(png_structp png, png_infop info, const std::uint8_t* pixels, std::uint32_t width,
                std::uint32_t height, TPngCompression compression) {
    if (setjmp(png_jmpbuf(png)) != 0) return false;
    SetCompression(png, compression, std::uint64_t{width} * height);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_set_bgr(png);
    const std::size_t rowBytes = std::size_t{width} * 4;
    for (std::uint32_t row = 0; row < height; ++row) png_write_row(png, pixels + row * rowBytes);
    png_write_end(png, nullptr);
    return true;
}

class TPngWriter {
public:
    explicit TPngWriter(TPngWriteContext& context) {
        Png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, &context, OnPngError, OnPngWarning);
        if (Png_ != nullptr) Info_ = png_create_info_struct(Png_);
        if (Png_ == nullptr || Info_ == nullptr) {
            png_destroy_write_struct(&Png_, &Info_);
            throw OutOfMemoryError();
        }
        png_set_write_fn(Png_, &context, OnPngWrite, OnPngFlush);
    }
    ~TPngWriter() { png_destroy_write_struct(&Png_, &Info_); }
    TPngWriter(const TPngWriter&) = delete;
    TPngWriter& operator=(const TPngWriter&) = delete;

    png_structp Png() const { return Png_; }
    png_infop Info() const { return Info_; }

private:
    png_structp Png_ = nullptr;
    png_infop Info_ = nullptr;
};

}  // namespace

void WritePng(OutputSink& sink, const std::uint8_t* pixels, std::int32_t width, std::int32_t height,
              TPngCompression compression) {
    if (width <= 0 || height <= 0) return;
    TPngWriteContext context;
    context.Sink = &sink;
    TPngWriter writer(context);
    if (EncodeRows(writer.Png(), writer.Info(), pixels, static_cast<std::uint32_t>(width),
                   static_cast<std::uint32_t>(height), compression)) {
        return;
    }
    if (context.SinkError) std::rethrow_exception(context.SinkError);
    throw Error(std::string("PNG encoder error: ") + (context.EncoderMessage ? context.EncoderMessage : "unknown"));
}

void SavePngToFile(const std::string& path, const std::uint8_t* pixels, std::int32_t width, std::int32_t height,
                   TPngCompression compression) {
    AtomicFileSink file(path);
    WritePng(file, pixels, width, height, compression);
    file.Commit();
}

}  // namespace qva
