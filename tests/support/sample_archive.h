#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/archive_builder.h"

namespace qvatest {

// A 2 x 2 colour-key frame whose stored words and centre the tests know: top row 0x1234 and the
// key, bottom row pure red and pure green.
inline const std::vector<std::uint16_t> kSampleWords = {0x1234, kColorKey565, 0xF800, 0x07E0};

inline Frame SampleFrame(std::int16_t centerX = -20, std::int16_t centerY = -45) {
    Frame frame = MakeFrameRaw565Key(kSampleWords, 2, 2);
    frame.CenterX = centerX;
    frame.CenterY = centerY;
    return frame;
}

inline std::vector<Frame> SampleFrames(int count) {
    std::vector<Frame> frames;
    for (int i = 0; i < count; ++i) frames.push_back(SampleFrame(static_cast<std::int16_t>(-i), 3));
    return frames;
}

// Twelve image slots: 0 with 2 frames, 1 without frames, 2 empty, 3 with 10 frames, 4 to 10
// empty, 11 with 1 frame.
inline ArchiveBuilder SampleArchive() {
    ArchiveBuilder builder;
    builder.AddImage(kFormatRaw565Key, SampleFrames(2));
    builder.AddImage(kFormatRaw565Key, {});
    builder.AddEmptySlot();
    builder.AddImage(kFormatRaw565Key, SampleFrames(10));
    for (int slot = 4; slot <= 10; ++slot) builder.AddEmptySlot();
    builder.AddImage(kFormatRaw565Key, SampleFrames(1));
    return builder;
}

// A file name that is not UTF-8, as a Linux folder may hold one; and an archive of one image
// of 16 frames to put under it.
inline const std::string kNonUtf8ArchiveName = "\xff\xfe.qva";
inline const std::string kNonUtf8ArchiveEscaped = "\\xff\\xfe.qva";

inline ArchiveBuilder SixteenFrameArchive() {
    ArchiveBuilder builder;
    builder.AddImage(kFormatRaw565Key, SampleFrames(16));
    return builder;
}

}  // namespace qvatest
