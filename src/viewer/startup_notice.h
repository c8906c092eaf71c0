#pragma once

#include <string>
#include <string_view>

namespace qva {

inline constexpr char kStartupNoticeCaption[] = "KelvoraQVA察看器 - 声明";

// Three empty lines, then the author and the person thanked, each line indented by three tabs
// and its label followed by a tab; lines end in CR LF except the last.
std::string StartupNoticeText(std::string_view author, std::string_view thanks);

}  // namespace qva
