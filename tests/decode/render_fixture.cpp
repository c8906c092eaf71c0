#include "render_fixture.h"

#include <utility>

#include "archive/errors.h"
#include "archive/stream.h"

namespace qva::rendertest {

namespace {

qvatest::ArchiveBuilder Builder(std::uint8_t format, std::vector<Frame> frames) {
    qvatest::ArchiveBuilder builder;
    builder.SetTablePlacement(qvatest::ArchiveBuilder::TablePlacement::AfterHeader);
    builder.AddImage(format, std::move(frames));
    return builder;
}

}  // namespace

Bytes SingleImageArchive(std::uint8_t format, std::vector<Frame> frames) {
    return Builder(format, std::move(frames)).Build();
}

std::size_t FrameOffsetIn(std::uint8_t format, const std::vector<Frame>& frames, std::size_t frame) {
    return Builder(format, frames).Layout().Images.at(0).FrameOffsets.at(frame);
}

// Gives null when the archive does not open. A StreamReadError while selecting image 0 is
// swallowed, so the caller still gets the opened file.
std::unique_ptr<TQvaFile> OpenWithImageSelected(Bytes bytes) {
    auto file = std::make_unique<TQvaFile>();
    if (!file->Open(MakeMemoryStream(std::move(bytes)), "test.qva")) return nullptr;
    try {
        file->SelectImage(0);
    } catch (const StreamReadError&) {
        // The frames walked before the damage keep their offsets and headers.
    }
    return file;
}

std::vector<std::uint8_t> AlphaInStretches(std::size_t count, std::size_t longest, std::mt19937& random) {
    std::vector<std::uint8_t> alpha;
    while (alpha.size() < count) {
        const std::size_t stretch = 1 + random() % longest;
        const unsigned kind = random() % 4;
        const auto between = static_cast<std::uint8_t>(1 + random() % 254);
        for (std::size_t i = 0; i < stretch && alpha.size() < count; ++i) {
            alpha.push_back(kind == 0 ? 0 : kind == 1 ? 255 : kind == 2 ? between : static_cast<std::uint8_t>(random()));
        }
    }
    return alpha;
}

}  // namespace qva::rendertest
