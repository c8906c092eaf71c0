#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// What one input of the commands target is: kCommandOptionBytes bytes that choose the command
// and its options (commands_fuzzer.cpp reads them field by field), then an archive file.
namespace qvafuzz {

inline constexpr std::size_t kCommandOptionBytes = 8;

// The command, chosen by the first byte modulo kCommandKinds. The cheap outputs take most of
// the values, so that most runs write BMP, TGA and PNG files and few encode animations.
enum class TCommandKind : std::uint8_t {
    Export = 0,            // 0 to 4: one file per frame
    ExportWithData = 5,    // 5 and 6: the same, kept back and put in place with the data file
    Sheet = 7,             // 7 to 9: the frames on sprite sheets
    CompositeSheet = 10,   // the composite rows of two layers on sprite sheets
    PerLayer = 11,         // 11 and 12: each layer's entries as files of their own
    Stacked = 13,          // 13 and 14: the layers stacked, a BMP per row
    Animation = 15,        // the frames of one image as an animation
};
inline constexpr std::uint8_t kCommandKinds = 16;

inline TCommandKind CommandOf(std::uint8_t byte) {
    const std::uint8_t value = byte % kCommandKinds;
    if (value < 5) return TCommandKind::Export;
    if (value < 7) return TCommandKind::ExportWithData;
    if (value < 10) return TCommandKind::Sheet;
    if (value < 11) return TCommandKind::CompositeSheet;
    if (value < 13) return TCommandKind::PerLayer;
    if (value < 15) return TCommandKind::Stacked;
    return TCommandKind::Animation;
}

// An input for `command` with the other option bytes `options` (missing ones are 0).
inline std::vector<std::uint8_t> CommandInputBytes(TCommandKind command, std::span<const std::uint8_t> options,
                                                   std::span<const std::uint8_t> archive) {
    std::vector<std::uint8_t> bytes(kCommandOptionBytes, 0);
    bytes[0] = static_cast<std::uint8_t>(command);
    for (std::size_t i = 0; i < options.size() && i + 1 < kCommandOptionBytes; ++i) bytes[i + 1] = options[i];
    bytes.insert(bytes.end(), archive.begin(), archive.end());
    return bytes;
}

}  // namespace qvafuzz
