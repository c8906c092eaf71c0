// qva_make_hostile <folder>: writes the hostile archives of hostile_archives.h as files, for
// measuring what the programs make of them (peak memory, time):
//   huge.qva       one frame of 32767 x 32767
//   huge128.qva    128 such frames
//   huge7.qva      7 such frames: a composite of its one image writes 7 BMPs of 2 GiB
//   largest64.qva  64 frames of 16384 x 16384, the largest the default picture budget takes
//   half64.qva     64 frames of 8192 x 8192
//   quarter8.qva   8 frames of 4096 x 4096, for the sheets and animations of large pictures
//   far.qva        two frames whose layers span a composite of 45169 x 32857
//   repeated.qva   3750 image-table entries naming one image of 60,000 frames
//   objects.qvaproj  a project whose layers are 999,000 empty objects
#include <exception>
#include <iostream>
#include <string>

#include "support/hostile_archives.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: qva_make_hostile FOLDER\n";
        return 2;
    }
    const std::string folder = std::string(argv[1]) + "/";
    try {
        qvatest::WriteBytesToFile(qvatest::HugeFrameArchive(), folder + "huge.qva");
        qvatest::WriteBytesToFile(qvatest::LargeFramesArchive(128, qvatest::kLargestSide), folder + "huge128.qva");
        qvatest::WriteBytesToFile(qvatest::LargeFramesArchive(7, qvatest::kLargestSide), folder + "huge7.qva");
        qvatest::WriteBytesToFile(qvatest::LargeFramesArchive(64, 16384), folder + "largest64.qva");
        qvatest::WriteBytesToFile(qvatest::LargeFramesArchive(64, 8192), folder + "half64.qva");
        qvatest::WriteBytesToFile(qvatest::LargeFramesArchive(8, 4096), folder + "quarter8.qva");
        qvatest::WriteBytesToFile(qvatest::ManyTallFramesArchive(), folder + "tall65535.qva");
        qvatest::WriteBytesToFile(qvatest::FarCentresArchive(), folder + "far.qva");
        qvatest::WriteBytesToFile(qvatest::RepeatedOffsetArchive(3750, 60000), folder + "repeated.qva");
        const std::string project = qvatest::ManyObjectsProject(999000);
        qvatest::WriteBytesToFile(qvatest::Bytes(project.begin(), project.end()), folder + "objects.qvaproj");
    } catch (const std::exception& error) {
        std::cerr << "qva_make_hostile: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
