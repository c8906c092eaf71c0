#include "decode/pixel_rows.h"

#include <cstring>

#include "archive/byte_order.h"
#include "archive/formats.h"
#include "decode/pixel.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qva {
namespace {

void StorePixel32(std::uint8_t* out, std::uint32_t value) { std::memcpy(out, &value, sizeof value); }

// Applies drawPixel(index, word) to the RGB565 word of each pixel of a row.
template <typename DrawPixel>
void DrawEachPixel(std::uint8_t* row, std::size_t first, std::size_t count, DrawPixel drawPixel) {
    for (std::size_t i = first; i < count; ++i) {
        std::uint16_t word;
        std::memcpy(&word, row + 2 * i, sizeof word);
        drawPixel(i, word);
        std::memcpy(row + 2 * i, &word, sizeof word);
    }
}

#if defined(__SSE2__)

constexpr std::size_t kLanes = 8;

// The tint's divisions by 15, 31 and 63 as the high half of a 16-bit product, for products of
// two channels: n / d == (n * m) >> (16 + extra) for every n up to d * d.
constexpr std::uint16_t kDivide15 = 4370;
constexpr std::uint16_t kDivide31 = 2115;
constexpr std::uint16_t kDivide63 = 4162;  // then 2 more bits of shift

constexpr bool DividesExactly(unsigned divisor, unsigned multiplier, unsigned extraShift) {
    for (unsigned n = 0; n <= divisor * divisor; ++n) {
        if (((n * multiplier) >> (16 + extraShift)) != n / divisor) return false;
    }
    return true;
}
static_assert(DividesExactly(15, kDivide15, 0));
static_assert(DividesExactly(31, kDivide31, 0));
static_assert(DividesExactly(63, kDivide63, 2));

__m128i Load8Words(const std::uint16_t* words) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(words));
}
__m128i Load8Words(const std::uint8_t* bytes) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes)); }
void Store8Words(std::uint8_t* out, __m128i words) { _mm_storeu_si128(reinterpret_cast<__m128i*>(out), words); }

// Eight alpha bytes, each in a 16-bit lane: as they are, and shifted into the high byte.
__m128i Load8Alpha(const std::uint8_t* alpha) {
    return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(alpha)), _mm_setzero_si128());
}
__m128i Load8AlphaHigh(const std::uint8_t* alpha) {
    return _mm_unpacklo_epi8(_mm_setzero_si128(), _mm_loadl_epi64(reinterpret_cast<const __m128i*>(alpha)));
}

__m128i Mask16(int mask) { return _mm_set1_epi16(static_cast<short>(mask)); }

// A 32-bit pixel is the 16-bit lanes "blue | green << 8" and "red | alpha << 8" side by side.
void Store8Pixels32(std::uint8_t* out, __m128i blueGreen, __m128i redAlpha) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi16(blueGreen, redAlpha));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm_unpackhi_epi16(blueGreen, redAlpha));
}

__m128i BlueGreenOf4444(__m128i c) {
    return _mm_or_si128(_mm_and_si128(_mm_slli_epi16(c, 4), Mask16(0x00F0)),
                        _mm_and_si128(_mm_slli_epi16(c, 8), Mask16(0xF000)));
}
__m128i RedOf4444(__m128i c) { return _mm_and_si128(_mm_srli_epi16(c, 4), Mask16(0x00F0)); }
__m128i BlueGreenOf565(__m128i c) {
    return _mm_or_si128(_mm_and_si128(_mm_slli_epi16(c, 3), Mask16(0x00F8)),
                        _mm_and_si128(_mm_slli_epi16(c, 5), Mask16(0xFC00)));
}
__m128i RedOf565(__m128i c) { return _mm_and_si128(_mm_srli_epi16(c, 8), Mask16(0x00F8)); }

// The three channels of eight pixels, each in its own 16-bit lanes.
struct Channels {
    __m128i Red;
    __m128i Green;
    __m128i Blue;
};

Channels ChannelsOf4444(__m128i c) {
    return {_mm_and_si128(_mm_srli_epi16(c, 8), Mask16(15)), _mm_and_si128(_mm_srli_epi16(c, 4), Mask16(15)),
            _mm_and_si128(c, Mask16(15))};
}
Channels ChannelsOf565(__m128i c) {
    return {_mm_srli_epi16(c, 11), _mm_and_si128(_mm_srli_epi16(c, 5), Mask16(63)), _mm_and_si128(c, Mask16(31))};
}

__m128i Pack565(const Channels& c) {
    return _mm_or_si128(_mm_or_si128(_mm_slli_epi16(c.Red, 11), _mm_slli_epi16(c.Green, 5)), c.Blue);
}

// TintArgb4444's channels (for a tint other than 0): channel * tint channel / 15.
struct Tint4444 {
    explicit Tint4444(std::uint16_t tint)
        : Red(Mask16(tint >> 12)), Green(Mask16((tint >> 7) & 15)), Blue(Mask16((tint >> 1) & 15)) {}
    Channels Apply(const Channels& c) const {
        const __m128i divide = Mask16(kDivide15);
        return {_mm_mulhi_epu16(_mm_mullo_epi16(c.Red, Red), divide),
                _mm_mulhi_epu16(_mm_mullo_epi16(c.Green, Green), divide),
                _mm_mulhi_epu16(_mm_mullo_epi16(c.Blue, Blue), divide)};
    }
    __m128i Red, Green, Blue;
};

// TintRgb565's channels: red and blue times the tint's over 31, green over 63; a tint of 0
// makes every channel 0, as TintRgb565 does.
struct Tint565 {
    explicit Tint565(std::uint16_t tint)
        : Red(Mask16(tint >> 11)), Green(Mask16((tint >> 5) & 63)), Blue(Mask16(tint & 31)) {}
    Channels Apply(const Channels& c) const {
        const __m128i divide31 = Mask16(kDivide31);
        return {_mm_mulhi_epu16(_mm_mullo_epi16(c.Red, Red), divide31),
                _mm_srli_epi16(_mm_mulhi_epu16(_mm_mullo_epi16(c.Green, Green), Mask16(kDivide63)), 2),
                _mm_mulhi_epu16(_mm_mullo_epi16(c.Blue, Blue), divide31)};
    }
    __m128i Red, Green, Blue;
};

// ARGB4444 channels expanded to RGB565 positions: red and blue doubled, green times four.
Channels Expand4444(const Channels& c) {
    return {_mm_slli_epi16(c.Red, 1), _mm_slli_epi16(c.Green, 2), _mm_slli_epi16(c.Blue, 1)};
}

// (D * (2^shift - a) + S * a) >> shift per channel: the mix of pixel.h, whose sums fit 16 bits.
template <int Shift>
__m128i Mix(const Channels& source, __m128i destination, __m128i alpha) {
    const Channels d = ChannelsOf565(destination);
    const __m128i rest = _mm_sub_epi16(Mask16(1 << Shift), alpha);
    auto channel = [&](__m128i s, __m128i dc) {
        return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(dc, rest), _mm_mullo_epi16(s, alpha)), Shift);
    };
    return Pack565({channel(source.Red, d.Red), channel(source.Green, d.Green), channel(source.Blue, d.Blue)});
}

__m128i Select(__m128i mask, __m128i whereSet, __m128i elsewhere) {
    return _mm_or_si128(_mm_and_si128(mask, whereSet), _mm_andnot_si128(mask, elsewhere));
}

// Eight pixels of BlendArgb4444 or BlendArgb4444Alpha8: full alpha stores the expanded source,
// anything less mixes (an alpha of 0 mixes to the destination itself).
template <int Shift>
__m128i Blend4444(const Channels& source, __m128i destination, __m128i alpha) {
    const Channels expanded = Expand4444(source);
    const __m128i opaque = _mm_cmpeq_epi16(alpha, Mask16((1 << Shift) - 1));
    return Select(opaque, Pack565(expanded), Mix<Shift>(expanded, destination, alpha));
}

#endif  // __SSE2__

// Word i of a row of words, or of a row of little-endian words still in their stored bytes.
std::uint16_t WordAt(const std::uint16_t* words, std::size_t i) { return words[i]; }
std::uint16_t WordAt(const std::uint8_t* bytes, std::size_t i) { return LoadU16(bytes + 2 * i); }
// The same row advanced by i words.
const std::uint16_t* WordsFrom(const std::uint16_t* words, std::size_t i) { return words + i; }
const std::uint8_t* WordsFrom(const std::uint8_t* bytes, std::size_t i) { return bytes + 2 * i; }

template <typename Words>
void WidenArgb4444(Words colours, std::uint8_t* out, std::size_t count) {
    std::size_t i = 0;
#if defined(__SSE2__)
    for (; i + kLanes <= count; i += kLanes) {
        const __m128i c = Load8Words(WordsFrom(colours, i));
        const __m128i alpha = _mm_and_si128(c, Mask16(0xF000));
        Store8Pixels32(out + 4 * i, BlueGreenOf4444(c), _mm_or_si128(RedOf4444(c), alpha));
    }
#endif
    for (; i < count; ++i) {
        const std::uint16_t c = WordAt(colours, i);
        StorePixel32(out + 4 * i, ((c & 0xF000u) << 16) | Rgb4ToPixel32(c));
    }
}

template <typename Words>
void WidenRgb565Opaque(Words colours, std::uint8_t* out, std::size_t count) {
    std::size_t i = 0;
#if defined(__SSE2__)
    for (; i + kLanes <= count; i += kLanes) {
        const __m128i c = Load8Words(WordsFrom(colours, i));
        Store8Pixels32(out + 4 * i, BlueGreenOf565(c), _mm_or_si128(RedOf565(c), Mask16(0xFF00)));
    }
#endif
    for (; i < count; ++i) StorePixel32(out + 4 * i, 0xFF000000u | Rgb565ToPixel32(WordAt(colours, i)));
}

// The red, green and blue bytes of a 32-bit pixel from either stored word layout.
struct Argb4444Colour {
#if defined(__SSE2__)
    static __m128i BlueGreen(__m128i c) { return BlueGreenOf4444(c); }
    static __m128i Red(__m128i c) { return RedOf4444(c); }
#endif
    static std::uint32_t Rgb(std::uint16_t c) { return Rgb4ToPixel32(c); }
};
struct Rgb565Colour {
#if defined(__SSE2__)
    static __m128i BlueGreen(__m128i c) { return BlueGreenOf565(c); }
    static __m128i Red(__m128i c) { return RedOf565(c); }
#endif
    static std::uint32_t Rgb(std::uint16_t c) { return Rgb565ToPixel32(c); }
};

// Colour words widened to 32-bit pixels whose alpha comes from a separate plane.
template <typename Colour>
void WidenWithAlpha8(const std::uint16_t* colours, const std::uint8_t* alpha, std::uint8_t* out,
                     std::size_t count) {
    std::size_t i = 0;
#if defined(__SSE2__)
    for (; i + kLanes <= count; i += kLanes) {
        const __m128i c = Load8Words(colours + i);
        Store8Pixels32(out + 4 * i, Colour::BlueGreen(c), _mm_or_si128(Colour::Red(c), Load8AlphaHigh(alpha + i)));
    }
#endif
    for (; i < count; ++i) StorePixel32(out + 4 * i, Alpha8ToPixel32(alpha[i]) | Colour::Rgb(colours[i]));
}

}  // namespace

void WidenRowArgb4444(const std::uint16_t* colours, std::uint8_t* out, std::size_t count) {
    WidenArgb4444(colours, out, count);
}
void WidenRowArgb4444(const std::uint8_t* storedWords, std::uint8_t* out, std::size_t count) {
    WidenArgb4444(storedWords, out, count);
}

void WidenRowArgb4444Alpha8(const std::uint16_t* colours, const std::uint8_t* alpha, std::uint8_t* out,
                            std::size_t count) {
    WidenWithAlpha8<Argb4444Colour>(colours, alpha, out, count);
}

void WidenRowRgb565Alpha8(const std::uint16_t* colours, const std::uint8_t* alpha, std::uint8_t* out,
                          std::size_t count) {
    WidenWithAlpha8<Rgb565Colour>(colours, alpha, out, count);
}

void WidenRowRgb565Opaque(const std::uint16_t* colours, std::uint8_t* out, std::size_t count) {
    WidenRgb565Opaque(colours, out, count);
}
void WidenRowRgb565Opaque(const std::uint8_t* storedWords, std::uint8_t* out, std::size_t count) {
    WidenRgb565Opaque(storedWords, out, count);
}

void BlendRowArgb4444(const std::uint16_t* colours, std::uint8_t* row, std::size_t count, std::uint16_t tint) {
    // A black tint makes every pixel fully transparent.
    if (tint == 0) return;
    std::size_t i = 0;
#if defined(__SSE2__)
    const Tint4444 tinted(tint);
    for (; i + kLanes <= count; i += kLanes) {
        const __m128i c = Load8Words(colours + i);
        const Channels source = tint == 0xFFFF ? ChannelsOf4444(c) : tinted.Apply(ChannelsOf4444(c));
        Store8Words(row + 2 * i, Blend4444<4>(source, Load8Words(row + 2 * i), _mm_srli_epi16(c, 12)));
    }
#endif
    DrawEachPixel(row, i, count,
                  [&](std::size_t k, std::uint16_t& word) { BlendArgb4444(TintArgb4444(tint, colours[k]), word); });
}

void BlendRowArgb4444Alpha8(const std::uint16_t* colours, const std::uint8_t* alpha, std::uint8_t* row,
                            std::size_t count, std::uint16_t tint) {
    std::size_t i = 0;
#if defined(__SSE2__)
    // A black tint gives black; its multipliers, all 0, give that too.
    const Tint4444 tinted(tint);
    for (; i + kLanes <= count; i += kLanes) {
        const __m128i c = Load8Words(colours + i);
        const Channels source = tint == 0xFFFF ? ChannelsOf4444(c) : tinted.Apply(ChannelsOf4444(c));
        Store8Words(row + 2 * i, Blend4444<8>(source, Load8Words(row + 2 * i), Load8Alpha(alpha + i)));
    }
#endif
    DrawEachPixel(row, i, count, [&](std::size_t k, std::uint16_t& word) {
        BlendArgb4444Alpha8(alpha[k], TintArgb4444(tint, colours[k]), word);
    });
}

void BlendRowRgb565Alpha8(const std::uint16_t* colours, const std::uint8_t* alpha, std::uint8_t* row,
                          std::size_t count, std::uint16_t tint) {
    std::size_t i = 0;
#if defined(__SSE2__)
    const Tint565 tinted(tint);
    for (; i + kLanes <= count; i += kLanes) {
        const __m128i c = Load8Words(colours + i);
        const Channels source = tint == 0xFFFF ? ChannelsOf565(c) : tinted.Apply(ChannelsOf565(c));
        const __m128i a = Load8Alpha(alpha + i);
        const __m128i opaque = _mm_cmpeq_epi16(a, Mask16(255));
        Store8Words(row + 2 * i, Select(opaque, Pack565(source), Mix<8>(source, Load8Words(row + 2 * i), a)));
    }
#endif
    DrawEachPixel(row, i, count, [&](std::size_t k, std::uint16_t& word) {
        BlendRgb565Alpha8(alpha[k], TintRgb565(tint, colours[k]), word);
    });
}

void DrawRowRgb565Keyed(const std::uint16_t* colours, std::uint8_t* row, std::size_t count, std::uint16_t tint) {
    std::size_t i = 0;
#if defined(__SSE2__)
    const Tint565 tinted(tint);
    for (; i + kLanes <= count; i += kLanes) {
        const __m128i c = Load8Words(colours + i);
        const __m128i source = tint == 0xFFFF ? c : Pack565(tinted.Apply(ChannelsOf565(c)));
        const __m128i keyed = _mm_cmpeq_epi16(c, Mask16(kColorKeyRgb565));
        Store8Words(row + 2 * i, Select(keyed, Load8Words(row + 2 * i), source));
    }
#endif
    DrawEachPixel(row, i, count, [&](std::size_t k, std::uint16_t& word) {
        if (colours[k] != kColorKeyRgb565) word = TintRgb565(tint, colours[k]);
    });
}

}  // namespace qva
