// qva_make_bench_archive PATH sprites [MEGABYTES] | small | large: writes an archive for the
// end-to-end export benchmarks and prints what it wrote.
//   sprites  animated sprite images of 16 frames in every format, in a spread of sizes, until
//            the frames hold MEGABYTES (default 1024) of 32-bit pixel data
//   small    65,536 frames of 16 x 16 in every format (16 images of 4,096), the common case of
//            game archives, where the cost of each file counts
//   large    64 frames of 1024 x 1024, eight in each drawn format: few big frames to share out

#include <array>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>
#include <utility>

#include "support/archive_builder.h"
#include "support/sprites.h"

namespace {

constexpr int kFramesPerImage = 16;
// Sprite sizes from icons to full-screen pieces; some cross the 256-pixel tile seams.
constexpr std::pair<int, int> kSizes[] = {{64, 64},   {96, 128},  {128, 128}, {160, 120}, {200, 240}, {256, 256},
                                          {320, 240}, {300, 220}, {400, 300}, {512, 384}, {640, 480}};

struct Totals {
    std::int64_t Images = 0;
    std::int64_t Frames = 0;
    std::int64_t PixelBytes = 0;
};

qvatest::Image SpriteImage(std::uint8_t format, int width, int height, int frames = kFramesPerImage) {
    qvatest::Image image;
    image.Format = format;
    for (int phase = 0; phase < frames; ++phase) {
        qvatest::Frame frame = qvatest::MakeFrame(format, qvatest::SpritePicture(format, width, height, phase));
        frame.CenterX = static_cast<std::int16_t>(-width / 2);
        frame.CenterY = static_cast<std::int16_t>(-height);
        image.Frames.push_back(std::move(frame));
    }
    return image;
}

// An image of uninterpreted chunks, which the exports write as empty transparent pictures.
qvatest::Image ChunkImage() {
    const std::array<std::uint8_t, 64> data{};
    return {0, qvatest::kFormatChunk, std::nullopt, 0, {qvatest::MakeFrameChunk(data, 8, 8)}};
}

void AddSprites(qvatest::ArchiveBuilder& builder, std::int64_t targetBytes, Totals& totals) {
    builder.AddImage(ChunkImage());
    builder.AddEmptySlot();
    for (std::size_t i = 0; totals.PixelBytes < targetBytes; ++i) {
        const std::uint8_t format = qvatest::kEveryDrawnFormat[i % qvatest::kEveryDrawnFormat.size()];
        const auto [width, height] = kSizes[i % std::size(kSizes)];
        builder.AddImage(SpriteImage(format, width, height));
        totals.Images += 1;
        totals.Frames += kFramesPerImage;
        totals.PixelBytes += std::int64_t{kFramesPerImage} * width * height * 4;
    }
}

// `images` images of `frames` frames of width x height, the formats taken in turn.
void AddUniform(qvatest::ArchiveBuilder& builder, const std::uint8_t* formats, std::size_t formatCount, int images,
                int frames, int side, Totals& totals) {
    for (int i = 0; i < images; ++i) {
        builder.AddImage(SpriteImage(formats[static_cast<std::size_t>(i) % formatCount], side, side, frames));
        totals.Images += 1;
        totals.Frames += frames;
        totals.PixelBytes += std::int64_t{frames} * side * side * 4;
    }
}

int Usage() {
    std::cerr << "usage: qva_make_bench_archive PATH sprites [MEGABYTES] | small | large\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return Usage();
    const std::string kind = argv[2];
    if (!(kind == "sprites" && argc <= 4) && !((kind == "small" || kind == "large") && argc == 3)) return Usage();
    try {
        qvatest::ArchiveBuilder builder;
        Totals totals;
        if (kind == "sprites") {
            AddSprites(builder, (argc == 4 ? std::atoll(argv[3]) : 1024) * 1024 * 1024, totals);
        } else if (kind == "small") {
            AddUniform(builder, qvatest::kEveryDrawnFormat.data(), qvatest::kEveryDrawnFormat.size(), 16, 4096, 16,
                       totals);
        } else {
            AddUniform(builder, qvatest::kDrawnFormats.data(), qvatest::kDrawnFormats.size(), 8, 8, 1024, totals);
        }
        const qvatest::Bytes archive = builder.Build();
        qvatest::WriteBytesToFile(archive, argv[1]);
        std::cout << argv[1] << ": " << totals.Images << " sprite images, " << totals.Frames << " frames, "
                  << totals.PixelBytes / (1024 * 1024) << " MiB of 32-bit pixels, "
                  << archive.size() / (1024 * 1024) << " MiB on disk\n";
    } catch (const std::exception& error) {
        std::cerr << "qva_make_bench_archive: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
