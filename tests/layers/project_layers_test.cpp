#include "layers/project_layers.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "support/case_names.h"
#include "support/layer_fixture.h"
#include "support/sample_archive.h"
#include "support/temp_dir.h"

namespace {

using qva::TMyFrame;
using qva::TMyImage;
using qva::TProject;
using qva::TProjectRun;

// (archive file name, image, frame) of every entry; "-" for an entry without an archive.
using EntryList = std::vector<std::tuple<std::string, int, int>>;

// Names the archive by its path and not by pointer, so that layers on two separately opened
// archives of one file compare equal.
EntryList Entries(const TMyImage& layer) {
    EntryList entries;
    for (const TMyFrame& entry : layer.Frames) {
        entries.emplace_back(entry.Archive != nullptr ? entry.Archive->FileName() : "-", entry.ImageIndex,
                             entry.FrameIndex);
    }
    return entries;
}

TEST(MakeProject, GroupsConsecutiveFramesOfAnImageIntoRuns) {
    auto walk = qvatest::OpenArchive(qvatest::SampleArchive(), "/data/sprites/walk.qva");
    auto body = qvatest::OpenArchive(qvatest::SampleArchive(), "/data/body.qva");
    qva::TLayerList layers;
    layers.push_back(std::make_unique<TMyImage>(TMyImage{"身体", 0x2040FF, {}}));
    TMyImage& first = *layers.back();
    qva::AppendImage(first, *body, 3);  // ten frames
    // These make three runs, 0 to 1, 3 to 4 and 1 alone: a run breaks at the gap after 1 and again
    // at the step back from 4.
    const std::int32_t frames[] = {0, 1, 3, 4, 1};
    qva::AppendFrames(first, *walk, 0, frames);
    qva::AppendImage(first, *walk, 2);  // an empty slot: a placeholder, each on its own
    qva::AppendImage(first, *walk, 2);
    first.Frames.push_back({nullptr, 5, 4});
    first.Frames.push_back({nullptr, 5, 5});
    layers.push_back(std::make_unique<TMyImage>(TMyImage{"", 0xFFFFFF, {}}));
    qva::AppendImage(*layers.back(), *walk, 11);

    const TProject project = qva::MakeProject(layers, {false, true}, "/data/projects/walk.qvaproj");
    EXPECT_EQ(project.Archives, (std::vector<std::string>{"../body.qva", "../sprites/walk.qva"}));
    ASSERT_EQ(project.Layers.size(), 2u);
    EXPECT_EQ(project.Layers[0].Name, "身体");
    EXPECT_EQ(project.Layers[0].Tint, 0x2040FFu);
    EXPECT_FALSE(project.Layers[0].Selected);
    // A run holds archive index, image, first frame and last frame, both ends included: the ten
    // frames of image 3 become 0 to 9. Placeholders carry -1 at both ends and are not merged.
    // Entries without an archive are grouped like the others, under an empty index.
    EXPECT_EQ(project.Layers[0].Runs, (std::vector<TProjectRun>{{0, 3, 0, 9},
                                                                {1, 0, 0, 1},
                                                                {1, 0, 3, 4},
                                                                {1, 0, 1, 1},
                                                                {1, 2, -1, -1},
                                                                {1, 2, -1, -1},
                                                                {std::nullopt, 5, 4, 5}}));
    EXPECT_TRUE(project.Layers[1].Selected);
    EXPECT_EQ(project.Layers[1].Runs, (std::vector<TProjectRun>{{1, 11, 0, 0}}));
}

TEST(MakeProject, KeepsALayerOfAllFramesOfAnImageAsOneRun) {
    qvatest::ArchiveBuilder builder;
    qvatest::Image image;
    image.Format = qvatest::kFormatRaw565Key;
    // 65535 frames are numbered 0 to 65534. As one run they take the same few fields as a single
    // frame, which is how the text stays under 300 bytes.
    image.Frames.assign(65535, qvatest::SampleFrame());
    builder.AddImage(image);
    auto archive = qvatest::OpenArchive(builder, "/data/long.qva");
    qva::TLayerList layers;
    layers.push_back(std::make_unique<TMyImage>());
    qva::AppendImage(*layers.back(), *archive, 0);
    const TProject project = qva::MakeProject(layers, {true}, "/data/long.qvaproj");
    EXPECT_EQ(project.Layers[0].Runs, (std::vector<TProjectRun>{{0, 0, 0, 65534}}));
    EXPECT_LT(qva::FormatProject(project).size(), 300u);
}

struct PathCase {
    const char* Name;
    const char* Archive;
    const char* Project;
    const char* Stored;
};

class ProjectArchivePathTest : public testing::TestWithParam<PathCase> {};

// Stored is checked in both directions, so a case here needs absolute, normal paths; resolving
// would give back another spelling otherwise.
TEST_P(ProjectArchivePathTest, IsRelativeWithinOneTopFolderAndResolvesBack) {
    const PathCase& c = GetParam();
    EXPECT_EQ(qva::ProjectArchivePath(c.Archive, c.Project), c.Stored);
    EXPECT_EQ(qva::ResolveProjectArchivePath(c.Stored, c.Project), c.Archive);
}

// A relative path is used where archive and project share their first folder. From
// /data/projects/x it takes two steps up to reach /data; /mnt and /home share nothing, so that
// path stays absolute, as it does when either file lies right at the root.
INSTANTIATE_TEST_SUITE_P(
    Paths, ProjectArchivePathTest,
    testing::Values(PathCase{"SameFolder", "/data/walk.qva", "/data/walk.qvaproj", "walk.qva"},
                    PathCase{"Below", "/data/sprites/a b/walk.qva", "/data/p.qvaproj", "sprites/a b/walk.qva"},
                    PathCase{"Beside", "/data/sprites/walk.qva", "/data/projects/x/p.qvaproj", "../../sprites/walk.qva"},
                    PathCase{"OtherTopFolder", "/mnt/disk/walk.qva", "/home/me/p.qvaproj", "/mnt/disk/walk.qva"},
                    PathCase{"ProjectAtTheRoot", "/data/walk.qva", "/p.qvaproj", "/data/walk.qva"},
                    PathCase{"ArchiveAtTheRoot", "/walk.qva", "/data/p.qvaproj", "/walk.qva"}),
    qvatest::CaseName());

TEST(ProjectArchivePath, MakesOpenedPathsAbsoluteAndNormal) {
    const std::string cwd = std::filesystem::current_path().string();
    // A relative stored path starts from the project's folder, here sub, while the absolute one on
    // the next line ignores that folder.
    EXPECT_EQ(qva::ResolveProjectArchivePath("a/../walk.qva", cwd + "/sub/./p.qvaproj"), cwd + "/sub/walk.qva");
    EXPECT_EQ(qva::ResolveProjectArchivePath("/data//x/../walk.qva", "p.qvaproj"), "/data/walk.qva");
    EXPECT_EQ(qva::ProjectArchivePath("walk.qva", "p.qvaproj"), "walk.qva");
}

TEST(IsSameArchiveFile, ComparesNormalPathsAndLinks) {
    qvatest::TempDir dir;
    qvatest::WriteFileText(dir.File("walk.qva"), "x");
    std::filesystem::create_symlink(dir.File("walk.qva"), dir.File("link.qva"));
    // The test creates no folder named sub, so this path matches only once sub/.. has been removed
    // from it.
    EXPECT_TRUE(qva::IsSameArchiveFile(dir.File("walk.qva"), dir.Path().string() + "/./sub/../walk.qva"));
    EXPECT_TRUE(qva::IsSameArchiveFile(dir.File("link.qva"), dir.File("walk.qva")));
    EXPECT_FALSE(qva::IsSameArchiveFile(dir.File("walk.qva"), dir.File("other.qva")));
}

// Archives on disk, opened once each by path, as the window and qvatool open them.
class ArchiveShelf {
public:
    // The lambda keeps a pointer to this shelf, so the shelf must outlive it. Asked grows on each
    // call, before the map is consulted, and so shows repeated requests too.
    qva::TArchiveLookup Lookup() {
        return [this](const std::string& path) -> qva::TQvaFile* {
            Asked.push_back(path);
            // Indexing inserts an empty slot for a new path. If opening gives nothing or throws,
            // the slot stays empty and the next request for that path tries again.
            auto& archive = Open_[path];
            if (!archive) archive = qva::OpenProjectArchive(path);
            return archive.get();
        };
    }
    std::vector<std::string> Asked;

private:
    std::map<std::string, std::unique_ptr<qva::TQvaFile>> Open_;
};

TEST(BuildProjectLayers, RebuildsSavedLayersFromTheFile) {
    qvatest::TempDir dir;
    std::filesystem::create_directories(dir.Path() / "sprites");
    const std::string walkPath = dir.File("sprites/walk.qva");
    qvatest::WriteBytesToFile(qvatest::SampleArchive().Build(), walkPath);
    qva::TQvaFile walk;
    ASSERT_TRUE(walk.Open(walkPath));
    qva::TLayerList layers;
    layers.push_back(std::make_unique<TMyImage>(TMyImage{"a", 0x123456, {}}));
    qva::AppendImage(*layers.back(), walk, 3);
    qva::AppendImage(*layers.back(), walk, 2);
    layers.push_back(std::make_unique<TMyImage>(TMyImage{"b", 0xFFFFFF, {{nullptr, 4, 2}}}));
    const std::int32_t frames[] = {1, 0};
    qva::AppendFrames(*layers.back(), walk, 0, frames);

    const std::string projectPath = dir.File("projects/walk.qvaproj");
    std::filesystem::create_directories(dir.Path() / "projects");
    qva::WriteProjectFile(projectPath, qva::MakeProject(layers, {true, false}, projectPath));
    ArchiveShelf shelf;
    const qva::TOpenedProject opened = qva::BuildProjectLayers(qva::ReadProjectFile(projectPath), projectPath, shelf.Lookup());

    // Both layers use walk.qva, yet it is asked for once, by the absolute path worked out from the
    // project's.
    EXPECT_EQ(shelf.Asked, std::vector<std::string>{walkPath});
    EXPECT_TRUE(opened.Problems.Empty()) << opened.Problems.Text();
    EXPECT_EQ(opened.Selected, (std::vector<bool>{true, false}));
    ASSERT_EQ(opened.Layers.size(), 2u);
    for (std::size_t l = 0; l < 2; ++l) {
        EXPECT_EQ(opened.Layers[l]->Name, layers[l]->Name);
        EXPECT_EQ(opened.Layers[l]->Tint, layers[l]->Tint);
        EXPECT_EQ(Entries(*opened.Layers[l]), Entries(*layers[l]));
    }
}

TEST(BuildProjectLayers, ReattachesTheEntriesOfAnArchiveWhoseNameIsNotUtf8) {
    qvatest::TempDir dir;
    const std::string archivePath = dir.File(qvatest::kNonUtf8ArchiveName);
    qvatest::WriteBytesToFile(qvatest::SixteenFrameArchive().Build(), archivePath);
    qva::TQvaFile archive;
    ASSERT_TRUE(archive.Open(archivePath));
    qva::TLayerList layers;
    layers.push_back(std::make_unique<TMyImage>(TMyImage{"\xfe layer", 0xFFFFFF, {}}));
    qva::AppendImage(*layers.back(), archive, 0);
    ASSERT_EQ(layers.back()->Frames.size(), 16u);

    const std::string projectPath = dir.File("p.qvaproj");
    qva::WriteProjectFile(projectPath, qva::MakeProject(layers, {true}, projectPath));
    ArchiveShelf shelf;
    const qva::TOpenedProject opened = qva::BuildProjectLayers(qva::ReadProjectFile(projectPath), projectPath, shelf.Lookup());

    EXPECT_EQ(shelf.Asked, std::vector<std::string>{archivePath});
    EXPECT_TRUE(opened.Problems.Empty()) << opened.Problems.Text();
    EXPECT_TRUE(opened.MissingArchives.empty());
    ASSERT_EQ(opened.Layers.size(), 1u);
    EXPECT_EQ(opened.Layers[0]->Name, layers[0]->Name);
    EXPECT_EQ(Entries(*opened.Layers[0]), Entries(*layers[0]));
}

TEST(BuildProjectLayers, KeepsWhatIsMissingWithoutAnArchiveAndSaysWhere) {
    qvatest::TempDir dir;
    qvatest::WriteBytesToFile(qvatest::SampleArchive().Build(), dir.File("walk.qva"));
    qvatest::WriteFileText(dir.File("notes.txt"), "not an archive");
    std::filesystem::create_directories(dir.Path() / "folder.qva");
    // Opening a pipe for reading normally waits for a writer, and none comes here, so the test
    // also shows that a pipe is turned down without hanging.
    ASSERT_EQ(mkfifo(dir.File("pipe.qva").c_str(), 0600), 0);
    TProject project;
    project.Archives = {"walk.qva", "gone.qva", "notes.txt", "folder.qva", "pipe.qva"};
    project.Layers.push_back({"x", 0xFFFFFF, true,
                              {{0, 12, 0, 1},     // no image 12: the archive has 12 slots
                               {0, 0, 0, 3},      // image 0 has 2 frames
                               {0, 2, -1, -1},    // the placeholder of an empty slot
                               {0, 4, 0, 0},      // an empty slot has no frames
                               {1, 0, 0, 0},      // a missing file
                               {2, 0, 0, 0},      // not an archive
                               {0, 11, 0, 0}}});  // still there
    const std::string projectPath = dir.File("p.qvaproj");
    ArchiveShelf shelf;
    const qva::TOpenedProject opened = qva::BuildProjectLayers(project, projectPath, shelf.Lookup());

    const std::string walk = dir.File("walk.qva");
    // No entry is dropped: the runs give 2 + 4 + 1 + 1 + 1 + 1 + 1 = 11 entries. The run of frames
    // 0 to 3 is split, so that 0 and 1 keep the archive and 2 and 3 lose it.
    EXPECT_EQ(Entries(*opened.Layers[0]), (EntryList{{"-", 12, 0}, {"-", 12, 1}, {walk, 0, 0}, {walk, 0, 1},
                                                     {"-", 0, 2}, {"-", 0, 3}, {walk, 2, -1}, {"-", 4, 0},
                                                     {"-", 0, 0}, {"-", 0, 0}, {walk, 11, 0}}));
    // Archives are reported first, in list order, even folder.qva and pipe.qva, which no run uses.
    // Entries 4 and 5 get no line of their own, as the lines for their archives already cover
    // them.
    EXPECT_EQ(opened.Problems.Lines,
              (std::vector<std::string>{
                  "/archives/1 \"gone.qva\": Cannot open file \"" + dir.File("gone.qva") + "\". No such file or directory",
                  "/archives/2 \"notes.txt\": \"" + dir.File("notes.txt") + "\" is not a QVA archive",
                  "/archives/3 \"folder.qva\": \"" + dir.File("folder.qva") + "\" is not a QVA archive",
                  "/archives/4 \"pipe.qva\": \"" + dir.File("pipe.qva") + "\" is not a QVA archive",
                  "/layers/0/entries/0: \"walk.qva\" has no image 12 (it has 12 images)",
                  "/layers/0/entries/1: image 0 of \"walk.qva\" has no frames 2 to 3 (it has 2 frames)",
                  "/layers/0/entries/3: image 4 of \"walk.qva\" has no frame 0 (it has 0 frames)",
              }));
}

TEST(BuildProjectLayers, KeepsTheStoredPathsOfArchivesItCannotOpenToSaveThemAgain) {
    qvatest::TempDir dir;
    std::filesystem::create_directories(dir.Path() / "projects" / "elsewhere");
    qvatest::WriteBytesToFile(qvatest::SampleArchive().Build(), dir.File("walk.qva"));
    qvatest::WriteFileText(dir.File("notes.txt"), "not an archive");
    TProject project;
    project.Archives = {"../gone/./body.qva", "../walk.qva", "/nowhere/legs.qva", "../notes.txt"};
    project.Layers.push_back({"x", 0x102030, true, {{0, 3, 0, 4}, {1, 0, 0, 1}, {2, 1, 2, 2}, {0, 5, -1, -1}}});
    project.Layers.push_back({"y", 0xFFFFFF, false, {{3, 0, 0, 0}, {std::nullopt, 1, 1, 1}}});
    const std::string projectPath = dir.File("projects/p.qvaproj");
    ArchiveShelf shelf;
    const qva::TOpenedProject opened = qva::BuildProjectLayers(project, projectPath, shelf.Lookup());
    EXPECT_EQ(opened.MissingArchives,
              (std::vector<std::string>{dir.File("gone/body.qva"), "/nowhere/legs.qva", dir.File("notes.txt")}));

    // Saved where it was read: the same file; elsewhere, paths that name the same archives.
    EXPECT_EQ(qva::MakeProject(opened.Layers, opened.Selected, projectPath), project);
    const TProject moved = qva::MakeProject(opened.Layers, opened.Selected, dir.File("projects/elsewhere/q.qvaproj"));
    EXPECT_EQ(moved.Archives, (std::vector<std::string>{"../../gone/body.qva", "../../walk.qva", "/nowhere/legs.qva",
                                                        "../../notes.txt"}));
    EXPECT_EQ(moved.Layers, project.Layers);
}

TEST(BuildProjectLayers, KeepsAHundredProblemLinesAndCountsTheRest) {
    qvatest::TempDir dir;
    qvatest::WriteBytesToFile(qvatest::SampleArchive().Build(), dir.File("walk.qva"));
    TProject project;
    project.Archives = {"walk.qva"};
    // Image 99 is beyond the sample's 12 images, so each of the 150 runs raises a problem: 100
    // lines are kept and the other 50 are only counted, while all 150 entries are still made.
    project.Layers.push_back({"x", 0xFFFFFF, true, std::vector<TProjectRun>(150, TProjectRun{0, 99, 0, 0})});
    ArchiveShelf shelf;
    const qva::TOpenedProject opened = qva::BuildProjectLayers(project, dir.File("p.qvaproj"), shelf.Lookup());
    EXPECT_EQ(opened.Layers[0]->Count(), 150);
    EXPECT_EQ(opened.Problems.Lines.size(), 100u);
    EXPECT_EQ(opened.Problems.LeftOut, 50u);
    EXPECT_NE(opened.Problems.Text().find("\n(and 50 more)\n"), std::string::npos);
}

}  // namespace
