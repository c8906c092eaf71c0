/*
 * Turns B, G, R, A pixels into a palette of at most 256 entries and one index per pixel.
 * QuantizeGifFrame counts the opaque pixels, keeps one entry back if any pixel is transparent, and
 * gathers the distinct opaque colours. If they fit, the sorted list becomes the palette unchanged;
 * otherwise giflib merges colours and each entry is averaged from the pixels assigned to it. Both
 * paths put the transparent entry last and use the same opacity test.
 */
#include "imagefile/gif_palette.h"

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <limits>

#include "archive/errors.h"

namespace qva {

namespace {

constexpr std::size_t kMaxColors = 256;

// Packs red into the top byte, so bytes B, G, R of 1, 2, 3 give 0x030201. ExactColors takes keys
// apart in the same order.
std::uint32_t RgbKey(const std::uint8_t* pixel) {
    return std::uint32_t{pixel[2]} << 16 | std::uint32_t{pixel[1]} << 8 | pixel[0];
}

bool IsOpaque(const std::uint8_t* pixel) { return pixel[3] >= kGifOpaqueFrom; }

// The distinct colours of the opaque pixels, sorted, or nothing when there are more than `limit`.
std::vector<std::uint32_t> DistinctColors(const std::uint8_t* pixels, std::size_t count, std::size_t limit) {
    std::vector<std::uint32_t> colors;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* pixel = pixels + 4 * i;
        if (!IsOpaque(pixel)) continue;
        const std::uint32_t key = RgbKey(pixel);
        const auto at = std::lower_bound(colors.begin(), colors.end(), key);
        if (at != colors.end() && *at == key) continue;
        // Reached only for a colour not yet in the list, so exactly `limit` colours still pass. A
        // frame without opaque pixels gives an empty list too; the caller tells the two apart by
        // its opaque count.
        if (colors.size() == limit) return {};
        colors.insert(at, key);
    }
    return colors;
}

// `colors` must be sorted and hold the key of every opaque pixel, because the position found by
// binary search is used as the index without comparing the key again.
TGifFrameColors ExactColors(const std::uint8_t* pixels, std::size_t count, const std::vector<std::uint32_t>& colors,
                            int transparent) {
    TGifFrameColors frame;
    for (const std::uint32_t key : colors) {
        frame.Palette.push_back({static_cast<std::uint8_t>(key >> 16), static_cast<std::uint8_t>(key >> 8),
                                 static_cast<std::uint8_t>(key)});
    }
    frame.Transparent = transparent;
    // Appended after the colours so that their positions stay valid as indices: with 3 colours the
    // transparent entry is 3 and the palette has 4.
    if (transparent >= 0) frame.Palette.emplace_back();
    frame.Indices.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* pixel = pixels + 4 * i;
        frame.Indices[i] = IsOpaque(pixel)
                               ? static_cast<std::uint8_t>(std::lower_bound(colors.begin(), colors.end(), RgbKey(pixel)) -
                                                           colors.begin())
                               : static_cast<std::uint8_t>(transparent);
    }
    return frame;
}

// Through giflib's median-cut quantiser. It works on 5 bits a channel and gives its entries
// those bits alone, so full white would come out as 248; each entry used becomes the mean of
// the true colours it stands for instead, and entries no pixel uses are dropped.
TGifFrameColors QuantizedColors(const std::uint8_t* pixels, std::size_t count, std::size_t opaqueCount,
                                std::size_t colorLimit, bool anyTransparent) {
    if (opaqueCount > std::numeric_limits<unsigned>::max()) throw OutOfMemoryError();
    std::vector<GifByteType> red(opaqueCount), green(opaqueCount), blue(opaqueCount), quantized(opaqueCount);
    for (std::size_t i = 0, o = 0; i < count; ++i) {
        const std::uint8_t* pixel = pixels + 4 * i;
        if (!IsOpaque(pixel)) continue;
        red[o] = pixel[2];
        green[o] = pixel[1];
        blue[o] = pixel[0];
        ++o;
    }
    std::array<GifColorType, kMaxColors> map{};
    // Passed in as the most entries giflib may use. With transparent pixels that is 255, so the
    // entry added later has index 255 at most and still fits a byte.
    int mapSize = static_cast<int>(colorLimit);
    if (GifQuantizeBuffer(static_cast<unsigned>(opaqueCount), 1, &mapSize, red.data(), green.data(), blue.data(),
                          quantized.data(), map.data()) != GIF_OK) {
        throw OutOfMemoryError();
    }
    std::array<std::array<std::uint64_t, 4>, kMaxColors> sums{};  // red, green, blue, pixels
    for (std::size_t o = 0; o < opaqueCount; ++o) {
        auto& sum = sums[quantized[o]];
        sum[0] += red[o];
        sum[1] += green[o];
        sum[2] += blue[o];
        ++sum[3];
    }
    TGifFrameColors frame;
    std::array<std::uint8_t, kMaxColors> entryOf{};
    for (std::size_t entry = 0; entry < kMaxColors; ++entry) {
        const auto& sum = sums[entry];
        const std::uint64_t n = sum[3];
        if (n == 0) continue;
        // Closes the gaps left by unused entries: if only giflib's entries 0 and 2 are used, 2
        // becomes 1 here.
        entryOf[entry] = static_cast<std::uint8_t>(frame.Palette.size());
        // Adding n / 2 rounds to the nearest value: a total of 5 over 2 pixels gives (5 + 1) / 2 =
        // 3.
        const auto mean = [n](std::uint64_t total) { return static_cast<std::uint8_t>((total + n / 2) / n); };
        frame.Palette.push_back({mean(sum[0]), mean(sum[1]), mean(sum[2])});
    }
    if (anyTransparent) {
        frame.Transparent = static_cast<int>(frame.Palette.size());
        frame.Palette.emplace_back();
    }
    frame.Indices.resize(count);
    for (std::size_t i = 0, o = 0; i < count; ++i) {
        // `quantized` holds opaque pixels only, so `o` advances just for those, in the same order
        // as the loop that filled the channel arrays.
        frame.Indices[i] = IsOpaque(pixels + 4 * i) ? entryOf[quantized[o++]] : static_cast<std::uint8_t>(frame.Transparent);
    }
    return frame;
}

}  // namespace

TGifFrameColors QuantizeGifFrame(const std::uint8_t* pixels, std::size_t count) {
    std::size_t opaqueCount = 0;
    for (std::size_t i = 0; i < count; ++i) opaqueCount += IsOpaque(pixels + 4 * i) ? 1 : 0;
    const bool anyTransparent = opaqueCount < count;
    const std::size_t colorLimit = anyTransparent ? kMaxColors - 1 : kMaxColors;
    const std::vector<std::uint32_t> colors = DistinctColors(pixels, count, colorLimit);
    // An empty list with opaque pixels present means too many colours. Without opaque pixels the
    // exact path serves, so giflib is never asked to quantise nothing.
    if (!colors.empty() || opaqueCount == 0) {
        return ExactColors(pixels, count, colors, anyTransparent ? static_cast<int>(colors.size()) : -1);
    }
    return QuantizedColors(pixels, count, opaqueCount, colorLimit, anyTransparent);
}

}  // namespace qva
