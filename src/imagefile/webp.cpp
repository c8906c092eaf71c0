#include <webp/encode.h>
#include <webp/mux.h>

#include <string>

#include "archive/errors.h"
#include "imagefile/animation.h"

namespace qva {

namespace {

// Lossless effort from 0 (fastest) to 9 (smallest). On the benchmark's sprite frames level 2
// encodes about twice as fast as 4 and four times as fast as 6, and the demo's animations come
// out within 6 per cent of their size at either; level 0 makes files three times as large.
constexpr int kLosslessLevel = 2;

void CheckWebpSize(std::int32_t width, std::int32_t height) {
    if (width <= 0 || height <= 0 || width > WEBP_MAX_DIMENSION || height > WEBP_MAX_DIMENSION) {
        throw Error("Cannot write a WebP picture of " + std::to_string(width) + " x " + std::to_string(height) +
                    " pixels: WebP holds 1 to " + std::to_string(WEBP_MAX_DIMENSION) + " pixels a side.");
    }
}

class TPicture {
public:
    TPicture() {
        if (!WebPPictureInit(&Picture_)) throw Error("WebP encoder: version mismatch");
    }
    ~TPicture() { WebPPictureFree(&Picture_); }
    TPicture(const TPicture&) = delete;
    TPicture& operator=(const TPicture&) = delete;
    WebPPicture* Get() { return &Picture_; }

private:
    WebPPicture Picture_;
};

class TWebpAnimationWriter : public TAnimationWriter {
public:
    TWebpAnimationWriter(OutputSink& sink, std::int32_t width, std::int32_t height)
        : Sink_(sink), Width_(width), Height_(height) {
        CheckWebpSize(width, height);
        WebPAnimEncoderOptions options;
        if (!WebPAnimEncoderOptionsInit(&options) || !WebPConfigInit(&Config_) ||
            !WebPConfigLosslessPreset(&Config_, kLosslessLevel)) {
            throw Error("WebP encoder: version mismatch");
        }
        options.anim_params.loop_count = 0;  // for ever
        options.allow_mixed = 0;             // lossless only
        Encoder_ = WebPAnimEncoderNew(width, height, &options);
        if (Encoder_ == nullptr) throw OutOfMemoryError();
    }
    ~TWebpAnimationWriter() override { WebPAnimEncoderDelete(Encoder_); }
    TWebpAnimationWriter(const TWebpAnimationWriter&) = delete;
    TWebpAnimationWriter& operator=(const TWebpAnimationWriter&) = delete;

    void AddFrame(const std::uint8_t* pixels, std::int32_t durationMs) override {
        TPicture picture;
        picture.Get()->use_argb = 1;
        picture.Get()->width = Width_;
        picture.Get()->height = Height_;
        if (!WebPPictureImportBGRA(picture.Get(), pixels, 4 * Width_)) throw OutOfMemoryError();
        if (!WebPAnimEncoderAdd(Encoder_, picture.Get(), TimestampMs_, &Config_)) Fail();
        TimestampMs_ += durationMs;
    }

    void Finish() override {
        if (!WebPAnimEncoderAdd(Encoder_, nullptr, TimestampMs_, nullptr)) Fail();
        WebPData data;
        WebPDataInit(&data);
        if (!WebPAnimEncoderAssemble(Encoder_, &data)) Fail();
        try {
            Sink_.Write(data.bytes, data.size);
        } catch (...) {
            WebPDataClear(&data);
            throw;
        }
        WebPDataClear(&data);
    }

private:
    [[noreturn]] void Fail() {
        const char* message = WebPAnimEncoderGetError(Encoder_);
        throw Error(std::string("WebP encoder error: ") + (message != nullptr && *message ? message : "unknown"));
    }

    OutputSink& Sink_;
    std::int32_t Width_;
    std::int32_t Height_;
    WebPConfig Config_;
    WebPAnimEncoder* Encoder_ = nullptr;
    int TimestampMs_ = 0;
};

}  // namespace

std::unique_ptr<TAnimationWriter> NewWebpAnimationWriter(OutputSink& sink, std::int32_t width, std::int32_t height) {
    return std::make_unique<TWebpAnimationWriter>(sink, width, height);
}

}  // namespace qva
