#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "export/export_run.h"
#include "export/picture_set.h"

namespace qva {

// The part of a picture that goes on a sheet: all of it, or with trimming the smallest
// rectangle that holds its visible pixels (alpha above 0). A picture that repeats an earlier one
// pixel for pixel (the same cut of the same pixels) points at it and takes no cell of its own.
struct TSheetCut {
    std::int32_t X = 0;
    std::int32_t Y = 0;
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    std::int64_t Repeats = -1;  // the earlier picture this one repeats, or -1
    friend bool operator==(const TSheetCut&, const TSheetCut&) = default;
};

// The smallest rectangle of a width x height picture (bytes B, G, R, A) that holds every pixel
// whose alpha is above 0. A picture without a visible pixel keeps its top-left pixel, so that an
// engine still gets a frame of it; one without pixels keeps nothing.
TSheetCut VisibleCut(const std::uint8_t* pixels, std::int32_t width, std::int32_t height);

// Whether a cut of `pixels` (rows of 4 x pitch bytes) holds the same pixels as `other`'s.
bool SameCutPixels(const std::uint8_t* pixels, std::int32_t pitch, const std::uint8_t* other, std::int32_t otherPitch,
                   std::int32_t width, std::int32_t height);

// Draws every picture of `set` once to find its cut: trimmed when `trim`, and with `dedupe` each
// picture that repeats an earlier one marked so (found by a hash of the cut's pixels, which the
// sheet's drawing confirms pixel for pixel). Reports Progress as DrawPicturesInOrder does, halved:
// the sheet's own drawing takes the other half. Nothing when Cancelled stopped it.
std::optional<std::vector<TSheetCut>> FindSheetCuts(const TPictureSet& set, bool trim, bool dedupe, unsigned workers,
                                                    const TExportCallbacks& callbacks, std::int64_t takerBytes);

}  // namespace qva
