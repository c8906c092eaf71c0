#pragma once

// The 128-bit vector operations the row kernels (row_kernels.h) are written in: eight 16-bit
// lanes. Included by pixel_rows.cpp as it is, and by pixel_rows_avx2.cpp inside its AVX2
// region, where the same operations come out VEX-encoded for the kernels' last eight pixels.
// Everything is internal to the file that includes it.

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>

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
};

}  // namespace
}  // namespace qva
