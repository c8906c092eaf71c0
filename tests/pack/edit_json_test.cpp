#include "pack/edit_json.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "archive/errors.h"
#include "imagefile/png.h"
#include "support/archive_builder.h"
#include "support/sample_archive.h"
#include "support/temp_dir.h"

namespace {

using qvatest::TempDir;

// Image 0: two 2 x 2 frames of format 136; 1: an empty slot; 2: a format 40 chunk; 3: three
// 2 x 2 frames of format 130.
qvatest::ArchiveBuilder EditableArchive() {
    qvatest::ArchiveBuilder builder;
    builder.AddImage(qvatest::kFormatRaw565Key, qvatest::SampleFrames(2));
    builder.AddEmptySlot();
    builder.AddImage(qvatest::kFormatChunk, {qvatest::MakeFrameChunk(std::vector<std::uint8_t>(4, 1), 1, 1)});
    const qvatest::Picture picture{2, 2, {0xFF102030, 0x80405060, 0x00000000, 0xFFFFFFFF}};
    builder.AddImage(qvatest::kFormatRaw565Alpha, {qvatest::MakeFrame(qvatest::kFormatRaw565Alpha, picture),
                                                   qvatest::MakeFrame(qvatest::kFormatRaw565Alpha, picture),
                                                   qvatest::MakeFrame(qvatest::kFormatRaw565Alpha, picture)});
    return builder;
}

class EditJson : public ::testing::Test {
protected:
    void SetUp() override {
        EditableArchive().WriteFile(Dir.File("walk.qva"));
        ASSERT_TRUE(Base.Open(Dir.File("walk.qva")));
    }

    // A PNG of width x height pixels, pixel i holding bytes (i, i, i, 255) as B, G, R, A.
    void WritePng(const std::string& name, int width, int height) const {
        std::vector<std::uint8_t> pixels(4 * static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
        for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = i % 4 == 3 ? 255 : static_cast<std::uint8_t>(i / 4);
        qva::SavePngToFile(Dir.File(name), pixels.data(), width, height);
    }

    void WriteText(const std::string& name, const std::string& text) const { std::ofstream(Dir.File(name)) << text; }

    qva::TEditSet Read(const std::string& json, const qva::TEditReading& reading = {}) {
        WriteText("edits.json", json);
        return qva::ReadEditsFile(Base, Dir.File("edits.json"), reading);
    }

    std::string FailureOf(const std::string& json) {
        try {
            Read(json);
        } catch (const qva::Error& error) {
            return error.what();
        }
        return "no error";
    }

    TempDir Dir;
    qva::TQvaFile Base;
};

TEST_F(EditJson, ExportDataGivesEachFileAsItsFrame) {
    WritePng("a.png", 3, 5);
    WritePng("b.png", 2, 2);
    const qva::TEditSet edits = Read(R"({"archive": "walk.qva", "canvas": "image", "colours": "stored", "key": "transparent",
        "files": [{"file": "a.png", "image": 0, "frame": 1, "reference": {"x": 3, "y": -4}},
                  {"file": "b.png", "image": 3, "frame": 0}]})");
    ASSERT_EQ(edits.Images.size(), 2u);
    const qva::TFrameEdit& a = edits.Images.at(0).Replaced.at(1);
    EXPECT_EQ(a.Picture->Width(), 3);
    EXPECT_EQ(a.Picture->Height(), 5);
    EXPECT_EQ(a.Kind, qva::TPictureKind::Canvas);
    EXPECT_EQ(a.Reference, (qva::TCanvasPoint{3, -4}));
    EXPECT_EQ(a.Style.Range, qva::TColourRange::Stored);
    EXPECT_FALSE(a.Style.KeyShownOpaque);
    EXPECT_EQ(a.Origin, Dir.File("edits.json") + ", files[0]");
    EXPECT_FALSE(edits.Images.at(3).Replaced.at(0).Reference.has_value());
    EXPECT_TRUE(edits.Images.at(3).Dropped.empty());
    qva::TPicture32 picture;
    a.Picture->Load(picture);
    EXPECT_EQ(picture.Pixels.size(), 4u * 15);
    EXPECT_EQ(picture.Pixels[4 * 7], 7);
}

// A JSON that says nothing of its style takes the reading's; frames it leaves out are dropped
// when asked (not those it lists as not written), and frames past the last are appended in order.
TEST_F(EditJson, ReadingFillsWhatTheJsonLeavesOutAndFramesAreAppendedOrDropped) {
    WritePng("a.png", 2, 2);
    qva::TEditReading reading;
    reading.Style = {qva::TColourRange::Stored, false};
    reading.DropMissing = true;
    const qva::TEditSet edits = Read(R"([{"archive": "cape.qva", "files": []}, {"archive": "walk.qva", "files": [
        {"file": "a.png", "image": 3, "frame": 1}, {"file": "a.png", "image": 3, "frame": 4},
        {"file": "a.png", "image": 3, "frame": 3}],
        "notWritten": [{"file": "c.png", "image": 3, "frame": 2, "reason": "empty", "message": ""}]}])", reading);
    const qva::TImageEdit& image = edits.Images.at(3);
    EXPECT_EQ(image.Replaced.size(), 1u);
    EXPECT_EQ(image.Replaced.at(1).Kind, qva::TPictureKind::Frame);
    EXPECT_FALSE(image.Replaced.at(1).Style.KeyShownOpaque);
    EXPECT_EQ(image.Dropped, (std::set<std::int32_t>{0}));
    ASSERT_EQ(image.Appended.size(), 2u);
    EXPECT_EQ(image.Appended[0].Origin, Dir.File("edits.json") + ", files[2]");
    EXPECT_EQ(edits.Images.count(0), 0u);
}

TEST_F(EditJson, SheetCellsBecomeFramesWithTheirReferencePoints) {
    WritePng("sheet.png", 8, 4);
    const qva::TEditSet edits = Read(R"({"frames": [
          {"filename": "0", "image": 0, "frameIndex": 0, "frame": {"x": 2, "y": 1, "w": 3, "h": 2}, "reference": {"x": 1, "y": 9}},
          {"filename": "1", "image": 0, "frameIndex": 1, "frame": {"x": 0, "y": 0, "w": 4, "h": 2}, "pivot": {"x": 0.5, "y": 1.5}},
          {"filename": "2", "image": 3, "frameIndex": 0, "frame": {"x": 5, "y": 0, "w": 2, "h": 3}, "trimmed": true,
           "spriteSourceSize": {"x": 1, "y": 2, "w": 2, "h": 3}, "sourceSize": {"w": 4, "h": 6}}],
        "meta": {"image": "sheet.png", "canvas": "frame"}})");
    EXPECT_EQ(edits.HeldPictureBytes, 4 * 8 * 4);  // the sheet, which the cells are cut from
    const qva::TFrameEdit& first = edits.Images.at(0).Replaced.at(0);
    EXPECT_EQ(first.Reference, (qva::TCanvasPoint{1, 9}));
    qva::TPicture32 picture;
    first.Picture->Load(picture);
    ASSERT_EQ(picture.Width, 3);
    EXPECT_EQ(picture.Pixels[0], 8 + 2);  // sheet pixel (2, 1)
    EXPECT_EQ(edits.Images.at(0).Replaced.at(1).Reference, (qva::TCanvasPoint{2, 3}));
    const qva::TFrameEdit& trimmed = edits.Images.at(3).Replaced.at(0);
    trimmed.Picture->Load(picture);
    ASSERT_EQ(picture.Width, 4);
    ASSERT_EQ(picture.Height, 6);
    EXPECT_EQ(picture.Pixels[3], 0);                     // (0, 0) lies outside the cut
    EXPECT_EQ(picture.Pixels[4 * (2 * 4 + 1)], 5);       // (1, 2) is the cut's first pixel, sheet pixel (5, 0)
    EXPECT_EQ(picture.Pixels[4 * (2 * 4 + 1) + 3], 255);
}

// A cell of no width or no height is a frame without pixels; its picture loads empty.
TEST_F(EditJson, SheetCellsWithoutPixelsLoadEmpty) {
    WritePng("sheet.png", 8, 4);
    const qva::TEditSet edits = Read(R"({"frames": [
          {"filename": "0", "image": 0, "frameIndex": 0, "frame": {"x": 2, "y": 1, "w": 0, "h": 3}},
          {"filename": "1", "image": 0, "frameIndex": 1, "frame": {"x": 0, "y": 2, "w": 4, "h": 0}}],
        "meta": {"image": "sheet.png", "canvas": "frame"}})");
    for (const std::size_t frame : {0u, 1u}) {
        qva::TPicture32 picture;
        edits.Images.at(0).Replaced.at(frame).Picture->Load(picture);
        EXPECT_TRUE(picture.Pixels.empty()) << "frame " << frame;
    }
}

// A multipack's JSON lists its sheets under "textures", each with its own picture.
TEST_F(EditJson, EverySheetOfAMultipackIsRead) {
    WritePng("one.png", 2, 2);
    WritePng("two.png", 4, 2);
    const qva::TEditSet edits = Read(R"({"textures": [
        {"image": "one.png", "frames": [{"image": 0, "frameIndex": 1, "frame": {"x": 0, "y": 0, "w": 2, "h": 2}}]},
        {"image": "two.png", "frames": [{"image": 3, "frameIndex": 2, "frame": {"x": 2, "y": 0, "w": 2, "h": 2}}]}],
        "meta": {"canvas": "image", "colours": "stored"}})");
    const qva::TFrameEdit& second = edits.Images.at(3).Replaced.at(2);
    EXPECT_EQ(second.Kind, qva::TPictureKind::Canvas);
    EXPECT_EQ(second.Style.Range, qva::TColourRange::Stored);
    qva::TPicture32 picture;
    second.Picture->Load(picture);
    EXPECT_EQ(picture.Pixels[0], 2);  // pixel (2, 0) of two.png
    EXPECT_EQ(edits.Images.at(0).Replaced.count(1), 1u);
}

// Sheets an editor saved say nothing of the archive: entries are matched by their names, else
// by the images' frame tags, else by order; their pivots (an editor's default) are not taken.
TEST_F(EditJson, EntriesOfAnEditorsSheetAreMatchedByNameTagOrOrder) {
    WritePng("sheet.png", 2, 2);
    const std::string cell = R"("frame": {"x": 0, "y": 0, "w": 2, "h": 2}, "pivot": {"x": 0.5, "y": 0.5})";
    const qva::TEditSet byName = Read(R"({"frames": {"3_2": {)" + cell + R"(}, "0_1": {)" + cell +
                                      R"(}}, "meta": {"image": "sheet.png"}})");
    EXPECT_EQ(byName.Images.at(3).Replaced.count(2), 1u);
    EXPECT_EQ(byName.Images.at(0).Replaced.count(1), 1u);
    EXPECT_FALSE(byName.Images.at(0).Replaced.at(1).Reference.has_value());

    const qva::TEditSet byTags = Read(R"({"frames": [{"filename": "a 0.ase", )" + cell + R"(}, {"filename": "a 1.ase", )" +
                                      cell + R"(}], "meta": {"image": "sheet.png", "frameTags": [
        {"name": "image 3", "from": 0, "to": 1, "direction": "forward"}]}})");
    EXPECT_EQ(byTags.Images.at(3).Replaced.size(), 2u);

    std::string frames;
    for (int i = 0; i < 6; ++i) frames += std::string(i > 0 ? ", " : "") + R"({"filename": "x", )" + cell + "}";
    const qva::TEditSet byOrder = Read(R"({"frames": [)" + frames + R"(], "meta": {"image": "sheet.png"}})");
    EXPECT_EQ(byOrder.Images.at(0).Replaced.size(), 2u);
    EXPECT_EQ(byOrder.Images.at(3).Replaced.size(), 3u);
}

TEST_F(EditJson, RefusesWhatTheArchiveCannotTakeNamingTheEntry) {
    WritePng("a.png", 2, 2);
    WriteText("text.png", "not a picture");
    const std::string json = Dir.File("edits.json");
    const auto file = [](const std::string& fields) { return R"({"files": [)" + fields + "]}"; };
    const std::string cell = R"("frame": {"x": 0, "y": 0, "w": 2, "h": 2})";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"{", json + ": not valid JSON (at byte 2)"},
        {R"({"files": [{"image": 1e400}]})", json + ": not valid JSON: it holds a number too large to read"},
        {"[1, 2]", json + ": none of its archives is named walk.qva"},
        {R"({"files": 3})", json + ": \"files\" is missing or not a list"},
        {R"({"other": 3})", json + ": neither the JSON of an export (\"files\") nor of a sprite sheet (\"frames\")"},
        {file(R"({"file": "a.png", "image": 9, "frame": 0})"), json + ", files[0]: image 9 does not exist (the archive has 4 images)"},
        {file(R"({"file": "a.png", "image": 1, "frame": 0})"), json + ", files[0]: image 1 is an empty slot"},
        {file(R"({"file": "a.png", "image": 0, "frame": 1}, {"file": "a.png", "image": 0, "frame": 1})"),
         json + ", files[1]: frame 1 of image 0 is named twice (also by " + json + ", files[0])"},
        {file(R"({"file": "a.png", "image": 0, "frame": 3})"),
         json + ", files[0]: image 0 has 2 frames; a new frame must follow on as frame 2, not 3"},
        {file(R"({"file": "a.png", "image": 4294967296, "frame": 0})"), json + ", files[0]: \"image\" is too large"},
        {file(R"({"file": "a.png", "image": -1, "frame": 0})"), json + ", files[0]: \"image\" is out of range (-1)"},
        {file(R"({"file": "a.png", "image": 0, "frame": 0.5})"), json + ", files[0]: \"frame\" is not a whole number"},
        {file(R"({"file": "a.png", "image": 0})"), json + ", files[0]: \"frame\" is missing"},
        {file(R"({"file": "a.png", "fileBytes": "a\\u.png", "image": 0, "frame": 0})"),
         json + ", files[0]: \"fileBytes\" holds a backslash that is neither \\\\ nor \\xHH"},
        {file(R"({"file": "a.png", "fileBytes": 7, "image": 0, "frame": 0})"),
         json + ", files[0]: \"fileBytes\" is missing or not a text"},
        {file(R"({"file": "a.png", "image": 0, "frame": 0, "reference": {"x": "1", "y": 0}})"),
         json + ", files[0], \"reference\": \"x\" is not a number"},
        {file(R"({"file": "text.png", "image": 0, "frame": 0})"),
         json + ", files[0]: " + Dir.File("text.png") + " is not a readable PNG file: it does not start as one."},
        {R"({"frames": [{"image": 0, "frameIndex": 0, "frame": {"x": 1, "y": 0, "w": 2, "h": 2}}], "meta": {"image": "a.png"}})",
         json + ", \"frames\"[0]: its cell (2 x 2 at 1, 0) does not lie on the sheet (2 x 2)"},
        {R"({"frames": [{"image": 0, "frameIndex": 0, "rotated": true, )" + cell + R"(}], "meta": {"image": "a.png"}})",
         json + ", \"frames\"[0]: its cell is rotated on the sheet, which packing does not undo"},
        {R"({"frames": [{"row": 0, )" + cell + R"(}], "meta": {"image": "a.png"}})",
         json + ", \"frames\"[0]: a sheet of composite rows cannot be packed into an archive"},
        {R"({"frames": [{"filename": "x", )" + cell + R"(}], "meta": {"image": "a.png", "canvas": "sheet"}})",
         json + ", \"meta\": \"canvas\" must be \"frame\" or \"image\""},
        {R"({"frames": [{"filename": "x", )" + cell + R"(}], "meta": {"image": "a.png"}})",
         json + ": the entries do not say which archive frames they show (\"image\" and \"frameIndex\"), their names "
                "are not the frames' names and their frame tags are not the images'; by their order they would be the "
                "archive's 6 frames, but there are 1"},
    };
    for (const auto& [text, message] : cases) EXPECT_EQ(FailureOf(text), message) << text;
}

TEST_F(EditJson, AppendedPngKeepsItsOrder) {
    WritePng("a.png", 4, 2);
    qva::TEditSet edits;
    qva::AppendPngFile(edits, Base, 0, Dir.File("a.png"), {});
    qva::AppendPngFile(edits, Base, 0, Dir.File("a.png"), {});
    EXPECT_EQ(edits.Images.at(0).Appended.size(), 2u);
    EXPECT_THROW(qva::AppendPngFile(edits, Base, 1, Dir.File("a.png"), {}), qva::Error);
    EXPECT_THROW(qva::AppendPngFile(edits, Base, 0, Dir.File("none.png"), {}), qva::Error);
}

}  // namespace
