#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "archive/qva_file.h"

namespace qva {

// The texts of one report-list row: the caption first, then one text per further column.
// Empty for a row outside the list's data.
using TRowTexts = std::vector<std::string>;

// How a row writes format codes and offsets: as the window's lists show them (both in hex
// without a prefix), or for scripts (the format in decimal, offsets in hex after "0x").
enum class TListNumbers { Window, Plain };

// Archive list row `index` for `archive`: index, file name, image count, image-table offset,
// directory.
TRowTexts ArchiveRowTexts(std::int32_t index, const TQvaFile& archive);

// Image list row `index`: index, unknown, format (2 hex digits), frame count, unknown, offset
// (8 hex digits). An empty slot, or a header that cannot be read, gives the index alone; this
// never throws, because the list asks while it paints.
TRowTexts ImageRowTexts(TQvaFile& archive, std::int32_t index, TListNumbers numbers = TListNumbers::Window);

// Frame list row `index` of an image's frame table: index, width, height, centre X, centre Y,
// blocks X, blocks Y, offset (8 hex digits); the index alone for a frame a table that ran short
// did not reach.
TRowTexts FrameRowTexts(const TFrameTable& table, std::int32_t index, TListNumbers numbers = TListNumbers::Window);

}  // namespace qva
