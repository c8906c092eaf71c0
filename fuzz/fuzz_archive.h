#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "archive/errors.h"
#include "archive/qva_file.h"

namespace qvafuzz {

// Opens the fuzzer's bytes as an archive held in memory; false when they are not one.
inline bool OpenFuzzArchive(qva::TQvaFile& archive, const std::uint8_t* data, std::size_t size) {
    try {
        return archive.Open(qva::MakeMemoryStream(std::vector<std::uint8_t>(data, data + size)), "fuzz.qva");
    } catch (const qva::Error&) {
        return false;
    }
}

}  // namespace qvafuzz
