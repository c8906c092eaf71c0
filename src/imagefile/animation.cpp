#include "imagefile/animation.h"

#include "imagefile/png.h"

namespace qva {

std::string_view AnimationExtension(TAnimationFormat format) {
    switch (format) {
        case TAnimationFormat::Webp: return "webp";
        case TAnimationFormat::Gif: return "gif";
        case TAnimationFormat::Apng: break;
    }
    return "png";
}

std::int32_t FastestFramesPerSecond(TAnimationFormat format) { return format == TAnimationFormat::Gif ? 50 : 90; }

std::int64_t AnimationWorkingBytes(TAnimationFormat format, std::int32_t width, std::int32_t height) {
    const std::int64_t pixels = std::int64_t{width} * height;
    // WebP: the last frame, kept to merge alike ones, the encoder's copy of the visible part and
    // its working buffers (measured: four frames' pixels in all). GIF: a frame's palette indices,
    // and while it has more than 256 colours the quantiser's red, green, blue and result planes.
    // APNG: a frame's PNG file, at most its pixels and a filter byte a row, and a chunk's copy,
    // beside what the PNG writer works in.
    switch (format) {
        case TAnimationFormat::Webp: return 4 * 4 * pixels;
        case TAnimationFormat::Gif: return 5 * pixels;
        case TAnimationFormat::Apng: break;
    }
    return 2 * 4 * pixels + PngWorkingBytes(width, height, TPngCompression::Fast);
}

std::unique_ptr<TAnimationWriter> NewAnimationWriter(TAnimationFormat format, OutputSink& sink, std::int32_t width,
                                                     std::int32_t height, std::size_t frameCount) {
    switch (format) {
        case TAnimationFormat::Webp: return NewWebpAnimationWriter(sink, width, height);
        case TAnimationFormat::Gif: return NewGifAnimationWriter(sink, width, height);
        case TAnimationFormat::Apng: break;
    }
    return NewApngAnimationWriter(sink, width, height, frameCount);
}

}  // namespace qva
