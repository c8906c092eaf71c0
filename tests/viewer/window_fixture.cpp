#include "window_fixture.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QContextMenuEvent>
#include <QTest>

#include "decode/render.h"
#include "archive/qva_file.h"
#include "support/archive_builder.h"
#include "viewer/preview_image.h"

namespace qvatest {
namespace {

class ScriptedProgress : public qva::TProgress {
public:
    explicit ScriptedProgress(ScriptedDialogs& dialogs) : Dialogs_(dialogs) {}
    void SetDone(int done) override {
        Done_ = done;
        if (Dialogs_.Probe) Dialogs_.ProgressTexts.push_back(Dialogs_.Probe());
    }
    void SetStep(const std::string& text) override {
        Dialogs_.ProgressSteps.push_back(text);
        Stepped_ = true;
    }
    bool Cancelled() const override {
        return (Dialogs_.CancelAfterFiles >= 0 && Done_ >= Dialogs_.CancelAfterFiles) ||
               (Dialogs_.CancelAtStep && Stepped_);
    }

private:
    ScriptedDialogs& Dialogs_;
    int Done_ = 0;
    bool Stepped_ = false;
};

template <class T>
std::optional<T> Next(std::deque<T>& answers) {
    if (answers.empty()) return std::nullopt;
    T answer = std::move(answers.front());
    answers.pop_front();
    return answer;
}

// Sizes repeat every three frames and every two images, so the colours carry the rest of the
// difference. Image 1, frame 2 is 5 x 3; its pixel at x = 1, y = 0 has alpha 0x80, red 40 + 30 =
// 70, green 100 and blue (7 + 26 + 1) * 9 = 306, which the mask wraps to 50.
Picture TestPicture(int image, int frame) {
    Picture picture;
    picture.Width = 3 + frame % 3;
    picture.Height = 2 + image % 2;
    for (int y = 0; y < picture.Height; ++y) {
        for (int x = 0; x < picture.Width; ++x) {
            const int index = y * picture.Width + x;
            // The width is at least 3, so both special pixels lie in the top row.
            const std::uint32_t alpha = index == 0 ? 0x00 : index == 1 ? 0x80 : 0xFF;
            const std::uint32_t red = static_cast<std::uint32_t>(image * 40 + x * 30) & 0xFF;
            const std::uint32_t green = static_cast<std::uint32_t>(frame * 50 + y * 60) & 0xFF;
            const std::uint32_t blue = static_cast<std::uint32_t>((image * 7 + frame * 13 + x + y) * 9) & 0xFF;
            picture.Argb.push_back(alpha << 24 | red << 16 | green << 8 | blue);
        }
    }
    return picture;
}

}  // namespace

std::vector<std::string> ScriptedDialogs::ProposedTexts() const {
    std::vector<std::string> texts;
    for (const InputRequest& request : InputRequests) texts.push_back(request.Text);
    return texts;
}

std::optional<std::vector<std::string>> ScriptedDialogs::OpenFiles(const std::string& filter) {
    OpenFilters.push_back(filter);
    return Next(OpenAnswers);
}

std::optional<std::string> ScriptedDialogs::SaveFile(const std::string& filter, const std::string& fileName,
                                                     const std::string& initialDir, int& filterIndex) {
    // Logged before filterIndex is overwritten below, so the request holds the filter the window
    // proposed.
    SaveRequests.push_back({filter, fileName, initialDir, filterIndex});
    std::optional<std::string> answer = Next(SaveAnswers);
    // A cancelled save returns before the filter queue is touched, so its entry stays for the next
    // save that is answered.
    if (answer && answer->empty()) return std::nullopt;
    if (answer && !SaveFilterAnswers.empty()) {
        filterIndex = SaveFilterAnswers.front();
        SaveFilterAnswers.pop_front();
    }
    return answer;
}

bool ScriptedDialogs::ChooseSheetOptions(qva::TSheetChoices& choices) {
    SheetChoiceRequests.push_back(choices);
    if (SheetChoiceAnswers.empty()) return true;
    const std::optional<qva::TSheetChoices> answer = *Next(SheetChoiceAnswers);
    if (answer) choices = *answer;
    return answer.has_value();
}

std::optional<std::uint32_t> ScriptedDialogs::ChooseColor(std::uint32_t color) {
    ColorRequests.push_back(color);
    return Next(ColorAnswers);
}

std::optional<std::string> ScriptedDialogs::InputText(const std::string& caption, const std::string& prompt,
                                                      const std::string& text) {
    InputRequests.push_back({caption, prompt, text});
    return Next(InputAnswers);
}

void ScriptedDialogs::ShowNotice(const std::string& caption, const std::string& text) {
    Notices.push_back(caption);
    Notices.push_back(text);
}

void ScriptedDialogs::ShowError(const std::string& text) { Errors.push_back(text); }

qva::TSaveChoice ScriptedDialogs::AskToSave(const std::string& text) {
    SaveQuestions.push_back(text);
    return Next(SaveChoiceAnswers).value_or(qva::TSaveChoice::Discard);
}

std::unique_ptr<qva::TProgress> ScriptedDialogs::BeginProgress(int total) {
    ProgressTotals.push_back(total);
    return std::make_unique<ScriptedProgress>(*this);
}

void WriteTestArchive(const std::string& path, const std::vector<int>& frameCounts) {
    ArchiveBuilder builder;
    for (int image = 0; image < static_cast<int>(frameCounts.size()); ++image) {
        // A negative count still uses up an image number: {2, -1, 1} puts its last image at index
        // 2.
        if (frameCounts[static_cast<std::size_t>(image)] < 0) {
            builder.AddEmptySlot();
            continue;
        }
        std::vector<Frame> frames;
        for (int frame = 0; frame < frameCounts[static_cast<std::size_t>(image)]; ++frame) {
            Frame made = MakeFrame(kFormatRaw565Alpha, TestPicture(image, frame));
            // The frame number shifts CenterX and the image number CenterY, so frames 0 and 3 of
            // an image, both 3 wide, still differ by 3 in CenterX.
            made.CenterX = static_cast<std::int16_t>(-made.Width / 2 - frame);
            made.CenterY = static_cast<std::int16_t>(-made.Height - image);
            frames.push_back(std::move(made));
        }
        builder.AddImage(kFormatRaw565Alpha, std::move(frames));
    }
    builder.WriteFile(path);
}

qva::TBitmap16 RenderedFrame(const std::string& path, int image, int frame, std::uint32_t background,
                             std::uint32_t tint) {
    qva::TQvaFile archive;
    EXPECT_TRUE(archive.Open(path));
    archive.SelectImage(image);
    const qva::TQvaFrameHeader* header = archive.GetFrameHeader(frame);
    EXPECT_NE(header, nullptr);
    qva::TBitmap16 bitmap;
    bitmap.SetFillColor(background);
    // EXPECT_NE records the failure but does not leave the function, so this check guards the
    // dereference below.
    if (header == nullptr) return bitmap;
    bitmap.SetSize(header->Width, header->Height);
    // Starts at the top row and steps by a negative pitch, towards lower addresses for each
    // following row.
    RenderFrame16(archive.Reader(), *archive.CurrentTable(), frame, bitmap.ScanLine(0), -bitmap.RowPitch(), tint);
    return bitmap;
}

void WindowTest::SetUp() {
    auto dialogs = std::make_unique<ScriptedDialogs>();
    // The pointer is taken before the move, which leaves the local unique_ptr null.
    Dialogs = dialogs.get();
    Form = std::make_unique<qva::TFormMain>(std::move(dialogs));
    Form->show();
    // Keys reach the window's shortcuts only while it is the active window.
    Form->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(Form.get()));
}

void WindowTest::TearDown() {
    // Errors is read before the form, which owns the dialogs, is destroyed. A test that provokes
    // an error on purpose has to clear Errors before it ends.
    EXPECT_TRUE(Dialogs->Errors.empty()) << "first error: " << Dialogs->Errors.front();
    Form.reset();
}

std::string WindowTest::Archive(const std::string& name, const std::vector<int>& frameCounts) {
    const std::string path = Folder.File(name);
    WriteTestArchive(path, frameCounts);
    return path;
}

void WindowTest::Open(const std::vector<std::string>& paths) {
    // Queued before the click, because the window asks for the files while the click is being
    // handled; an empty queue would read as cancel.
    Dialogs->OpenAnswers.push_back(paths);
    EXPECT_TRUE(Choose("miOpenQVA"));
}

qva::TVirtualList& WindowTest::List(int number) const {
    return Control<qva::TVirtualList>(("ListView" + std::to_string(number)).c_str());
}

void WindowTest::Click(qva::TVirtualList& list, int row, Qt::KeyboardModifiers modifiers) {
    // The row is scrolled into view first, since the click goes to a position in the viewport.
    list.scrollTo(list.model()->index(row, 0));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, modifiers, list.CaptionRect(row).center());
}

// Ctrl-click toggles, so a row listed twice in rows ends up unselected.
void WindowTest::SelectRows(qva::TVirtualList& list, const std::vector<int>& rows) {
    for (int row : list.SelectedRows()) Click(list, row, Qt::ControlModifier);
    for (int row : rows) Click(list, row, Qt::ControlModifier);
}

QMenu& WindowTest::OpenMenu(QWidget& owner) {
    auto* scrollArea = qobject_cast<QAbstractScrollArea*>(&owner);
    QWidget* target = scrollArea != nullptr ? scrollArea->viewport() : &owner;
    // Five pixels in from the corner, or the middle of a smaller target: a width of 6 gives x = 3.
    const QPoint at(std::min(5, target->width() / 2), std::min(5, target->height() / 2));
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, target->mapToGlobal(at));
    // sendEvent returns only after the event is handled, so the menu must be shown without
    // blocking to be found below.
    QApplication::sendEvent(target, &event);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (menu == nullptr) throw std::runtime_error("the right click opened no menu");
    return *menu;
}

bool WindowTest::Choose(const char* item) {
    QAction& action = Item(item);
    auto* itemMenu = qobject_cast<QMenu*>(action.parent());
    // PopupMenu1 to PopupMenu5 belong to ListView1 to ListView5, PopupMenu6 and its submenus to
    // the preview.
    const QString menuName = itemMenu->objectName();
    // PopupMenu3 leads to ListView3 through its last digit; PopupMenu6 and names without the
    // prefix lead to ScrollBox1.
    const bool ofPreview = !menuName.startsWith(QLatin1String("PopupMenu")) || menuName == QLatin1String("PopupMenu6");
    const QString owner = ofPreview ? QStringLiteral("ScrollBox1") : QStringLiteral("ListView") + menuName.right(1);
    QMenu* menu = &OpenMenu(Control<QWidget>(owner.toLatin1().constData()));
    // Only one level of submenu is opened, so the item must sit in the top menu or directly below
    // it.
    if (menu != itemMenu) {
        // A submenu opens from its entry in the menu, as the Right key opens it.
        menu->setActiveAction(itemMenu->menuAction());
        QTest::keyClick(menu, Qt::Key_Right);
        menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    }
    EXPECT_EQ(menu, itemMenu) << item;
    if (menu != itemMenu) return false;
    // Read before the click, because the action it triggers may change the enabled state.
    const bool enabled = action.isEnabled();
    if (enabled) {
        QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(&action).center());
    } else {
        while (QApplication::activePopupWidget() != nullptr) QApplication::activePopupWidget()->hide();
    }
    return enabled;
}

// Only trailing blanks are dropped: "a", "", "b", "" becomes "a", "", "b", and a blank row gives
// an empty list.
qva::TRowTexts WindowTest::RowTexts(const qva::TVirtualList& list, int row) {
    qva::TRowTexts texts;
    for (int column = 0; column < list.model()->columnCount(); ++column)
        texts.push_back(list.model()->index(row, column).data().toString().toStdString());
    while (!texts.empty() && texts.back().empty()) texts.pop_back();
    return texts;
}

void WindowTest::ExpectPreview(const qva::TBitmap16& expected) {
    const qva::TBitmap16& preview = State().Preview.Bitmap;
    // The size assertions end this function on a mismatch, which keeps the row loop below within
    // both images; the calling test itself carries on.
    ASSERT_EQ(preview.Width(), expected.Width());
    ASSERT_EQ(preview.Height(), expected.Height());
    EXPECT_EQ(preview.Storage(), expected.Storage());
    const QImage& shown = Control<qva::TPreviewImage>("Image1").Picture();
    ASSERT_EQ(shown.width(), expected.Width());
    ASSERT_EQ(shown.height(), expected.Height());
    // Only pixel bytes are compared, two per pixel, because QImage pads its lines to four bytes: 3
    // pixels fill 6 of 8.
    const auto rowBytes = static_cast<std::size_t>(expected.Width()) * 2;
    for (int row = 0; row < expected.Height(); ++row) {
        const std::uint8_t* want = expected.ScanLine(row);
        const std::uint8_t* got = shown.constScanLine(row);
        EXPECT_TRUE(std::equal(want, want + rowBytes, got)) << "row " << row;
    }
}

}  // namespace qvatest
