/*
 * Plain arithmetic behind the preview's zoom, scrolling and playback; each function works from its
 * arguments and the header's constants alone and keeps no state, so calls need no order.
 */
#include "export/preview_geometry.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace qva {

double StepZoom(double zoom, int direction) {
    if (direction > 0) {
        // The 1e-9 margin keeps a zoom that differs from a step only by rounding from being sent
        // to that same step.
        for (double step : kZoomSteps)
            if (step > zoom * (1 + 1e-9)) return step;
        return std::max(zoom, std::end(kZoomSteps)[-1]);
    }
    for (auto step = std::rbegin(kZoomSteps); step != std::rend(kZoomSteps); ++step)
        if (*step < zoom * (1 - 1e-9)) return *step;
    return std::min(zoom, kZoomSteps[0]);
}

int DevicePixelsAtFullSize(double devicePixelRatio) {
    return std::max(1, static_cast<int>(std::lround(devicePixelRatio)));
}

double FitZoom(std::int32_t width, std::int32_t height, double areaWidth, double areaHeight, int fullSize) {
    if (width <= 0 || height <= 0 || areaWidth <= 0 || areaHeight <= 0) return 1;
    // A 100 x 50 picture in a 350 x 400 area at `fullSize` 1 gives min(3.5, 8) = 3.5, floored to
    // 3.
    const double ratio = std::min(areaWidth / (double{1} * width * fullSize), areaHeight / (double{1} * height * fullSize));
    return ratio >= 1 ? std::floor(ratio) : ratio;
}

double AnchoredScroll(double scroll, double pointer, double oldScale, double newScale) {
    return (scroll + pointer) * newScale / oldScale - pointer;
}

int ClampRate(int framesPerSecond) { return std::clamp(framesPerSecond, kSlowestRate, kFastestRate); }

int FrameIntervalMs(int framesPerSecond) {
    return static_cast<int>(std::lround(1000.0 / ClampRate(framesPerSecond)));
}

std::int32_t StepFrame(std::int32_t index, std::int32_t delta, std::int32_t count) {
    if (count <= 0) return 0;
    // The sum is 64-bit so it cannot overflow. In C++ the remainder keeps the sign: index 0, delta
    // -1, count 5 gives -1, then 4.
    const std::int64_t stepped = (std::int64_t{index} + delta) % count;
    return static_cast<std::int32_t>(stepped < 0 ? stepped + count : stepped);
}

}  // namespace qva
