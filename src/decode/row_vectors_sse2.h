#pragma once

// The 128-bit vector operations the row kernels (row_kernels.h) are written in: eight 16-bit
// lanes. Included by pixel_rows.cpp as it is, and by pixel_rows_avx2.cpp inside its AVX2
// region, where the same operations come out VEX-encoded for the kernels' last eight pixels.
// Everything is internal to the file that includes it.

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>

#include "archive/byte_order.h"
#include "archive/formats.h"
#include "decode/block_palette.h"

namespace qva {
namespace {

struct TSse2Words {
    using Words = __m128i;
    using Narrower = void;  // nothing narrower to finish a row with
    static constexpr std::size_t kLanes = 8;

    static Words Load(const std::uint8_t* words) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(words)); }
    // kLanes bytes, each in the low half of its lane.
    static Words LoadBytes(const std::uint8_t* bytes) {
        return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytes)), _mm_setzero_si128());
    }
    static void Store(std::uint8_t* out, Words words) { _mm_storeu_si128(reinterpret_cast<__m128i*>(out), words); }
    // kLanes 32-bit pixels whose low halves are `low` and high halves `high`.
    static void StorePixels(std::uint8_t* out, Words low, Words high) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi16(low, high));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm_unpackhi_epi16(low, high));
    }
    // kLanes 32-bit pixels whose bytes are, in order, the low byte of `first`'s lane, that of
    // `second`'s, the high byte of `first`'s and that of `second`'s.
    static void StoreBytePairs(std::uint8_t* out, Words first, Words second) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(first, second));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm_unpackhi_epi8(first, second));
    }

    static Words Splat(unsigned value) { return _mm_set1_epi16(static_cast<short>(value)); }
    static Words And(Words a, Words b) { return _mm_and_si128(a, b); }
    static Words Or(Words a, Words b) { return _mm_or_si128(a, b); }
    static Words Add(Words a, Words b) { return _mm_add_epi16(a, b); }
    static Words Sub(Words a, Words b) { return _mm_sub_epi16(a, b); }
    static Words MulLow(Words a, Words b) { return _mm_mullo_epi16(a, b); }
    static Words MulHigh(Words a, Words b) { return _mm_mulhi_epu16(a, b); }
    template <int Bits>
    static Words ShiftLeft(Words a) {
        return _mm_slli_epi16(a, Bits);
    }
    template <int Bits>
    static Words ShiftRight(Words a) {
        return _mm_srli_epi16(a, Bits);
    }
    // All bits of a lane where the lanes are equal, none elsewhere.
    static Words Equal(Words a, Words b) { return _mm_cmpeq_epi16(a, b); }
    static Words Select(Words mask, Words whereSet, Words elsewhere) {
        return _mm_or_si128(_mm_and_si128(mask, whereSet), _mm_andnot_si128(mask, elsewhere));
    }
    // All bits in the first `count` lanes, none in the others.
    static Words LanesBelow(std::size_t count) {
        return _mm_cmpgt_epi16(Splat(static_cast<unsigned>(count)), _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7));
    }
    static bool AllZero(Words a) { return _mm_movemask_epi8(_mm_cmpeq_epi8(a, _mm_setzero_si128())) == 0xFFFF; }
    static bool AllOnes(Words a) { return _mm_movemask_epi8(_mm_cmpeq_epi8(a, Splat(0xFFFF))) == 0xFFFF; }

    // kLanes / 4 stored 4 x 4 blocks side by side; Row(y) gives their colour words of row y,
    // one pixel per lane. Each lane tests its own two index bits and picks its palette entry
    // with masks.
    class TBlocks {
    public:
        explicit TBlocks(const std::uint8_t* blocks) {
            const std::uint64_t left = BlockPalette(blocks);
            const std::uint64_t right = BlockPalette(blocks + kBlockBytes);
            for (int k = 0; k < 4; ++k) Entries_[k] = InLanes(left >> (16 * k), right >> (16 * k));
            for (int half = 0; half < 2; ++half) {
                Indices_[half] = InLanes(LoadU16(blocks + 3 + 2 * half), LoadU16(blocks + kBlockBytes + 3 + 2 * half));
            }
        }
        // Replaces each palette entry e by entries(e), lane by lane.
        template <typename Entries>
        void MapEntries(Entries entries) {
            for (Words& entry : Entries_) entry = entries(entry);
        }
        // Row y's indices are the low byte of its pair of rows for even y, the high one for odd.
        Words Row(int y) const {
            const Words lowBit = y % 2 == 0 ? _mm_setr_epi16(1, 4, 16, 64, 1, 4, 16, 64)
                                            : _mm_setr_epi16(1 << 8, 4 << 8, 16 << 8, 64 << 8, 1 << 8, 4 << 8, 16 << 8, 64 << 8);
            const Words highBit = _mm_slli_epi16(lowBit, 1);
            const Words indices = Indices_[y / 2];
            const Words low = Equal(And(indices, lowBit), lowBit);
            const Words high = Equal(And(indices, highBit), highBit);
            return Select(high, Select(low, Entries_[3], Entries_[2]), Select(low, Entries_[1], Entries_[0]));
        }

    private:
        // The low word of `left` in lanes 0-3, of `right` in lanes 4-7.
        static Words InLanes(std::uint64_t left, std::uint64_t right) {
            constexpr std::uint64_t kFourTimes = 0x0001000100010001u;
            return _mm_set_epi64x(static_cast<long long>((right & 0xFFFFu) * kFourTimes),
                                  static_cast<long long>((left & 0xFFFFu) * kFourTimes));
        }

        Words Entries_[4];
        Words Indices_[2];  // rows 0 and 1, rows 2 and 3
    };
};

}  // namespace
}  // namespace qva
