#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qva {

// File names on Linux are bytes: mostly UTF-8 text, but not always. A name that is not UTF-8
// cannot go into JSON or onto a screen as it is; its escaped form is text that gives the bytes
// back: the UTF-8 characters as they are, a backslash as "\\", and every byte that is no part
// of a UTF-8 character as "\x" and two lower-case hex digits ("\xff\xfe.qva").

// Whether the bytes are UTF-8 text: no overlong forms, surrogates or code points past U+10FFFF.
bool IsUtf8(std::string_view bytes);

std::string EscapedName(std::string_view bytes);

// The bytes whose escaped form `text` is; none when `text` holds a backslash that starts no
// escape.
std::optional<std::string> UnescapedName(std::string_view text);

// The name as text to show: itself when it is UTF-8, its escaped form when not.
std::string ShownName(std::string_view bytes);

}  // namespace qva
