#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include "viewer/dialogs.h"

namespace qva {

// The dialogs as the user sees them: Qt's file, colour and input dialogs and message boxes,
// all owned by `owner` (the main window).
class TQtDialogs : public TDialogs {
public:
    explicit TQtDialogs(QWidget* owner) : Owner_(owner) {}

    std::optional<std::vector<std::string>> OpenFiles(const std::string& filter) override;
    std::optional<std::string> SaveFile(const std::string& filter, const std::string& fileName,
                                        const std::string& initialDir, int& filterIndex) override;
    bool ChooseSheetOptions(TSheetChoices& choices) override;
    std::optional<std::uint32_t> ChooseColor(std::uint32_t color) override;
    std::optional<std::string> InputText(const std::string& caption, const std::string& prompt,
                                         const std::string& text) override;
    void ShowNotice(const std::string& caption, const std::string& text) override;
    void ShowError(const std::string& text) override;
    TSaveChoice AskToSave(const std::string& text) override;
    std::unique_ptr<TProgress> BeginProgress(int total) override;

private:
    QPointer<QWidget> Owner_;
};

// "description|pattern|..." as Qt's name filters. Qt reads a filter's patterns from its
// trailing parentheses, so each description gets its pattern appended there ("*.*" as "*",
// which also matches names without a dot); the dialog hides that part again.
QStringList QtNameFilters(const std::string& filter);

}  // namespace qva
