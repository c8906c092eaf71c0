#include "imagefile/animation.h"

namespace qva {

std::string_view AnimationExtension(TAnimationFormat format) {
    return format == TAnimationFormat::Webp ? "webp" : "gif";
}

std::int32_t FastestFramesPerSecond(TAnimationFormat format) { return format == TAnimationFormat::Gif ? 50 : 90; }

std::int64_t AnimationWorkingBytes(TAnimationFormat format, std::int32_t width, std::int32_t height) {
    const std::int64_t pixels = std::int64_t{width} * height;
    // WebP: the last frame, kept to merge alike ones, the encoder's copy of the visible part and
    // its working buffers (measured: four frames' pixels in all). GIF: a frame's palette indices,
    // and while it has more than 256 colours the quantiser's red, green, blue and result planes.
    return format == TAnimationFormat::Webp ? 4 * 4 * pixels : 5 * pixels;
}

std::unique_ptr<TAnimationWriter> NewAnimationWriter(TAnimationFormat format, OutputSink& sink, std::int32_t width,
                                                     std::int32_t height) {
    if (format == TAnimationFormat::Webp) return NewWebpAnimationWriter(sink, width, height);
    return NewGifAnimationWriter(sink, width, height);
}

}  // namespace qva
