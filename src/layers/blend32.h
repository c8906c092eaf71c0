#pragma once

#include <cstddef>
#include <cstdint>

namespace qva {

// Lays `count` source pixels over as many destination pixels, both bytes B, G, R, A with
// straight (not premultiplied) alpha, as one layer of paint over another: an opaque source
// replaces, a transparent one leaves the destination, and in between the colours mix by the
// alpha each pixel contributes. Rounds to the nearest value.
void BlendOver(const std::uint8_t* source, std::uint8_t* destination, std::size_t count);

}  // namespace qva
