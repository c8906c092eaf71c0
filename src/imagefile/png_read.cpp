#include "imagefile/png_read.h"

#include <png.h>

#include <array>
#include <cstdio>
#include <exception>

#include "archive/errors.h"
#include "imagefile/pixels32.h"

namespace qva {

namespace {

constexpr std::size_t kSignatureBytes = 8;

struct TPngReadContext {
    TReadStream* Stream = nullptr;
    bool RanShort = false;
    // A copy: libpng may format its message in a buffer of the frame that the longjmp leaves.
    char DecoderMessage[128] = {};
};

TPngReadContext& ContextOf(png_structp png) { return *static_cast<TPngReadContext*>(png_get_error_ptr(png)); }

[[noreturn]] void OnPngError(png_structp png, png_const_charp message) {
    char* copy = ContextOf(png).DecoderMessage;
    std::snprintf(copy, sizeof ContextOf(png).DecoderMessage, "%s", message != nullptr ? message : "damaged data");
    png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

// libpng leaves by longjmp, so the stream's exception is noted and dropped before png_error.
void OnPngRead(png_structp png, png_bytep data, png_size_t length) {
    TPngReadContext& context = ContextOf(png);
    bool failed = false;
    try {
        context.Stream->ReadExact(data, length);
    } catch (...) {
        failed = true;
    }
    if (failed) {
        context.RanShort = true;
        png_error(png, "read failed");
    }
}

// Asks libpng for 8-bit B, G, R, A whatever the file holds.
void RequestBgra8(png_structp png, png_infop info) {
    png_set_expand(png);  // palette to RGB, grey below 8 bits to 8, transparency chunk to alpha
    png_set_scale_16(png);
    png_set_gray_to_rgb(png);
    if ((png_get_color_type(png, info) & PNG_COLOR_MASK_ALPHA) == 0 && !png_get_valid(png, info, PNG_INFO_tRNS)) {
        png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    }
    png_set_bgr(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
}

// The header is read first, so that the picture budget sees its size before anything is
// allocated for it. Holds only trivially destructible state across the longjmp: the storage is
// sized in a call that has returned before libpng runs again.
enum class TDecodeResult { Done, Failed, TooLarge, NotBgra8 };

struct TPictureStorage {
    TPicture32* Picture = nullptr;
    std::vector<png_bytep>* Rows = nullptr;
    const std::string* Name = nullptr;
    std::exception_ptr Refusal;
};

bool SizeStorage(TPictureStorage& storage, png_uint_32 width, png_uint_32 height) {
    try {
        TPicture32& picture = *storage.Picture;
        picture.Width = static_cast<std::int32_t>(width);
        picture.Height = static_cast<std::int32_t>(height);
        SizePixels32ForOverwrite(picture.Pixels, picture.Width, picture.Height, *storage.Name);
        storage.Rows->resize(height);
        for (png_uint_32 row = 0; row < height; ++row) {
            (*storage.Rows)[row] = picture.Pixels.data() + std::size_t{row} * 4 * width;
        }
        return true;
    } catch (...) {
        storage.Refusal = std::current_exception();
        return false;
    }
}

TDecodeResult DecodeRows(png_structp png, png_infop info, TPictureStorage& storage) {
    if (setjmp(png_jmpbuf(png)) != 0) return TDecodeResult::Failed;
    png_set_sig_bytes(png, kSignatureBytes);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    RequestBgra8(png, info);
    if (png_get_rowbytes(png, info) != std::size_t{width} * 4) return TDecodeResult::NotBgra8;
    if (!SizeStorage(storage, width, height)) return TDecodeResult::TooLarge;
    png_read_image(png, storage.Rows->data());
    png_read_end(png, nullptr);
    return TDecodeResult::Done;
}

bool ReadHeader(png_structp png, png_infop info, TPngSize& size) {
    if (setjmp(png_jmpbuf(png)) != 0) return false;
    png_set_sig_bytes(png, kSignatureBytes);
    png_read_info(png, info);
    size.Width = static_cast<std::int32_t>(png_get_image_width(png, info));
    size.Height = static_cast<std::int32_t>(png_get_image_height(png, info));
    return true;
}

class TPngReader {
public:
    explicit TPngReader(TPngReadContext& context) {
        Png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, &context, OnPngError, OnPngWarning);
        if (Png_ != nullptr) Info_ = png_create_info_struct(Png_);
        if (Png_ == nullptr || Info_ == nullptr) {
            png_destroy_read_struct(&Png_, &Info_, nullptr);
            throw OutOfMemoryError();
        }
        png_set_read_fn(Png_, &context, OnPngRead);
    }
    ~TPngReader() { png_destroy_read_struct(&Png_, &Info_, nullptr); }
    TPngReader(const TPngReader&) = delete;
    TPngReader& operator=(const TPngReader&) = delete;

    png_structp Png() const { return Png_; }
    png_infop Info() const { return Info_; }

private:
    png_structp Png_ = nullptr;
    png_infop Info_ = nullptr;
};

Error NotReadable(const std::string& name, const std::string& reason) {
    return Error(name + " is not a readable PNG file: " + reason + ".");
}

[[noreturn]] void ThrowDecoderFailure(const TPngReadContext& context, const std::string& name) {
    if (context.RanShort) throw NotReadable(name, "it ends early");
    throw NotReadable(name, context.DecoderMessage[0] != '\0' ? context.DecoderMessage : "damaged data");
}

void ReadSignature(TReadStream& stream, const std::string& name) {
    std::array<png_byte, kSignatureBytes> signature{};
    if (stream.Remaining() < static_cast<std::int64_t>(signature.size())) throw NotReadable(name, "it is too short");
    stream.ReadExact(signature.data(), signature.size());
    if (png_sig_cmp(signature.data(), 0, signature.size()) != 0) throw NotReadable(name, "it does not start as one");
}

}  // namespace

TPngSize ReadPngSize(TReadStream& stream, const std::string& name) {
    if (stream.Size() == 0) return {};
    ReadSignature(stream, name);
    TPngReadContext context;
    context.Stream = &stream;
    TPngReader reader(context);
    TPngSize size;
    if (!ReadHeader(reader.Png(), reader.Info(), size)) ThrowDecoderFailure(context, name);
    return size;
}

TPicture32 ReadPng(TReadStream& stream, const std::string& name) {
    if (stream.Size() == 0) return {};
    ReadSignature(stream, name);
    TPngReadContext context;
    context.Stream = &stream;
    TPngReader reader(context);
    TPicture32 picture;
    std::vector<png_bytep> rows;
    TPictureStorage storage{&picture, &rows, &name, nullptr};
    switch (DecodeRows(reader.Png(), reader.Info(), storage)) {
        case TDecodeResult::Done: return picture;
        case TDecodeResult::TooLarge: std::rethrow_exception(storage.Refusal);
        case TDecodeResult::NotBgra8: throw NotReadable(name, "its pixels cannot be made 8-bit RGBA");
        case TDecodeResult::Failed: break;
    }
    ThrowDecoderFailure(context, name);
}

TPicture32 ReadPngFile(const std::string& path) {
    const std::unique_ptr<TReadStream> stream = OpenFileStream(path);
    return ReadPng(*stream, path);
}

}  // namespace qva
