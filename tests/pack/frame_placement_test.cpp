#include "pack/frame_placement.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "archive/errors.h"

namespace {

// A picture whose pixels are transparent except those listed, which are opaque.
qva::TPicture32 PictureWith(int width, int height, const std::vector<std::pair<int, int>>& visible) {
    qva::TPicture32 picture{width, height, std::vector<std::uint8_t>(4 * static_cast<std::size_t>(width * height), 0)};
    for (const auto& [x, y] : visible) picture.Pixels[4 * static_cast<std::size_t>(y * width + x) + 3] = 255;
    return picture;
}

qva::TFrameEdit Edit(qva::TPictureKind kind, std::optional<qva::TCanvasPoint> reference) {
    qva::TFrameEdit edit;
    edit.Kind = kind;
    edit.Reference = reference;
    edit.Origin = "edits.json, files[0]";
    return edit;
}

struct PlacementCase {
    const char* Name;
    qva::TFrameEdit Edit;
    qva::TPicture32 Picture;
    std::optional<qva::TQvaFrameHeader> Replaced;
    qva::TFramePlacement Expected;
};

TEST(PlaceFrame, FromTheEditTheReplacedFrameOrTheCanvas) {
    using qva::TPictureKind;
    // The image's aligned canvas has its reference point at (6, 8).
    const qva::TAlignedCanvas canvas{12, 10, {6, 8}};
    const qva::TQvaFrameHeader old{4, 3, -5, -7, 1, 1};  // on the canvas at (1, 1)
    const std::vector<PlacementCase> cases = {
        {"frame, reference given", Edit(TPictureKind::Frame, qva::TCanvasPoint{2, 9}), PictureWith(5, 6, {}), old,
         {0, 0, 5, 6, -2, -9}},
        {"frame, the old top-left kept", Edit(TPictureKind::Frame, std::nullopt), PictureWith(5, 6, {}), old,
         {0, 0, 5, 6, -5, -7}},
        {"frame appended, centred", Edit(TPictureKind::Frame, std::nullopt), PictureWith(5, 6, {}), std::nullopt,
         {0, 0, 5, 6, -2, -3}},
        {"canvas, edited within the old rectangle", Edit(TPictureKind::Canvas, std::nullopt),
         PictureWith(12, 10, {{2, 2}, {4, 3}}), old, {1, 1, 4, 3, -5, -7}},
        {"canvas, nothing visible keeps the rectangle", Edit(TPictureKind::Canvas, std::nullopt), PictureWith(12, 10, {}),
         old, {1, 1, 4, 3, -5, -7}},
        {"canvas, grown past it", Edit(TPictureKind::Canvas, std::nullopt), PictureWith(12, 10, {{0, 1}, {9, 8}}), old,
         {0, 1, 10, 8, -6, -7}},
        {"canvas, reference moved", Edit(TPictureKind::Canvas, qva::TCanvasPoint{0, 0}),
         PictureWith(12, 10, {{7, 4}}), old, {7, 4, 1, 1, 7, 4}},
        {"canvas, an empty frame stays empty where it was", Edit(TPictureKind::Canvas, std::nullopt),
         PictureWith(12, 10, {}), qva::TQvaFrameHeader{0, 0, 3, -2, 0, 0}, {9, 6, 0, 0, 3, -2}},
        {"canvas appended, nothing visible", Edit(TPictureKind::Canvas, std::nullopt), PictureWith(12, 10, {}),
         std::nullopt, {6, 8, 0, 0, 0, 0}},
    };
    for (const PlacementCase& test : cases) {
        const qva::TQvaFrameHeader* replaced = test.Replaced ? &*test.Replaced : nullptr;
        EXPECT_EQ(qva::PlaceFrame(test.Edit, test.Picture, replaced, canvas), test.Expected) << test.Name;
    }
}

TEST(PlaceFrame, RefusesWhatAFrameHeaderCannotHold) {
    const qva::TAlignedCanvas canvas;
    const qva::TPicture32 picture = PictureWith(2, 2, {});
    const qva::TQvaFrameHeader old{2, 2, 0, 0, 1, 1};
    EXPECT_THROW(qva::PlaceFrame(Edit(qva::TPictureKind::Frame, qva::TCanvasPoint{40000, 0}), picture, &old, canvas),
                 qva::Error);
    try {
        qva::PlaceFrame(Edit(qva::TPictureKind::Frame, qva::TCanvasPoint{0, -32768}), picture, &old, canvas);
        FAIL();
    } catch (const qva::Error& error) {
        EXPECT_STREQ(error.what(),
                     "edits.json, files[0]: the frame's centre y (32768) does not fit a frame header, which holds -32768 to 32767");
    }
}

TEST(CutFrame, CopiesTheFramesRows) {
    qva::TPicture32 picture{3, 2, {}};
    for (int i = 0; i < 24; ++i) picture.Pixels.push_back(static_cast<std::uint8_t>(i));
    qva::TPicture32 frame;
    qva::CutFrame(picture, {1, 0, 2, 2, 0, 0}, frame);
    EXPECT_EQ(frame.Pixels, (std::vector<std::uint8_t>{4, 5, 6, 7, 8, 9, 10, 11, 16, 17, 18, 19, 20, 21, 22, 23}));
}

}  // namespace
