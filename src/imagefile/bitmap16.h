#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "imagefile/sink.h"

namespace qva {

// RGB565 raster with a fill colour, rows stored bottom-up with a pitch of 2*width rounded
// up to a multiple of 4 bytes, as a 16-bit BMP file holds them.
class TBitmap16 {
public:
    // Remembers the colour (a colour value, red in the low byte); existing pixels stay.
    void SetFillColor(std::uint32_t color) { FillColor_ = color; }
    // Empty again (0 x 0), storage released.
    void Clear();
    // Once both are above 0, storage of that size is made and every pixel takes the fill
    // colour; a size of 0 or less in either leaves the bitmap empty. A size over the picture
    // budget throws PictureTooLargeError naming `picture`, and leaves the bitmap empty.
    void SetSize(std::int32_t width, std::int32_t height, std::string_view picture = "A 16-bit picture");
    // SetSize for a picture whose every pixel is about to be drawn: the pixels are left as they
    // come (what the storage held, kept where it suffices, or 0), only the row padding is 0.
    void SetSizeForOverwrite(std::int32_t width, std::int32_t height, std::string_view picture = "A 16-bit picture");
    // Right and bottom exclusive; clipped to the bitmap.
    void FillRect(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom);
    void Fill() { FillRect(0, 0, Width_, Height_); }

    // First byte of row r counted from the top; throws ScanLineError outside 0..height-1.
    std::uint8_t* ScanLine(std::int32_t row);
    const std::uint8_t* ScanLine(std::int32_t row) const;

    std::int32_t Width() const { return Width_; }
    std::int32_t Height() const { return Height_; }
    std::int32_t RowPitch() const { return RowPitch_; }
    bool Empty() const { return Storage_.empty(); }
    // The raw storage, bottom row first.
    const std::vector<std::uint8_t>& Storage() const { return Storage_; }
    // The bytes of a width x height bitmap's storage (0 for an empty one).
    static std::int64_t StorageBytes(std::int32_t width, std::int32_t height);
    // Storage that travels between threads without a copy: AdoptStorage takes StorageBytes(width,
    // height) bytes of rows, as they are (throws Error for any other size), and ReleaseStorage
    // hands them back, leaving the bitmap empty.
    void AdoptStorage(std::int32_t width, std::int32_t height, std::vector<std::uint8_t>&& storage);
    std::vector<std::uint8_t> ReleaseStorage();

    // The BMP file bytes (nothing at all for an empty bitmap).
    void Save(OutputSink& sink) const;
    // Saves atomically under `path` (FileCreateError / StreamWriteError on failure).
    void SaveToFile(const std::string& path) const;

private:
    std::uint32_t FillColor_ = 0xFFFFFF;
    std::int32_t Width_ = 0;
    std::int32_t Height_ = 0;
    std::int32_t RowPitch_ = 0;
    std::vector<std::uint8_t> Storage_;
};

}  // namespace qva
