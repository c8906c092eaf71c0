// qvatool on an archive whose file name is not UTF-8, as a Linux folder may hold: the JSON it
// writes keeps the name exactly, so that an export packs back, and its messages show the name
// escaped.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include <nlohmann/json.hpp>

#include "cli/run_tool.h"
#include "support/sample_archive.h"
#include "support/temp_dir.h"

namespace {

using qvatest::kNonUtf8ArchiveEscaped;
using qvatest::kNonUtf8ArchiveName;
using qvatest::RunResult;
using qvatest::RunTool;

nlohmann::json ReadJson(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return nlohmann::json::parse(std::string(std::istreambuf_iterator<char>(file), {}));
}

std::string Warning(const std::string& escaped) {
    return "qvatool: warning: \"" + escaped + "\" is not UTF-8; messages show it with its bytes escaped, as here\n";
}

class NonUtf8Names : public testing::Test {
protected:
    void SetUp() override {
        qvatest::WriteBytesToFile(qvatest::SixteenFrameArchive().Build(), Archive());
        Original = qvatest::ReadFileBytes(Archive());
    }
    std::string Archive() const { return Dir.File(kNonUtf8ArchiveName); }

    qvatest::TempDir Dir;
    qvatest::Bytes Original;
};

TEST_F(NonUtf8Names, ListingsKeepTheNameAndWarnOnce) {
    const RunResult info = RunTool({"info", "--json", Archive(), Archive()});
    ASSERT_EQ(info.Code, 0) << info.Err;
    EXPECT_EQ(info.Err, Warning(Dir.File(kNonUtf8ArchiveEscaped)));
    const nlohmann::json listing = nlohmann::json::parse(info.Out);
    ASSERT_EQ(listing.size(), 2u);
    EXPECT_EQ(listing[1]["file"], "\xEF\xBF\xBD\xEF\xBF\xBD.qva");
    EXPECT_EQ(listing[1]["fileBytes"], kNonUtf8ArchiveEscaped);

    const RunResult missing = RunTool({"info", Dir.File("gone\xff.qva")});
    EXPECT_EQ(missing.Code, 1);
    const std::string gone = Dir.File("gone\\xff.qva");
    EXPECT_EQ(missing.Err, Warning(gone) + "qvatool: " + gone + ": Cannot open file \"" + gone +
                               "\". No such file or directory\n");
}

TEST_F(NonUtf8Names, AnExportAndASheetPackBackByteForByte) {
    const RunResult exported = RunTool({"export", "-q", "-f", "png", "--data", Dir.File("data.json"), Archive(), Dir.File("out/")});
    ASSERT_EQ(exported.Code, 0) << exported.Err;
    const nlohmann::json data = ReadJson(Dir.File("data.json"));
    EXPECT_EQ(data["archiveBytes"], kNonUtf8ArchiveEscaped);
    ASSERT_EQ(data["files"].size(), 16u);
    EXPECT_EQ(data["files"][15]["fileBytes"], "out/\\xff\\xfe_0_15.png");
    const RunResult packed = RunTool({"pack", "-q", Archive(), Dir.File("data.json"), Dir.File("new.qva")});
    ASSERT_EQ(packed.Code, 0) << packed.Err;
    EXPECT_EQ(qvatest::ReadFileBytes(Dir.File("new.qva")), Original);

    const std::string sheet = Dir.File("\xfe sheet.png");
    ASSERT_EQ(RunTool({"sheet", "-q", Archive(), sheet}).Code, 0);
    const nlohmann::json meta = ReadJson(Dir.File("\xfe sheet.json"))["meta"];
    EXPECT_EQ(meta["imageBytes"], "\\xfe sheet.png");
    EXPECT_EQ(meta["archiveBytes"], kNonUtf8ArchiveEscaped);
    const RunResult fromSheet = RunTool({"pack", "-q", Archive(), Dir.File("\xfe sheet.json"), Dir.File("sheet.qva")});
    ASSERT_EQ(fromSheet.Code, 0) << fromSheet.Err;
    EXPECT_EQ(qvatest::ReadFileBytes(Dir.File("sheet.qva")), Original);
}

}  // namespace
