#include "imagefile/pixels32.h"

#include <gtest/gtest.h>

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
    EXPECT_NO_THROW(qva::CheckPictureSize("A frame", 16384, 16384));
    EXPECT_THROW(qva::CheckPictureSize("A frame", 16384, 16385), qva::PictureTooLargeError);
    EXPECT_THROW(qva::CheckPictureSize("A frame", 32767, 32767), qva::PictureTooLargeError);
    // Empty pictures need no storage; sides whose product passes 64 bits are still refused.
    EXPECT_NO_THROW(qva::CheckPictureSize("A frame", -32768, 32767));
    EXPECT_THROW(qva::CheckPictureSize("A frame", std::int64_t{1} << 40, std::int64_t{1} << 40),
                 qva::PictureTooLargeError);
}

}  // namespace
