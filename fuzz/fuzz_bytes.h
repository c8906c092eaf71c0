#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "archive/byte_order.h"

namespace qvafuzz {

// Hands out the fuzzer's bytes front to back; fields asked for past the end read as zero, so
// that every input, however short, means something.
class FuzzBytes {
public:
    explicit FuzzBytes(std::span<const std::uint8_t> bytes) : Bytes_(bytes) {}

    std::uint8_t U8() {
        if (Bytes_.empty()) return 0;
        const std::uint8_t value = Bytes_.front();
        Bytes_ = Bytes_.subspan(1);
        return value;
    }
    std::uint16_t U16() {
        const std::uint8_t bytes[2] = {U8(), U8()};
        return qva::LoadU16(bytes);
    }
    std::span<const std::uint8_t> Rest() const { return Bytes_; }

private:
    std::span<const std::uint8_t> Bytes_;
};

}  // namespace qvafuzz
