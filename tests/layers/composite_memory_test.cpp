// What composite exports hold at once, measured by the replaced operator new: the canvases
// drawn ahead, what decoding their frames reads, the writer's storage and the list of files all
// stay within the memory budget, however many workers draw.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "archive/errors.h"
#include "archive/picture_budget.h"
#include "archive/qva_file.h"
#include "layers/composite_export.h"
#include "layers/layer.h"
#include "support/allocations.h"
#include "support/hostile_archives.h"
#include "support/scoped_budgets.h"
#include "support/temp_dir.h"

namespace {

constexpr std::int64_t kMiB = std::int64_t{1} << 20;

// Twelve noisy 1024 x 1024 frames in one layer: a canvas of 2 MiB at 16 bits, 4 MiB at 32, and
// 3 MiB of stored chunks read whole to draw each; fifteen workers under a budget of 12 MiB.
class CompositeMemoryTest : public testing::Test {
protected:
    void SetUp() override {
        qvatest::WriteBytesToFile(qvatest::NoisyRunLengthArchive(12, 1024), Dir.File("noise.qva"));
        ASSERT_TRUE(Archive.Open(Dir.File("noise.qva")));
        qva::AppendImage(Layer, Archive, 0);
    }

    qvatest::TempDir Dir;
    qva::TQvaFile Archive;
    qva::TMyImage Layer{"noise", 0xFFFFFF, {}};
};

TEST_F(CompositeMemoryTest, FifteenWorkersHoldNoMoreThanTheBudget) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer keeps freed memory in quarantine and adds its own";
#endif
    const qvatest::ScopedBudgets budgets(qva::kDefaultMaxPicturePixels, 12 * kMiB);
    qva::TMyImage* const layers[] = {&Layer};
    const std::string stem = Dir.File("c");
    const struct {
        const char* Name;
        std::function<qva::TCompositeExportResult()> Save;
    } saves[] = {
        {"bmp", [&] { return qva::SaveCompositeBmp(stem, Layer, 0xFFFFFF, {}, 15); }},
        {"tga", [&] { return qva::SaveCompositeTga(stem, Layer, {}, 15); }},
        {"stacked", [&] { return qva::SaveStackedComposite(stem, layers, 0xFFFFFF, {}, 15); }},
    };
    for (const auto& save : saves) {
        qvatest::ResetLargePeak();
        const std::size_t before = qvatest::LargeBytesInUse();
        EXPECT_EQ(save.Save(), qva::TCompositeExportResult::Written) << save.Name;
        const auto held = static_cast<std::int64_t>(qvatest::LargeBytesPeak() - before);
        EXPECT_LE(held, 12 * kMiB) << save.Name << ": " << held / 1024 << " KiB";
        EXPECT_GE(held, 5 * kMiB) << save.Name << ": a canvas and its chunks at least";
    }
}

// A list of files that alone would pass the budget is refused before it is made.
TEST_F(CompositeMemoryTest, AFileListBeyondTheBudgetIsRefusedByItsSize) {
    Layer.Frames.assign(200000, qva::TMyFrame{&Archive, 0, 0});
    const qvatest::ScopedBudgets budgets(qva::kDefaultMaxPicturePixels, 8 * kMiB);
    try {
        qva::SaveCompositeTga(Dir.File("many"), Layer, {}, 4);
        FAIL() << "not refused";
    } catch (const qva::Error& error) {
        EXPECT_EQ(std::string(error.what()).rfind("The list of the composite's 200000 files needs ", 0), 0u) << error.what();
    }
    EXPECT_EQ(qvatest::TempDir::NamesIn(Dir.Path()), std::vector<std::string>{"noise.qva"});
}

}  // namespace
