#include "archive/records.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "archive/byte_order.h"

namespace qva {
namespace {

// The fields of one record in stored order, each little-endian, from the record's bytes.
template <std::size_t Size>
class TFieldReader {
public:
    explicit TFieldReader(std::span<const std::uint8_t, Size> bytes) : Bytes_(bytes) {}
    ~TFieldReader() { assert(Next_ == Size && "a record's fields fill it"); }
    TFieldReader(const TFieldReader&) = delete;
    TFieldReader& operator=(const TFieldReader&) = delete;

    std::uint8_t U8() { return *Take(1); }
    std::uint16_t U16() { return LoadU16(Take(2)); }
    std::int16_t I16() { return LoadI16(Take(2)); }
    std::uint32_t U32() { return LoadU32(Take(4)); }
    template <std::size_t N>
    void Bytes(std::array<std::uint8_t, N>& out) {
        std::copy_n(Take(N), N, out.begin());
    }

private:
    // The record's sizes are fixed and asserted, so a field never reaches past its span.
    const std::uint8_t* Take(std::size_t count) {
        assert(count <= Size - Next_);
        const std::uint8_t* field = Bytes_.data() + Next_;
        Next_ += count;
        return field;
    }

    std::span<const std::uint8_t, Size> Bytes_;
    std::size_t Next_ = 0;
};

}  // namespace

TQvaHeader ParseHeader(std::span<const std::uint8_t, TQvaHeader::kSize> bytes) {
    TFieldReader fields(bytes);
    TQvaHeader header;
    fields.Bytes(header.Magic);
    header.Unknown = fields.U32();
    header.ImageTableOffset = fields.U32();
    return header;
}

TQvaImageHeader ParseImageHeader(std::span<const std::uint8_t, TQvaImageHeader::kSize> bytes) {
    TFieldReader fields(bytes);
    TQvaImageHeader header;
    header.Unknown1 = fields.U8();
    header.Format = fields.U8();
    header.FrameCount = fields.U16();
    header.Unknown2 = fields.U16();
    return header;
}

TQvaFrameHeader ParseFrameHeader(std::span<const std::uint8_t, TQvaFrameHeader::kSize> bytes) {
    TFieldReader fields(bytes);
    TQvaFrameHeader header;
    header.Width = fields.I16();
    header.Height = fields.I16();
    header.CenterX = fields.I16();
    header.CenterY = fields.I16();
    header.BlocksX = fields.U8();
    header.BlocksY = fields.U8();
    return header;
}

TQvaTileHeader ParseTileHeader(std::span<const std::uint8_t, TQvaTileHeader::kSize> bytes) {
    TFieldReader fields(bytes);
    TQvaTileHeader header;
    header.Width = fields.U8() + 1;
    header.Height = fields.U8() + 1;
    return header;
}

std::array<std::uint8_t, TQvaImageHeader::kSize> ImageHeaderBytes(const TQvaImageHeader& header) {
    std::array<std::uint8_t, TQvaImageHeader::kSize> bytes{};
    PutU16(PutU16(PutU8(PutU8(bytes.data(), header.Unknown1), header.Format), header.FrameCount), header.Unknown2);
    return bytes;
}

std::array<std::uint8_t, TQvaFrameHeader::kSize> FrameHeaderBytes(const TQvaFrameHeader& header) {
    std::array<std::uint8_t, TQvaFrameHeader::kSize> bytes{};
    std::uint8_t* out = bytes.data();
    for (std::int16_t field : {header.Width, header.Height, header.CenterX, header.CenterY})
        out = PutU16(out, static_cast<std::uint16_t>(field));
    PutU8(PutU8(out, header.BlocksX), header.BlocksY);
    return bytes;
}

// The length is compared first, so memcmp runs only on 16 bytes, the length of kQvaMagic. Text
// that merely starts with the magic gives a longer length and fails, while bytes after the first
// zero are ignored.
bool HasQvaMagic(const TQvaHeader& header) {
    const auto* begin = reinterpret_cast<const char*>(header.Magic.data());
    const auto* end = begin + header.Magic.size();
    const auto* zero = std::find(begin, end, '\0');
    const std::size_t length = static_cast<std::size_t>(zero - begin);
    return length == std::strlen(kQvaMagic) && std::memcmp(begin, kQvaMagic, length) == 0;
}

}  // namespace qva
