#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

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

class TMemoryWriter {
public:
    TMemoryWriter() { WebPMemoryWriterInit(&Writer_); }
    ~TMemoryWriter() { WebPMemoryWriterClear(&Writer_); }
    TMemoryWriter(const TMemoryWriter&) = delete;
    TMemoryWriter& operator=(const TMemoryWriter&) = delete;
    WebPMemoryWriter* Get() { return &Writer_; }

private:
    WebPMemoryWriter Writer_;
};

class TMux {
public:
    TMux() : Mux_(WebPMuxNew()) {
        if (Mux_ == nullptr) throw OutOfMemoryError();
    }
    ~TMux() { WebPMuxDelete(Mux_); }
    TMux(const TMux&) = delete;
    TMux& operator=(const TMux&) = delete;
    WebPMux* Get() { return Mux_; }

private:
    WebPMux* Mux_;
};

void CheckMux(WebPMuxError result) {
    if (result == WEBP_MUX_MEMORY_ERROR) throw OutOfMemoryError();
    if (result != WEBP_MUX_OK) throw Error("WebP muxer error " + std::to_string(static_cast<int>(result)));
}

struct TRect {
    std::int32_t X = 0;
    std::int32_t Y = 0;
    std::int32_t Width = 1;
    std::int32_t Height = 1;
};

// The smallest rectangle holding every pixel with alpha above 0, its corner moved up and left
// to even coordinates (the only offsets a WebP frame can have); 1 x 1 at the corner when the
// picture is wholly transparent.
TRect VisibleRect(const std::uint8_t* bgra, std::int32_t width, std::int32_t height) {
    std::int32_t left = width, top = height, right = -1, bottom = -1;
    for (std::int32_t y = 0; y < height; ++y) {
        const std::uint8_t* row = bgra + static_cast<std::size_t>(y) * 4 * static_cast<std::size_t>(width);
        for (std::int32_t x = 0; x < width; ++x) {
            if (row[4 * static_cast<std::size_t>(x) + 3] == 0) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = y;
        }
    }
    if (right < 0) return {};
    left &= ~1;
    top &= ~1;
    return {left, top, right - left + 1, bottom - top + 1};
}

// Every frame is disposed to the (transparent) background after it is shown and is not blended
// with what went before, so each one stands alone over a clear canvas: readers that ignore the
// blending flag and draw every frame over the last (ImageMagick 6 does) still show each frame as
// it is. Frames alike in every pixel are kept as one frame shown for their summed time.
class TWebpAnimationWriter : public TAnimationWriter {
public:
    TWebpAnimationWriter(OutputSink& sink, std::int32_t width, std::int32_t height)
        : Sink_(sink), Width_(width), Height_(height) {
        CheckWebpSize(width, height);
        if (!WebPConfigInit(&Config_) || !WebPConfigLosslessPreset(&Config_, kLosslessLevel)) {
            throw Error("WebP encoder: version mismatch");
        }
        CheckMux(WebPMuxSetCanvasSize(Mux_.Get(), width, height));
        const WebPMuxAnimParams params{0x00000000, 0};  // transparent background, looping for ever
        CheckMux(WebPMuxSetAnimationParams(Mux_.Get(), &params));
    }

    void AddFrame(const std::uint8_t* pixels, std::int32_t durationMs) override {
        const std::size_t bytes = 4 * static_cast<std::size_t>(Width_) * static_cast<std::size_t>(Height_);
        if (HasPending_ && std::memcmp(Previous_.data(), pixels, bytes) == 0) {
            PendingDurationMs_ += durationMs;
            return;
        }
        PushPending();
        Previous_.assign(pixels, pixels + bytes);
        PendingRect_ = VisibleRect(pixels, Width_, Height_);
        Encode(pixels, PendingRect_);
        PendingDurationMs_ = durationMs;
        HasPending_ = true;
    }

    void Finish() override {
        PushPending();
        WebPData data;
        WebPDataInit(&data);
        CheckMux(WebPMuxAssemble(Mux_.Get(), &data));
        try {
            Sink_.Write(data.bytes, data.size);
        } catch (...) {
            WebPDataClear(&data);
            throw;
        }
        WebPDataClear(&data);
    }

private:
    void Encode(const std::uint8_t* pixels, const TRect& rect) {
        TPicture picture;
        picture.Get()->use_argb = 1;
        picture.Get()->width = rect.Width;
        picture.Get()->height = rect.Height;
        const std::size_t stride = 4 * static_cast<std::size_t>(Width_);
        const std::uint8_t* corner = pixels + static_cast<std::size_t>(rect.Y) * stride + 4 * static_cast<std::size_t>(rect.X);
        if (!WebPPictureImportBGRA(picture.Get(), corner, static_cast<int>(stride))) throw OutOfMemoryError();
        Encoded_ = std::make_unique<TMemoryWriter>();
        picture.Get()->writer = WebPMemoryWrite;
        picture.Get()->custom_ptr = Encoded_->Get();
        if (!WebPEncode(&Config_, picture.Get())) {
            if (picture.Get()->error_code == VP8_ENC_ERROR_OUT_OF_MEMORY) throw OutOfMemoryError();
            throw Error("WebP encoder error " + std::to_string(static_cast<int>(picture.Get()->error_code)));
        }
    }

    void PushPending() {
        if (!HasPending_) return;
        WebPMuxFrameInfo frame{};
        frame.bitstream.bytes = Encoded_->Get()->mem;
        frame.bitstream.size = Encoded_->Get()->size;
        frame.x_offset = PendingRect_.X;
        frame.y_offset = PendingRect_.Y;
        frame.duration = PendingDurationMs_;
        frame.id = WEBP_CHUNK_ANMF;
        frame.dispose_method = WEBP_MUX_DISPOSE_BACKGROUND;
        frame.blend_method = WEBP_MUX_NO_BLEND;
        CheckMux(WebPMuxPushFrame(Mux_.Get(), &frame, 1));
        Encoded_.reset();
        HasPending_ = false;
    }

    OutputSink& Sink_;
    std::int32_t Width_;
    std::int32_t Height_;
    WebPConfig Config_;
    TMux Mux_;
    // The last frame added, kept back until a different one comes, so alike frames are merged.
    bool HasPending_ = false;
    std::vector<std::uint8_t> Previous_;
    TRect PendingRect_;
    std::unique_ptr<TMemoryWriter> Encoded_;
    std::int32_t PendingDurationMs_ = 0;
};

}  // namespace

std::unique_ptr<TAnimationWriter> NewWebpAnimationWriter(OutputSink& sink, std::int32_t width, std::int32_t height) {
    return std::make_unique<TWebpAnimationWriter>(sink, width, height);
}

}  // namespace qva
