/*
 * Builds the error texts that need more than a fixed phrase: the system's wording for an errno
 * value and the picture-limit messages, composed in full during construction so that what() needs
 * no further work.
 */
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

}  // namespace qva
