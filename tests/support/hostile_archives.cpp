#include "support/hostile_archives.h"

#include <utility>
#include <vector>

namespace qvatest {

namespace {

// A frame of one 1 x 1 tile that claims to be width x height pixels.
Frame LargeFrame(int width, int height) {
    Frame frame = MakeFrameTiled4444(std::vector<std::uint16_t>{0xFFFF}, 1, 1);
    frame.Width = static_cast<std::int16_t>(width);
    frame.Height = static_cast<std::int16_t>(height);
    return frame;
}
Frame LargeFrame(int side) { return LargeFrame(side, side); }

Bytes OneImageArchive(std::vector<Frame> frames) {
    ArchiveBuilder builder;
    builder.AddImage(kFormatTiled4444, std::move(frames));
    return builder.Build();
}

}  // namespace

Bytes LargeFramesArchive(int frames, int side) {
    return OneImageArchive(std::vector<Frame>(static_cast<std::size_t>(frames), LargeFrame(side)));
}

Bytes ManyTallFramesArchive() { return OneImageArchive(std::vector<Frame>(65535, LargeFrame(1, 4000))); }

Bytes OneHugeFrameAmongSmallOnes() {
    std::vector<Frame> frames(5, LargeFrame(64));
    frames[2] = LargeFrame(kLargestSide);
    return OneImageArchive(std::move(frames));
}

Bytes NoisyRunLengthArchive(int frames, int side) {
    const auto pixels = static_cast<std::size_t>(side) * static_cast<std::size_t>(side);
    std::vector<std::uint16_t> colours(pixels);
    std::vector<std::uint8_t> alpha(pixels);
    std::uint32_t state = 2463534242u;  // xorshift32: the same noise on every run
    for (std::size_t i = 0; i < pixels; ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        colours[i] = static_cast<std::uint16_t>(state);
        alpha[i] = static_cast<std::uint8_t>(state >> 16);
    }
    ArchiveBuilder builder;
    builder.AddImage(kFormatRle565Alpha,
                     std::vector<Frame>(static_cast<std::size_t>(frames), MakeFrameRle565Alpha(colours, alpha, side, side)));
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

Bytes RepeatedOffsetArchive(int images, int frames) {
    ArchiveBuilder builder;
    builder.AddImage(kFormatRaw565Key, std::vector<Frame>(static_cast<std::size_t>(frames), MakeFrameRaw565Key({}, 0, 0)));
    for (int i = 1; i < images; ++i) builder.AddEmptySlot();
    Bytes bytes = builder.Build();
    const ArchiveLayout layout = builder.Layout();
    for (int i = 1; i < images; ++i) {
        PatchU32(bytes, layout.ImageTableOffset + 4 + 4 * static_cast<std::size_t>(i), layout.Images[0].Offset);
    }
    return bytes;
}

std::string ManyObjectsProject(int objects) {
    std::string text = R"({"format": "qvaproj", "version": 1, "archives": [], "layers": [)";
    for (int i = 0; i < objects; ++i) text += i > 0 ? ", {}" : "{}";
    return text + "]}";
}

}  // namespace qvatest
