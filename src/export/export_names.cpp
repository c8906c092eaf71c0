#include "export/export_names.h"

#include <cctype>
#include <filesystem>

namespace qva {

namespace {

// Decimal, zero-padded on the left to at least `digits` digits, never cut.
std::string Padded(std::int32_t value, int digits) {
    // Widened first because negating the lowest 32-bit value would overflow. The sign is added
    // after padding and is not counted in the width: -5 with three digits gives -005.
    const std::int64_t wide = value;
    std::string text = std::to_string(wide < 0 ? -wide : wide);
    if (static_cast<int>(text.size()) < digits) text.insert(0, static_cast<std::size_t>(digits) - text.size(), '0');
    return wide < 0 ? "-" + text : text;
}

// Appends without looking at how the name ends, unlike the overload that takes the extension as
// text.
std::string WithExtension(std::string name, TImageFileType type) {
    name += '.';
    name += FileExtension(type);
    return name;
}

}  // namespace

std::string_view FileExtension(TImageFileType type) {
    switch (type) {
        case TImageFileType::Bmp: return "bmp";
        case TImageFileType::Tga: return "tga";
        case TImageFileType::Png: return "png";
    }
    // Reached just for a value outside the enumeration; a name built from it would end in a bare
    // dot.
    return "";
}

// Starting at 1 gives zero its one digit. For 100 the loop runs twice (100, 10, 1) and the result
// is 3.
int Digits(std::int64_t n) {
    int digits = 1;
    for (; n >= 10; n /= 10) ++digits;
    return digits;
}

// The width comes from the count, not the highest index, so 10 frames are numbered 00 to 09. Image
// 7 of 120, frame 3 of 10, prefix a, as PNG: a_007_03.png.
std::string ImageExportFileName(std::string_view prefix, std::int64_t imageCount, std::int32_t image,
                                std::int64_t frameCount, std::int32_t frame, TImageFileType type) {
    return WithExtension(std::string(prefix) + "_" + Padded(image, Digits(imageCount)) + "_" +
                             Padded(frame, Digits(frameCount)),
                         type);
}

// No image count is taken, so the same frame is named a_7_03.png here.
std::string FrameExportFileName(std::string_view prefix, std::int32_t image, std::int64_t frameCount,
                                std::int32_t frame, TImageFileType type) {
    return WithExtension(std::string(prefix) + "_" + std::to_string(image) + "_" + Padded(frame, Digits(frameCount)),
                         type);
}

std::string CompositeFileName(std::string_view stem, std::int64_t rowCount, std::int32_t row, TImageFileType type) {
    return WithExtension(std::string(stem) + "_" + Padded(row, Digits(rowCount)), type);
}

std::string SheetFrameName(std::int64_t imageCount, std::int32_t image, std::int64_t frameCount, std::int32_t frame) {
    return Padded(image, Digits(imageCount)) + "_" + Padded(frame, Digits(frameCount));
}

std::string SheetRowName(std::int64_t rowCount, std::int32_t row) { return Padded(row, Digits(rowCount)); }

// The name goes between the quotes as it is, with nothing escaped.
std::string TgaImageId(std::string_view name, std::int32_t image, std::int32_t frame, std::int32_t x,
                       std::int32_t y, std::int32_t width, std::int32_t height) {
    std::string id = "\"";
    id += name;
    id += "\" I:" + std::to_string(image) + " F:" + std::to_string(frame) + " X:" + std::to_string(x) +
          " Y:" + std::to_string(y) + " W:" + std::to_string(width) + " H:" + std::to_string(height) + " ";
    return id;
}

std::string SavingStatusText(TImageFileType type, std::string_view fileName) {
    std::string text = type == TImageFileType::Bmp ? "保存位图：" : type == TImageFileType::Tga ? "保存TGA图形：" : "保存PNG图形：";
    text += fileName;
    return text;
}

std::string SavingPictureStatusText(std::string_view fileName) { return "保存" + std::string(fileName); }

std::string FilesWrittenStatusText(std::size_t count, std::string_view folder) {
    return "已保存 " + std::to_string(count) + " 个文件到 " + std::string(folder);
}

// The dot is part of the comparison, so mypng with extension png becomes mypng.png. A path that
// already matches keeps its own case: a.PNG is returned unchanged.
std::string WithExtension(std::string_view path, std::string_view extension) {
    const std::string ending = "." + std::string(extension);
    const auto lower = [](std::string_view text) {
        std::string lowered(text);
        // The cast to unsigned char is needed because tolower is undefined for negative values,
        // which bytes of non-ASCII names can be where char is signed.
        for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return lowered;
    };
    // The size test must come first: for a path shorter than the ending, the subtraction would
    // wrap and substr would throw.
    if (path.size() >= ending.size() && lower(path.substr(path.size() - ending.size())) == lower(ending)) {
        return std::string(path);
    }
    return std::string(path) + ending;
}

// The extension is given without its dot and is appended unconditionally: image 7 of 120 with
// prefix a and extension gif gives a_007.gif.
std::string AnimationFileName(std::string_view prefix, std::int64_t imageCount, std::int32_t image,
                              std::string_view extension) {
    return std::string(prefix) + "_" + Padded(image, Digits(imageCount)) + "." + std::string(extension);
}

namespace {

std::filesystem::path AbsoluteNormal(const std::string& path) {
    return std::filesystem::absolute(std::filesystem::path(path)).lexically_normal();
}

// The first folder below the root: "data" of /data/sprites/walk.qva.
std::filesystem::path TopFolder(const std::filesystem::path& absolute) {
    const std::filesystem::path relative = absolute.relative_path();
    return relative.empty() ? std::filesystem::path() : *relative.begin();
}

}  // namespace

std::string PathFromFolderOf(const std::string& path, const std::string& fromFile) {
    const std::filesystem::path target = AbsoluteNormal(path);
    const std::filesystem::path folder = AbsoluteNormal(fromFile).parent_path();
    if (TopFolder(target) != TopFolder(folder) || TopFolder(folder).empty()) return target.generic_string();
    return target.lexically_relative(folder).generic_string();
}

}  // namespace qva
