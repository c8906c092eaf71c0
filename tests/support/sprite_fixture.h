#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "archive/qva_file.h"
#include "support/archive_builder.h"
#include "support/temp_dir.h"

// An archive of solid-coloured frames whose placement is easy to check on any picture made of
// them: image 0 (format 2) has a red 4 x 3 frame with a transparent top-left pixel, a green 2 x 5
// one and an empty one; image 1 is an empty slot; image 2 (format 136) a blue 3 x 2 frame whose
// top-left pixel is the colour key and a white 3 x 2 one. Every colour is full in its stored
// bits, so the full range makes it 255.
namespace qvatest {

struct SpriteFrame {
    std::uint32_t Argb = 0;  // of every pixel but a transparent top-left one
    bool ClearCorner = false;  // transparent, or the colour key in an RGB565 frame
    int Width = 0;
    int Height = 0;
    int CenterX = 0;
    int CenterY = 0;
    bool Rgb565 = false;  // stored as 5, 6 and 5 bits of colour, else 4 bits a channel
};

// By picture name, "<image>_<frame>".
inline const std::map<std::string, SpriteFrame> kSpriteFrames = {
    {"0_0", {0xFFFF0000, true, 4, 3, -2, -3}},
    {"0_1", {0xFF00FF00, false, 2, 5, 1, -1}},
    {"0_2", {0, false, 0, 0, 0, 0}},
    {"2_0", {0xFF0000FF, true, 3, 2, -1, -1, true}},
    {"2_1", {0xFFFFFFFF, false, 3, 2, 0, 0, true}},
};

inline const SpriteFrame& SpriteFrameOf(int image, int frame) {
    return kSpriteFrames.at(std::to_string(image) + "_" + std::to_string(frame));
}

inline Frame MakeSpriteFrame(std::uint8_t format, const SpriteFrame& sprite) {
    Picture picture{sprite.Width, sprite.Height, {}};
    for (int y = 0; y < sprite.Height; ++y)
        for (int x = 0; x < sprite.Width; ++x) picture.Argb.push_back(sprite.ClearCorner && x == 0 && y == 0 ? 0 : sprite.Argb);
    Frame frame = MakeFrame(format, picture);
    frame.CenterX = static_cast<std::int16_t>(sprite.CenterX);
    frame.CenterY = static_cast<std::int16_t>(sprite.CenterY);
    return frame;
}

inline void WriteSpriteArchive(const std::string& path) {
    ArchiveBuilder builder;
    builder.AddImage(kFormatTiled4444, {MakeSpriteFrame(kFormatTiled4444, kSpriteFrames.at("0_0")),
                                        MakeSpriteFrame(kFormatTiled4444, kSpriteFrames.at("0_1")),
                                        MakeSpriteFrame(kFormatTiled4444, kSpriteFrames.at("0_2"))});
    builder.AddEmptySlot();
    builder.AddImage(kFormatRaw565Key, {MakeSpriteFrame(kFormatRaw565Key, kSpriteFrames.at("2_0")),
                                        MakeSpriteFrame(kFormatRaw565Key, kSpriteFrames.at("2_1"))});
    builder.WriteFile(path);
}

// The colour (0xRRGGBBAA, as Pillow gives it) that pixel (x, y) of a picture of `sprite` must
// have when the picture's reference point lies at (referenceX, referenceY): the frame's colour
// inside it, transparent elsewhere. `fullRange` false gives the stored values, as TGA has them,
// with the colour key opaque.
// The colour key 0xFF00 as the TGA files carry it: opaque yellow-green (0xRRGGBBAA).
inline constexpr std::uint32_t kStoredColourKey = 0xF8E000FF;

inline std::uint32_t ExpectedSpritePixel(const SpriteFrame& sprite, int referenceX, int referenceY, int x, int y,
                                         bool fullRange = true) {
    const int fx = x - referenceX - sprite.CenterX;
    const int fy = y - referenceY - sprite.CenterY;
    if (fx < 0 || fy < 0 || fx >= sprite.Width || fy >= sprite.Height) return 0;
    if (sprite.ClearCorner && fx == 0 && fy == 0) return sprite.Rgb565 && !fullRange ? kStoredColourKey : 0;
    const std::uint32_t stored = sprite.Rgb565 ? 0xFFF8FCF8u : 0xF0F0F0F0u;
    const std::uint32_t argb = fullRange ? sprite.Argb : sprite.Argb & stored;
    return argb << 8 | argb >> 24;
}

}  // namespace qvatest
