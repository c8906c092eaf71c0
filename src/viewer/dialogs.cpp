#include "viewer/dialogs.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "archive/qva_file.h"

namespace qva {
namespace {

std::string Lowercase(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return lower;
}

// The filter (1 for the first) with a pattern "*.ext" for the extension the name ends in.
std::optional<int> FilterOfExtension(const std::string& filter, const std::string& fileName) {
    const std::string name = FileNamePart(fileName);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot + 1 == name.size()) return std::nullopt;
    const std::string wanted = "*" + Lowercase(std::string_view(name).substr(dot));
    std::size_t start = 0;
    for (int index = 1;; ++index) {
        const std::size_t bar = filter.find('|', start);
        if (bar == std::string::npos) return std::nullopt;
        const std::size_t end = std::min(filter.find('|', bar + 1), filter.size());
        std::string_view patterns = std::string_view(filter).substr(bar + 1, end - bar - 1);
        while (!patterns.empty()) {
            const std::size_t semicolon = std::min(patterns.find(';'), patterns.size());
            if (Lowercase(patterns.substr(0, semicolon)) == wanted) return index;
            patterns.remove_prefix(std::min(semicolon + 1, patterns.size()));
        }
        if (end == filter.size()) return std::nullopt;
        start = end + 1;
    }
}

}  // namespace

bool TOpenDialog::Execute(TDialogs& dialogs) {
    auto files = dialogs.OpenFiles(Filter);
    if (!files) return false;
    Files = std::move(*files);
    return true;
}

bool TSaveDialog::Execute(TDialogs& dialogs) {
    int filterIndex = FilterIndex;
    auto fileName = dialogs.SaveFile(Filter, FileName, InitialDir, filterIndex);
    if (!fileName) return false;
    FileName = std::move(*fileName);
    // A typed extension says what the user wants, whichever filter the list shows.
    FilterIndex = FilterOfExtension(Filter, FileName).value_or(filterIndex);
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

bool SaveOrDiscard(TDialogs& dialogs, const std::string& question, const std::function<bool()>& save) {
    switch (dialogs.AskToSave(question)) {
        case TSaveChoice::Save:
            return save();
        case TSaveChoice::Discard:
            return true;
        case TSaveChoice::Cancel:
            break;
    }
    return false;
}

}  // namespace qva
