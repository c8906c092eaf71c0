// The frame encoders per format on sprite frames as the exports draw them (full range), beside
// decoding the same frame: EncodeFrame from the picture, FrameToWrite keeping an unchanged
// frame's bytes, and the block formats on pictures no block palette holds, where the end
// colours are searched.

#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "archive/formats.h"
#include "encode/frame_encode.h"
#include "encode/stored_frame.h"
#include "peer_ratio.h"
#include "support/sprites.h"
#include "suites.h"

namespace qvabench {

using qvatest::kDrawnFormats;
using qvatest::SpritePicture;

namespace {

constexpr int kSides[] = {256, 1024};

// A frame as stored and its picture as a full-range export shows it.
struct TExportedFrame {
    std::uint8_t Format = 0;
    qva::TStoredFrame Stored;
    std::vector<std::uint8_t> Picture;

    qva::TPictureView View() const { return {Stored.Header.Width, Stored.Header.Height, Picture}; }
};

TExportedFrame ExportedFrame(std::uint8_t format, int side) {
    const qvatest::Frame built = qvatest::MakeFrame(format, SpritePicture(format, side, side));
    TExportedFrame frame;
    frame.Format = format;
    frame.Stored = {{built.Width, built.Height, built.CenterX, built.CenterY, built.BlocksX, built.BlocksY}, built.Payload};
    frame.Picture = qva::DecodeFrame(format, frame.Stored.Header, frame.Stored.Payload, qva::TColourRange::Full);
    return frame;
}

// A block format's frame to be made from a format 6 sprite's picture, whose colours no block
// palette holds.
TExportedFrame SearchedFrame(std::uint8_t format, int side) {
    TExportedFrame frame = ExportedFrame(qva::fmtRle565Alpha, side);
    frame.Format = format;
    return frame;
}

bool IsBlockFormat(std::uint8_t format) {
    return qva::FindFormat(format)->Planes[0].Coding == qva::TPlaneCoding::Blocks4x4;
}

std::string SizeName(int side) { return std::to_string(side) + "x" + std::to_string(side); }

using TMake = std::function<TExportedFrame()>;

// The frame, made when its benchmark first runs and shared by its check and its timing.
std::function<TExportedFrame&()> Lazily(TMake make) {
    auto made = std::make_shared<std::optional<TExportedFrame>>();
    return [made, make = std::move(make)]() -> TExportedFrame& {
        if (!made->has_value()) *made = make();
        return **made;
    };
}

void SetPixelsProcessed(benchmark::State& state, const TExportedFrame& frame) {
    const std::int64_t pixels = std::int64_t{frame.Stored.Header.Width} * frame.Stored.Header.Height;
    state.SetItemsProcessed(state.iterations() * pixels);
    state.SetBytesProcessed(state.iterations() * pixels * 4);
}

void RegisterEncode(const std::string& name, std::function<TExportedFrame&()> frame, bool exact) {
    RegisterChecked(
        name,
        [frame, exact] {
            const TExportedFrame& f = frame();
            const qva::TEncodedFrame encoded = qva::EncodeFrame(f.Format, f.View(), {}, {});
            if (exact && encoded.Report.LargestChannelError != 0)
                return std::string("the encoded frame does not decode to its picture");
            return std::string();
        },
        [frame](benchmark::State& state) {
            const TExportedFrame& f = frame();
            qva::TFrameReport report;
            for (auto _ : state) report = qva::EncodeFrame(f.Format, f.View(), {}, {}).Report;
            SetPixelsProcessed(state, f);
            if (!std::isinf(report.Psnr)) state.counters["psnr_dB"] = report.Psnr;
        });
}

void RegisterDecodePeer(const std::string& name, std::function<TExportedFrame&()> frame) {
    benchmark::RegisterBenchmark(name.c_str(), [frame](benchmark::State& state) {
        const TExportedFrame& f = frame();
        for (auto _ : state)
            benchmark::DoNotOptimize(qva::DecodeFrame(f.Format, f.Stored.Header, f.Stored.Payload, qva::TColourRange::Full));
        SetPixelsProcessed(state, f);
    });
}

}  // namespace

void RegisterEncodeBenchmarks() {
    DescribePeer("DecodeFrame", "the real renderer drawing the same frame as a full-range export does");
    for (std::uint8_t format : kDrawnFormats) {
        for (int side : kSides) {
            const std::string size = SizeName(side);
            const std::string code = qva::FormatCodeText(format);
            auto own = Lazily([format, side] { return ExportedFrame(format, side); });
            const std::string peer = "DecodeFrame/" + code + "/" + size;
            RegisterDecodePeer(peer, own);
            const std::string encode = "EncodeFrame/" + code + "/" + size;
            RegisterEncode(encode, own, true);
            ComparePeers(encode, peer);

            const std::string keep = "FrameToWrite/" + code + "/" + size;
            RegisterChecked(
                keep,
                [own] {
                    const TExportedFrame& f = own();
                    const qva::TEncodedFrame kept = qva::FrameToWrite(f.Format, f.Stored, f.View(), {}, {});
                    return kept.Report.KeptStoredBytes ? std::string() : std::string("the unchanged frame was re-encoded");
                },
                [own](benchmark::State& state) {
                    const TExportedFrame& f = own();
                    for (auto _ : state) benchmark::DoNotOptimize(qva::FrameToWrite(f.Format, f.Stored, f.View(), {}, {}));
                    SetPixelsProcessed(state, f);
                });
            ComparePeers(keep, peer);

            if (IsBlockFormat(format)) {
                const std::string search = "EncodeFrame/" + code + "/searched/" + size;
                RegisterEncode(search, Lazily([format, side] { return SearchedFrame(format, side); }), false);
                ComparePeers(search, peer);
            }
        }
    }
}

}  // namespace qvabench
