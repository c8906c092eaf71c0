#include "archive/picture_budget.h"

#include <atomic>
#include <charconv>
#include <limits>

#include "archive/errors.h"

namespace qva {
namespace {

std::atomic<std::int64_t> MaxPixels{kDefaultMaxPicturePixels};
std::atomic<std::int64_t> MaxMemory{kDefaultMaxMemoryBytes};
std::atomic<std::int64_t> MaxOutput{std::numeric_limits<std::int64_t>::max()};

}  // namespace

std::int64_t MaxPicturePixels() { return MaxPixels.load(std::memory_order_relaxed); }

void SetMaxPicturePixels(std::int64_t pixels) { MaxPixels.store(pixels, std::memory_order_relaxed); }

void CheckPictureSize(std::string_view picture, std::int64_t width, std::int64_t height) {
    // Also keeps the division below from meeting a height of zero.
    if (width <= 0 || height <= 0) return;
    // Read once, so the limit tested is the limit reported. With 268435456 and a height of 16384
    // the quotient is 16384: a width of 16384 passes and 16385 throws.
    const std::int64_t limit = MaxPicturePixels();
    // width * height > limit, without forming a product that could overflow.
    if (width > limit / height) throw PictureTooLargeError(picture, width, height, limit);
}

void CheckPicturePixels(std::string_view picture, std::int64_t pixels) {
    const std::int64_t limit = MaxPicturePixels();
    if (pixels > limit) throw PictureTooLargeError(picture, pixels, limit);
}

std::int64_t MaxMemoryBytes() { return MaxMemory.load(std::memory_order_relaxed); }

void SetMaxMemoryBytes(std::int64_t bytes) { MaxMemory.store(bytes, std::memory_order_relaxed); }

std::int64_t MaxOutputBytes() { return MaxOutput.load(std::memory_order_relaxed); }

void SetMaxOutputBytes(std::int64_t bytes) { MaxOutput.store(bytes, std::memory_order_relaxed); }

std::optional<std::int64_t> ParseBudgetAmount(std::string_view text) {
    constexpr std::int64_t kLargest = std::int64_t{1} << 62;
    int shift = 0;
    if (!text.empty()) {
        switch (text.back()) {
            case 'K': shift = 10; break;
            case 'M': shift = 20; break;
            case 'G': shift = 30; break;
            default: break;
        }
    }
    const std::string_view digits = shift != 0 ? text.substr(0, text.size() - 1) : text;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // A bare "K" leaves no digits, and "12x" stops the parse before the end. The bound is shifted
    // down instead of the value up, so the final shift cannot overflow; "2G" gives 2 << 30 =
    // 2147483648.
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || value < 1 ||
        value > (kLargest >> shift)) {
        return std::nullopt;
    }
    return value << shift;
}

std::string NotABudgetAmount(std::string_view text) {
    return "\"" + std::string(text) + "\" is not a number above 0 (K, M or G may follow it)";
}

}  // namespace qva
