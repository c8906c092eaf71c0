#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

#include "support/archive_builder.h"
#include "imagefile/bitmap16.h"
#include "support/temp_dir.h"
#include "viewer/dialogs.h"
#include "viewer/form_main.h"
#include "viewer/preview_image.h"
#include "viewer/virtual_list.h"

namespace qvatest {

// Dialogs answered from queues that a test fills; an empty queue answers "cancel" (the sheet
// dialog's "OK"), and so does an empty text in SaveAnswers. A save dialog keeps the filter it shows first unless
// SaveFilterAnswers holds the one to choose.
class ScriptedDialogs : public qva::TDialogs {
public:
    struct SaveRequest {
        std::string Filter;
        std::string FileName;
        std::string InitialDir;
        int FilterIndex = 1;
    };
    struct InputRequest {
        std::string Caption;
        std::string Prompt;
        std::string Text;
    };

    std::deque<std::vector<std::string>> OpenAnswers;
    std::deque<std::string> SaveAnswers;
    std::deque<int> SaveFilterAnswers;
    std::deque<std::uint32_t> ColorAnswers;
    std::deque<std::string> InputAnswers;
    // The question before unsaved layers are lost answers Discard when this is empty, as the
    // window went on before it asked.
    std::deque<qva::TSaveChoice> SaveChoiceAnswers;
    // The sheet dialog takes the choices it proposes when this is empty; nothing cancels it.
    std::deque<std::optional<qva::TSheetChoices>> SheetChoiceAnswers;

    std::vector<std::string> OpenFilters;
    std::vector<SaveRequest> SaveRequests;
    std::vector<std::uint32_t> ColorRequests;
    std::vector<qva::TSheetChoices> SheetChoiceRequests;  // the choices proposed
    std::vector<InputRequest> InputRequests;
    std::vector<std::string> Notices;  // caption, then text
    std::vector<std::string> Errors;
    std::vector<std::string> SaveQuestions;
    // The progress window: Cancel is pressed once this many files are done (never when < 0);
    // ProgressTexts receives what Probe says after each file.
    int CancelAfterFiles = -1;
    // Cancel is pressed when the progress window shows a step that is not counted in files.
    bool CancelAtStep = false;
    std::vector<std::string> ProgressSteps;
    std::function<std::string()> Probe;
    std::vector<std::string> ProgressTexts;
    std::vector<int> ProgressTotals;

    // The texts the input dialogs proposed, in order.
    std::vector<std::string> ProposedTexts() const;

    std::optional<std::vector<std::string>> OpenFiles(const std::string& filter) override;
    std::optional<std::string> SaveFile(const std::string& filter, const std::string& fileName,
                                        const std::string& initialDir, int& filterIndex) override;
    bool ChooseSheetOptions(qva::TSheetChoices& choices) override;
    std::optional<std::uint32_t> ChooseColor(std::uint32_t color) override;
    std::optional<std::string> InputText(const std::string& caption, const std::string& prompt,
                                         const std::string& text) override;
    void ShowNotice(const std::string& caption, const std::string& text) override;
    void ShowError(const std::string& text) override;
    qva::TSaveChoice AskToSave(const std::string& text) override;
    std::unique_ptr<qva::TProgress> BeginProgress(int total) override;
};

// An archive of raw 565-with-alpha images for the window tests. frameCounts[i] is the number
// of frames of image i, or -1 for an empty slot. Frame j of image i is (3 + j % 3) x (2 + i % 2)
// pixels, a pattern unique to (i, j) with a fully transparent first pixel and a half-transparent
// second one.
void WriteTestArchive(const std::string& path, const std::vector<int>& frameCounts);

// Frame `frame` of image `image` of the archive at `path`, drawn by the renderer itself into a
// fresh bitmap filled with `background`: what the preview and the BMP export must show.
qva::TBitmap16 RenderedFrame(const std::string& path, int image, int frame, std::uint32_t background,
                             std::uint32_t tint);

// The window with scripted dialogs, shown off screen. Tests drive it as a user does: clicks on
// rows, keys, right-clicks that open menus, items chosen in them; they find the controls by
// their names and read the window's state through State().
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    const qva::TFormState& State() const { return Form->State(); }
    // A control by its name in the window (ListView3, Splitter6, miOpenQVA, ...).
    template <class T = QWidget>
    T& Control(const char* name) const {
        T* control = Form->findChild<T*>(QString::fromLatin1(name));
        if (control == nullptr) throw std::runtime_error(std::string("no control ") + name);
        return *control;
    }
    qva::TVirtualList& List(int number) const;  // ListView1 to ListView5
    QAction& Item(const char* name) const { return Control<QAction>(name); }

    // Writes an archive into the test folder and returns its path.
    std::string Archive(const std::string& name, const std::vector<int>& frameCounts);
    // Opens archives through "打开".
    void Open(const std::vector<std::string>& paths);
    // A left click on a row, as the user gives it.
    void Click(qva::TVirtualList& list, int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // Ctrl-clicks every selected row, so that none is left, then each of `rows` in turn.
    void SelectRows(qva::TVirtualList& list, const std::vector<int>& rows);
    // A right click on `owner` (a list, the preview): returns the menu it opened.
    QMenu& OpenMenu(QWidget& owner);
    // Right-clicks the list (or preview) the item's menu belongs to and clicks the item when it
    // is enabled; returns whether it was.
    bool Choose(const char* item);
    // The texts a list shows in a row, up to its last non-empty column.
    static qva::TRowTexts RowTexts(const qva::TVirtualList& list, int row);
    // The preview's pixels equal `expected` (as a bitmap and as displayed).
    void ExpectPreview(const qva::TBitmap16& expected);

    TempDir Folder;
    std::unique_ptr<qva::TFormMain> Form;
    ScriptedDialogs* Dialogs = nullptr;
};

}  // namespace qvatest
