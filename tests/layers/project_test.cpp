#include "layers/project.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/case_names.h"
#include "support/hostile_archives.h"
#include "support/temp_dir.h"

namespace {

using qva::TProject;
using qva::TProjectLayer;
using qva::TProjectRun;

// Turns the exception into a string so that a case can compare it. Only ProjectFormatError is
// caught: another exception type leaves the function and fails the test. A text that is accepted
// gives "no error", which matches none of the expected beginnings.
std::string ErrorOf(const std::string& text) {
    try {
        qva::ParseProject(text);
    } catch (const qva::ProjectFormatError& error) {
        return error.what();
    }
    return "no error";
}

// A project with what the format can say: a layer name outside ASCII, names that are not UTF-8,
// tints, a layer that is not selected, runs of many frames, single frames, placeholders, entries
// without an archive.
TProject EveryKindOfEntry() {
    TProject project;
    project.Archives = {"walk.qva", "../shared/body parts.qva", "/data/far.qva", "\xff\xfe.qva"};
    project.Layers.push_back({"身体", 0xFFFFFF, true, {{0, 3, 0, 65534}, {0, 2, -1, -1}, {1, 0, 7, 7}, {3, 0, 0, 15}}});
    project.Layers.push_back({"a\\b \xe8", 0xFFFFFF, true, {}});
    project.Layers.push_back({"", 0x2040FF, false, {{std::nullopt, 5, 4, 9}, {2, 2147483647, 0, 0}}});
    project.Layers.push_back({"empty \"quoted\"", 0x000000, true, {}});
    return project;
}

TEST(ProjectText, RoundTripsEveryKindOfEntry) {
    const TProject project = EveryKindOfEntry();
    EXPECT_EQ(qva::ParseProject(qva::FormatProject(project)), project);
    // An empty project must still write its empty lists, since the parser refuses a text without
    // "layers".
    EXPECT_EQ(qva::ParseProject(qva::FormatProject({})), TProject{});
}

TEST(ProjectText, IsTheDocumentedLayout) {
    TProject project;
    project.Archives = {"walk.qva"};
    // The tint keeps red in its lowest byte: 0x4080FF has red FF, green 80 and blue 40, so the
    // text shows "#FF8040".
    project.Layers.push_back({"body", 0x4080FF, false, {{0, 3, 0, 11}, {std::nullopt, 2, -1, -1}}});
    // Compares the whole text, with its tabs, member order and final newline. A round trip alone
    // would still pass if the writer and the parser changed the layout together.
    EXPECT_EQ(qva::FormatProject(project),
              "{\n"
              "\t\"format\": \"qvaproj\",\n"
              "\t\"version\": 1,\n"
              "\t\"archives\": [\n"
              "\t\t\"walk.qva\"\n"
              "\t],\n"
              "\t\"layers\": [\n"
              "\t\t{\n"
              "\t\t\t\"name\": \"body\",\n"
              "\t\t\t\"tint\": \"#FF8040\",\n"
              "\t\t\t\"selected\": false,\n"
              "\t\t\t\"entries\": [\n"
              "\t\t\t\t{\n"
              "\t\t\t\t\t\"archive\": 0,\n"
              "\t\t\t\t\t\"image\": 3,\n"
              "\t\t\t\t\t\"frames\": [\n"
              "\t\t\t\t\t\t0,\n"
              "\t\t\t\t\t\t11\n"
              "\t\t\t\t\t]\n"
              "\t\t\t\t},\n"
              "\t\t\t\t{\n"
              "\t\t\t\t\t\"archive\": null,\n"
              "\t\t\t\t\t\"image\": 2,\n"
              "\t\t\t\t\t\"frames\": [\n"
              "\t\t\t\t\t\t-1,\n"
              "\t\t\t\t\t\t-1\n"
              "\t\t\t\t\t]\n"
              "\t\t\t\t}\n"
              "\t\t\t]\n"
              "\t\t}\n"
              "\t]\n"
              "}\n");
}

// A name that is not UTF-8 is shown with U+FFFD and kept as its escaped form beside; UTF-8 names
// are written as they always were.
TEST(ProjectText, KeepsNamesThatAreNotUtf8AsTheirEscapedForms) {
    TProject project;
    project.Archives = {"\xff\xfe.qva", "walk.qva"};
    project.Layers.push_back({"\xe8", 0xFFFFFF, true, {}});
    EXPECT_EQ(qva::FormatProject(project),
              "{\n"
              "\t\"format\": \"qvaproj\",\n"
              "\t\"version\": 1,\n"
              "\t\"archives\": [\n"
              "\t\t{\n"
              "\t\t\t\"path\": \"\xEF\xBF\xBD\xEF\xBF\xBD.qva\",\n"
              "\t\t\t\"pathBytes\": \"\\\\xff\\\\xfe.qva\"\n"
              "\t\t},\n"
              "\t\t\"walk.qva\"\n"
              "\t],\n"
              "\t\"layers\": [\n"
              "\t\t{\n"
              "\t\t\t\"name\": \"\xEF\xBF\xBD\",\n"
              "\t\t\t\"nameBytes\": \"\\\\xe8\",\n"
              "\t\t\t\"tint\": \"#FFFFFF\",\n"
              "\t\t\t\"selected\": true,\n"
              "\t\t\t\"entries\": []\n"
              "\t\t}\n"
              "\t]\n"
              "}\n");
    EXPECT_EQ(qva::ParseProject(qva::FormatProject(project)), project);
}

// Both members are optional on reading, although FormatProject writes them even when they hold the
// default.
TEST(ProjectText, LeavesOutTintAndSelectionAsWhiteAndSelected) {
    const TProject project = qva::ParseProject(
        R"({"format": "qvaproj", "version": 1, "archives": ["a.qva"],
            "layers": [{"name": "x", "entries": [{"archive": 0, "image": 1, "frames": [2, 3]}]}]})");
    // ASSERT stops the test here, because the next lines index the first layer.
    ASSERT_EQ(project.Layers.size(), 1u);
    EXPECT_EQ(project.Layers[0].Tint, 0xFFFFFFu);
    EXPECT_TRUE(project.Layers[0].Selected);
    EXPECT_EQ(project.Layers[0].Runs, (std::vector<TProjectRun>{{0, 1, 2, 3}}));
}

// One broken text and the error expected for it. Text is a std::string because many cases are
// joined from parts, and one of them holds 200000 brackets.
struct HostileCase {
    const char* Name;
    std::string Text;
    std::string Error;  // what the error text starts with
};

// Found by gtest through the namespace of HostileCase, so it has to stay beside the struct.
// Without it gtest would print the bytes of the struct when it shows the parameter.
void PrintTo(const HostileCase& c, std::ostream* out) { *out << c.Name; }

class HostileProjectTest : public testing::TestWithParam<HostileCase> {};

TEST_P(HostileProjectTest, IsRefusedNamingThePlace) {
    // Only the beginning is compared, so a case can leave out the tail of a message, such as the
    // JSON library's own wording. If the error is shorter than the expectation, substr returns all
    // of it and the comparison fails. The full error is streamed for the failure report.
    const std::string error = ErrorOf(GetParam().Text);
    EXPECT_EQ(error.substr(0, GetParam().Error.size()), GetParam().Error) << error;
}

// The format and version are valid, so the parser gets as far as the lists. The default of two
// archives is what makes "is not from 0 to 1" the right range in the cases that name a wrong
// archive; changing it changes those messages.
std::string WithLayers(const std::string& layers, const std::string& archives = R"(["a.qva", "b.qva"])") {
    return R"({"format": "qvaproj", "version": 1, "archives": )" + archives + R"(, "layers": )" + layers + "}";
}

// Puts the given entry second, behind a valid one, so the expected places read
// "/layers/0/entries/1". A parser that reported index 0 throughout would be caught.
std::string WithEntry(const std::string& entry) {
    return WithLayers(R"([{"name": "x", "entries": [{"archive": 0, "image": 1, "frames": [0, 0]}, )" + entry + "]}]");
}

// "[item, item, ...]" with `count` items.
std::string ListOf(const std::string& item, int count) {
    // The separator goes in front of each item but the first, so a count of 0 gives "[]" and no
    // comma is left at the end.
    std::string list = "[";
    for (int i = 0; i < count; ++i) list += (i > 0 ? ", " : "") + item;
    return list + "]";
}

// Each run spans frames 0 to 65534, which is 65535 entries. 256 runs make 16776960 entries and
// still fit the limit of 16777216; the run at index 256 passes it, so 257 runs are the fewest that
// fail, and a short text is enough to ask for a huge layer.
std::string ManyRuns(int runs) {
    return WithLayers(R"([{"name": "x", "entries": )" + ListOf(R"({"archive": 0, "image": 0, "frames": [0, 65534]})", runs) + "}]");
}

INSTANTIATE_TEST_SUITE_P(
    Files, HostileProjectTest,
    testing::Values(
        HostileCase{"Empty", "", "not JSON: at line 1, column 1"},
        HostileCase{"CutShort", R"({"format": "qvaproj", "version")", "not JSON: at line 1, column 32"},
        HostileCase{"NotUtf8", "{\"format\": \"\xff\"}", "not JSON: at line 1, column 13"},
        HostileCase{"NotAnObject", "[1, 2]", "/: expected an object, found an array"},
        HostileCase{"NoFormat", R"({"version": 1})", "/: the member \"format\" is missing"},
        HostileCase{"OtherFormat", R"({"format": "png", "version": 1})", "/format: expected \"qvaproj\""},
        HostileCase{"UnknownVersion", R"({"format": "qvaproj", "version": 2})",
                    "/version: version 2 is not known; this program reads version 1"},
        HostileCase{"VersionAsText", R"({"format": "qvaproj", "version": "1"})",
                    "/version: expected an integer, found a string"},
        HostileCase{"UnknownMember", R"({"format": "qvaproj", "version": 1, "archive": []})",
                    "/: unknown member \"archive\""},
        HostileCase{"ArchivesNotAnArray", WithLayers("[]", R"({"a": 1})"), "/archives: expected an array, found an object"},
        HostileCase{"ArchivePathNumber", WithLayers("[]", "[\"a.qva\", 7]"), "/archives/1: expected a string, found an integer"},
        HostileCase{"ArchivePathEmpty", WithLayers("[]", R"([""])"), "/archives/0: the path is empty"},
        HostileCase{"ArchivePathWithZero", WithLayers("[]", R"(["a\u0000.qva"])"), "/archives/0: the path holds a zero"},
        HostileCase{"LayersMissing", R"({"format": "qvaproj", "version": 1, "archives": []})",
                    "/: the member \"layers\" is missing"},
        HostileCase{"LayerNotAnObject", WithLayers("[null]"), "/layers/0: expected an object, found null"},
        HostileCase{"NameNumber", WithLayers(R"([{"name": 5, "entries": []}])"), "/layers/0/name: expected a string"},
        HostileCase{"TintWord", WithLayers(R"([{"name": "", "tint": "red", "entries": []}])"),
                    "/layers/0/tint: expected a colour \"#RRGGBB\""},
        HostileCase{"TintNumber", WithLayers(R"([{"name": "", "tint": 16777215, "entries": []}])"),
                    "/layers/0/tint: expected a string, found an integer"},
        HostileCase{"TintSignedHex", WithLayers(R"([{"name": "", "tint": "#-12345", "entries": []}])"),
                    "/layers/0/tint: expected a colour"},
        HostileCase{"SelectedText", WithLayers(R"([{"name": "", "selected": "yes", "entries": []}])"),
                    "/layers/0/selected: expected true or false, found a string"},
        HostileCase{"EntriesMissing", WithLayers(R"([{"name": ""}, {"name": ""}])"),
                    "/layers/0: the member \"entries\" is missing"},
        HostileCase{"EntryUnknownMember", WithEntry(R"({"archive": 0, "image": 1, "frames": [0, 0], "tint": 1})"),
                    "/layers/0/entries/1: unknown member \"tint\""},
        HostileCase{"ArchivePastTheList", WithEntry(R"({"archive": 2, "image": 1, "frames": [0, 0]})"),
                    "/layers/0/entries/1/archive: 2 is not from 0 to 1"},
        HostileCase{"ArchiveWithoutList", WithLayers(R"([{"name": "", "entries": [{"archive": 0, "image": 0, "frames": [0, 0]}]}])", "[]"),
                    "/layers/0/entries/0/archive: the project names no archives"},
        HostileCase{"ArchiveAsText", WithEntry(R"({"archive": "0", "image": 1, "frames": [0, 0]})"),
                    "/layers/0/entries/1/archive: expected an integer, found a string"},
        HostileCase{"ArchivePast64Bits", WithEntry(R"({"archive": 18446744073709551615, "image": 1, "frames": [0, 0]})"),
                    "/layers/0/entries/1/archive: 18446744073709551615 is not from 0 to 1"},
        HostileCase{"ImageMissing", WithEntry(R"({"archive": 0, "frames": [0, 0]})"),
                    "/layers/0/entries/1: the member \"image\" is missing"},
        HostileCase{"ImageNegative", WithEntry(R"({"archive": 0, "image": -1, "frames": [0, 0]})"),
                    "/layers/0/entries/1/image: -1 is not from 0 to 2147483647"},
        HostileCase{"ImagePast32Bits", WithEntry(R"({"archive": 0, "image": 2147483648, "frames": [0, 0]})"),
                    "/layers/0/entries/1/image: 2147483648 is not from 0 to 2147483647"},
        HostileCase{"ImageFraction", WithEntry(R"({"archive": 0, "image": 1.5, "frames": [0, 0]})"),
                    "/layers/0/entries/1/image: expected an integer, found a fraction"},
        HostileCase{"ImageHuge", WithEntry(R"({"archive": 0, "image": 1e400, "frames": [0, 0]})"), "not JSON: number overflow"},
        HostileCase{"ImagePast64Bits", WithEntry(R"({"archive": 0, "image": 18446744073709551616, "frames": [0, 0]})"),
                    "/layers/0/entries/1/image: expected an integer, found a number beyond 64 bits"},
        HostileCase{"ManyObjects", qvatest::ManyObjectsProject(999000), "/layers/0: the member \"name\" is missing"},
        HostileCase{"FramesOneNumber", WithEntry(R"({"archive": 0, "image": 1, "frames": [3]})"),
                    "/layers/0/entries/1/frames: expected [first, last]"},
        HostileCase{"FramesNotAnArray", WithEntry(R"({"archive": 0, "image": 1, "frames": 3})"),
                    "/layers/0/entries/1/frames: expected an array, found an integer"},
        HostileCase{"FramesBackwards", WithEntry(R"({"archive": 0, "image": 1, "frames": [5, 4]})"),
                    "/layers/0/entries/1/frames: the last frame comes before the first"},
        HostileCase{"FramesFromPlaceholder", WithEntry(R"({"archive": 0, "image": 1, "frames": [-1, 4]})"),
                    "/layers/0/entries/1/frames: a placeholder is [-1, -1]"},
        HostileCase{"FramePastAnImage", WithEntry(R"({"archive": 0, "image": 1, "frames": [0, 65535]})"),
                    "/layers/0/entries/1/frames/1: 65535 is not from -1 to 65534"},
        HostileCase{"FrameBelowPlaceholder", WithEntry(R"({"archive": 0, "image": 1, "frames": [-2, 0]})"),
                    "/layers/0/entries/1/frames/0: -2 is not from -1 to 65534"},
        HostileCase{"EntriesPastTheBudget", ManyRuns(257), "/layers/0/entries/256: the layers have more than 16777216 entries"},
        HostileCase{"NestedDeep", std::string(100000, '[') + std::string(100000, ']'), "/: values nested deeper"},
        HostileCase{"TooManyValues", WithLayers("[]", ListOf("0", 1 << 20)), "/: more than 1048576 values"},
        HostileCase{"TooManyArchives", WithLayers("[]", ListOf("\"a.qva\"", 1025)), "/archives: more than 1024 archives"},
        HostileCase{"ArchiveOfNeitherForm", WithLayers("[]", "[7]"), "/archives/0: expected a string, found an integer"},
        HostileCase{"ArchiveWithoutPath", WithLayers("[]", R"([{"pathBytes": "a"}])"),
                    "/archives/0: the member \"path\" is missing"},
        HostileCase{"ArchiveBytesNoEscape", WithLayers("[]", R"([{"path": "a", "pathBytes": "\\n"}])"),
                    "/archives/0/pathBytes: expected bytes escaped"},
        HostileCase{"ArchiveBytesOfZero", WithLayers("[]", R"([{"path": "a", "pathBytes": "\\x00"}])"),
                    "/archives/0: the path holds a zero character"},
        HostileCase{"NameBytesNoString", WithLayers(R"([{"name": "x", "nameBytes": 1, "entries": []}])"),
                    "/layers/0/nameBytes: expected a string, found an integer"}),
    qvatest::CaseName());

// A damaged file's input is quoted in its message only as far as a reader needs it.
TEST(ProjectText, QuotesLongInputCut) {
    const std::string digits(1000000, '7');
    const std::string longName(100000, 'n');
    for (const std::string& text : {WithEntry(R"({"archive": 0, "image": )" + digits + R"(, "frames": [0, 0]})"),
                                    WithEntry("{\"" + longName + "\": 0}")}) {
        const std::string error = ErrorOf(text);
        EXPECT_LT(error.size(), 200u) << error.substr(0, 200);
        EXPECT_NE(error.find("..."), std::string::npos) << error.substr(0, 200);
    }
    EXPECT_EQ(qva::Excerpt(std::string(70, 'a')), std::string(64, 'a') + "...");
    EXPECT_EQ(qva::Excerpt(std::string(63, 'a') + "\xE5\xA4\xA7" "b"), std::string(63, 'a') + "...");  // not inside 大
    EXPECT_EQ(qva::Excerpt("short"), "short");
}

TEST(ProjectFile, WritesAndReadsBack) {
    qvatest::TempDir dir;
    const std::string path = dir.File("walk.qvaproj");
    qva::WriteProjectFile(path, EveryKindOfEntry());
    EXPECT_EQ(qva::ReadProjectFile(path), EveryKindOfEntry());
    // Saving must leave the project as the only file, so a helper file left in the folder would
    // fail here.
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"walk.qvaproj"});
}

TEST(ProjectFile, ErrorsNameTheFile) {
    qvatest::TempDir dir;
    const std::string bad = dir.File("bad.qvaproj");
    qvatest::WriteFileText(bad, R"({"format": "qvaproj", "version": 9})");
    // The inner try checks the message and the outer macro checks that an exception of this type
    // came at all. Without the macro, a file that was accepted would pass unnoticed.
    EXPECT_THROW(
        {
            try {
                qva::ReadProjectFile(bad);
            } catch (const qva::ProjectFormatError& error) {
                // The file name goes in front of the parser's own message, which still gives the
                // place inside the text.
                EXPECT_EQ(std::string(error.what()), "\"" + bad + "\" is not a valid project file: /version: version 9 is "
                                                                  "not known; this program reads version 1");
                // Hands the exception on to EXPECT_THROW, which would otherwise see none and fail.
                throw;
            }
        },
        qva::ProjectFormatError);

    // A file that cannot be opened is reported as FileOpenError, apart from a file with wrong
    // contents. The end of the message is the system's text for a missing file.
    const std::string missing = dir.File("missing.qvaproj");
    try {
        qva::ReadProjectFile(missing);
        // Reached only when no exception came; without this line the test would pass in that case.
        ADD_FAILURE() << "a missing file was read";
    } catch (const qva::FileOpenError& error) {
        EXPECT_EQ(std::string(error.what()), "Cannot open file \"" + missing + "\". No such file or directory");
    }
}

TEST(ProjectFile, RefusesWhatIsNoRegularFileOrTooLarge) {
    qvatest::TempDir dir;
    const std::string large = dir.File("large.qvaproj");
    qvatest::WriteFileText(large, "{");
    // resize_file needs an existing file, hence the short write before it. It grows the file to
    // one byte over the limit, the smallest size that must be refused, without the test building
    // 16 MiB of text.
    std::filesystem::resize_file(large, qva::kMaxProjectFileBytes + 1);
    const std::string pipe = dir.File("pipe.qvaproj");
    // Opening a pipe for reading normally waits for a writer, and none comes here. A reader that
    // opened the path in the ordinary way before checking its type would hang this test instead of
    // failing it.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    // Each path is paired with its full error. The second one is the temporary folder itself.
    const std::pair<std::string, std::string> cases[] = {
        {large, "\"" + large + "\" is not a project file: it is larger than 16 MiB"},
        {dir.Path().string(), "\"" + dir.Path().string() + "\" is not a project file: it is not a regular file"},
        {pipe, "\"" + pipe + "\" is not a project file: it is not a regular file"},
    };
    for (const auto& [path, text] : cases) {
        try {
            qva::ReadProjectFile(path);
            ADD_FAILURE() << path << " was read";
        } catch (const qva::ProjectFormatError& error) {
            EXPECT_EQ(std::string(error.what()), text);
        }
    }
}

TEST(ProjectFile, SaveReplacesAnEarlierFileOrFailsWithoutOne) {
    qvatest::TempDir dir;
    const std::string path = dir.File("walk.qvaproj");
    // This text is no project, so the read below succeeds only if the old contents were fully
    // replaced.
    qvatest::WriteFileText(path, "earlier");
    qva::WriteProjectFile(path, EveryKindOfEntry());
    EXPECT_EQ(qva::ReadProjectFile(path), EveryKindOfEntry());
    // The parent folder does not exist and must not be created by saving; the list of names below
    // would show it.
    EXPECT_THROW(qva::WriteProjectFile(dir.File("no such folder/walk.qvaproj"), EveryKindOfEntry()), qva::FileCreateError);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"walk.qvaproj"});
}

}  // namespace
