#include "viewer/qt_dialogs.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "export/stop_signals.h"
#include "viewer/file_names.h"
#include "viewer/window_texts.h"

namespace qva {
namespace {

QString FromUtf8(const std::string& text) { return ShownText(text); }

// After SIGINT or SIGTERM the windows are closing: a dialog opened then would wait for an answer
// that never comes, and the program would never end.
bool Closing() { return CaughtStopSignal() != 0; }

class TQtProgress : public TProgress {
public:
    TQtProgress(QWidget* owner, int total) : Dialog_(QStringLiteral("正在保存文件……"), QStringLiteral("取消"), 0, total, owner) {
        Dialog_.setWindowTitle(QString::fromUtf8(kWindowCaption));
        Dialog_.setWindowModality(Qt::WindowModal);
        Dialog_.setMinimumDuration(0);
        Dialog_.setAutoClose(false);
        Dialog_.setAutoReset(false);
        Dialog_.setValue(0);
    }
    void SetDone(int done) override { Dialog_.setValue(std::min(done, Dialog_.maximum())); }
    void SetStep(const std::string& text) override { Dialog_.setLabelText(FromUtf8(text)); }
    bool Cancelled() const override { return Dialog_.wasCanceled(); }

private:
    QProgressDialog Dialog_;
};

// A save dialog that takes only names in a folder that exists.
class TSaveFileDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

    // Returning without calling the base method leaves the dialog open after the warning, so
    // another folder can be chosen.
    void accept() override {
        const QStringList files = selectedFiles();
        if (!files.isEmpty() && !QFileInfo(files.front()).dir().exists()) {
            QMessageBox::warning(this, windowTitle(), QStringLiteral("路径不存在：") + QFileInfo(files.front()).absolutePath());
            return;
        }
        QFileDialog::accept();
    }
};

// The filter chosen, 1 for the first. With HideNameFilterDetails, some Qt versions answer the
// filter as the dialog shows it, without its trailing patterns.
int ChosenFilterIndex(const QStringList& filters, const QString& chosen) {
    for (qsizetype i = 0; i < filters.size(); ++i) {
        const QString shown = filters[i].left(filters[i].lastIndexOf(QLatin1Char('('))).simplified();
        if (chosen == filters[i] || chosen == shown) return static_cast<int>(i) + 1;
    }
    return 1;
}

// The file name is proposed after the filters are set: choosing a filter replaces the extension
// of the name shown, and the proposed name keeps its own.
std::optional<std::string> ExecuteFileDialog(QFileDialog& dialog, const std::string& filter,
                                             const std::string& fileName = {}, const std::string& initialDir = {},
                                             int* filterIndex = nullptr) {
    if (Closing()) return std::nullopt;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    const QStringList filters = QtNameFilters(filter);
    dialog.setNameFilters(filters);
    if (filterIndex != nullptr && *filterIndex >= 1 && *filterIndex <= filters.size()) {
        dialog.selectNameFilter(filters[*filterIndex - 1]);
    }
    dialog.setSizeGripEnabled(true);
    if (!initialDir.empty()) dialog.setDirectory(FileNameText(initialDir));
    if (!fileName.empty()) dialog.selectFile(FileNameText(fileName));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    if (filterIndex != nullptr) *filterIndex = ChosenFilterIndex(filters, dialog.selectedNameFilter());
    return ChosenFileBytes(dialog.selectedFiles().front(), initialDir, fileName);
}

}  // namespace

// Turns pairs of caption and patterns into Qt's form: "Pictures|*.bmp;*.tga|All|*.*" becomes
// "Pictures (*.bmp *.tga)" and "All (*)". A last part without a partner is dropped.
QStringList QtNameFilters(const std::string& filter) {
    const QStringList parts = FromUtf8(filter).split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        // Qt takes the pattern literally, and "*.*" would hide names without a dot.
        if (patterns == QLatin1String("*.*")) patterns = QStringLiteral("*");
        filters << parts[i] + QStringLiteral(" (") + patterns + QLatin1Char(')');
    }
    return filters;
}

std::optional<std::vector<std::string>> TQtDialogs::OpenFiles(const std::string& filter) {
    QFileDialog dialog(Owner_);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (!ExecuteFileDialog(dialog, filter)) return std::nullopt;
    std::vector<std::string> files;
    for (const QString& file : dialog.selectedFiles()) files.push_back(FileNameBytes(file));
    return files;
}

std::optional<std::string> TQtDialogs::SaveFile(const std::string& filter, const std::string& fileName,
                                                const std::string& initialDir, int& filterIndex) {
    TSaveFileDialog dialog(Owner_);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // An existing file name is accepted here without a question about overwriting.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    return ExecuteFileDialog(dialog, filter, fileName, initialDir, &filterIndex);
}

namespace {

// A control of the sheet dialog, named as its option is for the tests, in a row of the form.
template <class T>
T* AddRow(QDialog& dialog, QFormLayout& form, const char* name, const char* label) {
    auto* control = new T(&dialog);
    control->setObjectName(QString::fromLatin1(name));
    form.addRow(QString::fromUtf8(label), control);
    return control;
}

QComboBox* AddChoice(QDialog& dialog, QFormLayout& form, const char* name, const char* label,
                     std::initializer_list<const char*> items, int current) {
    auto* box = AddRow<QComboBox>(dialog, form, name, label);
    for (const char* item : items) box->addItem(QString::fromUtf8(item));
    box->setCurrentIndex(current);
    return box;
}

QSpinBox* AddNumber(QDialog& dialog, QFormLayout& form, const char* name, const char* label, int least, int most,
                    int value) {
    auto* box = AddRow<QSpinBox>(dialog, form, name, label);
    box->setRange(least, most);
    box->setValue(value);
    return box;
}

QCheckBox* AddSwitch(QDialog& dialog, QFormLayout& form, const char* name, const char* label, bool on) {
    auto* box = AddRow<QCheckBox>(dialog, form, name, label);
    box->setChecked(on);
    return box;
}

}  // namespace

bool TQtDialogs::ChooseSheetOptions(TSheetChoices& choices) {
    if (Closing()) return false;
    QDialog dialog(Owner_);
    dialog.setWindowTitle(QStringLiteral("精灵表选项"));
    auto* form = new QFormLayout;
    TSheetOptions& sheet = choices.Sheet;
    TSheetGeometry& geometry = sheet.Geometry;
    QComboBox* canvas = AddChoice(dialog, *form, "SheetCanvas", "画布：", {"每帧自身的矩形", "整个图像的画布"},
                                  choices.Canvas == TCanvasMode::Image ? 1 : 0);
    QComboBox* layout = AddChoice(dialog, *form, "SheetLayout", "排列：", {"每个图像一行", "紧密排列"},
                                  geometry.Layout == TSheetLayout::Packed ? 1 : 0);
    QSpinBox* padding = AddNumber(dialog, *form, "SheetPadding", "间距（像素）：", 0, kMaxSheetPadding, geometry.Padding);
    QSpinBox* maxSide = AddNumber(dialog, *form, "SheetMaxSize", "最大边长（像素）：", kSmallestMaxSheetSide,
                                  kLargestMaxSheetSide, geometry.MaxSide);
    QCheckBox* powerOfTwo = AddSwitch(dialog, *form, "SheetPowerOfTwo", "边长为 2 的幂：", geometry.PowerOfTwo);
    QCheckBox* square = AddSwitch(dialog, *form, "SheetSquare", "正方形：", geometry.Square);
    QSpinBox* extrude = AddNumber(dialog, *form, "SheetExtrude", "边缘延伸（像素）：", 0, kMaxSheetExtrude, geometry.Extrude);
    QSpinBox* border = AddNumber(dialog, *form, "SheetBorder", "四周留边（像素）：", 0, kMaxSheetBorder, geometry.Border);
    QComboBox* names = AddChoice(dialog, *form, "SheetNames", "帧名：", {"序号", "图像_帧"},
                                 sheet.Names == TSheetNames::Frame ? 1 : 0);
    QCheckBox* trim = AddSwitch(dialog, *form, "SheetTrim", "裁去透明边缘：", sheet.Trim);
    QCheckBox* dedupe = AddSwitch(dialog, *form, "SheetDedupe", "相同的帧合用一格：", sheet.Dedupe);
    QCheckBox* godot = AddSwitch(dialog, *form, "SheetGodot", "Godot SpriteFrames（.tres）：", sheet.GodotFrames);
    QCheckBox* atlas = AddSwitch(dialog, *form, "SheetAtlas", "libGDX/Spine 图集（.atlas）：", sheet.TextAtlas);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* column = new QVBoxLayout(&dialog);
    column->addLayout(form);
    column->addWidget(buttons);
    column->setSizeConstraint(QLayout::SetFixedSize);
    if (dialog.exec() != QDialog::Accepted) return false;
    choices.Canvas = canvas->currentIndex() == 1 ? TCanvasMode::Image : TCanvasMode::Frame;
    geometry.Layout = layout->currentIndex() == 1 ? TSheetLayout::Packed : TSheetLayout::Rows;
    geometry.Padding = padding->value();
    geometry.MaxSide = maxSide->value();
    geometry.PowerOfTwo = powerOfTwo->isChecked();
    geometry.Square = square->isChecked();
    geometry.Extrude = extrude->value();
    geometry.Border = border->value();
    sheet.Names = names->currentIndex() == 1 ? TSheetNames::Frame : TSheetNames::Index;
    sheet.Trim = trim->isChecked();
    sheet.Dedupe = dedupe->isChecked();
    sheet.GodotFrames = godot->isChecked();
    sheet.TextAtlas = atlas->isChecked();
    return true;
}

std::optional<std::uint32_t> TQtDialogs::ChooseColor(std::uint32_t color) {
    if (Closing()) return std::nullopt;
    // Red sits in the lowest byte: 0x4080FF is red 255, green 128, blue 64. The top byte is
    // ignored and comes back as 0.
    const QColor initial(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                         static_cast<int>((color >> 16) & 0xFF));
    const QColor chosen = QColorDialog::getColor(initial, Owner_);
    if (!chosen.isValid()) return std::nullopt;
    return static_cast<std::uint32_t>(chosen.red()) | (static_cast<std::uint32_t>(chosen.green()) << 8) |
           (static_cast<std::uint32_t>(chosen.blue()) << 16);
}

std::optional<std::string> TQtDialogs::InputText(const std::string& caption, const std::string& prompt,
                                                 const std::string& text) {
    if (Closing()) return std::nullopt;
    bool accepted = false;
    const QString result =
        QInputDialog::getText(Owner_, FromUtf8(caption), FromUtf8(prompt), QLineEdit::Normal, FromUtf8(text), &accepted);
    // The flag tells cancelling from an empty text that was accepted; the latter is returned as an
    // empty string.
    if (!accepted) return std::nullopt;
    return result.toStdString();
}

// A plain box of its own rather than a message box, which would wrap the tab-aligned lines.
void TQtDialogs::ShowNotice(const std::string& caption, const std::string& text) {
    if (Closing()) return;
    QDialog box(Owner_);
    box.setWindowTitle(FromUtf8(caption));
    QString shown = FromUtf8(text);
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    auto* label = new QLabel(shown, &box);
    // Plain text keeps Qt from guessing at rich text, so characters such as < appear as written.
    label->setTextFormat(Qt::PlainText);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &box);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &box, &QDialog::accept);
    auto* layout = new QVBoxLayout(&box);
    layout->addWidget(label);
    layout->addWidget(buttons);
    // Ties the box to the size its contents need, so it cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    box.exec();
}

void TQtDialogs::ShowError(const std::string& text) {
    if (Closing()) return;
    QMessageBox::critical(Owner_, QString::fromUtf8(kWindowCaption), FromUtf8(text));
}

// After SIGINT or SIGTERM the user has asked the program to end: nothing is asked.
TSaveChoice TQtDialogs::AskToSave(const std::string& text) {
    if (Closing()) return TSaveChoice::Discard;
    QMessageBox box(QMessageBox::Warning, QString::fromUtf8(kWindowCaption), FromUtf8(text),
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, Owner_);
    box.setDefaultButton(QMessageBox::Save);
    box.setEscapeButton(QMessageBox::Cancel);
    switch (box.exec()) {
        case QMessageBox::Save:
            return TSaveChoice::Save;
        case QMessageBox::Discard:
            return TSaveChoice::Discard;
        default:
            return TSaveChoice::Cancel;
    }
}

// The caller owns the dialog, and destroying the result takes it off the screen. Closing() is not
// asked, since this dialog is not run with exec() and waits for no answer.
std::unique_ptr<TProgress> TQtDialogs::BeginProgress(int total) { return std::make_unique<TQtProgress>(Owner_, total); }

}  // namespace qva
