#pragma once

// The row kernels of pixel_rows.h, written once over a set of vector operations V (lanes of
// 16-bit words: Load, Store, StorePixels, StoreBytePairs, Splat, And, Or, Add, Sub, MulLow, MulHigh, ShiftLeft,
// ShiftRight, Equal, Select, AllZero, AllOnes; see row_vectors_sse2.h) and instantiated by each
// instruction set's file inside its own target region. A row is taken V::kLanes pixels at a
// time, then with V::Narrower's lanes, then pixel by pixel with the functions of pixel.h, which
// every lane reproduces exactly. Kernels that can take the end of a row as one group whose
// lanes past the end draw nothing do so where the caller gives them room for a whole group.
//
// The 16-bit kernels look at each group of lanes before blending it: a group whose pixels are
// all transparent is left alone, and one whose pixels are all opaque is stored without reading
// the row. Both give what the blend gives, which stores the source at full alpha and leaves the
// destination at alpha 0.
//
// Only templates live here, internal to the file that includes it: the instantiations of two
// instruction sets never meet.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "archive/formats.h"
#include "decode/block_palette.h"
#include "decode/blocks_to_rows.h"
#include "decode/pixel.h"
#include "decode/pixel_rows.h"
#include "decode/runs_to_rows.h"

namespace qva {

#if defined(__x86_64__) || defined(__i386__)
#define QVA_AVX2_ROW_KERNELS 1
// The AVX2 set (pixel_rows_avx2.cpp), for processors that run it.
extern const TPixelRowKernels kAvx2RowKernels;
#endif

// Inlines everything a function calls into it: compiled inside an instruction set's target
// region, the callees defined outside it are then compiled for that set as part of it, while
// their own out-of-line copies stay baseline code.
#if defined(__GNUC__)
#define QVA_FLATTEN __attribute__((flatten))
#else
#define QVA_FLATTEN
#endif

namespace {

namespace row_kernels {

// Runs kernel.template Step<V>(i) over the row while a whole group of V's lanes fits, then the
// same with each narrower set, then kernel.Pixel(i) for what is left.
template <class V, class Kernel>
std::size_t StepThroughLanes(Kernel& kernel, std::size_t count, std::size_t i) {
    if constexpr (std::is_void_v<V>) {
        return i;
    } else {
        for (; i + V::kLanes <= count; i += V::kLanes) kernel.template Step<V>(i);
        return StepThroughLanes<typename V::Narrower>(kernel, count, i);
    }
}

// The last count - i pixels as one group of the widest lanes that `room` holds, for kernels
// with a Last<V>(i, lanes) step; returns where pixel by pixel drawing goes on.
template <class V, class Kernel>
std::size_t LastGroup(Kernel& kernel, std::size_t i, std::size_t count, std::size_t room) {
    if constexpr (std::is_void_v<V>) {
        return i;
    } else if constexpr (requires { kernel.template Last<V>(i, count); }) {
        if (i + V::kLanes > room) return LastGroup<typename V::Narrower>(kernel, i, count, room);
        kernel.template Last<V>(i, count - i);
        return count;
    } else {
        return i;
    }
}

// `room` (at least `count`) is how many pixels from the row's start the kernel may read, and
// write back as they were, past the `count` it draws.
template <class V, class Kernel>
void RunRow(Kernel kernel, std::size_t count, std::size_t room) {
    std::size_t i = StepThroughLanes<V>(kernel, count, 0);
    if (i < count) i = LastGroup<V>(kernel, i, count, room);
    for (; i < count; ++i) kernel.Pixel(i);
}

inline std::uint16_t WordAt(const std::uint8_t* words, std::size_t i) {
    std::uint16_t word;
    std::memcpy(&word, words + 2 * i, sizeof word);
    return word;
}
inline void StoreWord(std::uint8_t* row, std::size_t i, std::uint16_t word) { std::memcpy(row + 2 * i, &word, sizeof word); }
inline void StorePixel32(std::uint8_t* out, std::size_t i, std::uint32_t pixel) {
    std::memcpy(out + 4 * i, &pixel, sizeof pixel);
}

// ---- 32-bit pixels: the low half holds blue and green, the high half red and alpha ----

template <class V>
typename V::Words BlueGreenOf4444(typename V::Words c) {
    return V::Or(V::And(V::template ShiftLeft<4>(c), V::Splat(0x00F0)),
                 V::And(V::template ShiftLeft<8>(c), V::Splat(0xF000)));
}
template <class V>
typename V::Words RedOf4444(typename V::Words c) {
    return V::And(V::template ShiftRight<4>(c), V::Splat(0x00F0));
}
template <class V>
typename V::Words BlueGreenOf565(typename V::Words c) {
    return V::Or(V::And(V::template ShiftLeft<3>(c), V::Splat(0x00F8)),
                 V::And(V::template ShiftLeft<5>(c), V::Splat(0xFC00)));
}
template <class V>
typename V::Words RedOf565(typename V::Words c) {
    return V::And(V::template ShiftRight<8>(c), V::Splat(0x00F8));
}

// ARGB4444 words, alpha from the word.
struct TWidenArgb4444 {
    const std::uint8_t* Words;
    std::uint8_t* Out;
    template <class V>
    void Step(std::size_t i) {
        Store<V>(Out + 4 * i, V::Load(Words + 2 * i));
    }
    template <class V>
    static void Store(std::uint8_t* out, typename V::Words c) {
        // Each nibble at the top of its byte: blue and red shifted there, green and alpha there
        // already, then the bytes in the order B, G, R, A.
        const typename V::Words highNibbles = V::Splat(0xF0F0);
        V::StoreBytePairs(out, V::And(V::template ShiftLeft<4>(c), highNibbles), V::And(c, highNibbles));
    }
    static std::uint32_t PixelOf(std::uint16_t c) { return ((c & 0xF000u) << 16) | Rgb4ToPixel32(c); }
    void Pixel(std::size_t i) { StorePixel32(Out, i, PixelOf(WordAt(Words, i))); }
};

// RGB565 words, opaque.
struct TWidenRgb565Opaque {
    const std::uint8_t* Words;
    std::uint8_t* Out;
    template <class V>
    void Step(std::size_t i) {
        Store<V>(Out + 4 * i, V::Load(Words + 2 * i));
    }
    template <class V>
    static void Store(std::uint8_t* out, typename V::Words c) {
        V::StorePixels(out, BlueGreenOf565<V>(c), V::Or(RedOf565<V>(c), V::Splat(0xFF00)));
    }
    static std::uint32_t PixelOf(std::uint16_t c) { return 0xFF000000u | Rgb565ToPixel32(c); }
    void Pixel(std::size_t i) { StorePixel32(Out, i, PixelOf(WordAt(Words, i))); }
};

// Colour words of either layout with the alpha of a separate plane.
struct TArgb4444Colour {
    template <class V>
    static typename V::Words BlueGreen(typename V::Words c) {
        return BlueGreenOf4444<V>(c);
    }
    template <class V>
    static typename V::Words Red(typename V::Words c) {
        return RedOf4444<V>(c);
    }
    static std::uint32_t Rgb(std::uint16_t c) { return Rgb4ToPixel32(c); }
};
struct TRgb565Colour {
    template <class V>
    static typename V::Words BlueGreen(typename V::Words c) {
        return BlueGreenOf565<V>(c);
    }
    template <class V>
    static typename V::Words Red(typename V::Words c) {
        return RedOf565<V>(c);
    }
    static std::uint32_t Rgb(std::uint16_t c) { return Rgb565ToPixel32(c); }
};

template <class Colour>
struct TWidenWithAlpha8 {
    const std::uint8_t* Words;
    const std::uint8_t* Alpha;
    std::uint8_t* Out;
    template <class V>
    void Step(std::size_t i) {
        Store<V>(Out + 4 * i, V::Load(Words + 2 * i), Alpha + i);
    }
    template <class V>
    static void Store(std::uint8_t* out, typename V::Words c, const std::uint8_t* alpha) {
        const typename V::Words alphaHigh = V::template ShiftLeft<8>(V::LoadBytes(alpha));
        V::StorePixels(out, Colour::template BlueGreen<V>(c), V::Or(Colour::template Red<V>(c), alphaHigh));
    }
    void Pixel(std::size_t i) { StorePixel32(Out, i, Alpha8ToPixel32(Alpha[i]) | Colour::Rgb(WordAt(Words, i))); }
};

// ---- 16-bit drawing ----

// The tint's divisions by 15, 31 and 63 as the high half of a 16-bit product, for products of
// two channels: n / d == (n * m) >> (16 + extra) for every n up to d * d.
inline constexpr std::uint16_t kDivide15 = 4370;
inline constexpr std::uint16_t kDivide31 = 2115;
inline constexpr std::uint16_t kDivide63 = 4162;  // then 2 more bits of shift

constexpr bool DividesExactly(unsigned divisor, unsigned multiplier, unsigned extraShift) {
    for (unsigned n = 0; n <= divisor * divisor; ++n) {
        if (((n * multiplier) >> (16 + extraShift)) != n / divisor) return false;
    }
    return true;
}
static_assert(DividesExactly(15, kDivide15, 0));
static_assert(DividesExactly(31, kDivide31, 0));
static_assert(DividesExactly(63, kDivide63, 2));

// The three channels of a group of pixels, each in its own lanes.
template <class V>
struct TChannels {
    typename V::Words Red;
    typename V::Words Green;
    typename V::Words Blue;
};

template <class V>
TChannels<V> ChannelsOf4444(typename V::Words c) {
    const auto nibble = V::Splat(15);
    return {V::And(V::template ShiftRight<8>(c), nibble), V::And(V::template ShiftRight<4>(c), nibble), V::And(c, nibble)};
}
template <class V>
TChannels<V> ChannelsOf565(typename V::Words c) {
    return {V::template ShiftRight<11>(c), V::And(V::template ShiftRight<5>(c), V::Splat(63)), V::And(c, V::Splat(31))};
}
template <class V>
typename V::Words Pack565(const TChannels<V>& c) {
    return V::Or(V::Or(V::template ShiftLeft<11>(c.Red), V::template ShiftLeft<5>(c.Green)), c.Blue);
}
// ARGB4444 channels at their RGB565 places: red and blue doubled, green times four.
template <class V>
TChannels<V> Expand4444(const TChannels<V>& c) {
    return {V::template ShiftLeft<1>(c.Red), V::template ShiftLeft<2>(c.Green), V::template ShiftLeft<1>(c.Blue)};
}

// TintArgb4444's channels for a tint other than 0 and white: channel * tint channel / 15.
template <class V>
TChannels<V> Tint4444(const TChannels<V>& c, std::uint16_t tint) {
    const auto divide = V::Splat(kDivide15);
    auto channel = [&](typename V::Words value, unsigned tintChannel) {
        return V::MulHigh(V::MulLow(value, V::Splat(tintChannel)), divide);
    };
    return {channel(c.Red, tint >> 12), channel(c.Green, (tint >> 7) & 15u), channel(c.Blue, (tint >> 1) & 15u)};
}

// TintRgb565's channels for a tint other than white: red and blue times the tint's over 31,
// green over 63; a tint of 0 makes every channel 0, as TintRgb565 does.
template <class V>
TChannels<V> Tint565(const TChannels<V>& c, std::uint16_t tint) {
    const auto divide31 = V::Splat(kDivide31);
    return {V::MulHigh(V::MulLow(c.Red, V::Splat(tint >> 11)), divide31),
            V::template ShiftRight<2>(
                V::MulHigh(V::MulLow(c.Green, V::Splat((tint >> 5) & 63u)), V::Splat(kDivide63))),
            V::MulHigh(V::MulLow(c.Blue, V::Splat(tint & 31u)), divide31)};
}

template <class V, bool Tinted>
TChannels<V> Tinted565(typename V::Words c, std::uint16_t tint) {
    if constexpr (Tinted) {
        return Tint565<V>(ChannelsOf565<V>(c), tint);
    } else {
        return ChannelsOf565<V>(c);
    }
}

// The channels of ARGB4444 words after the tint, at their RGB565 places (Expand4444); untinted,
// each is taken there in one shift.
template <class V, bool Tinted>
TChannels<V> Expanded4444(typename V::Words c, std::uint16_t tint) {
    if constexpr (Tinted) {
        return Expand4444<V>(Tint4444<V>(ChannelsOf4444<V>(c), tint));
    } else {
        return {V::And(V::template ShiftRight<7>(c), V::Splat(0x1E)), V::And(V::template ShiftRight<2>(c), V::Splat(0x3C)),
                V::And(V::template ShiftLeft<1>(c), V::Splat(0x1E))};
    }
}

// (D * (2^shift - a) + S * a) >> shift per channel: the mix of pixel.h, whose sums fit 16 bits.
template <class V, int Shift>
[[gnu::always_inline]] inline typename V::Words Mix(const TChannels<V>& source, typename V::Words destination, typename V::Words alpha) {
    const TChannels<V> d = ChannelsOf565<V>(destination);
    const auto rest = V::Sub(V::Splat(1u << Shift), alpha);
    auto channel = [&](typename V::Words s, typename V::Words dc) {
        return V::template ShiftRight<Shift>(V::Add(V::MulLow(dc, rest), V::MulLow(s, alpha)));
    };
    return Pack565<V>({channel(source.Red, d.Red), channel(source.Green, d.Green), channel(source.Blue, d.Blue)});
}

// One group of a blend by `alpha` (Shift bits, so full alpha is 2^Shift - 1) of the source
// whose RGB565 channels are `source`: left alone when every alpha is 0, stored when every
// alpha is full, otherwise full alpha stores and anything less mixes.
template <class V, int Shift>
[[gnu::always_inline]] inline void BlendGroup(std::uint8_t* row, typename V::Words alpha, const TChannels<V>& source) {
    if (V::AllZero(alpha)) return;
    const auto opaque = V::Equal(alpha, V::Splat((1u << Shift) - 1));
    const auto stored = Pack565<V>(source);
    if (V::AllOnes(opaque)) {
        V::Store(row, stored);
        return;
    }
    V::Store(row, V::Select(opaque, stored, Mix<V, Shift>(source, V::Load(row), alpha)));
}
// The blend by `alpha` (Shift bits) onto the RGB565 words `destination`, without looking at the
// group first, for groups too varied for those branches to be predicted: per channel
// 2^Shift * D + (S - D) * w, which lies in 0 .. 2^Shift * 63, so 16-bit lanes whose products wrap
// give it exactly, shifted down by Shift. Full alpha takes a weight of 2^Shift instead of
// 2^Shift - 1, which gives the source itself as the blends store it, so no lane needs selecting;
// alpha 0 gives the destination.
template <class V, int Shift>
[[gnu::always_inline]] inline typename V::Words BlendUnchecked(const TChannels<V>& source,
                                                              typename V::Words destination, typename V::Words alpha) {
    const TChannels<V> d = ChannelsOf565<V>(destination);
    const auto weight = V::Sub(alpha, V::Equal(alpha, V::Splat((1u << Shift) - 1)));
    auto channel = [&](typename V::Words sc, typename V::Words dc) {
        return V::template ShiftRight<Shift>(V::Add(V::template ShiftLeft<Shift>(dc), V::MulLow(V::Sub(sc, dc), weight)));
    };
    return Pack565<V>({channel(source.Red, d.Red), channel(source.Green, d.Green), channel(source.Blue, d.Blue)});
}

// BlendArgb4444(TintArgb4444(tint, colour), word); never with a tint of 0, which leaves the
// row as it is.
template <bool Tinted>
struct TBlendArgb4444 {
    const std::uint8_t* Colours;
    std::uint8_t* Row;
    std::uint16_t Tint;
    template <class V>
    void Step(std::size_t i) {
        Group<V>(i, V::Splat(0xFFFF));
    }
    template <class V>
    void Last(std::size_t i, std::size_t lanes) {
        Group<V>(i, V::LanesBelow(lanes));
    }
    template <class V>
    void Group(std::size_t i, typename V::Words drawn) {
        BlendWords<V>(Row + 2 * i, V::Load(Colours + 2 * i), drawn, Tint);
    }
    // The group of colour words `c` onto the row; the lanes outside `drawn` take alpha 0, which
    // leaves them as they were.
    template <class V>
    static void BlendWords(std::uint8_t* row, typename V::Words c, typename V::Words drawn, std::uint16_t tint) {
        // The tint keeps the alpha nibble, and a group without alpha needs no colour either.
        const auto alpha = V::And(V::template ShiftRight<12>(c), drawn);
        if (V::AllZero(alpha)) return;
        BlendGroup<V, 4>(row, alpha, Expanded4444<V, Tinted>(c, tint));
    }
    void Pixel(std::size_t i) {
        std::uint16_t word;
        std::memcpy(&word, Row + 2 * i, sizeof word);
        BlendArgb4444(TintArgb4444(Tint, WordAt(Colours, i)), word);
        StoreWord(Row, i, word);
    }
};

// The colour words that a separate alpha plane blends: their RGB565 channels after the tint,
// and the per-pixel form.
struct TArgb4444Source {
    template <class V, bool Tinted>
    static TChannels<V> Channels(typename V::Words c, std::uint16_t tint) {
        return Expanded4444<V, Tinted>(c, tint);
    }
    static void Blend(std::uint8_t alpha, std::uint16_t colour, std::uint16_t tint, std::uint16_t& word) {
        BlendArgb4444Alpha8(alpha, TintArgb4444(tint, colour), word);
    }
};
struct TRgb565Source {
    template <class V, bool Tinted>
    static TChannels<V> Channels(typename V::Words c, std::uint16_t tint) {
        return Tinted565<V, Tinted>(c, tint);
    }
    static void Blend(std::uint8_t alpha, std::uint16_t colour, std::uint16_t tint, std::uint16_t& word) {
        BlendRgb565Alpha8(alpha, TintRgb565(tint, colour), word);
    }
};

// Source::Blend(alpha, colour, tint, word): BlendArgb4444Alpha8 or BlendRgb565Alpha8 of the
// tinted colour.
template <class Source, bool Tinted>
struct TBlendWithAlpha8 {
    const std::uint8_t* Colours;
    const std::uint8_t* Alpha;
    std::uint8_t* Row;
    std::uint16_t Tint;
    template <class V>
    void Step(std::size_t i) {
        const auto alpha = V::LoadBytes(Alpha + i);
        if (V::AllZero(alpha)) return;
        BlendGroup<V, 8>(Row + 2 * i, alpha, Source::template Channels<V, Tinted>(V::Load(Colours + 2 * i), Tint));
    }
    void Pixel(std::size_t i) {
        std::uint16_t word;
        std::memcpy(&word, Row + 2 * i, sizeof word);
        Source::Blend(Alpha[i], WordAt(Colours, i), Tint, word);
        StoreWord(Row, i, word);
    }
};
template <bool Tinted>
using TBlendArgb4444Alpha8 = TBlendWithAlpha8<TArgb4444Source, Tinted>;
template <bool Tinted>
using TBlendRgb565Alpha8 = TBlendWithAlpha8<TRgb565Source, Tinted>;

// word = TintRgb565(tint, colour), except where colour is the key.
template <bool Tinted>
struct TDrawRgb565Keyed {
    const std::uint8_t* Colours;
    std::uint8_t* Row;
    std::uint16_t Tint;
    template <class V>
    void Step(std::size_t i) {
        Group<V>(i, V::Equal(V::Load(Colours + 2 * i), V::Splat(kColorKeyRgb565)));
    }
    // The lanes outside the row are left alone like keyed ones.
    template <class V>
    void Last(std::size_t i, std::size_t lanes) {
        const auto outside = V::Equal(V::LanesBelow(lanes), V::Splat(0));
        Group<V>(i, V::Or(V::Equal(V::Load(Colours + 2 * i), V::Splat(kColorKeyRgb565)), outside));
    }
    template <class V>
    void Group(std::size_t i, typename V::Words keyed) {
        DrawWords<V>(Row + 2 * i, V::Load(Colours + 2 * i), keyed, Tint);
    }
    // The group of colour words `c` onto the row, except in the lanes of `keyed`.
    template <class V>
    static void DrawWords(std::uint8_t* row, typename V::Words c, typename V::Words keyed, std::uint16_t tint) {
        if (V::AllOnes(keyed)) return;
        typename V::Words source = c;
        if constexpr (Tinted) source = Pack565<V>(Tint565<V>(ChannelsOf565<V>(c), tint));
        if (V::AllZero(keyed)) {
            V::Store(row, source);
            return;
        }
        V::Store(row, V::Select(keyed, V::Load(row), source));
    }
    void Pixel(std::size_t i) {
        const std::uint16_t c = WordAt(Colours, i);
        if (c != kColorKeyRgb565) StoreWord(Row, i, TintRgb565(Tint, c));
    }
};

// Calls group(c, drawn, offset) for the groups of V's lanes that make up kShortRun words from
// `values`: `c` holds the literal's words, or copies of the repeated first one, chosen lane by
// lane instead of by a branch that the mix of runs in a sprite would often mispredict; `drawn`
// sets the lanes of the first `count` words. `values` holds kShortRun words.
template <class V, std::size_t kShortRun, class Group>
void ForEachShortRunGroup(const std::uint8_t* values, bool literal, std::size_t count, Group group) {
    const typename V::Words literalLanes = V::Splat(0u - static_cast<unsigned>(literal));
    const typename V::Words repeated = V::Splat(WordAt(values, 0));
    for (std::size_t i = 0; i < kShortRun; i += V::kLanes) {
        group(V::Select(literalLanes, V::Load(values + 2 * i), repeated), V::LanesBelow(count - std::min(count, i)), i);
    }
}

// RunRow for kernels whose pixels do not depend on what the row held: the last group of the
// widest lanes that fit reaches back over pixels the groups before it stored, with the same values.
template <class V, class Kernel>
void RunRowOverlapping(Kernel kernel, std::size_t count) {
    if constexpr (std::is_void_v<V>) {
        for (std::size_t i = 0; i < count; ++i) kernel.Pixel(i);
    } else {
        if (count < V::kLanes) return RunRowOverlapping<typename V::Narrower>(kernel, count);
        for (std::size_t i = 0; i + V::kLanes < count; i += V::kLanes) kernel.template Step<V>(i);
        kernel.template Step<V>(count - V::kLanes);
    }
}

// `count` copies of the 32-bit `pixel` from `out` on, the same way.
template <class V>
void StoreRepeated32(std::uint8_t* out, std::size_t count, std::uint32_t pixel) {
    if constexpr (std::is_void_v<V>) {
        for (std::size_t i = 0; i < count; ++i) StorePixel32(out, i, pixel);
    } else {
        if (count < V::kLanes) return StoreRepeated32<typename V::Narrower>(out, count, pixel);
        const typename V::Words low = V::Splat(pixel & 0xFFFFu);
        const typename V::Words high = V::Splat(pixel >> 16);
        for (std::size_t i = 0; i + V::kLanes < count; i += V::kLanes) V::StorePixels(out + 4 * i, low, high);
        V::StorePixels(out + 4 * (count - V::kLanes), low, high);
    }
}

// Run-length colour words drawn as 32-bit pixels straight into the rows (TRunsToRows' pixels):
// a repeat widens its word once, a literal is widened by the row kernel Widen from the stored
// words. Short pieces are stored at a fixed size where the row's visible part has room for it,
// which keeps the branches predictable: the pixels past the piece's end that this writes lie
// further on in that part, where the pieces that follow write again.
template <class V, class Widen>
struct TRunPixels32 {
    static constexpr std::size_t kBytes = 4;
    static constexpr std::size_t kShortRun = 16;

    static std::uint32_t Prepare(std::uint16_t colour) { return Widen::PixelOf(colour); }
    static void FillPiece(std::uint8_t* out, std::size_t count, std::size_t room, std::uint32_t pixel) {
        StoreRepeated32<V>(out, count <= kShortRun && kShortRun <= room ? kShortRun : count, pixel);
    }
    // A short literal reads on past its run only where the stored chunk holds the words.
    static void CopyPiece(const std::uint8_t* words, std::uint8_t* out, std::size_t count, std::size_t room,
                          std::size_t stored) {
        const bool fixed = count <= kShortRun && kShortRun <= room && kShortRun <= stored;
        RunRowOverlapping<V>(Widen{words, out}, fixed ? kShortRun : count);
    }
    // A literal of up to kShortRun words or a repeat of up to kShortRepeat as kShortRepeat
    // pixels: past the first kShortRun, the first word's pixel.
    static constexpr std::size_t kShortRepeat = 64;
    static void ShortRun(const std::uint8_t* values, bool literal, std::uint8_t* out, std::size_t count)
        requires(!std::is_void_v<V>)
    {
        ForEachShortRunGroup<V, kShortRun>(values, literal, count, [out](auto c, auto, std::size_t i) {
            Widen::template Store<V>(out + 4 * i, c);
        });
        const std::uint32_t pixel = Widen::PixelOf(WordAt(values, 0));
        const typename V::Words low = V::Splat(pixel & 0xFFFFu);
        const typename V::Words high = V::Splat(pixel >> 16);
        for (std::size_t i = kShortRun; i < kShortRepeat; i += V::kLanes) V::StorePixels(out + 4 * i, low, high);
    }
};

// A repeat of the RGB565 `Word` with the alpha bytes from `Alpha` on, as TWidenWithAlpha8 widens it.
struct TWidenRepeatedRgb565Alpha8 {
    std::uint16_t Word;
    const std::uint8_t* Alpha;
    std::uint8_t* Out;
    template <class V>
    void Step(std::size_t i) {
        TWidenWithAlpha8<TRgb565Colour>::Store<V>(Out + 4 * i, V::Splat(Word), Alpha + i);
    }
    void Pixel(std::size_t i) { StorePixel32(Out, i, Alpha8ToPixel32(Alpha[i]) | Rgb565ToPixel32(Word)); }
};

// Run-length RGB565 words with the area's alpha plane as 32-bit pixels (TRunsToRows' pixels
// with an alpha plane): each piece widened with its alpha bytes. Short pieces are stored at a
// fixed size where the row's visible part has room, as TRunPixels32 stores them; the alpha
// bytes they read past the piece lie in the same rows of the plane.
template <class V>
struct TRunPixels32Rgb565Alpha8 {
    static constexpr std::size_t kBytes = 4;
    static constexpr std::size_t kShortRun = 16;
    static constexpr bool kAlphaPlane = true;

    static std::uint16_t Prepare(std::uint16_t colour) { return colour; }
    static void FillPiece(std::uint8_t* out, const std::uint8_t* alpha, std::size_t count, std::size_t room,
                          std::uint16_t colour) {
        const bool fixed = count <= kShortRun && kShortRun <= room;
        RunRowOverlapping<V>(TWidenRepeatedRgb565Alpha8{colour, alpha, out}, fixed ? kShortRun : count);
    }
    static void CopyPiece(const std::uint8_t* words, const std::uint8_t* alpha, std::uint8_t* out, std::size_t count,
                          std::size_t room, std::size_t stored) {
        const bool fixed = count <= kShortRun && kShortRun <= room && kShortRun <= stored;
        RunRowOverlapping<V>(TWidenWithAlpha8<TRgb565Colour>{words, alpha, out}, fixed ? kShortRun : count);
    }
    // A run of at most kShortRun words, repeat and literal alike, as kShortRun pixels with the
    // kShortRun alpha bytes from `alpha` on.
    static void ShortRun(const std::uint8_t* values, bool literal, const std::uint8_t* alpha, std::uint8_t* out,
                         std::size_t count)
        requires(!std::is_void_v<V>)
    {
        ForEachShortRunGroup<V, kShortRun>(values, literal, count, [alpha, out](auto c, auto, std::size_t i) {
            TWidenWithAlpha8<TRgb565Colour>::Store<V>(out + 4 * i, c, alpha + i);
        });
    }
};

// `count` copies of `word` from `out` on and nothing past them: in vectors where a whole one
// fits, the last reaching back over copies already stored, and below that in words of 64 and
// 32 bits the same way.
template <class V>
void StoreRepeated(std::uint8_t* out, std::size_t count, std::uint16_t word) {
    if constexpr (std::is_void_v<V>) {
        const std::uint64_t copies = word * 0x0001000100010001u;
        if (count >= 4) {
            for (std::size_t i = 0; i + 4 < count; i += 4) std::memcpy(out + 2 * i, &copies, 8);
            std::memcpy(out + 2 * (count - 4), &copies, 8);
        } else if (count >= 2) {
            std::memcpy(out, &copies, 4);
            std::memcpy(out + 2 * (count - 2), &copies, 4);
        } else if (count == 1) {
            StoreWord(out, 0, word);
        }
    } else {
        if (count < V::kLanes) return StoreRepeated<typename V::Narrower>(out, count, word);
        const typename V::Words copies = V::Splat(word);
        for (std::size_t i = 0; i + V::kLanes < count; i += V::kLanes) V::Store(out + 2 * i, copies);
        V::Store(out + 2 * (count - V::kLanes), copies);
    }
}

// BlendArgb4444(colour, word) with one colour, already tinted, for every pixel.
struct TBlendRepeatedArgb4444 {
    std::uint16_t Colour;
    std::uint8_t* Row;
    template <class V>
    void Step(std::size_t i) {
        Group<V>(i, V::Splat(0xFFFF));
    }
    template <class V>
    void Last(std::size_t i, std::size_t lanes) {
        Group<V>(i, V::LanesBelow(lanes));
    }
    template <class V>
    void Group(std::size_t i, typename V::Words drawn) {
        const typename V::Words c = V::Splat(Colour);
        BlendGroup<V, 4>(Row + 2 * i, V::And(V::template ShiftRight<12>(c), drawn), Expanded4444<V, false>(c, 0));
    }
    void Pixel(std::size_t i) {
        std::uint16_t word;
        std::memcpy(&word, Row + 2 * i, sizeof word);
        BlendArgb4444(Colour, word);
        StoreWord(Row, i, word);
    }
};

// Run-length ARGB4444 words blended onto RGB565 rows with the tint (TRunsToRows' pixels): a
// repeat whose alpha is 0 leaves its pixels alone, one whose alpha is full is a plain fill, and
// a literal is blended by the row kernel. Nothing past a piece is changed, since the pieces that
// follow blend over what lies there. Never with a tint of 0, which leaves the rows as they are.
template <class V, bool Tinted>
struct TRunPixels16Argb4444 {
    static constexpr std::size_t kBytes = 2;
    std::uint16_t Tint;

    std::uint16_t Prepare(std::uint16_t colour) const {
        if constexpr (Tinted) {
            return TintArgb4444(Tint, colour);
        } else {
            return colour;
        }
    }
    static void FillPiece(std::uint8_t* out, std::size_t count, std::size_t room, std::uint16_t tinted) {
        const unsigned alpha = tinted >> 12;
        if (alpha == 0) return;
        if (alpha == 15) {
            StoreRepeated<V>(out, count, Argb4444ToRgb565(tinted));
            return;
        }
        RunRow<V>(TBlendRepeatedArgb4444{tinted, out}, count, room);
    }
    void CopyPiece(const std::uint8_t* words, std::uint8_t* out, std::size_t count, std::size_t room,
                   std::size_t stored) const {
        RunRow<V>(TBlendArgb4444<Tinted>{words, out, Tint}, count, std::min(room, stored));
    }
    // A run of up to kShortRun words, repeat and literal alike, in groups of whole lanes that
    // read the kShortRun pixels from `out` on and write back those past the run as they were.
    static constexpr std::size_t kShortRun = 16;
    void ShortRun(const std::uint8_t* values, bool literal, std::uint8_t* out, std::size_t count) const
        requires(!std::is_void_v<V>)
    {
        ForEachShortRunGroup<V, kShortRun>(values, literal, count, [&](auto c, auto drawn, std::size_t i) {
            TBlendArgb4444<Tinted>::template BlendWords<V>(out + 2 * i, c, drawn, Tint);
        });
    }
};

// Run-length RGB565 words with the colour key onto RGB565 rows (TRunsToRows' pixels): a repeat
// of the key leaves its pixels alone, any other is a fill with the tinted word.
template <class V, bool Tinted>
struct TRunPixels16Keyed {
    static constexpr std::size_t kBytes = 2;
    // What a repeat of the key draws: no word at all.
    static constexpr std::uint32_t kLeftAlone = 0x10000;
    std::uint16_t Tint;

    std::uint32_t Prepare(std::uint16_t colour) const {
        if (colour == kColorKeyRgb565) return kLeftAlone;
        if constexpr (Tinted) {
            return TintRgb565(Tint, colour);
        } else {
            return colour;
        }
    }
    static void FillPiece(std::uint8_t* out, std::size_t count, std::size_t, std::uint32_t word) {
        if (word != kLeftAlone) StoreRepeated<V>(out, count, static_cast<std::uint16_t>(word));
    }
    void CopyPiece(const std::uint8_t* words, std::uint8_t* out, std::size_t count, std::size_t room,
                   std::size_t stored) const {
        RunRow<V>(TDrawRgb565Keyed<Tinted>{words, out, Tint}, count, std::min(room, stored));
    }
    // As TRunPixels16Argb4444's: the lanes past the run are left alone like keyed ones.
    static constexpr std::size_t kShortRun = 16;
    void ShortRun(const std::uint8_t* values, bool literal, std::uint8_t* out, std::size_t count) const
        requires(!std::is_void_v<V>)
    {
        ForEachShortRunGroup<V, kShortRun>(values, literal, count, [&](auto c, auto drawn, std::size_t i) {
            const auto keyed = V::Or(V::Equal(c, V::Splat(kColorKeyRgb565)), V::Equal(drawn, V::Splat(0)));
            TDrawRgb565Keyed<Tinted>::template DrawWords<V>(out + 2 * i, c, keyed, Tint);
        });
    }
};

// BlendArgb4444(TintArgb4444(tint, colour), word) where every word holds `Background` before:
// each pixel follows from its colour alone. Never with a tint of 0.
template <bool Tinted>
struct TBlendArgb4444OverBackground {
    const std::uint8_t* Colours;
    std::uint8_t* Row;
    std::uint16_t Tint;
    std::uint16_t Background;
    static std::uint16_t WordOf(std::uint16_t colour, std::uint16_t tint, std::uint16_t background) {
        std::uint16_t word = background;
        BlendArgb4444(Tinted ? TintArgb4444(tint, colour) : colour, word);
        return word;
    }
    // Stretches of stored words are mostly clear or solid throughout: those groups skip the mix.
    template <class V>
    void Step(std::size_t i) {
        const auto c = V::Load(Colours + 2 * i);
        const auto alpha = V::template ShiftRight<12>(c);
        if (V::AllZero(alpha)) {
            V::Store(Row + 2 * i, V::Splat(Background));
            return;
        }
        if (V::AllOnes(V::Equal(alpha, V::Splat(15)))) {
            V::Store(Row + 2 * i, Pack565<V>(Expanded4444<V, Tinted>(c, Tint)));
            return;
        }
        V::Store(Row + 2 * i, WordsOf<V>(c, Tint, Background));
    }
    template <class V>
    static typename V::Words WordsOf(typename V::Words c, std::uint16_t tint, std::uint16_t background) {
        return BlendUnchecked<V, 4>(Expanded4444<V, Tinted>(c, tint), V::Splat(background),
                                    V::template ShiftRight<12>(c));
    }
    void Pixel(std::size_t i) { StoreWord(Row, i, WordOf(WordAt(Colours, i), Tint, Background)); }
};

// The colour key's background, any other colour tinted, where every word holds `Background`.
template <bool Tinted>
struct TDrawRgb565KeyedOverBackground {
    const std::uint8_t* Colours;
    std::uint8_t* Row;
    std::uint16_t Tint;
    std::uint16_t Background;
    static std::uint16_t WordOf(std::uint16_t colour, std::uint16_t tint, std::uint16_t background) {
        if (colour == kColorKeyRgb565) return background;
        return Tinted ? TintRgb565(tint, colour) : colour;
    }
    template <class V>
    void Step(std::size_t i) {
        V::Store(Row + 2 * i, WordsOf<V>(V::Load(Colours + 2 * i), Tint, Background));
    }
    template <class V>
    static typename V::Words WordsOf(typename V::Words c, std::uint16_t tint, std::uint16_t background) {
        typename V::Words source = c;
        if constexpr (Tinted) source = Pack565<V>(Tint565<V>(ChannelsOf565<V>(c), tint));
        return V::Select(V::Equal(c, V::Splat(kColorKeyRgb565)), V::Splat(background), source);
    }
    void Pixel(std::size_t i) { StoreWord(Row, i, WordOf(WordAt(Colours, i), Tint, Background)); }
};

// Source::Blend(alpha, colour, tint, word), as TBlendWithAlpha8 blends, where every word holds
// `Background` before: a group all transparent is the background, one all opaque the colours.
template <class Source, bool Tinted>
struct TBlendWithAlpha8OverBackground {
    const std::uint8_t* Colours;
    const std::uint8_t* Alpha;
    std::uint8_t* Row;
    std::uint16_t Tint;
    std::uint16_t Background;
    template <class V>
    void Step(std::size_t i) {
        StoreWords<V>(Row + 2 * i, V::Load(Colours + 2 * i), V::LoadBytes(Alpha + i), Tint, Background);
    }
    template <class V>
    static void StoreWords(std::uint8_t* row, typename V::Words c, typename V::Words alpha, std::uint16_t tint,
                           std::uint16_t background) {
        if (V::AllZero(alpha)) {
            V::Store(row, V::Splat(background));
            return;
        }
        const TChannels<V> source = Source::template Channels<V, Tinted>(c, tint);
        if (V::AllOnes(V::Equal(alpha, V::Splat(255)))) {
            V::Store(row, Pack565<V>(source));
            return;
        }
        V::Store(row, BlendUnchecked<V, 8>(source, V::Splat(background), alpha));
    }
    // The same without looking at the group first, for groups too varied for those branches to
    // be predicted (the short runs').
    template <class V>
    static void StoreMixed(std::uint8_t* row, typename V::Words c, typename V::Words alpha, std::uint16_t tint,
                           std::uint16_t background) {
        V::Store(row, BlendUnchecked<V, 8>(Source::template Channels<V, Tinted>(c, tint), V::Splat(background), alpha));
    }
    void Pixel(std::size_t i) {
        std::uint16_t word = Background;
        Source::Blend(Alpha[i], WordAt(Colours, i), Tint, word);
        StoreWord(Row, i, word);
    }
};
template <bool Tinted>
using TBlendRgb565Alpha8OverBackground = TBlendWithAlpha8OverBackground<TRgb565Source, Tinted>;

// Run-length colour words drawn over rows taken to hold the RGB565 word `Background` everywhere
// (TRunsToRows' pixels), by Kernel, one of the two above. With nothing to blend over but that
// word, every piece is stored whole and short ones at a fixed size where the row's visible part
// has room, as the 32-bit pixels are; the area's every pixel is written.
template <class V, class Kernel>
struct TRunPixels16OverBackground {
    static constexpr std::size_t kBytes = 2;
    static constexpr std::size_t kShortRun = 16;
    std::uint16_t Tint;
    std::uint16_t Background;

    std::uint16_t Prepare(std::uint16_t colour) const { return Kernel::WordOf(colour, Tint, Background); }
    static void FillPiece(std::uint8_t* out, std::size_t count, std::size_t room, std::uint16_t word) {
        StoreRepeated<V>(out, count <= kShortRun && kShortRun <= room ? kShortRun : count, word);
    }
    void CopyPiece(const std::uint8_t* words, std::uint8_t* out, std::size_t count, std::size_t room,
                   std::size_t stored) const {
        const bool fixed = count <= kShortRun && kShortRun <= room && kShortRun <= stored;
        RunRowOverlapping<V>(Kernel{words, out, Tint, Background}, fixed ? kShortRun : count);
    }
    // A literal of up to kShortRun words or a repeat of up to kShortRepeat as kShortRepeat pixels:
    // past the first kShortRun, the last group is stored again, which for a repeat holds its word
    // in every lane.
    static constexpr std::size_t kShortRepeat = 64;
    void ShortRun(const std::uint8_t* values, bool literal, std::uint8_t* out, std::size_t count) const
        requires(!std::is_void_v<V>)
    {
        typename V::Words last;
        ForEachShortRunGroup<V, kShortRun>(values, literal, count, [&](auto c, auto, std::size_t i) {
            last = Kernel::template WordsOf<V>(c, Tint, Background);
            V::Store(out + 2 * i, last);
        });
        for (std::size_t i = kShortRun; i < kShortRepeat; i += V::kLanes) V::Store(out + 2 * i, last);
    }
};
template <class V, bool Tinted>
using TRunPixels16Argb4444OverBackground = TRunPixels16OverBackground<V, TBlendArgb4444OverBackground<Tinted>>;
template <class V, bool Tinted>
using TRunPixels16KeyedOverBackground = TRunPixels16OverBackground<V, TDrawRgb565KeyedOverBackground<Tinted>>;

// A repeat of the tinted RGB565 `Word` with the alpha bytes from `Alpha` on, over rows taken to
// hold `Background`, as TBlendRgb565Alpha8OverBackground blends stored words.
struct TRepeatedRgb565Alpha8OverBackground {
    std::uint16_t Word;
    const std::uint8_t* Alpha;
    std::uint8_t* Row;
    std::uint16_t Background;
    using TBlend = TBlendRgb565Alpha8OverBackground<false>;
    template <class V>
    void Step(std::size_t i) {
        TBlend::StoreWords<V>(Row + 2 * i, V::Splat(Word), V::LoadBytes(Alpha + i), 0, Background);
    }
    void Pixel(std::size_t i) {
        std::uint16_t word = Background;
        BlendRgb565Alpha8(Alpha[i], Word, word);
        StoreWord(Row, i, word);
    }
};

// Run-length RGB565 words with the area's alpha plane over rows taken to hold `Background`
// (TRunsToRows' pixels with an alpha plane): as TRunPixels16OverBackground, every piece is
// stored whole, short ones at a fixed size where the row's visible part has room, and the
// area's every pixel is written.
template <class V, bool Tinted>
struct TRunPixels16Rgb565Alpha8OverBackground {
    static constexpr std::size_t kBytes = 2;
    static constexpr std::size_t kShortRun = 16;
    static constexpr bool kAlphaPlane = true;
    std::uint16_t Tint;
    std::uint16_t Background;

    std::uint16_t Prepare(std::uint16_t colour) const { return Tinted ? TintRgb565(Tint, colour) : colour; }
    void FillPiece(std::uint8_t* out, const std::uint8_t* alpha, std::size_t count, std::size_t room,
                   std::uint16_t tinted) const {
        const bool fixed = count <= kShortRun && kShortRun <= room;
        RunRowOverlapping<V>(TRepeatedRgb565Alpha8OverBackground{tinted, alpha, out, Background}, fixed ? kShortRun : count);
    }
    void CopyPiece(const std::uint8_t* words, const std::uint8_t* alpha, std::uint8_t* out, std::size_t count,
                   std::size_t room, std::size_t stored) const {
        const bool fixed = count <= kShortRun && kShortRun <= room && kShortRun <= stored;
        RunRowOverlapping<V>(TBlendRgb565Alpha8OverBackground<Tinted>{words, alpha, out, Tint, Background},
                             fixed ? kShortRun : count);
    }
    void ShortRun(const std::uint8_t* values, bool literal, const std::uint8_t* alpha, std::uint8_t* out,
                  std::size_t count) const
        requires(!std::is_void_v<V>)
    {
        ForEachShortRunGroup<V, kShortRun>(values, literal, count, [&](auto c, auto, std::size_t i) {
            TBlendRgb565Alpha8OverBackground<Tinted>::template StoreMixed<V>(out + 2 * i, c, V::LoadBytes(alpha + i), Tint,
                                                                            Background);
        });
    }
};

// Draws the stream with the pixels made for the tint, {tint, more...}: the untinted form where
// the tint is white.
template <template <class, bool> class Pixels, class V, class... More>
void DrawRunsTinted(const TDecodedArea& area, std::uint8_t* origin, std::int32_t stride, std::uint16_t tint,
                    More... more) {
    if (tint == 0xFFFF) {
        DrawRuns(area, origin, stride, Pixels<V, false>{tint, more...});
    } else {
        DrawRuns(area, origin, stride, Pixels<V, true>{tint, more...});
    }
}

// What the drawing of stored blocks does with their colour words: Entries turns a group's
// palette entries into what Group draws, one row of the group's lanes from `out` on (with the
// alpha bytes from `alpha` on); Kernel makes the row kernel that draws decoded words, for what
// the groups leave. Those with kLooksAtAlpha first take the group's rows of alpha bytes as a
// whole (GroupAlpha): a group transparent throughout is passed over without its palette being
// made, and the rows of one opaque throughout are stored as they are (OpaqueRow). Each draws
// what its row kernel draws.
enum class TGroupAlpha { Mixed, Clear, Opaque };
struct TBlockWiden32 {
    static constexpr std::size_t kBytes = 4;
    static constexpr bool kLooksAtAlpha = false;
    template <class W>
    static typename W::Words Entries(typename W::Words palette) {
        return palette;
    }
    template <class W>
    static void Group(typename W::Words c, const std::uint8_t*, std::uint8_t* out) {
        TWidenArgb4444::Store<W>(out, c);
    }
    static TWidenArgb4444 Kernel(const std::uint8_t* words, const std::uint8_t*, std::uint8_t* out) {
        return {words, out};
    }
};

struct TBlockWidenAlpha8 {
    static constexpr std::size_t kBytes = 4;
    static constexpr bool kLooksAtAlpha = false;
    using TKernel = TWidenWithAlpha8<TArgb4444Colour>;
    template <class W>
    static typename W::Words Entries(typename W::Words palette) {
        return palette;
    }
    template <class W>
    static void Group(typename W::Words c, const std::uint8_t* alpha, std::uint8_t* out) {
        TKernel::Store<W>(out, c, alpha);
    }
    static TKernel Kernel(const std::uint8_t* words, const std::uint8_t* alpha, std::uint8_t* out) {
        return {words, alpha, out};
    }
};

// On RGB565 rows the palette is tinted and narrowed once per group rather than pixel by pixel.
// Without an alpha plane every block pixel is opaque, so a row is stored as it is; never with a
// tint of 0, which leaves the rows as they are.
template <bool Tinted>
struct TBlockBlend16 {
    static constexpr std::size_t kBytes = 2;
    static constexpr bool kLooksAtAlpha = false;
    std::uint16_t Tint;
    template <class W>
    typename W::Words Entries(typename W::Words palette) const {
        return Pack565<W>(Expanded4444<W, Tinted>(palette, Tint));
    }
    template <class W>
    static void Group(typename W::Words words, const std::uint8_t*, std::uint8_t* row) {
        W::Store(row, words);
    }
    TBlendArgb4444<Tinted> Kernel(const std::uint8_t* words, const std::uint8_t*, std::uint8_t* row) const {
        return {words, row, Tint};
    }
};

template <bool Tinted>
struct TBlockBlendAlpha8 {
    static constexpr std::size_t kBytes = 2;
    std::uint16_t Tint;
    // Alpha 0 leaves a pixel as it is, and full alpha stores its word.
    static constexpr bool kLooksAtAlpha = true;
    template <class W>
    static TGroupAlpha GroupAlpha(const std::uint8_t* alpha, std::size_t alphaPitch, int rows) {
        typename W::Words any = W::LoadBytes(alpha);
        typename W::Words all = any;
        for (int r = 1; r < rows; ++r) {
            const typename W::Words row = W::LoadBytes(alpha + static_cast<std::size_t>(r) * alphaPitch);
            any = W::Or(any, row);
            all = W::And(all, row);
        }
        if (W::AllZero(any)) return TGroupAlpha::Clear;
        return W::AllOnes(W::Equal(all, W::Splat(255))) ? TGroupAlpha::Opaque : TGroupAlpha::Mixed;
    }
    template <class W>
    static void OpaqueRow(typename W::Words words, std::uint8_t* row) {
        W::Store(row, words);
    }
    template <class W>
    typename W::Words Entries(typename W::Words palette) const {
        return Pack565<W>(Expanded4444<W, Tinted>(palette, Tint));
    }
    // The words are what full alpha stores, so opaque rows (the most common) are stored as
    // they are without being taken apart.
    template <class W>
    static void Group(typename W::Words words, const std::uint8_t* alpha, std::uint8_t* row) {
        const typename W::Words alphaBytes = W::LoadBytes(alpha);
        if (W::AllOnes(W::Equal(alphaBytes, W::Splat(255)))) {
            W::Store(row, words);
            return;
        }
        if (W::AllZero(alphaBytes)) return;
        BlendGroup<W, 8>(row, alphaBytes, ChannelsOf565<W>(words));
    }
    TBlendArgb4444Alpha8<Tinted> Kernel(const std::uint8_t* words, const std::uint8_t* alpha, std::uint8_t* row) const {
        return {words, alpha, row, Tint};
    }
};

// Stored 4 x 4 blocks drawn straight into rows (DrawBlocks' pixels) through Draw, one of the
// above. A group of W::kLanes / 4 blocks is read at a time (W::TBlocks) with the widest set W
// whose group fits, starting with V; the blocks left over are decoded one by one.
template <class V, class Draw>
struct TBlockPixels {
    static constexpr std::size_t kBytes = Draw::kBytes;
    Draw Drawing;

    void Blocks(const std::uint8_t* blocks, std::size_t count, std::uint8_t* out, std::int32_t pitch, int rows,
                const std::uint8_t* alpha, std::size_t alphaPitch) const {
        const TBlockRows at{out, pitch, rows, alpha, alphaPitch};
        for (std::size_t b = Groups<V>(blocks, count, 0, at); b < count; ++b) {
            const auto words = BlockWords(blocks + b * kBlockBytes);
            for (int r = 0; r < rows; ++r) {
                Words(words.data() + kBlockSide * r, at.Alpha(r, b), at.Out(r, b), kBlockSide);
            }
        }
    }

    void Words(const std::uint16_t* words, const std::uint8_t* alpha, std::uint8_t* out, std::size_t count) const {
        RunRow<V>(Drawing.Kernel(reinterpret_cast<const std::uint8_t*>(words), alpha, out), count, count);
    }

private:
    struct TBlockRows {
        std::uint8_t* First;
        std::int32_t Pitch;
        int Rows;
        const std::uint8_t* FirstAlpha;
        std::size_t AlphaPitch;

        std::uint8_t* Out(int row, std::size_t block) const {
            return First + static_cast<std::ptrdiff_t>(row) * Pitch + kBytes * kBlockSide * block;
        }
        const std::uint8_t* Alpha(int row, std::size_t block) const {
            if (FirstAlpha == nullptr) return nullptr;
            return FirstAlpha + static_cast<std::size_t>(row) * AlphaPitch + kBlockSide * block;
        }
    };

    // Draws the groups of W's blocks from block b on; returns the first block not drawn.
    template <class W>
    std::size_t Groups(const std::uint8_t* blocks, std::size_t count, std::size_t b, const TBlockRows& at) const {
        if constexpr (std::is_void_v<W>) {
            return b;
        } else {
            constexpr std::size_t kBlocks = W::kLanes / kBlockSide;
            for (; b + kBlocks <= count; b += kBlocks) {
                TGroupAlpha alpha = TGroupAlpha::Mixed;
                if constexpr (Draw::kLooksAtAlpha) alpha = Drawing.template GroupAlpha<W>(at.Alpha(0, b), at.AlphaPitch, at.Rows);
                if (alpha == TGroupAlpha::Clear) continue;
                typename W::TBlocks group(blocks + b * kBlockBytes);
                group.MapEntries([this](typename W::Words entries) { return Drawing.template Entries<W>(entries); });
                for (int r = 0; r < at.Rows; ++r) {
                    if constexpr (Draw::kLooksAtAlpha) {
                        if (alpha == TGroupAlpha::Opaque) {
                            Draw::template OpaqueRow<W>(group.Row(r), at.Out(r, b));
                            continue;
                        }
                    }
                    Drawing.template Group<W>(group.Row(r), at.Alpha(r, b), at.Out(r, b));
                }
            }
            return Groups<typename W::Narrower>(blocks, count, b, at);
        }
    }
};

// Runs the kernel made for the tint: the untinted form where the tint is white.
template <class V, template <bool> class Kernel, class... Arguments>
void RunTinted(std::size_t count, std::size_t room, std::uint16_t tint, Arguments... arguments) {
    if (tint == 0xFFFF) {
        RunRow<V>(Kernel<false>{arguments..., tint}, count, room);
    } else {
        RunRow<V>(Kernel<true>{arguments..., tint}, count, room);
    }
}

// The same for the kernels that draw over a row taken to hold `background`.
template <class V, template <bool> class Kernel, class... Arguments>
void RunTintedOverBackground(std::size_t count, std::uint16_t tint, std::uint16_t background, Arguments... arguments) {
    if (tint == 0xFFFF) {
        RunRow<V>(Kernel<false>{arguments..., tint, background}, count, count);
    } else {
        RunRow<V>(Kernel<true>{arguments..., tint, background}, count, count);
    }
}

// The set of kernels over V, for a TPixelRowKernels table.
template <class V>
struct TKernelsOver {
    static void WidenArgb4444(const std::uint8_t* words, std::uint8_t* out, std::size_t count) {
        RunRow<V>(TWidenArgb4444{words, out}, count, count);
    }
    static void WidenArgb4444Alpha8(const std::uint8_t* words, const std::uint8_t* alpha, std::uint8_t* out,
                                    std::size_t count) {
        RunRow<V>(TWidenWithAlpha8<TArgb4444Colour>{words, alpha, out}, count, count);
    }
    static void WidenRgb565Alpha8(const std::uint8_t* words, const std::uint8_t* alpha, std::uint8_t* out,
                                  std::size_t count) {
        RunRow<V>(TWidenWithAlpha8<TRgb565Colour>{words, alpha, out}, count, count);
    }
    static void WidenRgb565Opaque(const std::uint8_t* words, std::uint8_t* out, std::size_t count) {
        RunRow<V>(TWidenRgb565Opaque{words, out}, count, count);
    }
    static void BlendArgb4444(const std::uint8_t* colours, std::uint8_t* row, std::size_t count, std::size_t room,
                              std::uint16_t tint) {
        // A black tint makes every pixel fully transparent.
        if (tint != 0) RunTinted<V, TBlendArgb4444>(count, room, tint, colours, row);
    }
    static void BlendArgb4444Alpha8(const std::uint8_t* colours, const std::uint8_t* alpha, std::uint8_t* row,
                                    std::size_t count, std::uint16_t tint) {
        // A black tint gives black; its multipliers, all 0, give that too.
        RunTinted<V, TBlendArgb4444Alpha8>(count, count, tint, colours, alpha, row);
    }
    static void BlendRgb565Alpha8(const std::uint8_t* colours, const std::uint8_t* alpha, std::uint8_t* row,
                                  std::size_t count, std::uint16_t tint) {
        RunTinted<V, TBlendRgb565Alpha8>(count, count, tint, colours, alpha, row);
    }
    static void DrawRgb565Keyed(const std::uint8_t* colours, std::uint8_t* row, std::size_t count, std::size_t room,
                                std::uint16_t tint) {
        RunTinted<V, TDrawRgb565Keyed>(count, room, tint, colours, row);
    }

    static void BlendArgb4444OverBackground(const std::uint8_t* colours, std::uint8_t* row, std::size_t count,
                                            std::uint16_t tint, std::uint16_t background) {
        if (tint == 0) {  // every pixel fully transparent: the background
            StoreRepeated<V>(row, count, background);
            return;
        }
        RunTintedOverBackground<V, TBlendArgb4444OverBackground>(count, tint, background, colours, row);
    }
    static void BlendRgb565Alpha8OverBackground(const std::uint8_t* colours, const std::uint8_t* alpha,
                                                std::uint8_t* row, std::size_t count, std::uint16_t tint,
                                                std::uint16_t background) {
        RunTintedOverBackground<V, TBlendRgb565Alpha8OverBackground>(count, tint, background, colours, alpha, row);
    }
    static void DrawRgb565KeyedOverBackground(const std::uint8_t* colours, std::uint8_t* row, std::size_t count,
                                              std::uint16_t tint, std::uint16_t background) {
        RunTintedOverBackground<V, TDrawRgb565KeyedOverBackground>(count, tint, background, colours, row);
    }
    // The whole walk of the stream with the pixels' work inlined, so that it is compiled for
    // this instruction set too.
    QVA_FLATTEN static void DrawRunsArgb4444(const TDecodedArea& area, std::uint8_t* origin, std::int32_t pitch) {
        DrawRuns(area, origin, pitch, TRunPixels32<V, TWidenArgb4444>{});
    }
    QVA_FLATTEN static void DrawRunsRgb565Opaque(const TDecodedArea& area, std::uint8_t* origin, std::int32_t pitch) {
        DrawRuns(area, origin, pitch, TRunPixels32<V, TWidenRgb565Opaque>{});
    }

    QVA_FLATTEN static void BlendRunsArgb4444(const TDecodedArea& area, std::uint8_t* origin, std::int32_t stride,
                                              std::uint16_t tint) {
        // A black tint makes every pixel fully transparent; the area's stream is left where it
        // is, which only its own later bands, drawn the same way, would read.
        if (tint != 0) DrawRunsTinted<TRunPixels16Argb4444, V>(area, origin, stride, tint);
    }
    QVA_FLATTEN static void DrawRunsRgb565Keyed(const TDecodedArea& area, std::uint8_t* origin, std::int32_t stride,
                                                std::uint16_t tint) {
        DrawRunsTinted<TRunPixels16Keyed, V>(area, origin, stride, tint);
    }
    QVA_FLATTEN static void BlendRunsArgb4444OverBackground(const TDecodedArea& area, std::uint8_t* origin,
                                                            std::int32_t stride, std::uint16_t tint,
                                                            std::uint16_t background) {
        if (tint == 0) {  // every pixel fully transparent: the background
            for (int y = 0; y < area.Height; ++y) {
                StoreRepeated<V>(origin + static_cast<std::ptrdiff_t>(area.Top + y) * stride + 2 * static_cast<std::ptrdiff_t>(area.Left),
                                 static_cast<std::size_t>(area.Width), background);
            }
            return;
        }
        DrawRunsTinted<TRunPixels16Argb4444OverBackground, V>(area, origin, stride, tint, background);
    }
    QVA_FLATTEN static void DrawRunsRgb565KeyedOverBackground(const TDecodedArea& area, std::uint8_t* origin,
                                                              std::int32_t stride, std::uint16_t tint,
                                                              std::uint16_t background) {
        DrawRunsTinted<TRunPixels16KeyedOverBackground, V>(area, origin, stride, tint, background);
    }
    QVA_FLATTEN static void DrawRunsRgb565Alpha8(const TDecodedArea& area, std::uint8_t* origin, std::int32_t pitch) {
        DrawRuns(area, origin, pitch, TRunPixels32Rgb565Alpha8<V>{});
    }
    QVA_FLATTEN static void BlendRunsRgb565Alpha8OverBackground(const TDecodedArea& area, std::uint8_t* origin,
                                                                std::int32_t stride, std::uint16_t tint,
                                                                std::uint16_t background) {
        DrawRunsTinted<TRunPixels16Rgb565Alpha8OverBackground, V>(area, origin, stride, tint, background);
    }
    QVA_FLATTEN static void DrawBlocks32(const TDecodedArea& area, std::uint8_t* origin, std::int32_t pitch) {
        if (area.Pixels == TAreaPixels::Argb4444Alpha8) {
            DrawBlocks(area, origin, pitch, TBlockPixels<V, TBlockWidenAlpha8>{});
        } else {
            DrawBlocks(area, origin, pitch, TBlockPixels<V, TBlockWiden32>{});
        }
    }
    QVA_FLATTEN static void BlendBlocks16(const TDecodedArea& area, std::uint8_t* origin, std::int32_t stride,
                                          std::uint16_t tint) {
        if (area.Pixels == TAreaPixels::Argb4444Alpha8) {
            if (tint == 0xFFFF) {
                DrawBlocks(area, origin, stride, TBlockPixels<V, TBlockBlendAlpha8<false>>{{tint}});
            } else {
                DrawBlocks(area, origin, stride, TBlockPixels<V, TBlockBlendAlpha8<true>>{{tint}});
            }
        } else if (tint == 0xFFFF) {
            DrawBlocks(area, origin, stride, TBlockPixels<V, TBlockBlend16<false>>{{tint}});
        } else if (tint != 0) {  // a black tint makes every pixel fully transparent
            DrawBlocks(area, origin, stride, TBlockPixels<V, TBlockBlend16<true>>{{tint}});
        }
    }

    static constexpr TPixelRowKernels Table(const char* name) {
        return {name,          WidenArgb4444,       WidenArgb4444Alpha8, WidenRgb565Alpha8, WidenRgb565Opaque,
                BlendArgb4444, BlendArgb4444Alpha8, BlendRgb565Alpha8,   DrawRgb565Keyed,
                BlendArgb4444OverBackground, BlendRgb565Alpha8OverBackground, DrawRgb565KeyedOverBackground,
                DrawRunsArgb4444,
                DrawRunsRgb565Opaque, BlendRunsArgb4444, DrawRunsRgb565Keyed, BlendRunsArgb4444OverBackground, DrawRunsRgb565KeyedOverBackground,
                DrawRunsRgb565Alpha8, BlendRunsRgb565Alpha8OverBackground, DrawBlocks32,
                BlendBlocks16};
    }
};

}  // namespace row_kernels

}  // namespace
}  // namespace qva
