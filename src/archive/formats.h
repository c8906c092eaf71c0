#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

// What every format code means: how a frame's payload is laid out, how long it is and how its
// pixels are coded. The frame-table walk, the payload readers, the test builder and the fuzz
// seeds all take these facts from here.
namespace qva {

// Image format codes; every frame of an image uses its image's code.
inline constexpr std::uint8_t fmtTiled4444 = 0x02;
inline constexpr std::uint8_t fmtRle565Alpha = 0x06;
inline constexpr std::uint8_t fmtTiledRle4444 = 0x11;
inline constexpr std::uint8_t fmtTiledRle4444Alt = 0x12;  // identical to 0x11 in every respect
inline constexpr std::uint8_t fmtRle565Key = 0x18;
inline constexpr std::uint8_t fmtTiledBlock = 0x22;
inline constexpr std::uint8_t fmtChunk = 0x28;
inline constexpr std::uint8_t fmtTiledBlockAlpha = 0x62;
inline constexpr std::uint8_t fmtRaw565Alpha = 0x82;
inline constexpr std::uint8_t fmtRaw565Key = 0x88;

// Tiled frames: BlocksX x BlocksY tiles on a fixed grid, each tile its 2-byte header (width - 1,
// height - 1) followed by its planes.
inline constexpr int kTilePitch = 256;
inline constexpr int kMaxTileSide = 256;
inline constexpr std::size_t kTileHeaderSize = 2;
// A plane that the pixel count does not size is stored behind a uint32 byte count.
inline constexpr std::size_t kLengthWordSize = 4;
// Block-coded colour: 7-byte blocks (blue, green, red channel bytes, a uint32 of 2-bit indices)
// of 4 x 4 pixels, in block rows; the last width % 4 columns and height % 4 rows have no block.
inline constexpr int kBlockSide = 4;
inline constexpr std::size_t kBlockBytes = 7;
// The RGB565 value that the colour-key formats leave transparent on screen.
inline constexpr std::uint16_t kColorKeyRgb565 = 0xFF00;

// What a stored plane holds, and how.
enum class TPlaneRole : std::uint8_t { Colour, Alpha, Unused };
enum class TPlaneCoding : std::uint8_t {
    Raw,        // the values as they are
    Rle16,      // run-length 16-bit words
    Rle8,       // run-length bytes
    Rle8Pairs,  // run-length bytes, each unit standing for two equal bytes
    Blocks4x4,  // 4 x 4 colour blocks, always opaque
};

struct TPlane {
    TPlaneRole Role = TPlaneRole::Unused;
    TPlaneCoding Coding = TPlaneCoding::Raw;
    // Bytes per pixel of a plane that holds one value per pixel of its tile or frame; 0 for a
    // plane stored behind a length word.
    std::uint8_t BytesPerPixel = 0;

    constexpr bool HasLengthWord() const { return BytesPerPixel == 0; }
};

// The words of the colour plane.
enum class TColourWords : std::uint8_t { None, Argb4444, Rgb565 };
// Where a pixel's opacity comes from.
enum class TAlphaSource : std::uint8_t {
    None,        // not drawn
    ColourWord,  // the ARGB4444 word's top nibble (15 for every block-coded pixel)
    AlphaPlane,  // the 8-bit alpha plane; an ARGB4444 word's own nibble plays no part
    ColourKey,   // kColorKeyRgb565 is transparent on screen; every pixel is opaque in 32 bits
};

struct TFormatInfo {
    std::uint8_t Code = 0;
    bool Tiled = false;  // the planes repeat per tile; otherwise they cover the whole frame
    bool Drawn = false;
    TColourWords Words = TColourWords::None;
    TAlphaSource Alpha = TAlphaSource::None;
    std::size_t PlaneCount = 0;
    std::array<TPlane, 3> Planes{};  // in stored order, per tile or per frame

    constexpr std::span<const TPlane> StoredPlanes() const { return std::span(Planes).first(PlaneCount); }
};

namespace formats_detail {
constexpr TPlane Colour(TPlaneCoding coding, std::uint8_t bytesPerPixel = 0) {
    return {TPlaneRole::Colour, coding, bytesPerPixel};
}
constexpr TPlane Alpha(TPlaneCoding coding, std::uint8_t bytesPerPixel = 0) {
    return {TPlaneRole::Alpha, coding, bytesPerPixel};
}
constexpr TPlane Unused(std::uint8_t bytesPerPixel = 0) { return {TPlaneRole::Unused, TPlaneCoding::Raw, bytesPerPixel}; }
}  // namespace formats_detail

// Every code the format knows. A code not listed here has no determinable payload length.
inline constexpr std::array<TFormatInfo, 10> kFormats = [] {
    using namespace formats_detail;
    using enum TPlaneCoding;
    constexpr auto kArgb = TColourWords::Argb4444;
    constexpr auto kRgb = TColourWords::Rgb565;
    constexpr auto kInWord = TAlphaSource::ColourWord;
    constexpr auto kPlane = TAlphaSource::AlphaPlane;
    constexpr auto kKey = TAlphaSource::ColourKey;
    return std::array<TFormatInfo, 10>{{
        {fmtTiled4444, true, true, kArgb, kInWord, 1, {Colour(Raw, 2)}},
        {fmtRle565Alpha, false, true, kRgb, kPlane, 2, {Colour(Rle16), Alpha(Rle8)}},
        {fmtTiledRle4444, true, true, kArgb, kInWord, 1, {Colour(Rle16)}},
        {fmtTiledRle4444Alt, true, true, kArgb, kInWord, 1, {Colour(Rle16)}},
        {fmtRle565Key, false, true, kRgb, kKey, 1, {Colour(Rle16)}},
        {fmtTiledBlock, true, true, kArgb, kInWord, 1, {Colour(Blocks4x4)}},
        {fmtChunk, false, false, TColourWords::None, TAlphaSource::None, 1, {Unused()}},
        {fmtTiledBlockAlpha, true, true, kArgb, kPlane, 2, {Colour(Blocks4x4), Alpha(Rle8Pairs)}},
        {fmtRaw565Alpha, false, true, kRgb, kPlane, 3, {Colour(Raw, 2), Alpha(Raw, 1), Unused(1)}},
        {fmtRaw565Key, false, true, kRgb, kKey, 1, {Colour(Raw, 2)}},
    }};
}();

// The entry of a code; nullptr for a code that is not in the table.
constexpr const TFormatInfo* FindFormat(std::uint8_t code) {
    for (const TFormatInfo& format : kFormats) {
        if (format.Code == code) return &format;
    }
    return nullptr;
}

// A code as messages name it: "0x28".
inline std::string FormatCodeText(std::uint8_t code) {
    constexpr char kDigits[] = "0123456789ABCDEF";
    return {'0', 'x', kDigits[code >> 4], kDigits[code & 15]};
}

// The plane of a role; nullptr when the format stores none.
constexpr const TPlane* FindPlane(const TFormatInfo& format, TPlaneRole role) {
    for (const TPlane& plane : format.StoredPlanes()) {
        if (plane.Role == role) return &plane;
    }
    return nullptr;
}

}  // namespace qva
