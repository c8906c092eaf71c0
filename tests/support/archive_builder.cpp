#include "support/archive_builder.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <limits>
#include <stdexcept>

#include "archive/byte_order.h"
#include "encode/rle_encode.h"

namespace qvatest {
namespace {

constexpr const char* kMagicText = qva::kQvaMagic;
constexpr std::size_t kMagicSize = 32;
// The least number of bytes per image slot, counted from the start of the image table, that
// Assemble pads the file to.
constexpr std::size_t kBytesPerImageInSizeCheck = 20;

std::size_t Area(int width, int height) {
    // Checked before the casts, which would turn a negative side into a huge size. The product is
    // formed in size_t so that it cannot overflow int.
    if (width < 0 || height < 0) throw std::invalid_argument("negative picture size");
    return static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
}

// Code further on indexes the values by width and height without checks of its own, so the count
// has to be right before it runs.
template <typename T>
void RequireCount(std::span<const T> values, int width, int height) {
    if (values.size() != Area(width, height)) throw std::invalid_argument("pixel count does not match the size");
}

void RequireTileSize(int tw, int th) {
    if (tw < 1 || tw > qva::kMaxTileSide || th < 1 || th > qva::kMaxTileSide)
        throw std::invalid_argument("tile size out of 1..256");
}

void CheckRange(const Bytes& bytes, std::size_t offset, std::size_t count) {
    // Subtracts instead of adding offset and count, whose sum could wrap around. With 10 bytes,
    // offset 8 and count 4, only 2 bytes are left, so it throws.
    if (offset > bytes.size() || count > bytes.size() - offset) throw std::out_of_range("patch outside the bytes");
}

int Nibble(std::uint16_t word, int shift) { return (word >> shift) & 0xF; }

int MixNibble(int a, int b) { return (2 * a + b + 1) / 3; }  // (2a + b) / 3 rounded; never a tie

// Drops the top four bits, so words that differ only in alpha count as the same colour in a block.
std::uint16_t Rgb444(std::uint16_t word) { return static_cast<std::uint16_t>(word & 0x0FFF); }

constexpr int kBlockSide = qva::kBlockSide;
using BlockPixels = std::array<std::uint16_t, kBlockSide * kBlockSide>;

// Two end colours and a 2-bit palette index for each of the 16 pixels, with pixel 0 in the lowest
// bits.
struct EncodedBlock {
    std::uint16_t C0 = 0;
    std::uint16_t C1 = 0;
    std::uint32_t Indices = 0;
};

// Succeeds only if each pixel equals one of the four palette colours exactly; there is no nearest
// match. The pixels must already be cut down by Rgb444, as the palette is here.
std::optional<EncodedBlock> TryPalette(const BlockPixels& pixels, std::uint16_t c0, std::uint16_t c1) {
    std::array<std::uint16_t, 4> palette{};
    for (int index = 0; index < 4; ++index) palette[index] = Rgb444(BlockPaletteEntry(c0, c1, index));
    EncodedBlock block{c0, c1, 0};
    for (std::size_t p = 0; p < pixels.size(); ++p) {
        const auto* found = std::find(palette.begin(), palette.end(), pixels[p]);
        if (found == palette.end()) return std::nullopt;
        // If two palette entries are equal, find returns the lower index. Pixel 5 with index 2
        // sets 2 << 10.
        block.Indices |= static_cast<std::uint32_t>(found - palette.begin()) << (2 * p);
    }
    return block;
}

// Tries each ordered pair of the block's own colours as end colours and takes the first that fits,
// so both end colours have to occur in the block. The colours 0x000, 0x555, 0xAAA and 0xFFF work
// with the ends 0x000 and 0xFFF, whose mixes are 0x555 and 0xAAA. Sorting makes the choice depend
// only on the set of colours, not on where they stand.
EncodedBlock EncodeBlock(const BlockPixels& pixels) {
    std::vector<std::uint16_t> colours(pixels.begin(), pixels.end());
    std::sort(colours.begin(), colours.end());
    colours.erase(std::unique(colours.begin(), colours.end()), colours.end());
    if (colours.size() <= 4) {
        for (std::uint16_t c0 : colours) {
            for (std::uint16_t c1 : colours) {
                if (auto block = TryPalette(pixels, c0, c1)) return *block;
            }
        }
    }
    throw std::invalid_argument("a 4x4 block uses colours that no block palette holds");
}

// The three channel bytes, then the index word.
static_assert(qva::kBlockBytes == 3 + sizeof(EncodedBlock::Indices));
void PutBlock(Bytes& out, const EncodedBlock& block) {
    // Packs one channel of both end colours, C0 in the high half. For C0 = 0x0F80 and C1 = 0x0123
    // the bytes are 03, 82 and F1.
    auto channelByte = [&](int shift) {
        return static_cast<std::uint8_t>((Nibble(block.C0, shift) << 4) | Nibble(block.C1, shift));
    };
    PutU8(out, channelByte(0));  // blue
    PutU8(out, channelByte(4));  // green
    PutU8(out, channelByte(8));  // red
    PutU32(out, block.Indices);
}

// Copies a rectangle row by row out of a picture stored in rows of `width`. Nothing is checked
// here: the caller keeps the rectangle inside the picture.
template <typename T>
std::vector<T> CutOut(std::span<const T> pixels, int width, int x0, int y0, int tw, int th) {
    std::vector<T> tile;
    tile.reserve(Area(tw, th));
    for (int y = y0; y < y0 + th; ++y) {
        const auto row = static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        for (int x = x0; x < x0 + tw; ++x) tile.push_back(pixels[row + static_cast<std::size_t>(x)]);
    }
    return tile;
}

std::uint8_t TileCount(int size) {
    // Rounds up, so a side of 257 pixels needs 2 tiles on the 256-pixel grid.
    const int count = (size + kTilePitch - 1) / kTilePitch;
    if (count > std::numeric_limits<std::uint8_t>::max()) throw std::invalid_argument("too many tiles");
    return static_cast<std::uint8_t>(count);
}

std::int16_t ToI16(int value) {
    if (value < std::numeric_limits<std::int16_t>::min() || value > std::numeric_limits<std::int16_t>::max())
        throw std::invalid_argument("size does not fit 16 bits");
    return static_cast<std::int16_t>(value);
}

// Only the size is set; the other fields keep their defaults, and a test that needs a centre fills
// it in later.
Frame FrameOfSize(int width, int height) {
    Frame frame;
    frame.Width = ToI16(width);
    frame.Height = ToI16(height);
    return frame;
}

// Splits the frame into tiles on the 256-pixel grid; makeTile(x0, y0, tw, th) gives one tile's bytes.
template <typename MakeTile>
Frame MakeTiledFrame(int width, int height, MakeTile makeTile) {
    Frame frame = FrameOfSize(width, height);
    // A frame without area has no tiles and no payload. Going on would be wrong for it, as
    // TileHeader refuses a side of 0.
    if (width == 0 || height == 0) return frame;
    frame.BlocksX = TileCount(width);
    frame.BlocksY = TileCount(height);
    // Tiles are stored row by row, from left to right.
    for (int y0 = 0; y0 < height; y0 += kTilePitch) {
        for (int x0 = 0; x0 < width; x0 += kTilePitch) {
            // Noted before the tile is appended, so it is the tile's start counted from the start
            // of the payload, not of the file.
            frame.TileOffsets.push_back(frame.Payload.size());
            // Tiles at the right and bottom edges are cut to what remains: a width of 300 gives
            // tiles of 256 and 44.
            PutBytes(frame.Payload, makeTile(x0, y0, std::min(kTilePitch, width - x0), std::min(kTilePitch, height - y0)));
        }
    }
    return frame;
}

Bytes TileHeader(int tw, int th) {
    RequireTileSize(tw, th);
    // Sides are stored less one, so that 256 fits a byte as 255; this is why a side of 0 cannot be
    // written.
    return {static_cast<std::uint8_t>(tw - 1), static_cast<std::uint8_t>(th - 1)};
}

void PutChunk(Bytes& out, const Bytes& chunk) {
    if (chunk.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        throw std::invalid_argument("chunk too long");
    // The length word counts only the bytes behind it, not itself.
    PutU32(out, static_cast<std::uint32_t>(chunk.size()));
    PutBytes(out, chunk);
}

std::uint32_t ToU32Offset(std::size_t offset) {
    if (offset > std::numeric_limits<std::uint32_t>::max()) throw std::invalid_argument("archive over 4 GiB");
    return static_cast<std::uint32_t>(offset);
}

// Turns a format that is not in the table into an exception, so the makers can use the result
// without a null check.
const qva::TFormatInfo& FormatInfo(std::uint8_t format) {
    const qva::TFormatInfo* info = qva::FindFormat(format);
    if (info == nullptr) throw std::invalid_argument("no frame maker for this format code");
    return *info;
}

bool HasPlane(const qva::TFormatInfo& format, qva::TPlaneRole role) { return qva::FindPlane(format, role) != nullptr; }

// What the planes of one area (a tile or a whole frame) are made from: colour words as the
// format stores them, alpha bytes, and the bytes of an unused plane stored behind a length word.
struct AreaValues {
    // These are views, not copies: the vectors behind them must live until the bytes have been
    // made.
    std::span<const std::uint16_t> Colours = {};
    std::span<const std::uint8_t> Alpha = {};
    std::span<const std::uint8_t> UnusedChunk = {};
};

// Checks only the planes the format has. Values for other planes are ignored, which lets MakeFrame
// pass alpha for each format. The bytes of an unused plane are not counted at all.
void RequireAreaValues(const qva::TFormatInfo& format, const AreaValues& values, int width, int height) {
    if (HasPlane(format, qva::TPlaneRole::Colour)) RequireCount(values.Colours, width, height);
    if (HasPlane(format, qva::TPlaneRole::Alpha)) RequireCount(values.Alpha, width, height);
}

void PutPlane(Bytes& out, const qva::TPlane& plane, const AreaValues& values, int width, int height) {
    using enum qva::TPlaneCoding;
    if (plane.Role == qva::TPlaneRole::Unused) {
        if (plane.HasLengthWord()) {
            PutChunk(out, Bytes(values.UnusedChunk.begin(), values.UnusedChunk.end()));
        } else {
            // Without a length word the size of the plane must follow from the area, so it is
            // filled to full size to keep the next plane in its place.
            out.insert(out.end(), plane.BytesPerPixel * Area(width, height), kRaw565AlphaFiller);
        }
        return;
    }
    // Raw planes are written without a length word, as their size follows from the area. The coded
    // ones vary in size and go through PutChunk.
    switch (plane.Coding) {
        case Raw:
            if (plane.Role == qva::TPlaneRole::Colour) {
                PutWords(out, values.Colours);
            } else {
                PutBytes(out, values.Alpha);
            }
            break;
        case Rle16: PutChunk(out, EncodeRle16(values.Colours)); break;
        case Blocks4x4: PutChunk(out, EncodeBlocks4x4(values.Colours, width, height)); break;
        case Rle8: PutChunk(out, EncodeRle8(values.Alpha)); break;
        case Rle8Pairs: PutChunk(out, EncodeRle8Pairs(values.Alpha)); break;
    }
}

// The planes of one area in the order the format stores them.
void PutPlanes(Bytes& out, const qva::TFormatInfo& format, const AreaValues& values, int width, int height) {
    // Comes before any plane is written, since a raw plane copies whatever number of values it is
    // given.
    RequireAreaValues(format, values, width, height);
    for (const qva::TPlane& plane : format.StoredPlanes()) PutPlane(out, plane, values, width, height);
}

Bytes MakeTileOf(std::uint8_t format, const AreaValues& values, int tw, int th) {
    // The size bytes come first, then the planes. The values must cover just this tile, not the
    // whole frame.
    Bytes tile = TileHeader(tw, th);
    PutPlanes(tile, FormatInfo(format), values, tw, th);
    return tile;
}

// A frame of any format from values covering the whole frame; tiled formats are split on the grid.
Frame MakeFrameOf(std::uint8_t format, const AreaValues& values, int width, int height) {
    const qva::TFormatInfo& info = FormatInfo(format);
    if (!info.Tiled) {
        Frame frame = FrameOfSize(width, height);
        PutPlanes(frame.Payload, info, values, width, height);
        return frame;
    }
    // The whole frame is checked before it is cut up: CutOut reads without checks, and the later
    // check in PutPlanes sees only the tile's own values.
    RequireAreaValues(info, values, width, height);
    // A format without an alpha plane may come with an empty span, which CutOut must not index.
    const bool alpha = HasPlane(info, qva::TPlaneRole::Alpha);
    return MakeTiledFrame(width, height, [&](int x0, int y0, int tw, int th) {
        // The cut-out values stay in local vectors while MakeTileOf reads them through the spans
        // in AreaValues.
        const std::vector<std::uint16_t> colours = CutOut(values.Colours, width, x0, y0, tw, th);
        const std::vector<std::uint8_t> tileAlpha =
            alpha ? CutOut(values.Alpha, width, x0, y0, tw, th) : std::vector<std::uint8_t>{};
        return MakeTileOf(format, {.Colours = colours, .Alpha = tileAlpha}, tw, th);
    });
}

}  // namespace

void PutU8(Bytes& out, std::uint8_t value) { out.push_back(value); }
void PutU16(Bytes& out, std::uint16_t value) {
    // Grows first and takes the pointer afterwards, since resize may move the storage. The store
    // itself is left to the program's own byte-order function.
    out.resize(out.size() + 2);
    qva::PutU16(out.data() + out.size() - 2, value);
}
void PutI16(Bytes& out, std::int16_t value) { PutU16(out, static_cast<std::uint16_t>(value)); }
void PutU32(Bytes& out, std::uint32_t value) {
    out.resize(out.size() + 4);
    qva::PutU32(out.data() + out.size() - 4, value);
}
void PutI32(Bytes& out, std::int32_t value) { PutU32(out, static_cast<std::uint32_t>(value)); }
// Grows and copies rather than inserting: GCC 12 at -O3 reports a false overflow for the insert.
void PutBytes(Bytes& out, std::span<const std::uint8_t> bytes) {
    // An empty span may have a null pointer, which memcpy must not be given.
    if (bytes.empty()) return;
    const std::size_t at = out.size();
    // This may move the storage of `out`, so `bytes` must not be a view into it.
    out.resize(at + bytes.size());
    std::memcpy(out.data() + at, bytes.data(), bytes.size());
}
void PutWords(Bytes& out, std::span<const std::uint16_t> words) {
    for (std::uint16_t word : words) PutU16(out, word);
}

// The Patch functions overwrite in place and keep the length, so the offsets from a layout stay
// valid after them. A place that does not lie fully inside the bytes throws and changes nothing.
void PatchU8(Bytes& bytes, std::size_t offset, std::uint8_t value) {
    CheckRange(bytes, offset, 1);
    bytes[offset] = value;
}
void PatchU16(Bytes& bytes, std::size_t offset, std::uint16_t value) {
    CheckRange(bytes, offset, 2);
    qva::PutU16(bytes.data() + offset, value);
}
void PatchI16(Bytes& bytes, std::size_t offset, std::int16_t value) {
    PatchU16(bytes, offset, static_cast<std::uint16_t>(value));
}
void PatchU32(Bytes& bytes, std::size_t offset, std::uint32_t value) {
    CheckRange(bytes, offset, 4);
    qva::PutU32(bytes.data() + offset, value);
}
void PatchI32(Bytes& bytes, std::size_t offset, std::int32_t value) {
    PatchU32(bytes, offset, static_cast<std::uint32_t>(value));
}
std::uint32_t ReadU32At(const Bytes& bytes, std::size_t offset) {
    CheckRange(bytes, offset, 4);
    return qva::LoadU32(bytes.data() + offset);
}
void Truncate(Bytes& bytes, std::size_t size) {
    // Only ever shortens: a larger size leaves the bytes as they are instead of adding zeros.
    if (size < bytes.size()) bytes.resize(size);
}

Bytes EncodeRle16(std::span<const std::uint16_t> words) { return qva::RleEncode16(words); }

Bytes EncodeRle8(std::span<const std::uint8_t> bytes) { return qva::RleEncode8(bytes); }

Bytes EncodeRle8Pairs(std::span<const std::uint8_t> bytes) {
    Bytes units;
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        if (i + 1 < bytes.size() && bytes[i] != bytes[i + 1])
            throw std::invalid_argument("RLE8-pairs input holds an unequal pair");
        units.push_back(bytes[i]);
    }
    return qva::RleEncode8Pairs(units);
}

// Indices 0 and 1 give the end colours, 2 gives two parts c0 to one part c1, and 3 the reverse;
// the top four bits are set in each. For c0 = 0x0F00 and c1 = 0, red mixes to (30 + 0 + 1) / 3 =
// 10 and (0 + 15 + 1) / 3 = 5, so the entries are 0xFA00 and 0xF500. Each channel is mixed by
// itself, so none carries into the next.
std::uint16_t BlockPaletteEntry(std::uint16_t c0, std::uint16_t c1, int index) {
    if (index == 0) return static_cast<std::uint16_t>(0xF000 | Rgb444(c0));
    if (index == 1) return static_cast<std::uint16_t>(0xF000 | Rgb444(c1));
    const std::uint16_t near = index == 2 ? c0 : c1;
    const std::uint16_t far = index == 2 ? c1 : c0;
    int word = 0xF000;
    for (int shift = 0; shift <= 8; shift += 4) word |= MixNibble(Nibble(near, shift), Nibble(far, shift)) << shift;
    return static_cast<std::uint16_t>(word);
}

Bytes EncodeBlocks4x4(std::span<const std::uint16_t> argb4444, int width, int height) {
    RequireCount(argb4444, width, height);
    Bytes out;
    // Only whole blocks are coded, as both divisions round down: a width of 10 gives 2 blocks in a
    // row, and columns 8 and 9 add nothing to the output. A picture of 8 by 4 takes two blocks of
    // 7 bytes.
    for (int by = 0; by < height / kBlockSide; ++by) {
        for (int bx = 0; bx < width / kBlockSide; ++bx) {
            BlockPixels pixels{};
            for (int y = 0; y < kBlockSide; ++y) {
                for (int x = 0; x < kBlockSide; ++x) {
                    // Position in the whole picture, while the index on the left counts inside the
                    // block.
                    const auto at = static_cast<std::size_t>(kBlockSide * by + y) * static_cast<std::size_t>(width) +
                                    static_cast<std::size_t>(kBlockSide * bx + x);
                    pixels[static_cast<std::size_t>(kBlockSide * y + x)] = Rgb444(argb4444[at]);
                }
            }
            PutBlock(out, EncodeBlock(pixels));
        }
    }
    return out;
}

// The MakeTile functions give the bytes of one tile with its size header, for tests that put a
// payload together by hand. Both sides must be from 1 to 256.
Bytes MakeTile4444(std::span<const std::uint16_t> argb4444, int tw, int th) {
    return MakeTileOf(qva::fmtTiled4444, {.Colours = argb4444}, tw, th);
}

Bytes MakeTileRle4444(std::span<const std::uint16_t> argb4444, int tw, int th) {
    return MakeTileOf(qva::fmtTiledRle4444, {.Colours = argb4444}, tw, th);
}

Bytes MakeTileBlock(std::span<const std::uint16_t> argb4444, int tw, int th) {
    return MakeTileOf(qva::fmtTiledBlock, {.Colours = argb4444}, tw, th);
}

Bytes MakeTileBlockAlpha(std::span<const std::uint16_t> argb4444, std::span<const std::uint8_t> alpha, int tw,
                         int th) {
    return MakeTileOf(qva::fmtTiledBlockAlpha, {.Colours = argb4444, .Alpha = alpha}, tw, th);
}

// The MakeFrame functions for tiled formats take the whole picture and split it, and also fill in
// the tile counts and offsets.
Frame MakeFrameTiled4444(std::span<const std::uint16_t> argb4444, int width, int height) {
    return MakeFrameOf(qva::fmtTiled4444, {.Colours = argb4444}, width, height);
}

Frame MakeFrameTiledRle4444(std::span<const std::uint16_t> argb4444, int width, int height) {
    return MakeFrameOf(qva::fmtTiledRle4444, {.Colours = argb4444}, width, height);
}

Frame MakeFrameTiledBlock(std::span<const std::uint16_t> argb4444, int width, int height) {
    return MakeFrameOf(qva::fmtTiledBlock, {.Colours = argb4444}, width, height);
}

Frame MakeFrameTiledBlockAlpha(std::span<const std::uint16_t> argb4444, std::span<const std::uint8_t> alpha,
                               int width, int height) {
    return MakeFrameOf(qva::fmtTiledBlockAlpha, {.Colours = argb4444, .Alpha = alpha}, width, height);
}

Frame MakeFrameRle565Alpha(std::span<const std::uint16_t> rgb565, std::span<const std::uint8_t> alpha, int width,
                           int height) {
    return MakeFrameOf(qva::fmtRle565Alpha, {.Colours = rgb565, .Alpha = alpha}, width, height);
}

// Takes no alpha: a pixel meant to be transparent must already hold the key colour in `rgb565`.
// MakeFrame does that replacement itself.
Frame MakeFrameRle565Key(std::span<const std::uint16_t> rgb565, int width, int height) {
    return MakeFrameOf(qva::fmtRle565Key, {.Colours = rgb565}, width, height);
}

Frame MakeFrameRaw565Alpha(std::span<const std::uint16_t> rgb565, std::span<const std::uint8_t> alpha, int width,
                           int height) {
    return MakeFrameOf(qva::fmtRaw565Alpha, {.Colours = rgb565, .Alpha = alpha}, width, height);
}

Frame MakeFrameRaw565Key(std::span<const std::uint16_t> rgb565, int width, int height) {
    return MakeFrameOf(qva::fmtRaw565Key, {.Colours = rgb565}, width, height);
}

Frame MakeFrameChunk(std::span<const std::uint8_t> data, int width, int height) {
    // The data goes in as the bytes of the unused plane, so its length is not compared with the
    // width and height.
    return MakeFrameOf(qva::fmtChunk, {.UnusedChunk = data}, width, height);
}

// Keeps the upper half of each channel byte: 0x80FF4020 becomes 0x8F42.
std::uint16_t ToArgb4444(std::uint32_t argb) {
    return static_cast<std::uint16_t>(((argb >> 16) & 0xF000) | ((argb >> 12) & 0x0F00) | ((argb >> 8) & 0x00F0) |
                                      ((argb >> 4) & 0x000F));
}

std::uint16_t ToRgb565(std::uint32_t argb) {
    const std::uint32_t red = (argb >> 16) & 0xFF;
    const std::uint32_t green = (argb >> 8) & 0xFF;
    const std::uint32_t blue = argb & 0xFF;
    // Drops the low bits without rounding, 3 of red and blue and 2 of green: red FF, green 80 and
    // blue 40 become 0xFC08.
    return static_cast<std::uint16_t>(((red >> 3) << 11) | ((green >> 2) << 5) | (blue >> 3));
}

// Makes a frame of a given format from plain ARGB pixels. All the values a format could need are
// gathered in one pass, and MakeFrameOf uses those its planes ask for.
Frame MakeFrame(std::uint8_t format, const Picture& picture) {
    const qva::TFormatInfo& info = FormatInfo(format);
    RequireCount(std::span<const std::uint32_t>(picture.Argb), picture.Width, picture.Height);
    std::vector<std::uint16_t> colours;
    std::vector<std::uint8_t> alpha;
    Bytes argbBytes;
    for (std::uint32_t pixel : picture.Argb) {
        const auto a = static_cast<std::uint8_t>(pixel >> 24);
        switch (info.Words) {
            case qva::TColourWords::Argb4444: colours.push_back(ToArgb4444(pixel)); break;
            case qva::TColourWords::Rgb565:
                // A colour key knows only visible or not, so alpha is split at the middle: 127
                // gives the key and 128 the colour.
                colours.push_back(info.Alpha == qva::TAlphaSource::ColourKey && a < 128 ? kColorKey565 : ToRgb565(pixel));
                break;
            // A format without colour words gets the whole pixels as the bytes of its unused
            // plane.
            case qva::TColourWords::None: PutU32(argbBytes, pixel); break;
        }
        alpha.push_back(a);
    }
    return MakeFrameOf(format, {.Colours = colours, .Alpha = alpha, .UnusedChunk = argbBytes}, picture.Width,
                       picture.Height);
}

ArchiveBuilder& ArchiveBuilder::SetMagicText(const std::string& text) {
    if (text.size() > kMagicSize) throw std::invalid_argument("magic longer than 32 bytes");
    Magic_.assign(text.begin(), text.end());
    // Filled with zeros to the fixed 32 bytes. Even an empty text leaves Magic_ at 32 zeros, so it
    // replaces the default marker instead of bringing it back.
    Magic_.resize(kMagicSize, 0);
    return *this;
}

ArchiveBuilder& ArchiveBuilder::SetMagicBytes(std::span<const std::uint8_t, 32> bytes) {
    Magic_.assign(bytes.begin(), bytes.end());
    return *this;
}

ArchiveBuilder& ArchiveBuilder::SetHeaderUnknown(std::uint32_t value) {
    HeaderUnknown_ = value;
    return *this;
}

ArchiveBuilder& ArchiveBuilder::SetTablePlacement(TablePlacement placement) {
    Placement_ = placement;
    return *this;
}

ArchiveBuilder& ArchiveBuilder::SetGapAfterHeader(std::size_t bytes) {
    GapAfterHeader_ = bytes;
    return *this;
}

// The index returned is the image's slot in the image table. Empty slots count too, so indices
// match those in the finished archive.
int ArchiveBuilder::AddImage(Image image) {
    Images_.emplace_back(std::move(image));
    return static_cast<int>(Images_.size() - 1);
}

int ArchiveBuilder::AddImage(std::uint8_t format, std::vector<Frame> frames) {
    Image image;
    image.Format = format;
    image.Frames = std::move(frames);
    return AddImage(std::move(image));
}

int ArchiveBuilder::AddEmptySlot() {
    Images_.emplace_back(std::nullopt);
    return static_cast<int>(Images_.size() - 1);
}

// The reference lets a test change fields before the archive is built. Do not keep it while adding
// images, since the list may move. A wrong index throws from at().
Image& ArchiveBuilder::ImageAt(int index) {
    auto& slot = Images_.at(static_cast<std::size_t>(index));
    if (!slot) throw std::invalid_argument("empty slot has no image");
    return *slot;
}

// Writes the archive from front to back and notes the offsets as it goes. It changes nothing in
// the builder, so Layout and Build agree as long as the builder is not altered between them.
Bytes ArchiveBuilder::Assemble(ArchiveLayout& layout) const {
    Bytes out;
    if (Magic_.empty()) {
        PutBytes(out, std::span(reinterpret_cast<const std::uint8_t*>(kMagicText), std::strlen(kMagicText)));
        out.resize(kMagicSize, 0);
    } else {
        PutBytes(out, Magic_);
    }
    PutU32(out, HeaderUnknown_);
    PutU32(out, 0);  // image table offset, patched below
    out.resize(out.size() + GapAfterHeader_, 0);

    layout = ArchiveLayout{};
    layout.Images.resize(Images_.size());
    // One word for the count and one offset for each slot, empty ones included: 3 slots take 16
    // bytes.
    const std::size_t tableSize = 4 + 4 * Images_.size();
    // Leaves room for the table as zeros. When it stands in front of the images their offsets are
    // not known yet, so the contents are patched in at the end for both placements.
    auto reserveTable = [&] {
        layout.ImageTableOffset = ToU32Offset(out.size());
        out.resize(out.size() + tableSize, 0);
    };

    if (Placement_ == TablePlacement::AfterHeader) reserveTable();
    for (std::size_t index = 0; index < Images_.size(); ++index) {
        // An empty slot adds no image bytes but keeps its entry in the table.
        if (!Images_[index]) continue;
        const Image& image = *Images_[index];
        auto& placed = layout.Images[index];
        placed.Offset = ToU32Offset(out.size());
        PutU8(out, image.Unknown1);
        PutU8(out, image.Format);
        // A test may set a count that differs from the frames that follow; otherwise it is their
        // real number.
        PutU16(out, image.FrameCount.value_or(static_cast<std::uint16_t>(image.Frames.size())));
        PutU16(out, image.Unknown2);
        for (const Frame& frame : image.Frames) {
            // Taken before the 10-byte frame header; the payload offset further down is taken
            // after it.
            placed.FrameOffsets.push_back(ToU32Offset(out.size()));
            PutI16(out, frame.Width);
            PutI16(out, frame.Height);
            PutI16(out, frame.CenterX);
            PutI16(out, frame.CenterY);
            PutU8(out, frame.BlocksX);
            PutU8(out, frame.BlocksY);
            placed.PayloadOffsets.push_back(ToU32Offset(out.size()));
            PutBytes(out, frame.Payload);
        }
    }
    if (Placement_ == TablePlacement::AfterImages) reserveTable();

    // All offsets are known only now. The header gets the place of the table, and the table its
    // count and then one offset for each slot.
    PatchU32(out, kHeaderImageTableOffsetAt, layout.ImageTableOffset);
    PatchU32(out, layout.ImageTableOffset, static_cast<std::uint32_t>(Images_.size()));
    for (std::size_t index = 0; index < Images_.size(); ++index)
        PatchU32(out, layout.ImageTableOffset + 4 + 4 * index, layout.Images[index].Offset);

    // Adds zeros at the end until 20 bytes for each slot fit behind the start of the table. With 2
    // slots and the table last, the table takes 12 bytes and 40 are wanted, so 28 zeros follow.
    const std::size_t leastSize = layout.ImageTableOffset + kBytesPerImageInSizeCheck * Images_.size();
    if (out.size() < leastSize) out.resize(leastSize, 0);
    layout.Size = out.size();
    return out;
}

// Runs the full assembly and keeps only the offsets, so call it after the last change to the
// builder.
ArchiveLayout ArchiveBuilder::Layout() const {
    ArchiveLayout layout;
    Assemble(layout);
    return layout;
}

Bytes ArchiveBuilder::Build() const {
    ArchiveLayout layout;
    return Assemble(layout);
}

void ArchiveBuilder::WriteFile(const std::string& path) const { WriteBytesToFile(Build(), path); }

void WriteBytesToFile(const Bytes& bytes, const std::string& path) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing writes out what is still buffered, so the check has to come after it. The same check
    // also catches a file that could not be opened, because the stream stays in its failed state.
    file.close();
    if (!file) throw std::runtime_error("cannot write " + path);
}

}  // namespace qvatest
