#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// The renderers' inner loops: one row of decoded pixels at a time. Each function gives exactly
// what the per-pixel functions of pixel.h (and the 32-bit widening below) give pixel by pixel,
// with the widest vectors the processor has (SSE2, or AVX2 where the processor runs it, chosen
// once; QVA_KERNELS can ask for narrower ones, see PixelRowKernelsInUse). Neither input nor
// output rows need any alignment.
namespace qva {

struct TDecodedArea;

// 32-bit output pixels, bytes B, G, R, A. Every widening is a plain left shift (a 4-bit 15
// becomes 0xF0, a 5-bit 31 0xF8, a 6-bit 63 0xFC).
constexpr std::uint32_t Rgb4ToPixel32(std::uint32_t c) {
    return ((c & 0x0F00u) << 12) | ((c & 0x00F0u) << 8) | ((c & 0x000Fu) << 4);
}
constexpr std::uint32_t Rgb565ToPixel32(std::uint32_t c) {
    return ((c & 0xF800u) << 8) | ((c & 0x07E0u) << 5) | ((c & 0x001Fu) << 3);
}
constexpr std::uint32_t Alpha8ToPixel32(std::uint32_t a) { return a << 24; }

// ARGB4444 words, alpha from the word. The overloads on `storedWords` take the words as
// they are stored, two bytes each, low byte first.
void WidenRowArgb4444(const std::uint16_t* colours, std::uint8_t* out, std::size_t count);
void WidenRowArgb4444(const std::uint8_t* storedWords, std::uint8_t* out, std::size_t count);
// ARGB4444 colour with the separate alpha bytes; the word's own alpha is ignored.
void WidenRowArgb4444Alpha8(const std::uint16_t* colours, const std::uint8_t* alpha, std::uint8_t* out,
                            std::size_t count);
void WidenRowRgb565Alpha8(const std::uint16_t* colours, const std::uint8_t* alpha, std::uint8_t* out,
                          std::size_t count);
// RGB565 as opaque pixels (the colour key has no meaning in 32 bits).
void WidenRowRgb565Opaque(const std::uint16_t* colours, std::uint8_t* out, std::size_t count);
void WidenRowRgb565Opaque(const std::uint8_t* storedWords, std::uint8_t* out, std::size_t count);

// 16-bit drawing onto the RGB565 words at `row`, with `tint` an RGB565 word:
// BlendArgb4444(TintArgb4444(tint, colour), word) for each pixel.
void BlendRowArgb4444(const std::uint16_t* colours, std::uint8_t* row, std::size_t count, std::uint16_t tint);
// BlendArgb4444Alpha8(alpha, TintArgb4444(tint, colour), word).
void BlendRowArgb4444Alpha8(const std::uint16_t* colours, const std::uint8_t* alpha, std::uint8_t* row,
                            std::size_t count, std::uint16_t tint);
// BlendRgb565Alpha8(alpha, TintRgb565(tint, colour), word).
void BlendRowRgb565Alpha8(const std::uint16_t* colours, const std::uint8_t* alpha, std::uint8_t* row,
                          std::size_t count, std::uint16_t tint);
// word = TintRgb565(tint, colour), except where colour is the key 0xFF00.
void DrawRowRgb565Keyed(const std::uint16_t* colours, std::uint8_t* row, std::size_t count, std::uint16_t tint);
// The three above over a row taken to hold the RGB565 word `background`, without its holding it:
// each pixel as it would be blended onto that word. Every pixel of the row is written.
void BlendRowArgb4444OverBackground(const std::uint16_t* colours, std::uint8_t* row, std::size_t count,
                                    std::uint16_t tint, std::uint16_t background);
void BlendRowRgb565Alpha8OverBackground(const std::uint16_t* colours, const std::uint8_t* alpha, std::uint8_t* row,
                                        std::size_t count, std::uint16_t tint, std::uint16_t background);
void DrawRowRgb565KeyedOverBackground(const std::uint16_t* colours, std::uint8_t* row, std::size_t count,
                                      std::uint16_t tint, std::uint16_t background);
// The same two from colour words as they are stored, two bytes each, low byte first. `room`
// (at least `count`) words of both the stored words and the row may be read, and the row's
// words past `count` written back as they were: the end of a short row is then drawn as one
// vector step rather than pixel by pixel.
void BlendRowArgb4444(const std::uint8_t* storedWords, std::uint8_t* row, std::size_t count, std::size_t room,
                      std::uint16_t tint);
void DrawRowRgb565Keyed(const std::uint8_t* storedWords, std::uint8_t* row, std::size_t count, std::size_t room,
                        std::uint16_t tint);

// The kernels of one instruction set, each taking its colour words as stored bytes. The
// functions above run the widest set the processor has; tests run every set.
struct TPixelRowKernels {
    const char* Name;
    void (*WidenArgb4444)(const std::uint8_t* words, std::uint8_t* out, std::size_t count);
    void (*WidenArgb4444Alpha8)(const std::uint8_t* words, const std::uint8_t* alpha, std::uint8_t* out,
                                std::size_t count);
    void (*WidenRgb565Alpha8)(const std::uint8_t* words, const std::uint8_t* alpha, std::uint8_t* out,
                              std::size_t count);
    void (*WidenRgb565Opaque)(const std::uint8_t* words, std::uint8_t* out, std::size_t count);
    void (*BlendArgb4444)(const std::uint8_t* words, std::uint8_t* row, std::size_t count, std::size_t room,
                          std::uint16_t tint);
    void (*BlendArgb4444Alpha8)(const std::uint8_t* words, const std::uint8_t* alpha, std::uint8_t* row,
                                std::size_t count, std::uint16_t tint);
    void (*BlendRgb565Alpha8)(const std::uint8_t* words, const std::uint8_t* alpha, std::uint8_t* row,
                              std::size_t count, std::uint16_t tint);
    void (*DrawRgb565Keyed)(const std::uint8_t* words, std::uint8_t* row, std::size_t count, std::size_t room,
                            std::uint16_t tint);
    // BlendArgb4444, BlendRgb565Alpha8 and DrawRgb565Keyed over a row taken to hold the RGB565
    // word `background`, without its holding it first: every pixel of the row is written.
    void (*BlendArgb4444OverBackground)(const std::uint8_t* words, std::uint8_t* row, std::size_t count,
                                        std::uint16_t tint, std::uint16_t background);
    void (*BlendRgb565Alpha8OverBackground)(const std::uint8_t* words, const std::uint8_t* alpha, std::uint8_t* row,
                                            std::size_t count, std::uint16_t tint, std::uint16_t background);
    void (*DrawRgb565KeyedOverBackground)(const std::uint8_t* words, std::uint8_t* row, std::size_t count,
                                          std::uint16_t tint, std::uint16_t background);
    // A run-length area (its ColourRuns) drawn as 32-bit pixels into rows `pitch` bytes apart
    // from the frame's top-left pixel at `origin`: as WidenArgb4444 and WidenRgb565Opaque.
    void (*DrawRunsArgb4444)(const TDecodedArea& area, std::uint8_t* origin, std::int32_t pitch);
    void (*DrawRunsRgb565Opaque)(const TDecodedArea& area, std::uint8_t* origin, std::int32_t pitch);
    // The same areas drawn onto RGB565 rows `stride` bytes apart with `tint`, an RGB565 word: as
    // BlendArgb4444 and DrawRgb565Keyed.
    void (*BlendRunsArgb4444)(const TDecodedArea& area, std::uint8_t* origin, std::int32_t stride, std::uint16_t tint);
    void (*DrawRunsRgb565Keyed)(const TDecodedArea& area, std::uint8_t* origin, std::int32_t stride,
                                std::uint16_t tint);
    // The same two over rows taken to hold the RGB565 word `background`, without their holding
    // it first: every pixel of the area is written.
    void (*BlendRunsArgb4444OverBackground)(const TDecodedArea& area, std::uint8_t* origin, std::int32_t stride,
                                            std::uint16_t tint, std::uint16_t background);
    void (*DrawRunsRgb565KeyedOverBackground)(const TDecodedArea& area, std::uint8_t* origin, std::int32_t stride,
                                              std::uint16_t tint, std::uint16_t background);
    // A run-length RGB565 area with its alpha plane (ColourRuns beside Alpha, which holds all of
    // the area's rows) as 32-bit pixels: as WidenRgb565Alpha8 widens the decoded words.
    void (*DrawRunsRgb565Alpha8)(const TDecodedArea& area, std::uint8_t* origin, std::int32_t pitch);
    // The same area onto RGB565 rows taken to hold the RGB565 word `background`, with `tint`, as
    // BlendRgb565Alpha8 blends the decoded words: every pixel of the area is written.
    void (*BlendRunsRgb565Alpha8OverBackground)(const TDecodedArea& area, std::uint8_t* origin, std::int32_t stride,
                                                std::uint16_t tint, std::uint16_t background);
    // A block-coded area (its ColourBlocks, ARGB4444 or ARGB4444 with alpha bytes) drawn
    // straight into rows: as 32-bit pixels as WidenArgb4444 and WidenArgb4444Alpha8 widen the
    // decoded words, and onto RGB565 rows with the tint as BlendArgb4444 and
    // BlendArgb4444Alpha8 blend them.
    void (*DrawBlocks32)(const TDecodedArea& area, std::uint8_t* origin, std::int32_t pitch);
    void (*BlendBlocks16)(const TDecodedArea& area, std::uint8_t* origin, std::int32_t stride, std::uint16_t tint);
};

// The run-length areas of the 32-bit and the 16-bit renderer with the set in use.
void DrawRunsArgb4444(const TDecodedArea& area, std::uint8_t* origin, std::int32_t pitch);
void DrawRunsRgb565Opaque(const TDecodedArea& area, std::uint8_t* origin, std::int32_t pitch);
void BlendRunsArgb4444(const TDecodedArea& area, std::uint8_t* origin, std::int32_t stride, std::uint16_t tint);
void DrawRunsRgb565Keyed(const TDecodedArea& area, std::uint8_t* origin, std::int32_t stride, std::uint16_t tint);
void BlendRunsArgb4444OverBackground(const TDecodedArea& area, std::uint8_t* origin, std::int32_t stride,
                                     std::uint16_t tint, std::uint16_t background);
void DrawRunsRgb565KeyedOverBackground(const TDecodedArea& area, std::uint8_t* origin, std::int32_t stride,
                                       std::uint16_t tint, std::uint16_t background);
void DrawRunsRgb565Alpha8(const TDecodedArea& area, std::uint8_t* origin, std::int32_t pitch);
void BlendRunsRgb565Alpha8OverBackground(const TDecodedArea& area, std::uint8_t* origin, std::int32_t stride,
                                         std::uint16_t tint, std::uint16_t background);
// The block-coded areas of both renderers with the widest set.
void DrawBlocks32(const TDecodedArea& area, std::uint8_t* origin, std::int32_t pitch);
void BlendBlocks16(const TDecodedArea& area, std::uint8_t* origin, std::int32_t stride, std::uint16_t tint);

// Every set this processor runs, narrowest first: "scalar" (pixel by pixel), "SSE2", "AVX2".
std::span<const TPixelRowKernels* const> PixelRowKernelSets();

// The set in use: the widest of `supported` that is no wider than the set `asked` names
// ("scalar", "sse2" or "avx2", in any case), or the widest of all for any other text or none.
// The functions above take the environment variable QVA_KERNELS for `asked`, read once.
const TPixelRowKernels& ChooseKernels(std::span<const TPixelRowKernels* const> supported, const char* asked);
const TPixelRowKernels& PixelRowKernelsInUse();

}  // namespace qva
