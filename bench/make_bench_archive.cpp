// qva_make_bench_archive PATH [MEGABYTES]: writes a large archive for the end-to-end export
// benchmark: animated sprite images of 16 frames in every format, in a spread of sizes, until
// the frames hold MEGABYTES (default 1024) of 32-bit pixel data. Prints what it wrote.

#include <array>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>
#include <utility>

#include "support/archive_builder.h"
#include "sprites.h"

namespace {

constexpr int kFramesPerImage = 16;
constexpr std::uint8_t kFormats[] = {2, 6, 17, 18, 24, 34, 98, 130, 136};
// Sprite sizes from icons to full-screen pieces; some cross the 256-pixel tile seams.
constexpr std::pair<int, int> kSizes[] = {{64, 64},   {96, 128},  {128, 128}, {160, 120}, {200, 240}, {256, 256},
                                          {320, 240}, {300, 220}, {400, 300}, {512, 384}, {640, 480}};

struct Totals {
    std::int64_t Images = 0;
    std::int64_t Frames = 0;
    std::int64_t PixelBytes = 0;
};

qvatest::Image SpriteImage(std::uint8_t format, int width, int height) {
    qvatest::Image image;
    image.Format = format;
    for (int phase = 0; phase < kFramesPerImage; ++phase) {
        qvatest::Frame frame = qvatest::MakeFrame(format, qvabench::SpritePicture(format, width, height, phase));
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

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::cerr << "usage: qva_make_bench_archive PATH [MEGABYTES]\n";
        return 2;
    }
    const std::int64_t targetBytes = (argc == 3 ? std::atoll(argv[2]) : 1024) * 1024 * 1024;
    try {
        qvatest::ArchiveBuilder builder;
        builder.AddImage(ChunkImage());
        builder.AddEmptySlot();
        Totals totals;
        for (std::size_t i = 0; totals.PixelBytes < targetBytes; ++i) {
            const std::uint8_t format = kFormats[i % std::size(kFormats)];
            const auto [width, height] = kSizes[i % std::size(kSizes)];
            builder.AddImage(SpriteImage(format, width, height));
            totals.Images += 1;
            totals.Frames += kFramesPerImage;
            totals.PixelBytes += std::int64_t{kFramesPerImage} * width * height * 4;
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
