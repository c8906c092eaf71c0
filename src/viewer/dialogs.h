#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "export/export_names.h"
#include "export/sheet_export.h"

namespace qva {

// The progress window of a running export; while it exists no other command can be given.
class TProgress {
public:
    virtual ~TProgress() = default;
    virtual void SetDone(int done) = 0;
    // What is being done now, when it is no longer counted in files ("正在写入 ……").
    virtual void SetStep(const std::string& text) = 0;
    // True once the user has asked to stop.
    virtual bool Cancelled() const = 0;
};

// What a sprite sheet is made by, as qvatool sheet's options give it: the canvas its cells are
// cut from and the sheet's own options, with the tool's defaults.
struct TSheetChoices {
    TCanvasMode Canvas = TCanvasMode::Frame;
    TSheetOptions Sheet;
};

// The answer to "save the changes first?".
enum class TSaveChoice { Save, Discard, Cancel };

// The window's dialogs and message boxes, so that tests can answer them. Filters are written
// "description|pattern|description|pattern".
class TDialogs {
public:
    virtual ~TDialogs() = default;
    // One or more existing files; nothing when cancelled.
    virtual std::optional<std::vector<std::string>> OpenFiles(const std::string& filter) = 0;
    // A path in an existing directory, proposed as `fileName` in `initialDir`; nothing when
    // cancelled. `filterIndex` is the filter shown first (1 for the first) and comes back as the
    // one chosen.
    virtual std::optional<std::string> SaveFile(const std::string& filter, const std::string& fileName,
                                                const std::string& initialDir, int& filterIndex) = 0;
    // The sheet's choices, proposed as `choices` and changed to those confirmed; false when
    // cancelled.
    virtual bool ChooseSheetOptions(TSheetChoices& choices) = 0;
    // A colour value (red in the low byte); nothing when cancelled.
    virtual std::optional<std::uint32_t> ChooseColor(std::uint32_t color) = 0;
    // A line of text, empty allowed; nothing when cancelled.
    virtual std::optional<std::string> InputText(const std::string& caption, const std::string& prompt,
                                                 const std::string& text) = 0;
    // A modal box with a single OK button.
    virtual void ShowNotice(const std::string& caption, const std::string& text) = 0;
    // The error box that ends a command.
    virtual void ShowError(const std::string& text) = 0;
    // Asks whether to save unsaved work before it is lost: save, discard or cancel.
    virtual TSaveChoice AskToSave(const std::string& text) = 0;
    virtual std::unique_ptr<TProgress> BeginProgress(int total) = 0;
};

// Before unsaved work is lost: asks `question`; Save runs `save`, which returns false when the
// user cancelled it. True when the command may go on (saved or discarded).
bool SaveOrDiscard(TDialogs& dialogs, const std::string& question, const std::function<bool()>& save);

// The window's open dialog: its filter, and the files chosen last.
struct TOpenDialog {
    std::string Filter;
    std::vector<std::string> Files;
    bool Execute(TDialogs& dialogs);
};

// The window's save dialog. The export commands set the filter and the proposed name before
// showing it and the initial directory afterwards; the directory stays for the rest of the run.
// FilterIndex, 1 for the first filter, is the filter shown and, once confirmed, the one chosen:
// the filter of the extension the chosen name ends in ("cg.gif"), else the one the list showed.
struct TSaveDialog {
    std::string Filter;
    std::string FileName;
    std::string InitialDir;
    int FilterIndex = 1;
    bool Execute(TDialogs& dialogs);
};

// The file type a BMP or TGA export writes: PNG when its dialog's second filter, PNG, was
// chosen, else the command's own.
TImageFileType ChosenFileType(const TSaveDialog& dialog, TImageFileType commandType);

struct TColorDialog {
    std::uint32_t Color = 0;
    bool Execute(TDialogs& dialogs);
};

}  // namespace qva
