#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace qva {

// The JSON files and listings the tools write: keys in the order they were set, one space of
// indent, a line end at the end. Texts that are not UTF-8 (file names may not be) have such
// bytes replaced by U+FFFD rather than being refused.
std::string JsonText(const nlohmann::ordered_json& json);

}  // namespace qva
