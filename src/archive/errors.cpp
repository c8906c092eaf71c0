#include "archive/errors.h"

#include <cstring>

namespace qva {

std::string SystemErrorText(int error) {
    char buffer[256];
    // The GNU strerror_r returns the text, which need not be in the buffer.
    return strerror_r(error, buffer, sizeof buffer);
}

PictureTooLargeError::PictureTooLargeError(std::string_view picture, std::int64_t width, std::int64_t height,
                                           std::int64_t limit)
    : Error(std::string(picture) + " is " + std::to_string(width) + " x " + std::to_string(height) +
            " pixels, more than the limit of " + std::to_string(limit) + " pixels per picture (--max-pixels)") {}

// Takes a lower bound rather than a size, so the text gives one count.
PictureTooLargeError::PictureTooLargeError(std::string_view picture, std::int64_t pixels, std::int64_t limit)
    : Error(std::string(picture) + " needs at least " + std::to_string(pixels) + " pixels, more than the limit of " +
            std::to_string(limit) + " pixels per picture (--max-pixels)") {}

std::string Excerpt(std::string_view text, std::size_t most) {
    if (text.size() <= most) return std::string(text);
    std::size_t end = most;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;  // a UTF-8 continuation byte
    return std::string(text.substr(0, end)) + "...";
}

}  // namespace qva
