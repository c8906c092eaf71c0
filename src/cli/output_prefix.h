#pragma once

#include <span>
#include <string>
#include <string_view>

namespace qva::cli {

// Whether the prefix names a folder: it ends in '/'.
bool NamesFolder(std::string_view prefix);

// The start of the names of the files made from `archivePath`: `prefix` itself, or, when it
// names a folder, that folder (made when missing) and the archive's file name without its
// extension: "out/" and "data/walk.qva" give "out/walk". Throws TCliError when the folder
// cannot be made.
std::string OutputPrefix(const std::string& prefix, const std::string& archivePath);

// Throws a usage TCliError when the files of several archives would meet: they need a folder
// prefix, and archives of different names.
void CheckOutputsApart(std::span<const std::string> archives, std::string_view prefix);

// Throws a usage TCliError when `output` is the same file (device and inode) as one of `inputs`,
// which writing it would replace. A symbolic link under `output` is replaced itself, its
// target untouched, so the name is compared as it stands.
void CheckOutputIsNoInput(const std::string& output, std::span<const std::string> inputs);

}  // namespace qva::cli
