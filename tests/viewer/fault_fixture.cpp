/*
 * Gives fault tests their common steps: it drains the scripted error boxes, selects rows by
 * clicks, counts exported files, and proves with a fresh archive that opening, preview and export
 * still work.
 */
#include "fault_fixture.h"

#include <algorithm>

namespace qvatest {

namespace fs = std::filesystem;

std::vector<std::string> FaultTest::TakeErrors() {
    std::vector<std::string> errors = std::move(Dialogs->Errors);
    // A moved-from vector has no guaranteed content, so it is cleared explicitly; boxes left over
    // would count again in the next call.
    Dialogs->Errors.clear();
    return errors;
}

void FaultTest::SelectAll(qva::TVirtualList& list) {
    Click(list, 0);
    Click(list, list.RowCount() - 1, Qt::ShiftModifier);
}

int FaultTest::CountNamesStartingWith(const fs::path& folder, const std::string& prefix) {
    const std::vector<std::string> names = TempDir::NamesIn(folder);
    return static_cast<int>(
        std::count_if(names.begin(), names.end(), [&](const std::string& name) { return name.starts_with(prefix); }));
}

void FaultTest::ExpectWindowStillWorks() {
    const std::string intact = Archive("intact.qva", {2, 3});
    Choose("miCloseAllQVA");
    Open({intact});
    Click(List(2), 1);
    Click(List(3), 2);
    // The colours come from the window's state, so the check also holds after a test has changed
    // them.
    ExpectPreview(RenderedFrame(intact, 1, 2, State().BGColor, State().TintColor));
    const fs::path out = Folder.Path() / "after";
    fs::create_directory(out);
    Dialogs->SaveAnswers.push_back((out / "A").string());
    ASSERT_TRUE(Choose("miSaveQVAFrameAsTGA"));
    EXPECT_EQ(TempDir::NamesIn(out), std::vector<std::string>{"A_1_2.tga"});
    EXPECT_EQ(Form->StatusText(), "已保存 1 个文件到 " + out.string() + "/");
}

}  // namespace qvatest
