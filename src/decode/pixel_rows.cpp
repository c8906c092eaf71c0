#include "decode/pixel_rows.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <string_view>

#include "decode/row_kernels.h"

#if defined(__SSE2__)
#include "decode/row_vectors_sse2.h"
#endif

namespace qva {
namespace {

// Every build has the pixel-by-pixel set, which QVA_KERNELS can ask for beside the vectors.
constexpr TPixelRowKernels kScalarKernels = row_kernels::TKernelsOver<void>::Table("scalar");
#if defined(__SSE2__)
constexpr TPixelRowKernels kSse2Kernels = row_kernels::TKernelsOver<TSse2Words>::Table("SSE2");
#endif

struct TKernelSets {
    std::array<const TPixelRowKernels*, 3> Sets{};
    std::size_t Count = 0;
};

TKernelSets SupportedSets() {
    TKernelSets supported;
    supported.Sets[supported.Count++] = &kScalarKernels;
#if defined(__SSE2__)
    supported.Sets[supported.Count++] = &kSse2Kernels;
#endif
#if defined(QVA_AVX2_ROW_KERNELS)
    __builtin_cpu_init();  // in case this runs before the runtime's own constructors
    if (__builtin_cpu_supports("avx2")) supported.Sets[supported.Count++] = &kAvx2RowKernels;
#endif
    return supported;
}

// Built on first use, which lets static initialisers elsewhere draw rows too. The object lasts
// until the program ends, so spans and references into it stay valid.
const TKernelSets& KernelSets() {
    static const TKernelSets sets = SupportedSets();
    return sets;
}

const TPixelRowKernels& Kernels() {
    static const TPixelRowKernels& inUse = ChooseKernels(PixelRowKernelSets(), std::getenv("QVA_KERNELS"));
    return inUse;
}

// A view, not a copy: on a little-endian host the word 0xF00F already lies in memory as 0x0F,
// 0xF0, the order the kernels expect.
const std::uint8_t* BytesOf(const std::uint16_t* words) { return reinterpret_cast<const std::uint8_t*>(words); }

}  // namespace

std::span<const TPixelRowKernels* const> PixelRowKernelSets() {
    return {KernelSets().Sets.data(), KernelSets().Count};
}

const TPixelRowKernels& ChooseKernels(std::span<const TPixelRowKernels* const> supported, const char* asked) {
    const auto widthOf = [](std::string_view name) {
        constexpr std::string_view kNarrowestFirst[] = {"scalar", "sse2", "avx2"};
        return std::ranges::find_if(kNarrowestFirst, [name](std::string_view known) {
                   return std::ranges::equal(known, name, {}, {}, [](char c) { return std::tolower(static_cast<unsigned char>(c)); });
               }) - std::begin(kNarrowestFirst);
    };
    const auto askedWidth = widthOf(asked != nullptr ? asked : "");
    for (auto set = supported.rbegin(); set != supported.rend(); ++set) {
        if (widthOf((*set)->Name) <= askedWidth) return **set;
    }
    return *supported.back();
}

const TPixelRowKernels& PixelRowKernelsInUse() { return Kernels(); }

void WidenRowArgb4444(const std::uint16_t* colours, std::uint8_t* out, std::size_t count) {
    Kernels().WidenArgb4444(BytesOf(colours), out, count);
}
void WidenRowArgb4444(const std::uint8_t* storedWords, std::uint8_t* out, std::size_t count) {
    Kernels().WidenArgb4444(storedWords, out, count);
}

void WidenRowArgb4444Alpha8(const std::uint16_t* colours, const std::uint8_t* alpha, std::uint8_t* out,
                            std::size_t count) {
    Kernels().WidenArgb4444Alpha8(BytesOf(colours), alpha, out, count);
}

void WidenRowRgb565Alpha8(const std::uint16_t* colours, const std::uint8_t* alpha, std::uint8_t* out,
                          std::size_t count) {
    Kernels().WidenRgb565Alpha8(BytesOf(colours), alpha, out, count);
}

void WidenRowRgb565Opaque(const std::uint16_t* colours, std::uint8_t* out, std::size_t count) {
    Kernels().WidenRgb565Opaque(BytesOf(colours), out, count);
}
void WidenRowRgb565Opaque(const std::uint8_t* storedWords, std::uint8_t* out, std::size_t count) {
    Kernels().WidenRgb565Opaque(storedWords, out, count);
}

// Passing count as the room as well keeps the kernel from touching words past the row's end, since
// this caller promises none.
void BlendRowArgb4444(const std::uint16_t* colours, std::uint8_t* row, std::size_t count, std::uint16_t tint) {
    Kernels().BlendArgb4444(BytesOf(colours), row, count, count, tint);
}
void BlendRowArgb4444(const std::uint8_t* storedWords, std::uint8_t* row, std::size_t count, std::size_t room,
                      std::uint16_t tint) {
    Kernels().BlendArgb4444(storedWords, row, count, room, tint);
}

void BlendRowArgb4444Alpha8(const std::uint16_t* colours, const std::uint8_t* alpha, std::uint8_t* row,
                            std::size_t count, std::uint16_t tint) {
    Kernels().BlendArgb4444Alpha8(BytesOf(colours), alpha, row, count, tint);
}

void BlendRowRgb565Alpha8(const std::uint16_t* colours, const std::uint8_t* alpha, std::uint8_t* row,
                          std::size_t count, std::uint16_t tint) {
    Kernels().BlendRgb565Alpha8(BytesOf(colours), alpha, row, count, tint);
}

// The room equals count here too, for the same reason as in BlendRowArgb4444.
void DrawRowRgb565Keyed(const std::uint16_t* colours, std::uint8_t* row, std::size_t count, std::uint16_t tint) {
    Kernels().DrawRgb565Keyed(BytesOf(colours), row, count, count, tint);
}
void DrawRowRgb565Keyed(const std::uint8_t* storedWords, std::uint8_t* row, std::size_t count, std::size_t room,
                        std::uint16_t tint) {
    Kernels().DrawRgb565Keyed(storedWords, row, count, room, tint);
}

void BlendRowArgb4444OverBackground(const std::uint16_t* colours, std::uint8_t* row, std::size_t count,
                                    std::uint16_t tint, std::uint16_t background) {
    Kernels().BlendArgb4444OverBackground(BytesOf(colours), row, count, tint, background);
}
void BlendRowRgb565Alpha8OverBackground(const std::uint16_t* colours, const std::uint8_t* alpha, std::uint8_t* row,
                                        std::size_t count, std::uint16_t tint, std::uint16_t background) {
    Kernels().BlendRgb565Alpha8OverBackground(BytesOf(colours), alpha, row, count, tint, background);
}
void DrawRowRgb565KeyedOverBackground(const std::uint16_t* colours, std::uint8_t* row, std::size_t count,
                                      std::uint16_t tint, std::uint16_t background) {
    Kernels().DrawRgb565KeyedOverBackground(BytesOf(colours), row, count, tint, background);
}

void DrawRunsArgb4444(const TDecodedArea& area, std::uint8_t* origin, std::int32_t pitch) {
    Kernels().DrawRunsArgb4444(area, origin, pitch);
}
void DrawRunsRgb565Opaque(const TDecodedArea& area, std::uint8_t* origin, std::int32_t pitch) {
    Kernels().DrawRunsRgb565Opaque(area, origin, pitch);
}

void BlendRunsArgb4444(const TDecodedArea& area, std::uint8_t* origin, std::int32_t stride, std::uint16_t tint) {
    Kernels().BlendRunsArgb4444(area, origin, stride, tint);
}
void DrawRunsRgb565Keyed(const TDecodedArea& area, std::uint8_t* origin, std::int32_t stride, std::uint16_t tint) {
    Kernels().DrawRunsRgb565Keyed(area, origin, stride, tint);
}
void BlendRunsArgb4444OverBackground(const TDecodedArea& area, std::uint8_t* origin, std::int32_t stride,
                                     std::uint16_t tint, std::uint16_t background) {
    Kernels().BlendRunsArgb4444OverBackground(area, origin, stride, tint, background);
}
void DrawRunsRgb565KeyedOverBackground(const TDecodedArea& area, std::uint8_t* origin, std::int32_t stride,
                                       std::uint16_t tint, std::uint16_t background) {
    Kernels().DrawRunsRgb565KeyedOverBackground(area, origin, stride, tint, background);
}
void DrawRunsRgb565Alpha8(const TDecodedArea& area, std::uint8_t* origin, std::int32_t pitch) {
    Kernels().DrawRunsRgb565Alpha8(area, origin, pitch);
}
void BlendRunsRgb565Alpha8OverBackground(const TDecodedArea& area, std::uint8_t* origin, std::int32_t stride,
                                         std::uint16_t tint, std::uint16_t background) {
    Kernels().BlendRunsRgb565Alpha8OverBackground(area, origin, stride, tint, background);
}
void DrawBlocks32(const TDecodedArea& area, std::uint8_t* origin, std::int32_t pitch) {
    Kernels().DrawBlocks32(area, origin, pitch);
}
void BlendBlocks16(const TDecodedArea& area, std::uint8_t* origin, std::int32_t stride, std::uint16_t tint) {
    Kernels().BlendBlocks16(area, origin, stride, tint);
}

}  // namespace qva
