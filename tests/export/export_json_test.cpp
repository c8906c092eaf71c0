// The JSON that scripts read: the --data description of an export and the archive listings.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <set>

#include "export/archive_listing.h"
#include "export/export_data.h"
#include "imagefile/json_text.h"
#include "support/hostile_archives.h"
#include "support/sprite_fixture.h"
#include "support/temp_dir.h"

namespace {

using nlohmann::json;

// What a listing writes, parsed.
template <class Write>
json Listed(Write write) {
    qva::VectorSink sink;
    qva::TJsonStream stream(sink);
    write(stream);
    stream.Finish();
    return json::parse(sink.Bytes());
}

// Members are destroyed in reverse order, so the archive goes before the directory that holds its
// file. A failed ASSERT in SetUp makes gtest skip the test body, so no test runs on an archive
// that did not open.
class ExportJsonTest : public testing::Test {
protected:
    void SetUp() override {
        qvatest::WriteSpriteArchive(Dir.File("s.qva"));
        ASSERT_TRUE(Archive.Open(Dir.File("s.qva")));
    }
    qvatest::TempDir Dir;
    qva::TQvaFile Archive;
};

TEST_F(ExportJsonTest, DataDescribesEveryFileOnItsCanvas) {
    auto jobs = qva::TExportJobList::SelectedImages(Archive, qva::TImageFileType::Png, "out/p",
                                                    [](int image) { return image == 0; });
    const json frame = json::parse(qva::JsonText(qva::ExportDataJson(jobs, "d.json")));
    EXPECT_EQ(frame["archive"], "s.qva");
    EXPECT_EQ(frame["canvas"], "frame");
    EXPECT_EQ(frame["colours"], "full");
    EXPECT_EQ(frame["key"], "transparent");
    ASSERT_EQ(frame["files"].size(), 3u);
    EXPECT_EQ(frame["files"][1], (json{{"file", "out/p_0_1.png"},
                                       {"image", 0},
                                       {"frame", 1},
                                       {"size", {{"w", 2}, {"h", 5}}},
                                       {"frameSize", {{"w", 2}, {"h", 5}}},
                                       {"center", {{"x", 1}, {"y", -1}}},
                                       {"offset", {{"x", 0}, {"y", 0}}},
                                       {"reference", {{"x", -1}, {"y", 1}}}}));

    jobs.SetStyle({qva::TColourRange::Stored, qva::TCanvasMode::Image});
    const json image = json::parse(qva::JsonText(qva::ExportDataJson(jobs, "d.json")));
    EXPECT_EQ(image["canvas"], "image");
    EXPECT_EQ(image["colours"], "stored");
    EXPECT_EQ(image["key"], "opaque");
    for (const json& file : image["files"]) {
        EXPECT_EQ(file["size"], (json{{"w", 5}, {"h", 7}}));
        EXPECT_EQ(file["reference"], (json{{"x", 2}, {"y", 3}}));
        // The frame's top-left pixel is its centre values away from the reference point.
        EXPECT_EQ(file["offset"]["x"].get<int>(), 2 + file["center"]["x"].get<int>());
        EXPECT_EQ(file["offset"]["y"].get<int>(), 3 + file["center"]["y"].get<int>());
    }
    EXPECT_EQ(image["files"][2]["frameSize"], (json{{"w", 0}, {"h", 0}}));
}

TEST_F(ExportJsonTest, DataListsTheFilesWrittenRelativeToItsFolderAndTheOthersApart) {
    const auto jobs = qva::TExportJobList::SelectedImages(Archive, qva::TImageFileType::Png, "out/p",
                                                          [](int image) { return image == 0; });
    const std::vector<qva::TFileNotWritten> notWritten = {{0, 2, "empty", "Frame 2 of image 0 has no pixels"}};
    const json data = json::parse(qva::JsonText(qva::ExportDataJson(jobs, "out/json/d.json", notWritten)));
    ASSERT_EQ(data["files"].size(), 2u);
    EXPECT_EQ(data["files"][0]["file"], "../p_0_0.png");
    EXPECT_EQ(data["files"][1]["file"], "../p_0_1.png");
    EXPECT_EQ(data["notWritten"], (json{{{"file", "../p_0_2.png"},
                                         {"image", 0},
                                         {"frame", 2},
                                         {"reason", "empty"},
                                         {"message", "Frame 2 of image 0 has no pixels"}}}));
    // Beside the files, and with nothing left out.
    const json beside = json::parse(qva::JsonText(qva::ExportDataJson(jobs, "out/d.json")));
    EXPECT_EQ(beside["files"][2]["file"], "p_0_2.png");
    EXPECT_EQ(beside["notWritten"], json::array());
}

TEST_F(ExportJsonTest, ListingHoldsEveryImageWithItsFrames) {
    const json listing = Listed([&](qva::TJsonStream& out) { qva::WriteArchiveJson(out, Archive); });
    EXPECT_EQ(listing["file"], "s.qva");
    EXPECT_EQ(listing["imageCount"], 3);
    EXPECT_EQ(listing["imageTableOffset"], Archive.Header().ImageTableOffset);
    ASSERT_EQ(listing["images"].size(), 3u);
    const json& first = listing["images"][0];
    EXPECT_EQ(first["format"], 2);
    EXPECT_EQ(first["frameCount"], 3);
    ASSERT_EQ(first["frames"].size(), 3u);
    EXPECT_EQ(first["frames"][0]["width"], 4);
    EXPECT_EQ(first["frames"][0]["centerY"], -3);
    EXPECT_EQ(first["frames"][1]["offset"], Archive.FrameTable(0)->FrameOffset(1));
    EXPECT_EQ(listing["images"][1], (json{{"index", 1}, {"offset", 0}, {"empty", true}}));
    EXPECT_EQ(Listed([&](qva::TJsonStream& out) { qva::WriteImagesJson(out, Archive); }), listing["images"]);
    EXPECT_EQ(Listed([&](qva::TJsonStream& out) { qva::WriteImageJson(out, Archive, 2); }), listing["images"][2]);
    EXPECT_EQ(Archive.CurrentImage(), -1);
}

TEST(ExportJson, ListingOfAFrameTableThatRunsShortKeepsTheFramesBefore) {
    qvatest::TempDir dir;
    qvatest::ArchiveBuilder builder;
    builder.AddImage(qvatest::kFormatRaw565Key, {qvatest::MakeSpriteFrame(qvatest::kFormatRaw565Key, qvatest::kSpriteFrames.at("2_0")),
                                                 qvatest::MakeSpriteFrame(qvatest::kFormatRaw565Key, qvatest::kSpriteFrames.at("2_1"))});
    qvatest::Bytes bytes = builder.Build();
    qvatest::Truncate(bytes, builder.Layout().Images[0].FrameOffsets[1] + 4);
    qvatest::WriteBytesToFile(bytes, dir.File("cut.qva"));
    qva::TQvaFile archive;
    ASSERT_TRUE(archive.Open(dir.File("cut.qva")));
    const json image = Listed([&](qva::TJsonStream& out) { qva::WriteImageJson(out, archive, 0); });
    EXPECT_EQ(image["error"], "Stream read error");
    EXPECT_EQ(image["frameCount"], 2);
    EXPECT_EQ(image["frames"].size(), 1u);
}

// Image-table entries that all name one image list its frames once per entry; the listing
// holds only the piece it writes, however many that makes.
TEST(ExportJson, ListingOfRepeatedImagesIsWrittenAPieceAtATime) {
    class TCountingSink : public qva::OutputSink {
    public:
        void Write(const void*, std::size_t count) override {
            Total += count;
            Largest = std::max(Largest, count);
        }
        std::size_t Total = 0;
        std::size_t Largest = 0;
    };
    qvatest::TempDir dir;
    qvatest::WriteBytesToFile(qvatest::RepeatedOffsetArchive(400, 500), dir.File("r.qva"));
    qva::TQvaFile archive;
    ASSERT_TRUE(archive.Open(dir.File("r.qva")));
    TCountingSink sink;
    qva::TJsonStream stream(sink);
    qva::WriteArchiveJson(stream, archive);
    EXPECT_GT(sink.Total, std::size_t{400 * 500 * 100});  // every frame of every entry
    EXPECT_LT(sink.Largest, std::size_t{64});

    const json listing = Listed([&](qva::TJsonStream& out) { qva::WriteImagesJson(out, archive); });
    ASSERT_EQ(listing.size(), 400u);
    EXPECT_EQ(listing[399]["frames"].size(), 500u);
    EXPECT_EQ(listing[399]["frames"][499], listing[0]["frames"][499]);
}

}  // namespace
