#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "layers/composite.h"
#include "layers/layer.h"

namespace qva {

// Layer list row: name, entry count, row number.
std::array<std::string, 3> LayerRowTexts(const TMyImage& layer, std::int32_t row);

// Composite list row `row` of `current` (the current layer, or nullptr). With exactly one
// layer selected: the row number and the entry's frame header, offset, archive path, image
// and frame; only the number for an entry without archive or frame. Otherwise the row
// number and the bounds' width, height, left and top. Blank past the layer's entries.
// Never throws: a frame the image's frame table did not reach leaves only the number. Moves no
// archive's current image.
std::array<std::string, 11> CompositeRowTexts(const TMyImage* current, std::int32_t row,
                                              std::int32_t selectedLayers, const TCompositeBounds& bounds);

}  // namespace qva
