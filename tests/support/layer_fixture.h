#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "archive/qva_file.h"
#include "archive/stream.h"
#include "support/archive_builder.h"
#include "layers/layer.h"

namespace qvatest {

// Opaque colours (0xAARRGGBB) that RGB565 holds exactly, and their RGB565 words.
inline constexpr std::uint32_t kRed = 0xFFFF0000;
inline constexpr std::uint32_t kBlue = 0xFF0000FF;
inline constexpr std::uint32_t kWhite = 0xFFFFFFFF;
inline constexpr std::uint16_t kRed565 = 0xF800;
inline constexpr std::uint16_t kBlue565 = 0x001F;
inline constexpr std::uint16_t kWhite565 = 0xFFFF;

// One solid, opaque frame of the raw colour-key format, placed by its centre values.
struct SolidFrame {
    int Width = 1;
    int Height = 1;
    int CenterX = 0;
    int CenterY = 0;
    std::uint32_t Argb = 0xFF000000;
};

inline Frame MakeSolidFrame(const SolidFrame& solid) {
    Picture picture{solid.Width, solid.Height,
                    std::vector<std::uint32_t>(static_cast<std::size_t>(solid.Width * solid.Height), solid.Argb)};
    Frame frame = MakeFrame(kFormatRaw565Key, picture);
    frame.CenterX = static_cast<std::int16_t>(solid.CenterX);
    frame.CenterY = static_cast<std::int16_t>(solid.CenterY);
    return frame;
}

inline int AddSolidImage(ArchiveBuilder& builder, const std::vector<SolidFrame>& solids) {
    std::vector<Frame> frames;
    for (const SolidFrame& solid : solids) frames.push_back(MakeSolidFrame(solid));
    return builder.AddImage(kFormatRaw565Key, std::move(frames));
}

inline std::unique_ptr<qva::TQvaFile> OpenArchive(const ArchiveBuilder& builder,
                                                  const std::string& name = "/data/test.qva") {
    auto archive = std::make_unique<qva::TQvaFile>();
    if (!archive->Open(qva::MakeMemoryStream(builder.Build()), name)) throw std::runtime_error("not an archive");
    return archive;
}

// An archive of one image holding the given frames, and a layer with all of them.
struct OneImageLayer {
    std::unique_ptr<qva::TQvaFile> Archive;
    qva::TMyImage Layer;
};

inline OneImageLayer MakeOneImageLayer(const std::vector<SolidFrame>& solids, const std::string& name = "") {
    ArchiveBuilder builder;
    AddSolidImage(builder, solids);
    OneImageLayer result{OpenArchive(builder), qva::TMyImage{name, 0xFFFFFF, {}}};
    qva::AppendImage(result.Layer, *result.Archive, 0);
    return result;
}

}  // namespace qvatest
