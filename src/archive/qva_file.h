#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "archive/records.h"
#include "archive/stream.h"

namespace qva {

// One open archive: its stream, header and image table, and the frame table of the
// current image. Frame payloads are never cached; the renderers read them anew.
// Not safe for use from several threads at once; give each thread its own object.
class TQvaFile {
public:
    TQvaFile() = default;
    ~TQvaFile() = default;
    TQvaFile(const TQvaFile&) = delete;
    TQvaFile& operator=(const TQvaFile&) = delete;

    // True when the file is an archive and is now open; false when it is not an archive.
    // File-open and read failures throw (FileOpenError, StreamReadError). Any failure leaves
    // the object closed.
    bool Open(const std::string& fileName);
    // The same over an already opened stream; fileName is only recorded.
    bool Open(std::unique_ptr<TReadStream> stream, const std::string& fileName);
    void Clear();

    std::int32_t GetImageCount() const { return ImageCount_; }
    std::uint32_t GetImageOffset(std::int32_t index) const;
    // Reads the image header from the file; nullptr for an index out of range or an empty
    // slot. The result stays valid until the next GetImageHeader.
    const TQvaImageHeader* GetImageHeader(std::int32_t index);

    // Makes an image current and loads its frame table; a repeat of the current index
    // costs nothing. Throws StreamReadError when the frame table runs past the end.
    void SelectImage(std::int32_t index);

    std::uint16_t GetFrameCount() const { return CurrentImageHeader_.FrameCount; }
    std::uint32_t GetFrameOffset(std::int32_t index) const;
    // nullptr for an index out of range; valid until the next SelectImage, Open or Clear.
    const TQvaFrameHeader* GetFrameHeader(std::int32_t index) const;

    // Draws frame `frame` of the current image onto RGB565 rows: `destination` is the
    // frame's top-left pixel, `stride` the signed byte distance to the next row down.
    // Blends over what the rows hold. False when nothing or only part could be drawn.
    bool RenderFrame16(std::int32_t frame, void* destination, std::int32_t stride, std::uint32_t tint);
    // Decodes frame `frame` of the current image into 32-bit pixels (bytes B, G, R, A);
    // `pitch` is the signed byte distance between row starts. Writes only the frame rectangle.
    bool RenderFrame32(std::int32_t frame, void* destination, std::int32_t pitch);

    bool IsOpen() const { return Stream_ != nullptr; }
    const std::string& FileName() const { return FileName_; }
    const TQvaHeader& Header() const { return Header_; }
    std::int32_t CurrentImage() const { return CurrentImage_; }
    const TQvaImageHeader& CurrentImageHeader() const { return CurrentImageHeader_; }

private:
    void LoadFrameTable();

    std::unique_ptr<TReadStream> Stream_;
    std::string FileName_;
    TQvaHeader Header_{};
    std::int32_t ImageCount_ = 0;
    std::vector<std::uint32_t> ImageOffsets_;
    std::vector<std::uint32_t> FrameOffsets_;
    std::vector<TQvaFrameHeader> FrameHeaders_;
    TQvaImageHeader ImageHeaderBuffer_{};
    TQvaImageHeader CurrentImageHeader_{};
    std::int32_t CurrentImage_ = -1;
};

// What follows the last '/'; and everything up to and including it. Linux paths have no drive
// colon, and ':' and '\\' are ordinary file-name characters there.
std::string FileNamePart(const std::string& path);
std::string DirectoryPart(const std::string& path);

}  // namespace qva
