/*
 * Turns typed text such as "100 - 200" into a pair of image numbers and appends those images to a
 * layer. The text is split at its first '-', both parts go through one strict decimal parser, and
 * the pair is checked against the archive before the first image is added. A text that fails
 * either step therefore leaves the layer as it was.
 */
#include "layers/range_text.h"

#include <charconv>

namespace qva {
namespace {

bool IsBlankOrControl(char c) { return static_cast<unsigned char>(c) <= ' '; }

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlankOrControl(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlankOrControl(text.back())) text.remove_suffix(1);
    return text;
}

// A leading plus is dropped except before a minus: "+7" gives 7, while "+-7" keeps its plus and
// fails.
std::optional<std::int32_t> ParseDecimal(std::string_view text) {
    // from_chars takes a minus sign but no plus sign.
    if (text.size() > 1 && text.front() == '+' && text[1] != '-') text.remove_prefix(1);
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Text left over, as in "12x", fails like an empty or overflowing number.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

std::optional<TImageRange> ParseRangeText(std::string_view text) {
    // A later '-' stays in the second part: "5 - -3" gives 5 and -3, a range without images.
    const std::size_t dash = text.find('-');
    const std::string_view before = dash == std::string_view::npos ? std::string_view() : text.substr(0, dash);
    const std::string_view after = dash == std::string_view::npos ? text : text.substr(dash + 1);
    const auto low = ParseDecimal(Trim(before));
    const auto high = ParseDecimal(Trim(after));
    if (!low || !high) return std::nullopt;
    return TImageRange{*low, *high};
}

TRangeAddResult AppendImageRange(TMyImage& layer, TQvaFile& archive, std::string_view text) {
    const auto range = ParseRangeText(text);
    if (!range) return TRangeAddResult::NotARange;
    if (range->Low < 0 || range->High >= archive.GetImageCount()) return TRangeAddResult::OutOfRange;
    for (std::int32_t image = range->Low; image <= range->High; ++image) AppendImage(layer, archive, image);
    return TRangeAddResult::Appended;
}

}  // namespace qva
