#pragma once

#include <cstdint>

// How the window's preview maps a picture onto the screen and steps through an animation. A
// zoom is in device pixels per picture pixel at 100 %, which is the whole number of device pixels
// nearest to one logical pixel, so that every picture pixel covers whole device pixels.
namespace qva {

// The zoom steps that the zoom-in and zoom-out commands and Ctrl+wheel go through.
inline constexpr double kZoomSteps[] = {0.125, 0.25, 0.5, 1, 2, 3, 4, 6, 8, 12, 16, 24, 32};

// The next step above `zoom` (direction > 0) or below it (direction < 0), so that a zoom between
// two steps (as fitting gives) goes to a neighbouring step. Past the last step in the direction
// (fitting a tiny frame can give more than 3200 %) the zoom stays.
double StepZoom(double zoom, int direction);

// Device pixels that one picture pixel covers at 100 % on a screen of this pixel ratio: at least 1.
int DevicePixelsAtFullSize(double devicePixelRatio);

// The largest zoom at which a width x height picture fits an area of this many device pixels at
// `fullSize` device pixels per pixel at 100 %: a whole number when that is 100 % or more (pixels
// stay square and crisp), the exact ratio below it; 1 for an empty picture or area.
double FitZoom(std::int32_t width, std::int32_t height, double areaWidth, double areaHeight, int fullSize);

// Where a scroll bar goes so that the picture point under `pointer` (its distance from the start
// of the visible area) stays under it when a picture shown `oldScale` times its size is shown
// `newScale` times.
double AnchoredScroll(double scroll, double pointer, double oldScale, double newScale);

// Playback rates in frames per second, and the timer interval of a rate.
inline constexpr int kSlowestRate = 1;
inline constexpr int kFastestRate = 60;
inline constexpr int kDefaultRate = 10;
int ClampRate(int framesPerSecond);
int FrameIntervalMs(int framesPerSecond);

// Frame `index` moved `delta` frames on, wrapping round `count` frames; 0 when there are none.
std::int32_t StepFrame(std::int32_t index, std::int32_t delta, std::int32_t count);

}  // namespace qva
