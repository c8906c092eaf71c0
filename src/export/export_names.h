#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qva {

// The kinds of picture file the exports write.
enum class TImageFileType { Bmp, Tga, Png };

// "bmp", "tga" or "png".
std::string_view FileExtension(TImageFileType type);

// Number of characters of n >= 0 written in decimal: 1 for 0..9, 2 for 10..99, ...
int Digits(std::int64_t n);

// Image export: "<prefix>_<image>_<frame>.<ext>", the image padded with zeros to
// Digits(imageCount), the frame to Digits(frameCount).
std::string ImageExportFileName(std::string_view prefix, std::int64_t imageCount, std::int32_t image,
                                std::int64_t frameCount, std::int32_t frame, TImageFileType type);

// Frame export: "<prefix>_<image>_<frame>.<ext>", the image unpadded, the frame padded to
// Digits(frameCount).
std::string FrameExportFileName(std::string_view prefix, std::int32_t image, std::int64_t frameCount,
                                std::int32_t frame, TImageFileType type);

// Composite export: "<stem>_<row>.<ext>", the row padded to Digits(rowCount).
std::string CompositeFileName(std::string_view stem, std::int64_t rowCount, std::int32_t row,
                              TImageFileType type);

// A frame's name on a sprite sheet: "<image>_<frame>", padded as ImageExportFileName pads them.
std::string SheetFrameName(std::int64_t imageCount, std::int32_t image, std::int64_t frameCount, std::int32_t frame);

// A composite row's name on a sprite sheet: "<row>", padded to Digits(rowCount).
std::string SheetRowName(std::int64_t rowCount, std::int32_t row);

// The TGA image-ID text: "\"<name>\" I:<image> F:<frame> X:<x> Y:<y> W:<width> H:<height> ",
// all numbers signed decimal, ending in one blank.
std::string TgaImageId(std::string_view name, std::int32_t image, std::int32_t frame, std::int32_t x,
                       std::int32_t y, std::int32_t width, std::int32_t height);

// The status text shown while a file is written: "保存位图：<file>" for BMP, "保存TGA图形：<file>"
// for TGA, "保存PNG图形：<file>" for PNG.
std::string SavingStatusText(TImageFileType type, std::string_view fileName);

// The status text shown while a sprite sheet or an animation is made: "保存<file>".
std::string SavingPictureStatusText(std::string_view fileName);

// The status text once an export has ended: "已保存 <count> 个文件到 <folder>".
std::string FilesWrittenStatusText(std::size_t count, std::string_view folder);

// `path` with "." and `extension` added, unless it ends with them already (in any case).
std::string WithExtension(std::string_view path, std::string_view extension);

// How a file at `fromFile` (a JSON or project file) names the file at `path`: relative to its
// folder, so that the two can move together, or absolute when they share no folder below the
// root (/data and /home), where the relative path would only climb to the root and back.
std::string PathFromFolderOf(const std::string& path, const std::string& fromFile);

// An image's animation: "<prefix>_<image>.<extension>", the image padded to Digits(imageCount).
std::string AnimationFileName(std::string_view prefix, std::int64_t imageCount, std::int32_t image,
                              std::string_view extension);

}  // namespace qva
