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

    // As Decode, where the caller writes the elements of `destination` past those returned
    // afterwards anyway: from a point between runs, byte streams draw each of their runs that
    // lies whole in the source as one fixed group of kLiteralFlag bytes where the destination
    // has room for it, which writes past the run.
    std::size_t DecodeWritingAhead(std::span<Element> destination) {
        std::size_t done = 0;
        if constexpr (ValueBytes == 1 && Repeat == 1) {
            if (BetweenRuns()) done = WholeRunsWritingAhead(destination);
        }
        return done + Decode(destination.subspan(done));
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

    // Hands what is left of the run a previous call cut, or else the next run that is not
    // empty, to `sink` as DecodeTo does, but no more than `count` elements; returns how many.
    // 0 only when the stream has ended (or `count` is 0).
    template <typename Sink>
    std::size_t DecodeRunTo(std::size_t count, Sink& sink) {
        TRleStream walker = *this;
        while (walker.RunDone_ == walker.RunElements_) {
            if (!walker.StartNextRun()) {
                *this = walker;
                return 0;
            }
        }
        const std::size_t given = walker.Walk(std::min(count, walker.RunElements_ - walker.RunDone_), sink);
        *this = walker;
        return given;
    }

    std::span<const std::uint8_t> Source() const { return Source_; }

    // For decoders that take whole runs themselves, with RunAt: whether the stream stands
    // between two runs (no call has cut the last one it gave), where the next run's control byte
    // lies in Source(), and that the runs up to the control byte at `next` were taken whole.
    bool BetweenRuns() const { return RunDone_ == RunElements_; }
    std::size_t NextRun() const { return In_; }
    void TakenUpTo(std::size_t next) { In_ = next; }

    // One run as stored: Units stored values or repeats of one (elements: Units * Repeat),
    // Bytes with its control byte.
    struct TRun {
        std::size_t Units = 0;
        std::size_t Bytes = 0;
        bool Literal = false;
    };
    // The run whose control byte is at `control`, before `end`; Bytes 0 when its bytes do not
    // all lie before `end`.
    static TRun RunAt(const std::uint8_t* control, const std::uint8_t* end) {
        // One object returned on every path, so that it is built where the caller takes it: a
        // copy of it went through the stack, and reading it back stalled on the byte just stored.
        TRun run = RunAt(control);
        if (run.Bytes > static_cast<std::size_t>(end - control)) run = {};
        return run;
    }
    // The same where the source is known to hold the run's bytes.
    static TRun RunAt(const std::uint8_t* control) {
        const unsigned byte = *control;
        const bool literal = byte >= kLiteralFlag;
        const std::size_t units = byte & (kLiteralFlag - 1);
        return {units, 1 + (literal ? units : 1) * ValueBytes, literal};
    }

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

    // Every run is at most kLiteralFlag elements and bytes with its control byte: while more than
    // that lies ahead in the source, the run at `in` lies whole in it with a literal's group of
    // bytes after its control byte, and while the destination has room for a group, the run's
    // elements lie inside it. Walked on locals, as DecodeTo is.
    std::size_t WholeRunsWritingAhead(std::span<Element> destination) {
        constexpr std::ptrdiff_t kGroup = kLiteralFlag;
        const std::uint8_t* const source = Source_.data();
        const std::uint8_t* const end = source + Source_.size();
        const std::uint8_t* in = source + In_;
        Element* const first = destination.data();
        Element* const last = first + destination.size();
        Element* out = first;
        while (end - in > kGroup && last - out >= kGroup) {
            const unsigned control = *in;
            const std::size_t units = control & (kLiteralFlag - 1);
            if (control >= kLiteralFlag) {
                std::memcpy(out, in + 1, kGroup);
                in += 1 + units;
            } else {
                std::memset(out, in[1], kGroup);
                in += 2;
            }
            out += units;
        }
        In_ = static_cast<std::size_t>(in - source);
        return static_cast<std::size_t>(out - first);
    }

    bool StartNextRun() {
        if (In_ >= Source_.size()) return false;
        const TRun run = RunAt(Source_.data() + In_, Source_.data() + Source_.size());
        if (run.Bytes == 0) {
            In_ = Source_.size();
            return false;
        }
        Values_ = Source_.data() + In_ + 1;
        In_ += run.Bytes;
        Literal_ = run.Literal;
        RunElements_ = run.Units * Repeat;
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
