#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "imagefile/sink.h"

namespace qva {

// How hard the PNG writer compresses (deflate by libdeflate, whose levels run from 1 to 12).
//   Fast     level 5 with the None and Up row filters up to 256 x 256 pixels, level 2 above:
//            the fastest, with files no larger than zlib's level 6 and 1 with those filters gave.
//   Default  level 7 (12 up to 32 x 32), each row's filter chosen of all five: files as small as
//            libpng's default settings give or smaller, at about twice its speed (half of it
//            up to 32 x 32, where most of the time goes to the file itself).
//   Small    level 9 (12 up to 32 x 32), each row's filter chosen of all five, of None and Up,
//            and the rows unfiltered, the smallest file kept: the smallest files, slowly.
// Pictures whose filtered copy and compressed file would not fit beside them in the memory
// budget are compressed row by row by zlib instead (levels 1, 6 and 9), in little memory.
enum class TPngCompression { Fast, Default, Small };

// Storage that grows to the most asked of it and is kept from use to use, its bytes left as they
// were: a worker that writes many pictures faults its pages in once, not for every file.
class TScratchBytes {
public:
    // Room for at least `bytes`.
    std::uint8_t* Reserve(std::size_t bytes);
    std::uint8_t* Data() const { return Bytes_.get(); }
    void Clear();

private:
    std::unique_ptr<std::uint8_t[]> Bytes_;
    std::size_t Capacity_ = 0;
};

// What WritePng works in, for a caller that keeps it from picture to picture (and counts it in
// its memory, as PngWorkingBytes says).
struct TPngWorkspace {
    TScratchBytes Filtered;
    // Where filters are chosen in more than one way: the smallest file so far, and the next.
    std::array<TScratchBytes, 2> Compressed;

    void Clear();
};

// The working memory that WritePng takes beside the picture: its filtered rows and the
// compressed file, where it compresses the picture in one piece.
std::int64_t PngWorkingBytes(std::int32_t width, std::int32_t height, TPngCompression compression);

// Writes an 8-bit RGBA PNG of `height` rows of `width` pixels given as bytes B, G, R, A (the
// TGA writer's input), top row first, contiguous. A width or height of 0 or less writes nothing:
// PNG has no empty image.
void WritePng(OutputSink& sink, const std::uint8_t* pixels, std::int32_t width, std::int32_t height,
              TPngCompression compression = TPngCompression::Fast);
// WritePng working in `workspace`.
void WritePng(OutputSink& sink, const std::uint8_t* pixels, std::int32_t width, std::int32_t height,
              TPngCompression compression, TPngWorkspace& workspace);

// WritePng into a file replaced atomically under `path`.
void SavePngToFile(const std::string& path, const std::uint8_t* pixels, std::int32_t width,
                   std::int32_t height, TPngCompression compression = TPngCompression::Fast);

}  // namespace qva
