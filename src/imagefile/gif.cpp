/*
 * Encodes frames as a looping GIF through giflib. The constructor writes the screen descriptor and
 * the loop extension, each AddFrame writes a control block, a palette and the rows, and Finish
 * closes the file, which writes its end. giflib's output comes back through OnGifWrite into the
 * sink. An exception from the sink must not cross the C code, so it waits in the shared context
 * until Check or Finish throws it.
 */
#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <exception>
#include <limits>
#include <string>

#include "archive/errors.h"
#include "imagefile/animation.h"
#include "imagefile/gif_palette.h"

namespace qva {

namespace {

constexpr std::int32_t kGifMaxSide = std::numeric_limits<std::uint16_t>::max();

void CheckGifSize(std::int32_t width, std::int32_t height) {
    if (width <= 0 || height <= 0 || width > kGifMaxSide || height > kGifMaxSide) {
        throw Error("Cannot write a GIF picture of " + std::to_string(width) + " x " + std::to_string(height) +
                    " pixels: GIF holds 1 to " + std::to_string(kGifMaxSide) + " pixels a side.");
    }
}

struct TGifWriteContext {
    OutputSink* Sink = nullptr;
    std::exception_ptr SinkError;
};

// giflib is C: the sink's exception is kept here and thrown again once giflib has returned.
int OnGifWrite(GifFileType* gif, const GifByteType* data, int length) {
    auto& context = *static_cast<TGifWriteContext*>(gif->UserData);
    // After one failure nothing more is written, so the first error is the one kept and no bytes
    // follow a gap.
    if (context.SinkError) return 0;
    try {
        context.Sink->Write(data, static_cast<std::size_t>(length));
    } catch (...) {
        context.SinkError = std::current_exception();
        return 0;
    }
    return length;
}

// The smallest power of two from 2 up that holds `colors` entries, as GIF colour tables are.
int TableSize(std::size_t colors) {
    // One colour gives 2 and five give 8. GifMakeMapObject refuses counts that are not powers of
    // two.
    int size = 2;
    while (static_cast<std::size_t>(size) < colors) size *= 2;
    return size;
}

// Owns giflib's handle: the destructor closes it unless Finish has already taken it. Copying is
// ruled out because two objects would close one handle, and because giflib keeps the address of
// Context_.
class TGifAnimationWriter : public TAnimationWriter {
public:
    TGifAnimationWriter(OutputSink& sink, std::int32_t width, std::int32_t height) : Width_(width), Height_(height) {
        // Comes before the file is opened, so a refused size writes nothing.
        CheckGifSize(width, height);
        Context_.Sink = &sink;
        int error = 0;
        Gif_ = EGifOpen(&Context_, OnGifWrite, &error);
        if (Gif_ == nullptr) throw OutOfMemoryError();
        // A constructor that throws runs no destructor: close giflib's handle here.
        try {
            // Selects GIF89a, which the extensions need. It has to precede the screen descriptor,
            // as the version is written with it.
            EGifSetGifVersion(Gif_, true);
            // The null map means no global palette; each frame brings its own.
            Check(EGifPutScreenDesc(Gif_, width, height, 8, 0, nullptr));
            PutLoopForEver();
        } catch (...) {
            EGifCloseFile(Gif_, nullptr);
            throw;
        }
    }
    ~TGifAnimationWriter() override {
        // The result is ignored because a destructor must not throw.
        if (Gif_ != nullptr) EGifCloseFile(Gif_, nullptr);
    }
    TGifAnimationWriter(const TGifAnimationWriter&) = delete;
    TGifAnimationWriter& operator=(const TGifAnimationWriter&) = delete;

    void AddFrame(const std::uint8_t* pixels, std::int32_t durationMs) override {
        TGifFrameColors colors =
            QuantizeGifFrame(pixels, static_cast<std::size_t>(Width_) * static_cast<std::size_t>(Height_));
        // The control block applies to the image after it, so it goes first.
        PutControl(colors.Transparent, DelayOf(durationMs));
        // Zeroed because the map takes the rounded-up number of entries: with five colours,
        // entries 5 to 7 are read as well.
        std::array<GifColorType, 256> table{};
        for (std::size_t i = 0; i < colors.Palette.size(); ++i) {
            table[i] = {colors.Palette[i].Red, colors.Palette[i].Green, colors.Palette[i].Blue};
        }
        ColorMapObject* map = GifMakeMapObject(TableSize(colors.Palette.size()), table.data());
        if (map == nullptr) throw OutOfMemoryError();
        const int put = EGifPutImageDesc(Gif_, 0, 0, Width_, Height_, false, map);
        // Freed before the result is checked, since Check may throw. giflib has made its own copy
        // of the map.
        GifFreeMapObject(map);
        Check(put);
        for (std::int32_t y = 0; y < Height_; ++y) {
            Check(EGifPutLine(Gif_, colors.Indices.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(Width_),
                              Width_));
        }
    }

    void Finish() override {
        int error = 0;
        GifFileType* gif = Gif_;
        Gif_ = nullptr;  // closed, also when closing fails
        if (EGifCloseFile(gif, &error) != GIF_OK) Throw(error);
        // Catches a sink failure during closing even when giflib reports success.
        if (Context_.SinkError) std::rethrow_exception(Context_.SinkError);
    }

private:
    // Browsers and viewers count GIF delays in hundredths of a second; the rounding error is
    // carried on, so that the frames keep the pace asked for over the whole animation.
    int DelayOf(std::int32_t durationMs) {
        ElapsedMs_ += durationMs;
        // Durations of 33, 34 and 33 ms reach 33, 67 and 100 ms, which round to 3, 7 and 10
        // hundredths, so the delays are 3, 4 and 3.
        const std::int64_t until = (ElapsedMs_ + 5) / 10;
        // The delay field has 16 bits. Only what was written is added to ElapsedCs_, so time cut
        // off here goes to the frames after it.
        const auto delay = static_cast<int>(std::min<std::int64_t>(until - ElapsedCs_, 65535));
        ElapsedCs_ += delay;
        return delay;
    }

    // The application extension that makes viewers loop the animation for ever.
    void PutLoopForEver() {
        static constexpr char kNetscape[] = "NETSCAPE2.0";
        static constexpr std::uint8_t kLoopForEver[] = {1, 0, 0};
        Check(EGifPutExtensionLeader(Gif_, APPLICATION_EXT_FUNC_CODE));
        // 11 is the length of the text without its terminating zero.
        Check(EGifPutExtensionBlock(Gif_, 11, kNetscape));
        Check(EGifPutExtensionBlock(Gif_, 3, kLoopForEver));
        Check(EGifPutExtensionTrailer(Gif_));
    }

    // Each frame replaces the whole picture: the previous one is cleared before it is shown.
    void PutControl(int transparent, int delay) {
        GraphicsControlBlock control{};
        control.DisposalMode = DISPOSE_BACKGROUND;
        control.UserInputFlag = false;
        control.DelayTime = delay;
        // A negative index means that the frame has no transparent entry.
        control.TransparentColor = transparent >= 0 ? transparent : NO_TRANSPARENT_COLOR;
        GifByteType bytes[4];
        const std::size_t length = EGifGCBToExtension(&control, bytes);
        Check(EGifPutExtension(Gif_, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), bytes));
    }

    void Check(int result) {
        if (result != GIF_ERROR) return;
        // Reads the error from the handle, so it can be used only until Finish has cleared Gif_.
        Throw(Gif_->Error);
    }

    [[noreturn]] void Throw(int error) {
        // The sink's own exception comes first, because giflib knows only that a write failed.
        if (Context_.SinkError) std::rethrow_exception(Context_.SinkError);
        const char* text = GifErrorString(error);
        throw Error(std::string("GIF encoder error: ") + (text != nullptr ? text : "unknown"));
    }

    std::int32_t Width_;
    std::int32_t Height_;
    TGifWriteContext Context_;
    GifFileType* Gif_ = nullptr;
    // Running totals over all frames: milliseconds asked for, and hundredths of a second written.
    std::int64_t ElapsedMs_ = 0;
    std::int64_t ElapsedCs_ = 0;
};

}  // namespace

std::unique_ptr<TAnimationWriter> NewGifAnimationWriter(OutputSink& sink, std::int32_t width, std::int32_t height) {
    return std::make_unique<TGifAnimationWriter>(sink, width, height);
}

}  // namespace qva
