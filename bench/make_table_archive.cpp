// qva_make_table_archive PATH two-images|repeated-offset: writes an archive whose cost lies in its
// frame tables, not in its pixels, for the end-to-end benchmarks of composing and exporting.
//   two-images       images 0 and 1, 65,535 frames of 1 x 1 pixel each; composing A:0 over A:1
//                    draws frames of both images on every row.
//   repeated-offset  1,000 image-table entries that all name one image of 65,535 such frames.

#include <cstdint>
#include <exception>
#include <iostream>
#include <string>

#include "support/archive_builder.h"

namespace {

constexpr int kFrames = 65535;
constexpr int kRepeatedEntries = 1000;

qvatest::Image TinyFrames(std::uint16_t colour) {
    qvatest::Image image;
    image.Format = qvatest::kFormatRaw565Key;
    const std::uint16_t pixel[] = {colour};
    for (int i = 0; i < kFrames; ++i) {
        qvatest::Frame frame = qvatest::MakeFrameRaw565Key(pixel, 1, 1);
        frame.CenterX = static_cast<std::int16_t>(i % 64 - 32);
        frame.CenterY = static_cast<std::int16_t>(i / 64 % 64 - 32);
        image.Frames.push_back(frame);
    }
    return image;
}

qvatest::Bytes TwoImages() {
    qvatest::ArchiveBuilder builder;
    builder.AddImage(TinyFrames(0xF800));
    builder.AddImage(TinyFrames(0x001F));
    return builder.Build();
}

qvatest::Bytes RepeatedOffset() {
    qvatest::ArchiveBuilder builder;
    builder.AddImage(TinyFrames(0x07E0));
    for (int i = 1; i < kRepeatedEntries; ++i) builder.AddEmptySlot();
    const qvatest::ArchiveLayout layout = builder.Layout();
    qvatest::Bytes bytes = builder.Build();
    for (std::size_t i = 1; i < kRepeatedEntries; ++i) {
        qvatest::PatchU32(bytes, layout.ImageTableOffset + 4 + 4 * i, layout.Images[0].Offset);
    }
    return bytes;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string kind = argc == 3 ? argv[2] : "";
    if (kind != "two-images" && kind != "repeated-offset") {
        std::cerr << "usage: qva_make_table_archive PATH two-images|repeated-offset\n";
        return 2;
    }
    try {
        const qvatest::Bytes archive = kind == "two-images" ? TwoImages() : RepeatedOffset();
        qvatest::WriteBytesToFile(archive, argv[1]);
        std::cout << argv[1] << ": " << kind << ", " << archive.size() << " bytes\n";
    } catch (const std::exception& error) {
        std::cerr << "qva_make_table_archive: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
