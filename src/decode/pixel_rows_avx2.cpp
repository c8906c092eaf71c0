// The row kernels with 256-bit vectors, for processors that run AVX2; pixel_rows.cpp chooses
// them at run time. Only this file's own functions are compiled for AVX2: every header it
// shares with the rest of the program is included before the target region, so no inline
// function that other files also use comes out with AVX2 instructions.

#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "archive/byte_order.h"
#include "archive/formats.h"
#include "decode/block_palette.h"
#include "decode/blocks_to_rows.h"
#include "decode/pixel.h"
#include "decode/pixel_rows.h"
#include "decode/runs_to_rows.h"

#if defined(__x86_64__) || defined(__i386__)

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

#include "decode/row_kernels.h"
#include "decode/row_vectors_sse2.h"

namespace qva {
namespace {

struct TAvx2Words {
    using Words = __m256i;
    using Narrower = TSse2Words;
    static constexpr std::size_t kLanes = 16;

    static Words Load(const std::uint8_t* words) {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(words));
    }
    static Words LoadBytes(const std::uint8_t* bytes) {
        return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes)));
    }
    static void Store(std::uint8_t* out, Words words) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), words); }
    // Interleaving works within each 128-bit half, so the halves are put in order afterwards.
    static void StorePixels(std::uint8_t* out, Words low, Words high) {
        const __m256i first = _mm256_unpacklo_epi16(low, high);  // pixels 0-3 and 8-11
        const __m256i second = _mm256_unpackhi_epi16(low, high);  // pixels 4-7 and 12-15
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_permute2x128_si256(first, second, 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32), _mm256_permute2x128_si256(first, second, 0x31));
    }
    static void StoreBytePairs(std::uint8_t* out, Words first, Words second) {
        const __m256i low = _mm256_unpacklo_epi8(first, second);  // pixels 0-3 and 8-11
        const __m256i high = _mm256_unpackhi_epi8(first, second);  // pixels 4-7 and 12-15
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_permute2x128_si256(low, high, 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32), _mm256_permute2x128_si256(low, high, 0x31));
    }

    static Words Splat(unsigned value) { return _mm256_set1_epi16(static_cast<short>(value)); }
    static Words And(Words a, Words b) { return _mm256_and_si256(a, b); }
    static Words Or(Words a, Words b) { return _mm256_or_si256(a, b); }
    static Words Add(Words a, Words b) { return _mm256_add_epi16(a, b); }
    static Words Sub(Words a, Words b) { return _mm256_sub_epi16(a, b); }
    static Words MulLow(Words a, Words b) { return _mm256_mullo_epi16(a, b); }
    static Words MulHigh(Words a, Words b) { return _mm256_mulhi_epu16(a, b); }
    template <int Bits>
    static Words ShiftLeft(Words a) {
        return _mm256_slli_epi16(a, Bits);
    }
    template <int Bits>
    static Words ShiftRight(Words a) {
        return _mm256_srli_epi16(a, Bits);
    }
    static Words Equal(Words a, Words b) { return _mm256_cmpeq_epi16(a, b); }
    static Words Select(Words mask, Words whereSet, Words elsewhere) {
        return _mm256_blendv_epi8(elsewhere, whereSet, mask);
    }
    static Words LanesBelow(std::size_t count) {
        return _mm256_cmpgt_epi16(Splat(static_cast<unsigned>(count)),
                                  _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
    }
    static bool AllZero(Words a) { return _mm256_testz_si256(a, a) != 0; }
    static bool AllOnes(Words a) { return _mm256_testc_si256(a, _mm256_set1_epi8(-1)) != 0; }

    // Four stored 4 x 4 blocks side by side; Row(y) gives their colour words of row y, one
    // pixel per lane, each picked from its block's palette by a byte shuffle.
    class TBlocks {
    public:
        explicit TBlocks(const std::uint8_t* blocks) {
            const std::uint8_t* b = blocks;
            Palettes_ = _mm256_set_epi64x(Signed(BlockPalette(b + 3 * kBlockBytes)), Signed(BlockPalette(b + 2 * kBlockBytes)),
                                          Signed(BlockPalette(b + kBlockBytes)), Signed(BlockPalette(b)));
            for (int half = 0; half < 2; ++half) {
                auto pair = [&](int block) { return FourTimes(LoadU16(b + block * kBlockBytes + 3 + 2 * half)); };
                Indices_[half] = _mm256_set_epi64x(pair(3), pair(2), pair(1), pair(0));
            }
        }
        // Replaces each palette entry e by entries(e), lane by lane.
        template <typename Entries>
        void MapEntries(Entries entries) {
            Palettes_ = entries(Palettes_);
        }
        Words Row(int y) const {
            // Lane x of a block moves its two index bits (bits 2x and 2x + 1 of the row's byte of
            // its pair of rows) to the top of the lane, and from there down to 0-3.
            const Words toTop = y % 2 == 0 ? _mm256_setr_epi16(1 << 14, 1 << 12, 1 << 10, 1 << 8, 1 << 14, 1 << 12, 1 << 10, 1 << 8,
                                                               1 << 14, 1 << 12, 1 << 10, 1 << 8, 1 << 14, 1 << 12, 1 << 10, 1 << 8)
                                           : _mm256_setr_epi16(1 << 6, 1 << 4, 1 << 2, 1, 1 << 6, 1 << 4, 1 << 2, 1, 1 << 6,
                                                               1 << 4, 1 << 2, 1, 1 << 6, 1 << 4, 1 << 2, 1);
            const Words index = _mm256_srli_epi16(_mm256_mullo_epi16(Indices_[y / 2], toTop), 14);
            // The shuffle picks bytes within each 128-bit half, which holds the palettes of two
            // blocks: lane x of the half's second block takes bytes 8 + 2 index and 9 + 2 index.
            const Words firstByte = _mm256_setr_epi16(0x0100, 0x0100, 0x0100, 0x0100, 0x0908, 0x0908, 0x0908, 0x0908,
                                                      0x0100, 0x0100, 0x0100, 0x0100, 0x0908, 0x0908, 0x0908, 0x0908);
            const Words control = _mm256_add_epi16(_mm256_mullo_epi16(index, _mm256_set1_epi16(0x0202)), firstByte);
            return _mm256_shuffle_epi8(Palettes_, control);
        }

    private:
        static long long Signed(std::uint64_t value) { return static_cast<long long>(value); }
        static long long FourTimes(std::uint16_t word) { return Signed(word * 0x0001000100010001u); }

        Words Palettes_;    // each block's four entries in its four lanes
        Words Indices_[2];  // rows 0 and 1, rows 2 and 3, in each of a block's lanes
    };
};

}  // namespace

const TPixelRowKernels kAvx2RowKernels = row_kernels::TKernelsOver<TAvx2Words>::Table("AVX2");

}  // namespace qva

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#endif  // x86
