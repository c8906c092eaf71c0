#include "archive/name_bytes.h"

#include <cstddef>
#include <cstdint>

namespace qva {

namespace {

// The length of the UTF-8 character at the start of `bytes`, or 0 when none starts there. The
// second byte's range depends on the first so that overlong forms, surrogates and code points
// past U+10FFFF are refused (the well-formed sequences of the Unicode standard).
std::size_t CharacterLength(std::string_view bytes) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
    const std::uint8_t first = byte(0);
    if (first < 0x80) return 1;
    std::size_t length = 0;
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xBF;
    if (first >= 0xC2 && first <= 0xDF) {
        length = 2;
    } else if (first >= 0xE0 && first <= 0xEF) {
        length = 3;
        if (first == 0xE0) low = 0xA0;
        if (first == 0xED) high = 0x9F;
    } else if (first >= 0xF0 && first <= 0xF4) {
        length = 4;
        if (first == 0xF0) low = 0x90;
        if (first == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (bytes.size() < length || byte(1) < low || byte(1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
    }
    return length;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

bool IsUtf8(std::string_view bytes) {
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t length = CharacterLength(bytes.substr(at));
        if (length == 0) return false;
        at += length;
    }
    return true;
}

std::string EscapedName(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size());
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t length = CharacterLength(bytes.substr(at));
        if (length == 0) {
            const auto byte = static_cast<std::uint8_t>(bytes[at]);
            text += {'\\', 'x', kHex[byte >> 4], kHex[byte & 0xF]};
            ++at;
        } else {
            if (bytes[at] == '\\') text += '\\';
            text.append(bytes.substr(at, length));
            at += length;
        }
    }
    return text;
}

std::optional<std::string> UnescapedName(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] != '\\') {
            bytes += text[at];
        } else if (text.substr(at, 2) == "\\\\") {
            bytes += '\\';
            ++at;
        } else if (text.size() - at >= 4 && text[at + 1] == 'x' && HexDigit(text[at + 2]) >= 0 &&
                   HexDigit(text[at + 3]) >= 0) {
            bytes += static_cast<char>(HexDigit(text[at + 2]) * 16 + HexDigit(text[at + 3]));
            at += 3;
        } else {
            return std::nullopt;
        }
    }
    return bytes;
}

std::string ShownName(std::string_view bytes) { return IsUtf8(bytes) ? std::string(bytes) : EscapedName(bytes); }

}  // namespace qva
