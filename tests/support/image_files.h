#pragma once

#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

#include "archive/byte_order.h"
#include "support/archive_builder.h"
#include "support/temp_dir.h"

// Readers for the picture files the exports write, enough to check their pixels.
namespace qvatest {

inline std::uint32_t U32At(const Bytes& bytes, std::size_t at) { return qva::LoadU32(bytes.data() + at); }
inline std::uint16_t U16At(const Bytes& bytes, std::size_t at) { return qva::LoadU16(bytes.data() + at); }

// The pixels of a 16-bit BMP file, top row first.
struct Bmp {
    int Width = 0;
    int Height = 0;
    std::vector<std::uint16_t> Pixels;
    std::uint16_t At(int x, int y) const { return Pixels[static_cast<std::size_t>(y * Width + x)]; }
};
inline Bmp ReadBmp(const std::string& path) {
    const Bytes bytes = ReadFileBytes(path);
    Bmp bmp{static_cast<int>(U32At(bytes, 18)), static_cast<int>(U32At(bytes, 22)), {}};
    const int pitch = (2 * bmp.Width + 3) & ~3;
    for (int y = 0; y < bmp.Height; ++y) {
        for (int x = 0; x < bmp.Width; ++x) {
            bmp.Pixels.push_back(U16At(bytes, static_cast<std::size_t>(66 + (bmp.Height - 1 - y) * pitch + 2 * x)));
        }
    }
    return bmp;
}

// The ID text and pixels (0xAARRGGBB) of a run-length TGA file.
struct Tga {
    int Width = 0;
    int Height = 0;
    std::string Id;
    std::vector<std::uint32_t> Pixels;
    std::uint32_t At(int x, int y) const { return Pixels[static_cast<std::size_t>(y * Width + x)]; }
};
inline Tga ReadTga(const std::string& path) {
    const Bytes bytes = ReadFileBytes(path);
    Tga tga{U16At(bytes, 12), U16At(bytes, 14), std::string(bytes.begin() + 18, bytes.begin() + 18 + bytes[0]), {}};
    std::size_t at = 18 + bytes[0];
    while (tga.Pixels.size() < static_cast<std::size_t>(tga.Width * tga.Height)) {
        const std::uint8_t header = bytes.at(at++);
        const int count = (header & 0x7F) + 1;
        for (int i = 0; i < count; ++i) {
            tga.Pixels.push_back(U32At(bytes, at));
            if (!(header & 0x80)) at += 4;
        }
        if (header & 0x80) at += 4;
    }
    return tga;
}

// The pixels of a PNG as bytes B, G, R, A, top row first, through libpng's own reader; empty
// when libpng cannot read it.
inline Bytes DecodePngBgra(const Bytes& file, int& width, int& height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) return {};
    image.format = PNG_FORMAT_BGRA;
    Bytes pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {};
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    return pixels;
}
inline Bytes ReadPngBgra(const std::string& path, int& width, int& height) {
    return DecodePngBgra(ReadFileBytes(path), width, height);
}

}  // namespace qvatest
