#include "viewer/dialogs.h"

namespace qva {

bool TOpenDialog::Execute(TDialogs& dialogs) {
    auto files = dialogs.OpenFiles(Filter);
    if (!files) return false;
    Files = std::move(*files);
    return true;
}

bool TSaveDialog::Execute(TDialogs& dialogs) {
    auto fileName = dialogs.SaveFile(Filter, FileName, InitialDir);
    if (!fileName) return false;
    FileName = std::move(*fileName);
    return true;
}

bool TColorDialog::Execute(TDialogs& dialogs) {
    auto color = dialogs.ChooseColor(Color);
    if (!color) return false;
    Color = *color;
    return true;
}

}  // namespace qva
