#include "export/sheet_cuts.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string_view>
#include <unordered_map>

#include "export/picture_run.h"
#include "imagefile/pixels32.h"

namespace qva {

namespace {

std::size_t CutHash(const std::uint8_t* pixels, std::int32_t pitch, const TSheetCut& cut) {
    std::size_t hash = std::hash<std::int64_t>()((std::int64_t{cut.Width} << 32) | static_cast<std::uint32_t>(cut.Height));
    for (std::int32_t y = 0; y < cut.Height; ++y) {
        const auto* row = reinterpret_cast<const char*>(pixels + 4 * (static_cast<std::size_t>(cut.Y + y) * static_cast<std::size_t>(pitch) +
                                                                      static_cast<std::size_t>(cut.X)));
        const std::size_t rowHash = std::hash<std::string_view>()(std::string_view(row, 4 * static_cast<std::size_t>(cut.Width)));
        hash ^= rowHash + 0x9E3779B97F4A7C15ull + (hash << 6) + (hash >> 2);
    }
    return hash;
}

}  // namespace

TSheetCut VisibleCut(const std::uint8_t* pixels, std::int32_t width, std::int32_t height) {
    if (width <= 0 || height <= 0) return {};
    const TPixelRectangle visible = VisibleRectangle(pixels, width, height);
    if (visible.Width == 0) return {0, 0, 1, 1};
    return {visible.X, visible.Y, visible.Width, visible.Height};
}

bool SameCutPixels(const std::uint8_t* pixels, std::int32_t pitch, const std::uint8_t* other, std::int32_t otherPitch,
                   std::int32_t width, std::int32_t height) {
    for (std::int32_t y = 0; y < height; ++y) {
        if (std::memcmp(pixels + 4 * static_cast<std::size_t>(y) * static_cast<std::size_t>(pitch),
                        other + 4 * static_cast<std::size_t>(y) * static_cast<std::size_t>(otherPitch),
                        4 * static_cast<std::size_t>(width)) != 0) {
            return false;
        }
    }
    return true;
}

std::optional<std::vector<TSheetCut>> FindSheetCuts(const TPictureSet& set, bool trim, bool dedupe, unsigned workers,
                                                    const TExportCallbacks& callbacks, std::int64_t takerBytes) {
    std::vector<TSheetCut> cuts(set.Pictures.size());
    std::unordered_map<std::size_t, std::size_t> firstOfHash;
    TExportCallbacks halved = callbacks;
    if (callbacks.Progress) {
        halved.Progress = [&callbacks](std::size_t done, std::size_t total) { callbacks.Progress(done / 2, total); };
    }
    const bool finished = DrawPicturesInOrder(
        set, workers,
        [&](std::size_t index, std::vector<std::uint8_t>& pixels) {
            const TPictureInfo& picture = set.Pictures[index];
            TSheetCut& cut = cuts[index];
            cut = trim ? VisibleCut(pixels.data(), picture.Width, picture.Height)
                       : TSheetCut{0, 0, std::max(picture.Width, 0), std::max(picture.Height, 0)};
            if (!dedupe || cut.Width == 0 || cut.Height == 0) return;
            const auto [first, added] = firstOfHash.emplace(CutHash(pixels.data(), picture.Width, cut), index);
            if (!added) cut.Repeats = static_cast<std::int64_t>(first->second);
        },
        halved, takerBytes);
    if (!finished) return std::nullopt;
    return cuts;
}

}  // namespace qva
