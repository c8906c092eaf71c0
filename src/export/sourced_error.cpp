/*
 * Adds the archive path, image and frame to an error's text, so that a message shown far from
 * where the error arose still tells its source.
 */
#include "export/sourced_error.h"

#include <exception>
#include <new>

namespace qva {
namespace {

std::string SourcedText(const std::string& text, const std::string& archivePath, std::int32_t image,
                        std::int32_t frame) {
    std::string sourced = text + "\n\nQVA 文件：" + archivePath + "\n图象：" + std::to_string(image);
    // Frame 0 is a real frame; only a negative number means none.
    if (frame >= 0) sourced += "，帧：" + std::to_string(frame);
    return sourced;
}

}  // namespace

SourcedError::SourcedError(const std::string& text, const std::string& archivePath, std::int32_t image,
                           std::int32_t frame)
    : Error(SourcedText(text, archivePath, image, frame)) {}

void RethrowNamingSource(const std::string& archivePath, std::int32_t image, std::int32_t frame) {
    try {
        // Throws the caller's current exception again to sort it by type, so this must run inside
        // a catch block.
        throw;
    } catch (const SourcedError&) {
        // Wrapping it again would write the source twice.
        throw;
    } catch (const std::bad_alloc&) {
        throw SourcedError(OutOfMemoryError().what(), archivePath, image, frame);
    } catch (const std::exception& error) {
        throw SourcedError(error.what(), archivePath, image, frame);
    }
}

}  // namespace qva
