#include "imagefile/png_rows.h"

#include <algorithm>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qva {

namespace {

constexpr std::size_t kPixelBytes = 4;

// Swaps the bytes B and R of each pixel, a word at a time, which vectorizes.
void BgraToRgba(const std::uint8_t* bgra, std::uint8_t* rgba, std::size_t bytes) {
    for (std::size_t i = 0; i < bytes; i += kPixelBytes) {
        std::uint32_t pixel;
        std::memcpy(&pixel, bgra + i, sizeof pixel);
        pixel = (pixel & 0xFF00FF00u) | ((pixel >> 16) & 0xFFu) | ((pixel & 0xFFu) << 16);
        std::memcpy(rgba + i, &pixel, sizeof pixel);
    }
}

std::uint8_t PaethPredictor(int left, int above, int aboveLeft) {
    const int estimate = left + above - aboveLeft;
    const int toLeft = estimate > left ? estimate - left : left - estimate;
    const int toAbove = estimate > above ? estimate - above : above - estimate;
    const int toAboveLeft = estimate > aboveLeft ? estimate - aboveLeft : aboveLeft - estimate;
    if (toLeft <= toAbove && toLeft <= toAboveLeft) return static_cast<std::uint8_t>(left);
    return static_cast<std::uint8_t>(toAbove <= toAboveLeft ? above : aboveLeft);
}

// The filtered bytes of `row` under `filter`, with `above` the row before it.
void ApplyFilter(TPngFilter filter, const std::uint8_t* row, const std::uint8_t* above, std::uint8_t* out,
                 std::size_t bytes) {
    switch (filter) {
        case TPngFilter::None: std::memcpy(out, row, bytes); break;
        case TPngFilter::Sub:
            std::memcpy(out, row, kPixelBytes);
            for (std::size_t i = kPixelBytes; i < bytes; ++i) out[i] = static_cast<std::uint8_t>(row[i] - row[i - kPixelBytes]);
            break;
        case TPngFilter::Up:
            for (std::size_t i = 0; i < bytes; ++i) out[i] = static_cast<std::uint8_t>(row[i] - above[i]);
            break;
        case TPngFilter::Average:
            for (std::size_t i = 0; i < kPixelBytes; ++i) out[i] = static_cast<std::uint8_t>(row[i] - above[i] / 2);
            for (std::size_t i = kPixelBytes; i < bytes; ++i) {
                out[i] = static_cast<std::uint8_t>(row[i] - ((row[i - kPixelBytes] + above[i]) >> 1));
            }
            break;
        case TPngFilter::Paeth:
            for (std::size_t i = 0; i < kPixelBytes; ++i) out[i] = static_cast<std::uint8_t>(row[i] - above[i]);
            for (std::size_t i = kPixelBytes; i < bytes; ++i) {
                out[i] = static_cast<std::uint8_t>(
                    row[i] - PaethPredictor(row[i - kPixelBytes], above[i], above[i - kPixelBytes]));
            }
            break;
    }
}

std::uint8_t SignedMagnitude(std::uint8_t byte) { return std::min(byte, static_cast<std::uint8_t>(-byte)); }

// The sum of the bytes' magnitudes as signed numbers.
std::uint64_t SignedMagnitudes(const std::uint8_t* bytes, std::size_t count) {
    std::uint64_t sum = 0;
    std::size_t i = 0;
#if defined(__SSE2__)
    // Sixteen magnitudes at a time, summed by the sum of absolute differences from zero.
    __m128i sums = _mm_setzero_si128();
    for (; i + 16 <= count; i += 16) {
        const __m128i values = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
        const __m128i magnitudes = _mm_min_epu8(values, _mm_sub_epi8(_mm_setzero_si128(), values));
        sums = _mm_add_epi64(sums, _mm_sad_epu8(magnitudes, _mm_setzero_si128()));
    }
    std::uint64_t halves[2];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(halves), sums);
    sum = halves[0] + halves[1];
#endif
    for (; i < count; ++i) sum += SignedMagnitude(bytes[i]);
    return sum;
}

}  // namespace

TPngRowFilter::TPngRowFilter(std::uint32_t width, unsigned filters)
    : RowBytes_(kPixelBytes * width),
      Filters_(filters != 0 ? filters : PngFilterBit(TPngFilter::None)),
      Previous_(RowBytes_),
      Current_(RowBytes_),
      Trial_(RowBytes_) {}

void TPngRowFilter::Filter(const std::uint8_t* bgraRow, std::uint8_t* out) {
    if (Filters_ == PngFilterBit(TPngFilter::None)) {
        // No other filter looks at the row above: the pixels go straight to the output.
        out[0] = static_cast<std::uint8_t>(TPngFilter::None);
        BgraToRgba(bgraRow, out + 1, RowBytes_);
        return;
    }
    BgraToRgba(bgraRow, Current_.data(), RowBytes_);
    std::uint8_t* best = out + 1;
    std::uint64_t bestCost = 0;
    bool first = true;
    for (const TPngFilter filter :
         {TPngFilter::None, TPngFilter::Sub, TPngFilter::Up, TPngFilter::Average, TPngFilter::Paeth}) {
        if ((Filters_ & PngFilterBit(filter)) == 0) continue;
        std::uint8_t* into = first ? best : Trial_.data();
        ApplyFilter(filter, Current_.data(), Previous_.data(), into, RowBytes_);
        const std::uint64_t cost = SignedMagnitudes(into, RowBytes_);
        if (first || cost < bestCost) {
            if (!first) std::memcpy(best, into, RowBytes_);
            out[0] = static_cast<std::uint8_t>(filter);
            bestCost = cost;
            first = false;
        }
    }
    std::swap(Previous_, Current_);
}

}  // namespace qva
