#include "support/sprites.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "archive/formats.h"
#include "decode/pixel.h"

namespace qvatest {

namespace {

using qva::kBlockSide;
using qva::TAlphaSource;
using qva::TColourWords;

constexpr int kNoiseCell = 16;

const qva::TFormatInfo& FormatOf(std::uint8_t format) { return *qva::FindFormat(format); }

bool IsBlockFormat(std::uint8_t format) {
    return qva::FindPlane(FormatOf(format), qva::TPlaneRole::Colour)->Coding == qva::TPlaneCoding::Blocks4x4;
}

bool HasAlphaPlane(std::uint8_t format) { return FormatOf(format).Alpha == TAlphaSource::AlphaPlane; }

std::uint32_t Scramble(std::uint32_t v) {
    v ^= v >> 16;
    v *= 0x7FEB352Du;
    v ^= v >> 15;
    v *= 0x846CA68Bu;
    v ^= v >> 16;
    return v;
}

std::uint32_t Noise(int x, int y, int seed) {
    return Scramble(static_cast<std::uint32_t>(x) * 0x9E3779B1u ^ static_cast<std::uint32_t>(y) * 0x85EBCA77u ^
                    static_cast<std::uint32_t>(seed));
}

std::uint32_t Clamp8(int value) { return static_cast<std::uint32_t>(std::clamp(value, 0, 255)); }

std::uint32_t Argb(std::uint32_t alpha, int red, int green, int blue) {
    return alpha << 24 | Clamp8(red) << 16 | Clamp8(green) << 8 | Clamp8(blue);
}

// 255 inside the ellipse, falling to 0 over a rim about three pixels wide, 0 outside.
std::uint32_t SpriteAlpha(int x, int y, int width, int height) {
    const double radiusX = 0.46 * width;
    const double radiusY = 0.46 * height;
    const double nx = (x + 0.5 - width / 2.0) / radiusX;
    const double ny = (y + 0.5 - height / 2.0) / radiusY;
    const double distance = std::sqrt(nx * nx + ny * ny);
    const double rim = std::min(0.5, 3.0 / std::min(radiusX, radiusY));
    if (distance >= 1.0) return 0;
    if (distance <= 1.0 - rim) return 255;
    return Clamp8(static_cast<int>(255.0 * (1.0 - distance) / rim));
}

bool InNoisePatch(int x, int y, int phase) {
    return Noise(x / kNoiseCell, y / kNoiseCell, phase) % 5 == 0;
}

// Six horizontal bands of flat colour with a light gradient across, darker at the rim.
std::uint32_t SpriteColour(int x, int y, int width, int height, int phase, bool withNoise) {
    static constexpr int kBands[6][3] = {{200, 60, 50},  {230, 180, 60}, {70, 160, 80},
                                         {60, 110, 210}, {150, 80, 190}, {220, 220, 210}};
    const int* band = kBands[(y * 6 / std::max(height, 1) + phase) % 6];
    const int shade = x * 64 / std::max(width, 1) - 32;
    int jitter = 0;
    if (withNoise && InNoisePatch(x, y, phase)) jitter = static_cast<int>(Noise(x, y, phase) % 65) - 32;
    return Argb(0, band[0] + shade + jitter, band[1] + shade + jitter, band[2] + shade + jitter);
}

std::uint32_t PixelAlphaFor(std::uint8_t format, int x, int y, int width, int height) {
    if (IsBlockFormat(format) && !HasAlphaPlane(format)) return 255;
    // Alpha taken at the even pixel of each pair, as the block-alpha plane stores it.
    return SpriteAlpha(x & ~1, y, width, height);
}

std::uint32_t Expand4444(std::uint16_t word, std::uint32_t alpha) {
    auto channel = [&](int shift) { return static_cast<int>(((word >> shift) & 15u) * 17u); };
    return Argb(alpha, channel(8), channel(4), channel(0));
}

// Block formats: per 4x4 block two end colours from the shading, the pixels indices into
// their palette (noise in the noise patches, flat elsewhere).
std::uint32_t BlockSpritePixel(std::uint8_t format, int x, int y, int width, int height, int phase) {
    const int blockX = x / kBlockSide * kBlockSide + kBlockSide / 2;
    const int blockY = y / kBlockSide * kBlockSide + kBlockSide / 2;
    const std::uint16_t c0 = ToArgb4444(SpriteColour(blockX, blockY, width, height, phase, false));
    const auto c1 = static_cast<std::uint16_t>((c0 >> 1) & 0x0777);
    int index = 0;
    if (InNoisePatch(x, y, phase)) {
        // The first two pixels show both end colours, so the block coder finds this palette.
        const int inBlock = (y % kBlockSide) * kBlockSide + x % kBlockSide;
        index = inBlock < 2 ? inBlock : static_cast<int>(Noise(x, y, phase) % 4);
    }
    return Expand4444(BlockPaletteEntry(c0, c1, index), PixelAlphaFor(format, x, y, width, height));
}

std::uint32_t SpritePixel(std::uint8_t format, int x, int y, int width, int height, int phase) {
    if (IsBlockFormat(format)) return BlockSpritePixel(format, x, y, width, height, phase);
    const std::uint32_t alpha = PixelAlphaFor(format, x, y, width, height);
    if (alpha == 0) return 0;
    return SpriteColour(x, y, width, height, phase, true) | alpha << 24;
}

// Whether the block decoder reaches pixel x of a frame row: tiles lie on a 256-pixel grid and
// each covers only whole blocks.
bool CoveredByBlocks(int position, int frameSize) {
    const int tileStart = position / kTilePitch * kTilePitch;
    const int tileSize = std::min(kTilePitch, frameSize - tileStart);
    return position - tileStart < tileSize / kBlockSide * kBlockSide;
}

std::uint32_t Widen4444(std::uint16_t c) {
    return (c & 0xF000u) << 16 | (c & 0x0F00u) << 12 | (c & 0x00F0u) << 8 | (c & 0x000Fu) << 4;
}

std::uint32_t Widen565(std::uint16_t c, std::uint32_t alpha) {
    return alpha << 24 | (c & 0xF800u) << 8 | (c & 0x07E0u) << 5 | (c & 0x001Fu) << 3;
}

std::uint16_t ExpectedColour(std::uint8_t format, std::uint32_t pixel, int x, int y, const Picture& picture) {
    const qva::TFormatInfo& info = FormatOf(format);
    if (info.Words == TColourWords::Rgb565) {
        const bool keyed = info.Alpha == TAlphaSource::ColourKey && pixel >> 24 < 128;
        return keyed ? kColorKey565 : ToRgb565(pixel);
    }
    if (!IsBlockFormat(format)) return ToArgb4444(pixel);
    const bool covered = CoveredByBlocks(x, picture.Width) && CoveredByBlocks(y, picture.Height);
    return covered ? static_cast<std::uint16_t>(0xF000 | (ToArgb4444(pixel) & 0x0FFF)) : 0;
}

}  // namespace

Picture SpritePicture(std::uint8_t format, int width, int height, int phase) {
    Picture picture{width, height, {}};
    picture.Argb.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) picture.Argb.push_back(SpritePixel(format, x, y, width, height, phase));
    }
    return picture;
}

DecodedFrame ExpectedDecode(std::uint8_t format, const Picture& picture) {
    DecodedFrame decoded{format, picture.Width, picture.Height, {}, {}};
    for (std::size_t i = 0; i < picture.Argb.size(); ++i) {
        const std::uint32_t pixel = picture.Argb[i];
        const int x = static_cast<int>(i % static_cast<std::size_t>(picture.Width));
        const int y = static_cast<int>(i / static_cast<std::size_t>(picture.Width));
        decoded.Colour.push_back(ExpectedColour(format, pixel, x, y, picture));
        if (HasAlphaPlane(format)) decoded.Alpha.push_back(static_cast<std::uint8_t>(pixel >> 24));
    }
    return decoded;
}

std::vector<std::uint32_t> ReferenceRender32(const DecodedFrame& frame) {
    const qva::TFormatInfo& info = FormatOf(frame.Format);
    const bool alphaPlane = info.Alpha == TAlphaSource::AlphaPlane;
    std::vector<std::uint32_t> out(frame.Colour.size());
    for (std::size_t i = 0; i < out.size(); ++i) {
        const std::uint16_t c = frame.Colour[i];
        if (info.Words == TColourWords::Rgb565) {
            out[i] = Widen565(c, alphaPlane ? frame.Alpha[i] : 255u);
        } else if (alphaPlane) {
            out[i] = static_cast<std::uint32_t>(frame.Alpha[i]) << 24 | (Widen4444(c) & 0x00FFFFFFu);
        } else {
            out[i] = Widen4444(c);
        }
    }
    return out;
}

std::vector<std::uint16_t> ReferenceRender16(const DecodedFrame& frame, std::uint16_t tint,
                                             std::uint16_t background) {
    const qva::TFormatInfo& info = FormatOf(frame.Format);
    const bool alphaPlane = info.Alpha == TAlphaSource::AlphaPlane;
    std::vector<std::uint16_t> out(frame.Colour.size(), background);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const std::uint16_t c = frame.Colour[i];
        if (info.Words == TColourWords::Rgb565) {
            if (alphaPlane) {
                qva::BlendRgb565Alpha8(frame.Alpha[i], qva::TintRgb565(tint, c), out[i]);
            } else if (c != kColorKey565) {
                out[i] = qva::TintRgb565(tint, c);
            }
        } else if (alphaPlane) {
            qva::BlendArgb4444Alpha8(frame.Alpha[i], qva::TintArgb4444(tint, c), out[i]);
        } else {
            qva::BlendArgb4444(qva::TintArgb4444(tint, c), out[i]);
        }
    }
    return out;
}

}  // namespace qvatest
