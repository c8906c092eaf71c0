/*
 * Turns archive, image and frame headers into the cell texts of list rows, built afresh on each
 * call with nothing cached. The image and frame builders start a row with its index and append the
 * other columns only once a header is at hand, so a short row means no header. Columns are told
 * apart by position alone, so the order of the appends is the column order.
 */
#include "export/list_texts.h"

#include <cstdio>

namespace qva {
namespace {

std::string Hex(std::uint32_t value, int digits) {
    char text[16];
    // The width is a minimum: with 2 digits, 10 gives "0A" but 0x1A5 gives "1A5", uncut. Eight
    // digits, the most 32 bits need, fit the buffer easily.
    std::snprintf(text, sizeof text, "%0*X", digits, static_cast<unsigned>(value));
    return text;
}

std::string FormatText(std::uint32_t format, TListNumbers numbers) {
    return numbers == TListNumbers::Window ? Hex(format, 2) : std::to_string(format);
}

std::string OffsetText(std::uint32_t offset, TListNumbers numbers) {
    return numbers == TListNumbers::Window ? Hex(offset, 8) : "0x" + Hex(offset, 8);
}

}  // namespace

TRowTexts ArchiveRowTexts(std::int32_t index, const TQvaFile& archive) {
    // The offset is decimal here, whatever style the other lists use.
    return {std::to_string(index), FileNamePart(archive.FileName()), std::to_string(archive.GetImageCount()),
            std::to_string(archive.Header().ImageTableOffset), DirectoryPart(archive.FileName())};
}

TRowTexts ImageRowTexts(TQvaFile& archive, std::int32_t index, TListNumbers numbers) {
    if (index < 0 || index >= archive.GetImageCount()) return {};
    TRowTexts texts{std::to_string(index)};
    const TQvaImageHeader* header = nullptr;
    try {
        header = archive.GetImageHeader(index);
    } catch (const std::exception&) {
        // The index is already in the row, so a failed read still leaves it identifiable.
        return texts;
    }
    if (header == nullptr) return texts;
    texts.push_back(std::to_string(header->Unknown1));
    texts.push_back(FormatText(header->Format, numbers));
    texts.push_back(std::to_string(header->FrameCount));
    texts.push_back(std::to_string(header->Unknown2));
    texts.push_back(OffsetText(archive.GetImageOffset(index), numbers));
    return texts;
}

TRowTexts FrameRowTexts(const TFrameTable& table, std::int32_t index, TListNumbers numbers) {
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
    texts.push_back(OffsetText(table.FrameOffset(index), numbers));
    return texts;
}

}  // namespace qva
