/*
 * Encodes small frames with the ordinary makers, then overwrites only their header fields before
 * the builder assembles them.
 */
#include "support/hostile_archives.h"

#include <utility>
#include <vector>

namespace qvatest {

Bytes LargeFramesArchive(int frames, int side) {
    std::vector<Frame> tiled;
    for (int i = 0; i < frames; ++i) {
        Frame frame = MakeFrameTiled4444(std::vector<std::uint16_t>{0xFFFF}, 1, 1);
        // Changed after encoding, so payload and block counts still describe one 1 x 1 tile; side
        // must fit 16 signed bits.
        frame.Width = static_cast<std::int16_t>(side);
        frame.Height = static_cast<std::int16_t>(side);
        tiled.push_back(frame);
    }
    ArchiveBuilder builder;
    builder.AddImage(kFormatTiled4444, std::move(tiled));
    return builder.Build();
}

Bytes FarCentresArchive() {
    const std::vector<std::uint16_t> pixels(16 * 16, 0xF0F0);
    ArchiveBuilder builder;
    // Centre distance plus frame side gives the span: 12385 + 32768 + 16 = 45169 wide, 16441 +
    // 16400 + 16 = 32857 high.
    for (const auto& [x, y] : {std::pair{-32768, -16400}, std::pair{12385, 16441}}) {
        Frame frame = MakeFrameTiled4444(pixels, 16, 16);
        frame.CenterX = static_cast<std::int16_t>(x);
        frame.CenterY = static_cast<std::int16_t>(y);
        builder.AddImage(kFormatTiled4444, {frame});
    }
    return builder.Build();
}

}  // namespace qvatest
