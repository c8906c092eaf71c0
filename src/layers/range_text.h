#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "layers/layer.h"

namespace qva {

// Images lo to hi of an archive, both ends included; empty when hi < lo.
struct TImageRange {
    std::int32_t Low = 0;
    std::int32_t High = 0;
};

// Reads "lo - hi": the text before the first '-' and the text after it, each trimmed of
// blanks and control characters, must both be signed 32-bit decimal integers. A text
// without '-' has an empty first part and so fails, as does "-1 - 3".
std::optional<TImageRange> ParseRangeText(std::string_view text);

enum class TRangeAddResult {
    NotARange,   // the text does not convert; nothing added
    OutOfRange,  // lo < 0 or hi >= the image count; nothing added
    Appended,    // images lo to hi appended (none when hi < lo)
};

// Appends images lo to hi of `archive` to `layer`, each with all its frames (an empty slot
// as one placeholder), when `text` is a range inside the archive's images.
TRangeAddResult AppendImageRange(TMyImage& layer, TQvaFile& archive, std::string_view text);

}  // namespace qva
