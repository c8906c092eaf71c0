#pragma once

// Small archives whose headers ask for far more memory than the files hold: each one a fault
// that was seen, kept here so that tests, the fuzz seeds and measurements build the same bytes.

#include <cstdint>
#include <string>

#include "support/archive_builder.h"

namespace qvatest {

inline constexpr std::int16_t kLargestSide = 32767;

// One image of `frames` frames of side x side pixels, each stored as a single 1 x 1 tile, so
// that only the picture is large: 68 bytes for one frame of 32767 x 32767 (4 GiB at 32 bits),
// 1.8 KB for 128 of them.
Bytes LargeFramesArchive(int frames, int side);
inline Bytes HugeFrameArchive() { return LargeFramesArchive(1, kLargestSide); }
// One image of five frames of 64 x 64 but for frame 2, of 32767 x 32767, stored the same way.
Bytes OneHugeFrameAmongSmallOnes();

// The most frames an image can have, each 1 x 4000 pixels, in 917 KB: a sheet of them once kept
// about 5 KB of JSON per frame that no budget counted (1.29 GiB against a budget of 1 GiB).
Bytes ManyTallFramesArchive();

// One image of `frames` frames of side x side pixels of noise, stored as run-length planes that
// cannot shorten them: drawing one reads about 3 bytes a pixel of stored chunks whole besides
// its canvas, which compose at 15 workers once held uncounted beside each canvas.
Bytes NoisyRunLengthArchive(int frames, int side);

// Two images of one ordinary 16 x 16 frame each whose centres lie near the far ends of their
// range: a layer of each, stacked, spans a composite of 45169 x 32857 pixels.
Bytes FarCentresArchive();
inline constexpr std::int32_t kFarCentresWidth = 45169;
inline constexpr std::int32_t kFarCentresHeight = 32857;

// One image of `frames` empty frames named by all `images` entries of the image table, so that
// what lists every image with its frames grows with their product: 3750 entries over 60,000
// frames is a 675 KB file that lists 225 million frames.
Bytes RepeatedOffsetArchive(int images, int frames);

// The text of a project file whose layers are `objects` empty objects: a 3 MB file of 999,000
// was read in minutes before its error, the parser going over each object's parent as it closed.
std::string ManyObjectsProject(int objects);

}  // namespace qvatest
