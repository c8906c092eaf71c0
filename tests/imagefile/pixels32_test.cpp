#include "imagefile/pixels32.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "archive/errors.h"
#include "archive/picture_budget.h"
#include "imagefile/bitmap16.h"
#include "support/scoped_budgets.h"

namespace {

TEST(PictureBudget, PicturesUpToTheLimitAreMadeAndLargerOnesRefusedByName) {
    const qvatest::ScopedBudgets budgets(100, qva::kDefaultMaxMemoryBytes);
    std::vector<std::uint8_t> pixels;
    qva::SizePixels32(pixels, 10, 10, "Frame 1 of image 2");
    EXPECT_EQ(pixels, std::vector<std::uint8_t>(400, 0));
    try {
        qva::SizePixels32(pixels, 101, 1, "Frame 1 of image 2");
        FAIL() << "no error";
    } catch (const qva::PictureTooLargeError& error) {
        EXPECT_STREQ(error.what(),
                     "Frame 1 of image 2 is 101 x 1 pixels, more than the limit of 100 pixels per picture "
                     "(--max-pixels)");
    }
    EXPECT_TRUE(pixels.empty());

    qva::SizePixels32ForOverwrite(pixels, 10, 10, "Frame 1 of image 2");
    EXPECT_EQ(pixels.size(), 400u);
    EXPECT_THROW(qva::SizePixels32ForOverwrite(pixels, 101, 1, "Frame 1 of image 2"), qva::PictureTooLargeError);
    EXPECT_TRUE(pixels.empty());

    qva::TBitmap16 bitmap;
    bitmap.SetSize(25, 4);
    EXPECT_EQ(bitmap.Width(), 25);
    EXPECT_THROW(bitmap.SetSize(11, 10, "The composite picture"), qva::PictureTooLargeError);
    EXPECT_TRUE(bitmap.Empty());
    bitmap.SetSizeForOverwrite(25, 4);
    EXPECT_EQ(bitmap.Width(), 25);
    EXPECT_THROW(bitmap.SetSizeForOverwrite(11, 10, "The composite picture"), qva::PictureTooLargeError);
    EXPECT_TRUE(bitmap.Empty());
}

TEST(PictureBudget, DefaultTakesASixteenThousandSquareAndRefusesTheLargestFrame) {
    // 16384 * 16384 = 268435456 is the default limit itself; one more row goes past it.
    EXPECT_NO_THROW(qva::CheckPictureSize("A frame", 16384, 16384));
    EXPECT_THROW(qva::CheckPictureSize("A frame", 16384, 16385), qva::PictureTooLargeError);
    EXPECT_THROW(qva::CheckPictureSize("A frame", 32767, 32767), qva::PictureTooLargeError);
    // Empty pictures need no storage; sides whose product passes 64 bits are still refused.
    EXPECT_NO_THROW(qva::CheckPictureSize("A frame", -32768, 32767));
    // The product is 2 to the power of 80. Kept in 64 bits it would wrap to 0 and pass for an
    // empty picture.
    EXPECT_THROW(qva::CheckPictureSize("A frame", std::int64_t{1} << 40, std::int64_t{1} << 40),
                 qva::PictureTooLargeError);
}

TEST(VisibleRectangle, HoldsEveryPixelWithAlphaAboveZero) {
    struct Case {
        const char* Name;
        std::vector<std::pair<int, int>> Visible;  // on a 5 x 4 picture, alpha 1
        qva::TPixelRectangle Expected;
    };
    const Case cases[] = {
        {"none", {}, {0, 0, 0, 0}},
        {"one pixel", {{3, 2}}, {3, 2, 1, 1}},
        {"the corners", {{0, 0}, {4, 3}}, {0, 0, 5, 4}},
        {"scattered", {{1, 3}, {3, 1}, {2, 2}}, {1, 1, 3, 3}},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> pixels(5 * 4 * 4, 0xFF);
        for (std::size_t at = 3; at < pixels.size(); at += 4) pixels[at] = 0;  // colour without alpha
        for (const auto& [x, y] : c.Visible) pixels[4 * static_cast<std::size_t>(y * 5 + x) + 3] = 1;
        EXPECT_EQ(qva::VisibleRectangle(pixels.data(), 5, 4), c.Expected) << c.Name;
    }
    EXPECT_EQ(qva::VisibleRectangle(nullptr, 0, 7), qva::TPixelRectangle{}) << "no pixels";
}

}  // namespace
