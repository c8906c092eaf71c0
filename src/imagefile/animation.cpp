#include "imagefile/animation.h"

namespace qva {

std::string_view AnimationExtension(TAnimationFormat format) {
    return format == TAnimationFormat::Webp ? "webp" : "gif";
}

std::unique_ptr<TAnimationWriter> NewAnimationWriter(TAnimationFormat format, OutputSink& sink, std::int32_t width,
                                                     std::int32_t height) {
    if (format == TAnimationFormat::Webp) return NewWebpAnimationWriter(sink, width, height);
    return NewGifAnimationWriter(sink, width, height);
}

}  // namespace qva
