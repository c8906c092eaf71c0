/*
 * Shows each dialog through TDialogs and writes the answer back into the dialog's fields only when
 * the user confirms, so a cancelled dialog keeps its earlier values.
 */
#include "viewer/dialogs.h"

namespace qva {

bool TOpenDialog::Execute(TDialogs& dialogs) {
    auto files = dialogs.OpenFiles(Filter);
    if (!files) return false;
    Files = std::move(*files);
    return true;
}

bool TSaveDialog::Execute(TDialogs& dialogs) {
    // SaveFile writes to its index argument, so it gets a copy; FilterIndex changes only after
    // confirmation.
    int filterIndex = FilterIndex;
    auto fileName = dialogs.SaveFile(Filter, FileName, InitialDir, filterIndex);
    if (!fileName) return false;
    FileName = std::move(*fileName);
    FilterIndex = filterIndex;
    return true;
}

TImageFileType ChosenFileType(const TSaveDialog& dialog, TImageFileType commandType) {
    return dialog.FilterIndex == 2 ? TImageFileType::Png : commandType;
}

bool TColorDialog::Execute(TDialogs& dialogs) {
    auto color = dialogs.ChooseColor(Color);
    if (!color) return false;
    Color = *color;
    return true;
}

}  // namespace qva
