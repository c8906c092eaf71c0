// qva_make_demo <path>: writes a small archive with an image in every drawable format, an empty
// slot and a chunk image, each with a few animation frames that are easy to recognise by eye.
// Every frame is centred on its image's reference point, so frames and layers line up.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <functional>
#include <iostream>
#include <numbers>

#include "support/archive_builder.h"

namespace {

using qvatest::Frame;
using qvatest::Picture;

constexpr std::uint32_t kClear = 0x00000000;

std::uint32_t Argb(int a, int r, int g, int b) {
    auto clamp = [](int v) { return static_cast<std::uint32_t>(std::max(0, std::min(255, v))); };
    return clamp(a) << 24 | clamp(r) << 16 | clamp(g) << 8 | clamp(b);
}

// Paints a picture pixel by pixel from a function of (x, y).
Picture Paint(int width, int height, const std::function<std::uint32_t(int, int)>& pixel) {
    Picture picture{width, height, {}};
    picture.Argb.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) picture.Argb.push_back(pixel(x, y));
    return picture;
}

bool InCircle(double x, double y, double cx, double cy, double r) {
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
}

qvatest::Image ImageOfFormat(std::uint8_t format) {
    qvatest::Image image;
    image.Format = format;
    return image;
}

Frame Centred(Frame frame) {
    frame.CenterX = static_cast<std::int16_t>(-frame.Width / 2);
    frame.CenterY = static_cast<std::int16_t>(-frame.Height / 2);
    return frame;
}

// 300x200, two tile columns: a sky gradient with a red ball crossing the tile seam.
qvatest::Image BallOverSeam() {
    qvatest::Image image = ImageOfFormat(qvatest::kFormatTiled4444);
    for (int f = 0; f < 4; ++f) {
        const double ballX = 200 + 30 * f;
        image.Frames.push_back(Centred(qvatest::MakeFrame(image.Format, Paint(300, 200, [&](int x, int y) {
            if (InCircle(x, y, ballX, 100, 40)) return Argb(255, 230, 40, 40);
            if (y > 170) return Argb(255, 60, 160, 60);  // grass
            return Argb(255, 80 + y / 2, 140 + y / 3, 255);
        }))));
    }
    return image;
}

// 64x64: four coloured quadrants turning a quarter each frame, on a transparent ground.
qvatest::Image TurningQuadrants(std::uint8_t format) {
    qvatest::Image image = ImageOfFormat(format);
    const std::uint32_t colours[4] = {Argb(255, 240, 60, 60), Argb(255, 60, 200, 60), Argb(255, 60, 90, 240),
                                      Argb(255, 240, 220, 40)};
    for (int f = 0; f < 4; ++f) {
        image.Frames.push_back(Centred(qvatest::MakeFrame(format, Paint(64, 64, [&](int x, int y) {
            if (!InCircle(x, y, 31.5, 31.5, 30)) return kClear;
            const int quadrant = (x < 32 ? 0 : 1) + (y < 32 ? 0 : 2);
            const int turned = (quadrant == 3 ? 2 : quadrant == 2 ? 3 : quadrant) + f;  // clockwise order
            return colours[turned % 4];
        }))));
    }
    return image;
}

// 48x48, format 18: a ring that grows frame by frame; the frame grows with it, centre kept.
qvatest::Image GrowingRing() {
    qvatest::Image image = ImageOfFormat(qvatest::kFormatTiledRle4444Alt);
    for (int f = 0; f < 4; ++f) {
        const int size = 24 + 8 * f;
        const double middle = (size - 1) / 2.0;
        image.Frames.push_back(Centred(qvatest::MakeFrame(image.Format, Paint(size, size, [&](int x, int y) {
            const bool outer = InCircle(x, y, middle, middle, size / 2.0);
            const bool inner = InCircle(x, y, middle, middle, size / 2.0 - 5);
            return outer && !inner ? Argb(255, 250, 140, 20) : kClear;
        }))));
    }
    return image;
}

// 96x64, 4x4 blocks: a checkerboard that scrolls; colours are constant per block, and the white
// disc puts at most two colours into any block, which the block coder holds exactly.
qvatest::Image ScrollingCheckerboard() {
    qvatest::Image image = ImageOfFormat(qvatest::kFormatTiledBlock);
    for (int f = 0; f < 4; ++f) {
        image.Frames.push_back(Centred(qvatest::MakeFrame(image.Format, Paint(96, 64, [&](int x, int y) {
            if (InCircle(x, y, 48, 32, 18)) return Argb(255, 255, 255, 255);
            const bool dark = (((x + 4 * f) / 8) + (y / 8)) % 2 == 0;
            const int shade = 3 * (x / 4);
            return dark ? Argb(255, 30 + shade, 30, 110) : Argb(255, 200, 200 - shade, 60);
        }))));
    }
    return image;
}

// 80x80, blocks with an alpha plane: a green gem whose soft edge fades; alpha is even per pixel pair.
qvatest::Image FadingGem() {
    qvatest::Image image = ImageOfFormat(qvatest::kFormatTiledBlockAlpha);
    for (int f = 0; f < 3; ++f) {
        image.Frames.push_back(Centred(qvatest::MakeFrame(image.Format, Paint(80, 80, [&](int x, int y) {
            const double distance = std::hypot((x & ~1) - 39.5, y - 39.5);
            const int alpha = static_cast<int>(255 - std::max(0.0, distance - 20 - 4 * f) * 16);
            const bool facet = ((x / 4) + (y / 4)) % 3 == 0;
            return Argb(alpha, 20, facet ? 240 : 160, 80);
        }))));
    }
    return image;
}

// 120x90, RGB565 with alpha: a sunset gradient through which a star-shaped hole rotates.
qvatest::Image StarWindow() {
    qvatest::Image image = ImageOfFormat(qvatest::kFormatRle565Alpha);
    for (int f = 0; f < 4; ++f) {
        image.Frames.push_back(Centred(qvatest::MakeFrame(image.Format, Paint(120, 90, [&](int x, int y) {
            const double dx = x - 59.5;
            const double dy = y - 44.5;
            const double angle = std::atan2(dy, dx) + f * std::numbers::pi / 10;
            const double reach = 22 + 14 * std::cos(5 * angle);
            if (std::hypot(dx, dy) < reach) return Argb(0, 0, 0, 0);
            return Argb(200, 255, 120 + y, 40 + x / 2);
        }))));
    }
    return image;
}

// 100x100, colour key: a traffic light whose lit lamp moves down.
qvatest::Image TrafficLight() {
    qvatest::Image image = ImageOfFormat(qvatest::kFormatRle565Key);
    const std::uint32_t lit[3] = {Argb(255, 255, 40, 40), Argb(255, 255, 200, 0), Argb(255, 40, 230, 60)};
    for (int f = 0; f < 3; ++f) {
        image.Frames.push_back(Centred(qvatest::MakeFrame(image.Format, Paint(100, 100, [&](int x, int y) {
            if (x < 30 || x >= 70 || y < 4 || y >= 96) return kClear;
            for (int lamp = 0; lamp < 3; ++lamp) {
                if (InCircle(x, y, 49.5, 19.5 + 30 * lamp, 12)) return lamp == f ? lit[lamp] : Argb(255, 70, 70, 70);
            }
            return Argb(255, 30, 30, 30);
        }))));
    }
    return image;
}

// 64x48, raw RGB565 with alpha: colour bars under a left-to-right alpha ramp that slides.
qvatest::Image FadingBars() {
    qvatest::Image image = ImageOfFormat(qvatest::kFormatRaw565Alpha);
    const std::uint32_t bars[4] = {Argb(0, 255, 0, 0), Argb(0, 0, 255, 0), Argb(0, 0, 0, 255),
                                   Argb(0, 255, 255, 255)};
    for (int f = 0; f < 4; ++f) {
        image.Frames.push_back(Centred(qvatest::MakeFrame(image.Format, Paint(64, 48, [&](int x, int y) {
            const int alpha = ((x * 4 + f * 64) % 256);
            return bars[y / 12] | static_cast<std::uint32_t>(alpha) << 24;
        }))));
    }
    return image;
}

// 16x16, raw RGB565 with colour key: a blinking orange smiley (the key itself is a yellow).
qvatest::Image Smiley() {
    qvatest::Image image = ImageOfFormat(qvatest::kFormatRaw565Key);
    for (int f = 0; f < 2; ++f) {
        image.Frames.push_back(Centred(qvatest::MakeFrame(image.Format, Paint(16, 16, [&](int x, int y) {
            if (!InCircle(x, y, 7.5, 7.5, 7.5)) return kClear;
            const bool eye = (y == 5 || (f == 0 && y == 4)) && (x == 5 || x == 10);
            const bool mouth = y == 11 && x >= 5 && x <= 10;
            return eye || mouth ? Argb(255, 0, 0, 0) : Argb(255, 250, 130, 20);
        }))));
    }
    return image;
}

qvatest::Image Chunk() {
    qvatest::Image image = ImageOfFormat(qvatest::kFormatChunk);
    const std::uint8_t data[] = {'n', 'o', 't', ' ', 'd', 'r', 'a', 'w', 'n'};
    image.Frames.push_back(qvatest::MakeFrameChunk(data, 32, 32));
    return image;
}

qvatest::ArchiveBuilder DemoArchive() {
    qvatest::ArchiveBuilder builder;
    builder.AddImage(BallOverSeam());
    builder.AddImage(TurningQuadrants(qvatest::kFormatTiledRle4444));
    builder.AddImage(GrowingRing());
    builder.AddImage(ScrollingCheckerboard());
    builder.AddImage(FadingGem());
    builder.AddEmptySlot();
    builder.AddImage(StarWindow());
    builder.AddImage(TrafficLight());
    builder.AddImage(FadingBars());
    builder.AddImage(Smiley());
    builder.AddImage(Chunk());
    return builder;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: qva_make_demo <output.qva>\n";
        return 2;
    }
    try {
        DemoArchive().WriteFile(argv[1]);
    } catch (const std::exception& error) {
        std::cerr << "qva_make_demo: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
