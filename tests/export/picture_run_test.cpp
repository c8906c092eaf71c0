/*
 * Runs qva::DrawPicturesInOrder over tiny numbered pictures, serially and with several workers. A
 * picture carries its index in its first byte, so the taker can tell whether it got the right
 * pixels in the right order. The drawer can be told to throw at one index, and a taker can throw
 * by itself, to see that either error comes out of the call.
 */
#include "export/picture_run.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// Pictures of 1 x 1 pixel whose blue byte is their index; picture `failAt` throws.
qva::TPictureSet NumberedPictures(std::size_t count, std::size_t failAt = SIZE_MAX) {
    qva::TPictureSet set;
    for (std::size_t i = 0; i < count; ++i) set.Pictures.push_back({std::to_string(i), 1, 1, {}, 0});
    set.GroupNames = {"all"};
    class TDrawer : public qva::TPictureDrawer {
    public:
        explicit TDrawer(std::size_t failAt) : FailAt_(failAt) {}
        void Draw(std::size_t index, std::vector<std::uint8_t>& pixels) override {
            // The default SIZE_MAX matches no index of these sets, so nothing fails unless a test
            // asks for it.
            if (index == FailAt_) throw std::runtime_error("cannot draw " + std::to_string(index));
            // Later pictures finish sooner, so that they are ready out of order.
            std::this_thread::sleep_for(std::chrono::microseconds(200 * (index % 4)));
            // One byte holds the index, so a set may have at most 256 pictures before the numbers
            // repeat.
            pixels[0] = static_cast<std::uint8_t>(index);
        }

    private:
        std::size_t FailAt_;
    };
    // Captures failAt by value, because the set and its factory outlive this function call.
    set.NewDrawer = [failAt] { return std::make_unique<TDrawer>(failAt); };
    return set;
}

TEST(DrawPicturesInOrder, HandsOverEveryPictureInOrder) {
    for (const unsigned workers : {1u, 2u, 8u}) {
        std::vector<int> taken;
        std::size_t lastDone = 0;
        qva::TExportCallbacks callbacks;
        callbacks.Progress = [&](std::size_t done, std::size_t total) {
            // Progress has to count up one by one, even when workers finish out of order.
            EXPECT_EQ(done, lastDone + 1);
            EXPECT_EQ(total, 40u);
            lastDone = done;
        };
        EXPECT_TRUE(qva::DrawPicturesInOrder(
            NumberedPictures(40), workers, [&](std::size_t index, std::vector<std::uint8_t>& pixels) {
                EXPECT_EQ(pixels[0], index);
                taken.push_back(pixels[0]);
            },
            callbacks));
        ASSERT_EQ(taken.size(), 40u) << workers;
        for (int i = 0; i < 40; ++i) EXPECT_EQ(taken[static_cast<std::size_t>(i)], i) << workers;
    }
}

TEST(DrawPicturesInOrder, FailuresOfTheDrawerOrTheTakerReachTheCaller) {
    for (const unsigned workers : {1u, 4u}) {
        std::size_t taken = 0;
        EXPECT_THROW(qva::DrawPicturesInOrder(NumberedPictures(30, 7), workers,
                                              [&](std::size_t, std::vector<std::uint8_t>&) { ++taken; }, {}),
                     std::runtime_error);
        // Serially every picture before the failing one is taken; in parallel the failure may be
        // known before them, and stops the taking too.
        if (workers == 1) {
            // Pictures 0 to 6 come before the failing one.
            EXPECT_EQ(taken, 7u);
        } else {
            EXPECT_LE(taken, 7u);
        }
        EXPECT_THROW(qva::DrawPicturesInOrder(NumberedPictures(30), workers,
                                              [](std::size_t index, std::vector<std::uint8_t>&) {
                                                  // The error comes from the taker this time; its
                                                  // different type shows that it is passed on as
                                                  // thrown.
                                                  if (index == 3) throw std::logic_error("full disk");
                                              },
                                              {}),
                     std::logic_error);
    }
}

}  // namespace
