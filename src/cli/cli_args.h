#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "cli/index_list.h"
#include "export/export_frame.h"
#include "export/export_names.h"

namespace qva::cli {

enum class TCliCommand { Help, Version, Info, Images, Frames, Export };

struct TExportRequest {
    TImageFileType Type = TImageFileType::Bmp;
    std::optional<TIndexList> Images;  // all images when absent
    std::optional<TIndexList> Frames;  // a frame export of one image when present
    TExportColors Colors;
    unsigned Jobs = 0;  // 0: one per core
    bool Quiet = false;
    std::string Prefix;
};

struct TCliRequest {
    TCliCommand Command = TCliCommand::Help;
    std::string Archive;
    std::int32_t Image = 0;  // of the frames command
    TExportRequest Export;
};

// The arguments after the program name. Throws a usage TCliError for anything it cannot take.
TCliRequest ParseCommandLine(std::span<const std::string_view> args);

// "RRGGBB" or "#RRGGBB", red first as on the web, to a colour value (red in the low byte).
std::uint32_t ParseWebColor(std::string_view text);

}  // namespace qva::cli
