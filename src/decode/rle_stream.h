#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "archive/byte_order.h"

// The run-length loop that the RLE primitives and the renderers' row-band decoding share.
namespace qva {

// A run-length stream read a piece at a time: each Decode goes on where the last one stopped,
// within the run it cut, so decoding a stream in pieces gives what decoding it whole does.
// A control byte below 0x80 repeats one stored value that many times; from 0x80 up, (control -
// 0x80) values follow as they are. `ValueBytes` is the size of one stored value and `Repeat` the
// number of elements each value gives. A run whose bytes do not all lie in the source ends
// the stream.
template <typename Element, std::size_t ValueBytes, std::size_t Repeat>
class TRleStream {
public:
    explicit TRleStream(std::span<const std::uint8_t> source) : Source_(source) {}

    // Writes the next elements from the start of `destination` and returns how many: all of
    // them unless the stream ends first.
    std::size_t Decode(std::span<Element> destination) {
        TBufferSink sink{destination.data()};
        return DecodeTo(destination.size(), sink);
    }

    // Hands the next `count` elements (fewer if the stream ends first) to `sink` piece by piece,
    // in order, and returns how many: sink.Fill(n, value) for n copies of one value, and
    // sink.Copy(values, first, n) for elements first .. first + n - 1 of a literal run whose
    // stored values start at `values` (read them with ValueOf).
    template <typename Sink>
    std::size_t DecodeTo(std::size_t count, Sink& sink) {
        // Walked on a local copy: the sink's byte stores could otherwise be this object's, and
        // the compiler would reload the stream's state from memory after each of them.
        TRleStream walker = *this;
        const std::size_t given = walker.Walk(count, sink);
        *this = walker;
        return given;
    }

    std::span<const std::uint8_t> Source() const { return Source_; }

    // Element `index` of a literal run whose stored values start at `values`.
    static Element ValueOf(const std::uint8_t* values, std::size_t index) {
        return Load(values + index / Repeat * ValueBytes);
    }

private:
    static constexpr unsigned kLiteralFlag = 0x80;

    template <typename Sink>
    std::size_t Walk(std::size_t count, Sink& sink) {
        std::size_t out = 0;
        while (out < count) {
            if (RunDone_ == RunElements_ && !StartNextRun()) break;
            const std::size_t produced = std::min(RunElements_ - RunDone_, count - out);
            if (Literal_) {
                sink.Copy(Values_, RunDone_, produced);
            } else {
                sink.Fill(produced, Load(Values_));
            }
            RunDone_ += produced;
            out += produced;
        }
        return out;
    }

    static Element Load(const std::uint8_t* value) {
        if constexpr (ValueBytes == 1) {
            return *value;
        } else {
            return LoadU16(value);
        }
    }

    // Writes the elements one after another into memory.
    struct TBufferSink {
        Element* Next;
        void Fill(std::size_t count, Element value) { Next = std::fill_n(Next, count, value); }
        void Copy(const std::uint8_t* values, std::size_t first, std::size_t count) {
            if constexpr (Repeat == 1) {
                // Stored values are little-endian elements.
                static_assert(std::endian::native == std::endian::little);
                std::memcpy(Next, values + first * ValueBytes, count * sizeof(Element));
                Next += count;
            } else {
                for (std::size_t i = 0; i < count; ++i) *Next++ = ValueOf(values, first + i);
            }
        }
    };

    bool StartNextRun() {
        if (In_ >= Source_.size()) return false;
        const std::uint8_t control = Source_[In_];
        const bool literal = control >= kLiteralFlag;
        const std::size_t units = literal ? control - kLiteralFlag : control;
        const std::size_t bytes = 1 + (literal ? units : 1) * ValueBytes;
        if (bytes > Source_.size() - In_) {
            In_ = Source_.size();
            return false;
        }
        Values_ = Source_.data() + In_ + 1;
        In_ += bytes;
        Literal_ = literal;
        RunElements_ = units * Repeat;
        RunDone_ = 0;
        return true;
    }

    std::span<const std::uint8_t> Source_;
    std::size_t In_ = 0;  // the next control byte
    const std::uint8_t* Values_ = nullptr;  // the current run's stored values
    bool Literal_ = false;
    std::size_t RunElements_ = 0;
    std::size_t RunDone_ = 0;  // elements of the current run already given
};

using TRle16Stream = TRleStream<std::uint16_t, 2, 1>;
using TRle8Stream = TRleStream<std::uint8_t, 1, 1>;
using TRle8PairsStream = TRleStream<std::uint8_t, 1, 2>;

}  // namespace qva
