#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "imagefile/sink.h"

namespace qva {

enum class TAnimationFormat { Webp, Gif, Apng };

// "webp", "gif", or "png" for APNG, which readers without animation show as its first frame.
std::string_view AnimationExtension(TAnimationFormat format);

// A looping animation written into a sink frame by frame. Every frame is a picture of the
// writer's width x height pixels, bytes B, G, R, A with straight alpha, top row first,
// contiguous. Failures throw; a writer that threw is not used again.
class TAnimationWriter {
public:
    virtual ~TAnimationWriter() = default;
    // Adds the next frame, shown for `durationMs` milliseconds.
    virtual void AddFrame(const std::uint8_t* pixels, std::int32_t durationMs) = 0;
    // Writes the rest; the animation in the sink is complete afterwards.
    virtual void Finish() = 0;
};

// Lossless animated WebP, full alpha; every frame is drawn on a clear canvas (disposed to the
// transparent background, not blended), so readers that compose frames differently agree.
// Refuses (Error) pictures larger than the format's
// 16383 x 16383 or without pixels, before anything is written.
std::unique_ptr<TAnimationWriter> NewWebpAnimationWriter(OutputSink& sink, std::int32_t width, std::int32_t height);

// Animated GIF: each frame quantised to its own palette of at most 255 colours (exact when it
// has no more), alpha cut to on or off at 128 with one palette entry for transparency.
// Refuses pictures larger than 65535 x 65535 or without pixels, before anything is written.
std::unique_ptr<TAnimationWriter> NewGifAnimationWriter(OutputSink& sink, std::int32_t width, std::int32_t height);

// The fastest pace at which browsers play `format` as asked: they show a frame of 10 ms or less
// for 100 ms, GIF delays are whole hundredths of a second, and the frames of a pace keep it by
// lasting the rounded time to each frame's end. GIF: 50 frames a second (every delay 2
// hundredths); WebP and APNG: 90 (every frame 11 or 12 ms).
std::int32_t FastestFramesPerSecond(TAnimationFormat format);

// Animated PNG: lossless, full alpha, every frame drawn on a clear canvas as WebP's are, each
// compressed by the PNG writer. `frameCount` frames must be added, no more and no fewer (the
// count comes first in the file). Refuses pictures without pixels, before anything is written.
std::unique_ptr<TAnimationWriter> NewApngAnimationWriter(OutputSink& sink, std::int32_t width, std::int32_t height,
                                                         std::size_t frameCount);

// About what the writer of `format` holds while frames of width x height are added, besides the
// frame it is given: the memory budget counts it with the pictures drawn for it.
std::int64_t AnimationWorkingBytes(TAnimationFormat format, std::int32_t width, std::int32_t height);

// The writer of `format` for an animation of `frameCount` frames.
std::unique_ptr<TAnimationWriter> NewAnimationWriter(TAnimationFormat format, OutputSink& sink, std::int32_t width,
                                                     std::int32_t height, std::size_t frameCount);

}  // namespace qva
