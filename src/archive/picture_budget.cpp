#include "archive/picture_budget.h"

#include <atomic>

#include "archive/errors.h"

namespace qva {
namespace {

std::atomic<std::int64_t> MaxPixels{kDefaultMaxPicturePixels};
std::atomic<std::int64_t> MaxMemory{kDefaultMaxMemoryBytes};

}  // namespace

std::int64_t MaxPicturePixels() { return MaxPixels.load(std::memory_order_relaxed); }

void SetMaxPicturePixels(std::int64_t pixels) { MaxPixels.store(pixels, std::memory_order_relaxed); }

void CheckPictureSize(std::string_view picture, std::int64_t width, std::int64_t height) {
    if (width <= 0 || height <= 0) return;
    const std::int64_t limit = MaxPicturePixels();
    // width * height > limit, without forming a product that could overflow.
    if (width > limit / height) throw PictureTooLargeError(picture, width, height, limit);
}

std::int64_t MaxMemoryBytes() { return MaxMemory.load(std::memory_order_relaxed); }

void SetMaxMemoryBytes(std::int64_t bytes) { MaxMemory.store(bytes, std::memory_order_relaxed); }

}  // namespace qva
