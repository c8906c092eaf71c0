/*
 * Holds, fills and saves a bottom-up RGB565 raster. The size, the pitch and the storage change
 * together: the storage is either empty, with a size of 0 x 0, or exactly RowPitch_ * Height_
 * bytes. As the rows lie in memory just as a BMP file has them, saving is a header followed by the
 * storage in one piece. Callers count rows from the top, and ScanLine does the turning over.
 */
#include "imagefile/bitmap16.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "archive/byte_order.h"
#include "archive/errors.h"
#include "archive/picture_budget.h"
#include "decode/pixel.h"

namespace qva {

namespace {

constexpr std::uint32_t kFileHeaderSize = 14;
constexpr std::uint32_t kInfoHeaderSize = 40;
// The three colour masks follow the info header and are not counted in its 40 bytes.
constexpr std::uint32_t kMaskSize = 12;
constexpr std::uint32_t kPixelDataOffset = kFileHeaderSize + kInfoHeaderSize + kMaskSize;  // 66
constexpr std::uint32_t kBitFields = 3;

// Adding 3 and clearing the low two bits rounds up to a multiple of 4: width 3 gives 9, then 8,
// and width 4 gives 11, then 8.
std::int64_t PitchFor(std::int64_t width) { return (2 * width + 3) & ~std::int64_t{3}; }

// The file-size field is 32 bits; a picture that would not fit is refused before any file
// is made.
void CheckBmpSize(std::int32_t width, std::int32_t height) {
    const std::int64_t fileSize = kPixelDataOffset + PitchFor(width) * height;
    if (fileSize > std::int64_t{0xFFFFFFFF}) {
        throw Error("Cannot write a BMP image of " + std::to_string(width) + " x " + std::to_string(height) +
                    " pixels: the file would exceed 4 GiB.");
    }
}

// Each store returns the place after it, so the order of these calls is the layout of the file.
// The fields must add up to kPixelDataOffset, the size of the array.
std::array<std::uint8_t, kPixelDataOffset> BmpHeader(std::int32_t width, std::int32_t height,
                                                     std::uint32_t imageSize) {
    std::array<std::uint8_t, kPixelDataOffset> header{};
    std::uint8_t* out = header.data();
    out = PutU8(out, 'B');
    out = PutU8(out, 'M');
    out = PutU32(out, kPixelDataOffset + imageSize);  // file size
    out = PutU16(out, 0);                             // reserved
    out = PutU16(out, 0);                             // reserved
    out = PutU32(out, kPixelDataOffset);
    out = PutU32(out, kInfoHeaderSize);
    out = PutU32(out, static_cast<std::uint32_t>(width));
    out = PutU32(out, static_cast<std::uint32_t>(height));  // positive: bottom row first
    out = PutU16(out, 1);                                   // planes
    out = PutU16(out, 16);                                  // bits per pixel
    out = PutU32(out, kBitFields);
    out = PutU32(out, imageSize);
    out = PutU32(out, 0);  // horizontal resolution
    out = PutU32(out, 0);  // vertical resolution
    out = PutU32(out, 0);  // colours used
    out = PutU32(out, 0);  // important colours
    // The masks for red, green and blue: 5, 6 and 5 bits from the top down.
    out = PutU32(out, 0xF800);
    out = PutU32(out, 0x07E0);
    PutU32(out, 0x001F);
    return header;
}

}  // namespace

void TBitmap16::Clear() {
    Width_ = 0;
    Height_ = 0;
    RowPitch_ = 0;
    Storage_ = std::vector<std::uint8_t>();  // releases the storage; "= {}" would keep it
}

std::int64_t TBitmap16::StorageBytes(std::int32_t width, std::int32_t height) {
    return width > 0 && height > 0 ? PitchFor(width) * height : 0;
}

void TBitmap16::AdoptStorage(std::int32_t width, std::int32_t height, std::vector<std::uint8_t>&& storage) {
    const std::int64_t bytes = StorageBytes(width, height);
    // Checked before any member changes, so a refused call leaves the bitmap as it was. A size
    // without pixels gives 0 bytes and is refused even with an empty vector.
    if (bytes == 0 || static_cast<std::int64_t>(storage.size()) != bytes) {
        throw Error("A 16-bit picture of " + std::to_string(width) + " x " + std::to_string(height) +
                    " pixels cannot take " + std::to_string(storage.size()) + " bytes.");
    }
    Storage_ = std::move(storage);
    Width_ = width;
    Height_ = height;
    RowPitch_ = static_cast<std::int32_t>(PitchFor(width));
}

std::vector<std::uint8_t> TBitmap16::ReleaseStorage() {
    std::vector<std::uint8_t> storage = std::move(Storage_);
    // Resets the size too, which would otherwise describe storage that has moved away.
    Clear();
    return storage;
}

void TBitmap16::SetSize(std::int32_t width, std::int32_t height, std::string_view picture) {
    // Frees the old pixels before the new ones are allocated, and leaves the bitmap empty if the
    // check or the allocation below throws.
    Clear();
    if (width <= 0 || height <= 0) return;
    CheckPictureSize(picture, width, height);
    const std::int64_t pitch = PitchFor(width);
    // The zeros matter for the row padding, which Fill does not touch.
    Storage_.assign(static_cast<std::size_t>(pitch * height), 0);
    Width_ = width;
    Height_ = height;
    RowPitch_ = static_cast<std::int32_t>(pitch);
    Fill();
}

void TBitmap16::SetSizeForOverwrite(std::int32_t width, std::int32_t height, std::string_view picture) {
    if (width <= 0 || height <= 0) {
        Clear();
        return;
    }
    try {
        CheckPictureSize(picture, width, height);
    } catch (...) {
        // The old storage is still held here for reuse, so a refused size has to empty the bitmap
        // explicitly.
        Clear();
        throw;
    }
    const std::int64_t pitch = PitchFor(width);
    const auto bytes = static_cast<std::size_t>(pitch * height);
    if (bytes > Storage_.capacity()) Clear();  // the old and the new storage are never held at once
    // Does not allocate when the capacity suffices; the old bytes then stay under the new size.
    Storage_.resize(bytes);
    Width_ = width;
    Height_ = height;
    RowPitch_ = static_cast<std::int32_t>(pitch);
    // 2 bytes for an odd width, 0 for an even one. Old pixel bytes left there would reach the file
    // through Save. For width 3 the pitch is 8, and bytes 6 and 7 of each row are cleared.
    const std::size_t padding = static_cast<std::size_t>(pitch) - 2 * static_cast<std::size_t>(width);
    if (padding == 0) return;
    for (std::size_t row = 0; row < static_cast<std::size_t>(height); ++row) {
        std::memset(Storage_.data() + (row + 1) * static_cast<std::size_t>(pitch) - padding, 0, padding);
    }
}

void TBitmap16::FillRect(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) {
    // Clipping first keeps the span positive and each row within what ScanLine accepts.
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, Width_);
    bottom = std::min(bottom, Height_);
    if (left >= right || top >= bottom) return;

    const std::uint16_t color = ColorToRgb565(FillColor_);
    const std::size_t spanBytes = static_cast<std::size_t>(right - left) * 2;
    std::uint8_t* first = ScanLine(top) + static_cast<std::size_t>(left) * 2;
    // Only the first row is written pixel by pixel; the others are copied from it.
    for (std::size_t x = 0; x < spanBytes; x += 2) PutU16(first + x, color);
    for (std::int32_t row = top + 1; row < bottom; ++row) {
        std::memcpy(ScanLine(row) + static_cast<std::size_t>(left) * 2, first, spanBytes);
    }
}

std::uint8_t* TBitmap16::ScanLine(std::int32_t row) {
    // as_const selects the const overload, so the range check is written once. Casting const away
    // is valid because this object is not const.
    return const_cast<std::uint8_t*>(std::as_const(*this).ScanLine(row));
}

const std::uint8_t* TBitmap16::ScanLine(std::int32_t row) const {
    if (Storage_.empty() || row < 0 || row >= Height_) throw ScanLineError();
    // With a height of 4, row 0 is the last stored row, 3, and row 3 is the first.
    return Storage_.data() + static_cast<std::size_t>(Height_ - 1 - row) * static_cast<std::size_t>(RowPitch_);
}

void TBitmap16::Save(OutputSink& sink) const {
    if (Empty()) return;
    CheckBmpSize(Width_, Height_);
    // CheckBmpSize has passed, so the size fits the 32-bit field.
    const auto header = BmpHeader(Width_, Height_, static_cast<std::uint32_t>(Storage_.size()));
    sink.Write(header.data(), header.size());
    sink.Write(Storage_.data(), Storage_.size());
}

void TBitmap16::SaveToFile(const std::string& path) const {
    // Save checks this as well, but only here does it come before the sink is made.
    CheckBmpSize(Width_, Height_);
    AtomicFileSink file(path);
    Save(file);
    file.Commit();
}

}  // namespace qva
