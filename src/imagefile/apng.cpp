#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/errors.h"
#include "imagefile/animation.h"
#include "imagefile/apng_frame_data.h"
#include "imagefile/png.h"
#include "imagefile/png_chunks.h"

// Animated PNG over the PNG writer: each frame is encoded as a PNG of its own, whose image data
// becomes the frame's data in the animation (the PNG's IDAT chunks for the first frame, which
// readers without animation show, fdAT chunks for the others). The animated PNG format's chunks
// and their fields, as the format's own documentation names them:
//   acTL  num_frames, num_plays (0: loop for ever), before the first IDAT
//   fcTL  sequence_number, width, height, x_offset, y_offset, delay_num, delay_den,
//         dispose_op, blend_op, before each frame's data
//   fdAT  sequence_number, then a piece of the frame's compressed data, as IDAT chunks hold it
// Sequence numbers count fcTL and fdAT chunks together from 0.
namespace qva {

namespace {

// Each frame covers the whole canvas and replaces it, alpha included (APNG_BLEND_OP_SOURCE), and
// is cleared to transparent black afterwards (APNG_DISPOSE_OP_BACKGROUND): every frame stands
// alone, however a reader composes them.
constexpr std::uint8_t kDisposeToBackground = 1;
constexpr std::uint8_t kBlendSource = 0;

std::uint32_t LoadU32(const std::uint8_t* bytes) {
    return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 | std::uint32_t{bytes[2]} << 8 | bytes[3];
}

// One chunk of a PNG file: its four-letter type and its data.
struct TChunk {
    std::string_view Type;
    const std::uint8_t* Data;
    std::size_t Size;
};

// The chunks of a PNG file that the PNG writer made; throws on bytes that are not one.
std::vector<TChunk> SplitChunks(const std::vector<std::uint8_t>& png) {
    constexpr std::size_t kSignatureBytes = 8;
    if (png.size() < kSignatureBytes) throw Error("APNG: the PNG writer's frame is not a PNG file");
    std::vector<TChunk> chunks;
    std::size_t at = kSignatureBytes;
    constexpr std::size_t kFraming = 12;  // length, type, CRC
    while (at < png.size()) {
        if (png.size() - at < kFraming) throw Error("APNG: the PNG writer's frame ends inside a chunk");
        const std::size_t size = LoadU32(png.data() + at);
        if (size > png.size() - at - kFraming) throw Error("APNG: the PNG writer's frame ends inside a chunk");
        chunks.push_back({std::string_view(reinterpret_cast<const char*>(png.data() + at + 4), 4), png.data() + at + 8, size});
        at += kFraming + size;
    }
    return chunks;
}

class TApngWriter : public TAnimationWriter {
public:
    TApngWriter(OutputSink& sink, std::int32_t width, std::int32_t height, std::size_t frameCount)
        : Sink_(sink), Width_(width), Height_(height), FrameCount_(frameCount) {
        if (width <= 0 || height <= 0) {
            throw Error("Cannot write an APNG picture of " + std::to_string(width) + " x " + std::to_string(height) +
                        " pixels: it needs at least one pixel.");
        }
        if (frameCount == 0 || frameCount > UINT32_MAX) throw Error("Cannot write an APNG animation without frames.");
    }

    void AddFrame(const std::uint8_t* pixels, std::int32_t durationMs) override {
        if (Added_ == FrameCount_) throw Error("APNG: more frames than announced");
        VectorSink png;
        WritePng(png, pixels, Width_, Height_);
        const std::vector<TChunk> chunks = SplitChunks(png.Bytes());
        if (Added_ == 0) Begin();
        PutFrameControl(durationMs);
        for (const TChunk& chunk : chunks) {
            if (chunk.Type != "IDAT") continue;
            if (Added_ == 0) {
                Chunks_->Chunk("IDAT", chunk.Data, chunk.Size);
            } else {
                PutFrameDataChunks(*Chunks_, Sequence_, chunk.Data, chunk.Size);
            }
        }
        ++Added_;
    }

    void Finish() override {
        if (Added_ != FrameCount_) throw Error("APNG: fewer frames than announced");
        Chunks_->End();
    }

private:
    // The signature, the header and the animation control, before the first frame.
    void Begin() {
        Chunks_.emplace(Sink_);
        Chunks_->Header(static_cast<std::uint32_t>(Width_), static_cast<std::uint32_t>(Height_));
        std::uint8_t control[8];
        PutU32BigEndian(control, static_cast<std::uint32_t>(FrameCount_));
        PutU32BigEndian(control + 4, 0);  // plays for ever
        Chunks_->Chunk("acTL", control, sizeof control);
    }

    void PutFrameControl(std::int32_t durationMs) {
        std::uint8_t control[26];
        PutU32BigEndian(control, Sequence_++);
        PutU32BigEndian(control + 4, static_cast<std::uint32_t>(Width_));
        PutU32BigEndian(control + 8, static_cast<std::uint32_t>(Height_));
        PutU32BigEndian(control + 12, 0);  // x offset
        PutU32BigEndian(control + 16, 0);  // y offset
        // The delay is a fraction of a second: milliseconds over 1000, as long as they fit.
        const auto delay = static_cast<std::uint32_t>(std::clamp<std::int32_t>(durationMs, 0, UINT16_MAX));
        PutU32BigEndian(control + 20, delay << 16 | 1000);
        control[24] = kDisposeToBackground;
        control[25] = kBlendSource;
        Chunks_->Chunk("fcTL", control, sizeof control);
    }

    OutputSink& Sink_;
    std::int32_t Width_;
    std::int32_t Height_;
    std::size_t FrameCount_;
    std::optional<TPngChunkWriter> Chunks_;  // from the first frame on
    std::size_t Added_ = 0;
    std::uint32_t Sequence_ = 0;
};

}  // namespace

void PutFrameDataChunks(TPngChunkWriter& chunks, std::uint32_t& sequence, const std::uint8_t* data, std::size_t size,
                        std::size_t maxDataBytes) {
    // The pieces together are the compressed stream, however it is cut.
    do {
        const std::size_t piece = std::min(size, maxDataBytes);
        std::vector<std::uint8_t> chunk(4 + piece);
        PutU32BigEndian(chunk.data(), sequence++);
        if (piece > 0) std::memcpy(chunk.data() + 4, data, piece);
        chunks.Chunk("fdAT", chunk.data(), chunk.size());
        data += piece;
        size -= piece;
    } while (size > 0);
}

std::unique_ptr<TAnimationWriter> NewApngAnimationWriter(OutputSink& sink, std::int32_t width, std::int32_t height,
                                                         std::size_t frameCount) {
    return std::make_unique<TApngWriter>(sink, width, height, frameCount);
}

}  // namespace qva
