#include "export/list_texts.h"

#include <cstdio>

namespace qva {
namespace {

std::string Hex(std::uint32_t value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, static_cast<unsigned>(value));
    return text;
}

}  // namespace

TRowTexts ArchiveRowTexts(std::int32_t index, const TQvaFile& archive) {
    return {std::to_string(index), FileNamePart(archive.FileName()), std::to_string(archive.GetImageCount()),
            std::to_string(archive.Header().ImageTableOffset), DirectoryPart(archive.FileName())};
}

TRowTexts ImageRowTexts(TQvaFile& archive, std::int32_t index) {
    if (index < 0 || index >= archive.GetImageCount()) return {};
    TRowTexts texts{std::to_string(index)};
    const TQvaImageHeader* header = nullptr;
    try {
        header = archive.GetImageHeader(index);
    } catch (const std::exception&) {
        return texts;
    }
    if (header == nullptr) return texts;
    texts.push_back(std::to_string(header->Unknown1));
    texts.push_back(Hex(header->Format, 2));
    texts.push_back(std::to_string(header->FrameCount));
    texts.push_back(std::to_string(header->Unknown2));
    texts.push_back(Hex(archive.GetImageOffset(index), 8));
    return texts;
}

TRowTexts FrameRowTexts(const TFrameTable& table, std::int32_t index) {
    if (index < 0 || index >= table.FrameCount()) return {};
    TRowTexts texts{std::to_string(index)};
    const TQvaFrameHeader* frame = table.KnownFrameHeader(index);
    if (frame == nullptr) return texts;
    texts.push_back(std::to_string(frame->Width));
    texts.push_back(std::to_string(frame->Height));
    texts.push_back(std::to_string(frame->CenterX));
    texts.push_back(std::to_string(frame->CenterY));
    texts.push_back(std::to_string(frame->BlocksX));
    texts.push_back(std::to_string(frame->BlocksY));
    texts.push_back(Hex(table.FrameOffset(index), 8));
    return texts;
}

}  // namespace qva
