#include "viewer/form_main.h"

#include <new>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFrame>
#include <QLabel>
#include <QMimeData>
#include <QScreen>
#include <QScrollArea>
#include <QStatusBar>
#include <QUrl>
#include <QVBoxLayout>

#include "archive/errors.h"
#include "viewer/qt_dialogs.h"
#include "viewer/startup_notice.h"
#include "viewer/window_texts.h"

namespace qva {
namespace {

// Client area that gives the preview pane 226 pixels beside the two 200-pixel columns.
constexpr int kClientWidth = 632;
constexpr int kClientHeight = 446;
constexpr int kColumnWidth = 200;
constexpr int kPaneHeight = 150;
constexpr int kCaptionHeight = 13;
constexpr int kStatusBarHeight = 19;

QLabel* MakeCaption(const char* text, QWidget* parent) {
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setFixedHeight(kCaptionHeight);
    label->setAlignment(Qt::AlignCenter);
    label->setAutoFillBackground(true);
    QPalette colours = label->palette();
    colours.setColor(QPalette::Window, QColor(128, 128, 255));
    label->setPalette(colours);
    return label;
}

// A pane with a raised one-pixel border: its caption on top, `content` filling the rest.
QFrame* MakePane(const char* objectName, QLabel* caption, QWidget* content) {
    auto* pane = new QFrame;
    pane->setObjectName(QString::fromLatin1(objectName));
    pane->setFrameStyle(QFrame::Panel | QFrame::Raised);
    pane->setLineWidth(1);
    pane->setMinimumSize(1, 1);
    auto* layout = new QVBoxLayout(pane);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    if (caption != nullptr) layout->addWidget(caption);
    layout->addWidget(content, 1);
    return pane;
}

TSplitter* MakeColumn(Qt::Orientation orientation, const char* objectName) {
    auto* splitter = new TSplitter(orientation);
    splitter->setObjectName(QString::fromLatin1(objectName));
    splitter->setMinimumSize(1, 1);
    return splitter;
}

}  // namespace

TFormMain::TFormMain(std::unique_ptr<TDialogs> dialogs, QWidget* parent)
    : QWidget(parent), Dialogs_(dialogs ? std::move(dialogs) : std::make_unique<TQtDialogs>(this)) {
    setObjectName(QStringLiteral("FormMain"));
    setWindowTitle(QString::fromUtf8(kWindowCaption));
    QFont face = font();
    face.setPixelSize(11);
    setFont(face);
    setAcceptDrops(true);
    OpenDialog1.Filter = kArchiveFilter;
    SaveDialog1.Filter = kBmpFilter;
    BuildLists();
    BuildMenus();
    BuildLayerHandlers();
    BuildLayout();
    resize(kClientWidth, kClientHeight);
    FormCreate();
}

TFormMain::~TFormMain() { FormDestroy(); }

void TFormMain::BuildLists() {
    using Mode = TVirtualList::TSelectionMode;
    ListView1 = new TVirtualList({{"序号"}, {"文件", 100}, {"图象"}, {"偏移"}, {"路径", 100}}, Mode::SingleRow);
    ListView2 = new TVirtualList({{"序号"}, {"未知"}, {"格式"}, {"帧数"}, {"未知"}, {"偏移"}}, Mode::SeveralRows);
    ListView3 = new TVirtualList(
        {{"序号"}, {"宽度"}, {"高度"}, {"中心X"}, {"中心Y"}, {"块数X"}, {"块数Y"}, {"偏移"}}, Mode::SeveralRows);
    ListView4 = new TVirtualList({{"名称", 100}, {"帧数"}, {"序号"}}, Mode::SeveralRows);
    ListView4->SetCaptionsEditable(true);
    ListView5 = new TVirtualList({{"序号"}, {"宽度"}, {"高度"}, {"中心X"}, {"中心Y"}, {"块数X"}, {"块数Y"}, {"偏移"},
                                  {"QVA文件", 100}, {"图象"}, {"帧"}},
                                 Mode::SeveralRows);
    const char* names[] = {"ListView1", "ListView2", "ListView3", "ListView4", "ListView5"};
    TVirtualList* lists[] = {ListView1, ListView2, ListView3, ListView4, ListView5};
    for (int i = 0; i < 5; ++i) lists[i]->setObjectName(QString::fromLatin1(names[i]));

    ListView1->OnData = [this](int row) { return ListView1Data(row); };
    ListView2->OnData = [this](int row) { return ListView2Data(row); };
    ListView3->OnData = [this](int row) { return ListView3Data(row); };
    ListView1->OnSelectItem = Guarded([this](int row, bool selected) { ListView1SelectItem(row, selected); });
    ListView2->OnSelectItem = Guarded([this](int row, bool selected) { ListView2SelectItem(row, selected); });
    ListView3->OnSelectItem = Guarded([this](int row, bool selected) { ListView3SelectItem(row, selected); });
}

void TFormMain::BuildMenus() {
    auto menu = [this](QWidget* owner) {
        auto* popup = new TPopupMenu(this);
        popup->OnHint = [this](const QString& hint) { ShowHint(hint); };
        popup->OnClosed = [this] { EndHint(); };
        popup->AttachTo(owner);
        return popup;
    };
    auto command = [this](void (TFormMain::*handler)()) {
        return Guarded([this, handler] { (this->*handler)(); });
    };

    PopupMenu1 = menu(ListView1);
    PopupMenu1->OnPopup = Guarded([this] { PopupMenu1Popup(); });
    miOpenQVA = PopupMenu1->AddItem("打开", "打开QVA文件", command(&TFormMain::miOpenQVAClick));
    miCloseQVA = PopupMenu1->AddItem("关闭", "关闭所选的QVA文件", command(&TFormMain::miCloseQVAClick));
    miCloseAllQVA = PopupMenu1->AddItem("全部关闭", "关闭全部QVA文件", command(&TFormMain::miCloseAllQVAClick));

    PopupMenu2 = menu(ListView2);
    PopupMenu2->OnPopup = Guarded([this] { PopupMenu2Popup(); });
    miAddQVAImage = PopupMenu2->AddItem("添加到图层", "添加所选的QVA图象到当前图层", nullptr);
    miSaveQVAImage = PopupMenu2->AddItem("保存为 BMP", "保存所选的QVA图象为BMP位图", command(&TFormMain::miSaveQVAImageClick));
    miSaveQVAImageAsTGA =
        PopupMenu2->AddItem("保存为 TGA", "保存所选的QVA图象为TGA图形", command(&TFormMain::miSaveQVAImageAsTGAClick));

    PopupMenu3 = menu(ListView3);
    PopupMenu3->OnPopup = Guarded([this] { PopupMenu3Popup(); });
    miAddQVAFrame = PopupMenu3->AddItem("添加到图层", "添加所选的QVA帧到当前图层", nullptr);
    miSaveQVAFrame = PopupMenu3->AddItem("保存为 BMP", "保存所选的QVA帧", command(&TFormMain::miSaveQVAFrameClick));
    miSaveQVAFrameAsTGA = PopupMenu3->AddItem("保存为 TGA", "", command(&TFormMain::miSaveQVAFrameAsTGAClick));

    PopupMenu4 = menu(ListView4);
    miAddCImage = PopupMenu4->AddItem("添加", "添加图象层", nullptr);
    miDeleteCImage = PopupMenu4->AddItem("删除", "删除所选的图象层", nullptr);
    miDeleteAllCImage = PopupMenu4->AddItem("全部删除", "删除全部图象层", nullptr);
    miSaveCImageAsBMP = PopupMenu4->AddItem("保存 (BMP)", "保存所选的图象层为位图", nullptr);
    miSaveCImageAsTGA = PopupMenu4->AddItem("保存 (TGA)", "合成所选的图象层并保存为TGA图形", nullptr);
    miColoration = PopupMenu4->AddItem("染色...", "", nullptr);
    miSaveCImage = PopupMenu4->AddItem("合成", "合成所选的图象层并保存为BMP位图", nullptr);

    PopupMenu5 = menu(ListView5);
    miDeleteImage = PopupMenu5->AddItem("添加", "添加帧", nullptr);
    miDeleteFrame = PopupMenu5->AddItem("删除", "删除所选的帧", nullptr);
    miDeleteAllFrame = PopupMenu5->AddItem("全部删除", "删除全部帧", nullptr);
}

void TFormMain::BuildLayout() {
    Label1 = MakeCaption("QVA 文件", this);
    Label2 = MakeCaption("QVA 图象", this);
    Label3 = MakeCaption("QVA 帧", this);
    Label6 = MakeCaption("图象层", this);
    Label4 = MakeCaption("合成帧", this);
    PanelFile = MakePane("PanelFile", Label1, ListView1);
    PanelImage = MakePane("PanelImage", Label2, ListView2);
    PanelFrame = MakePane("PanelFrame", Label3, ListView3);
    Panel4 = MakePane("Panel4", Label6, ListView4);
    Panel2 = MakePane("Panel2", Label4, ListView5);

    PanelList = MakeColumn(Qt::Vertical, "PanelList");
    PanelList->AddDocked(PanelFile, kPaneHeight);
    PanelList->AddFill(PanelImage);
    PanelList->AddDocked(PanelFrame, kPaneHeight);
    PanelList->SetBarThickness(1, 4);  // Splitter1
    PanelList->SetBarThickness(2, 3);  // Splitter3

    PanelConvert = MakeColumn(Qt::Vertical, "PanelConvert");
    PanelConvert->AddDocked(Panel4, kPaneHeight);
    PanelConvert->AddFill(Panel2);
    PanelConvert->SetBarThickness(1, 3);  // Splitter5

    Image1 = new TPreviewImage;
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->resize(0, 0);
    ScrollBox1 = new QScrollArea;
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    ScrollBox1->setFrameShape(QFrame::NoFrame);
    ScrollBox1->setWidgetResizable(false);
    ScrollBox1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    ScrollBox1->setWidget(Image1);
    PanelView = MakePane("PanelView", nullptr, ScrollBox1);

    PopupMenu6 = new TPopupMenu(this);
    PopupMenu6->OnHint = [this](const QString& hint) { ShowHint(hint); };
    PopupMenu6->OnClosed = [this] { EndHint(); };
    PopupMenu6->AttachTo(ScrollBox1);
    PopupMenu6->AttachTo(Image1);
    miCopyImage = PopupMenu6->AddItem("复制", "复制位图到剪贴板", Guarded([this] { miCopyImageClick(); }));
    miBGColor = PopupMenu6->AddItem("颜色...", "更改位图的背景色", Guarded([this] { miBGColorClick(); }));
    miChooseColor = PopupMenu6->AddItem("染色...", "", Guarded([this] { miChooseColorClick(); }));

    PanelMain = MakeColumn(Qt::Horizontal, "PanelMain");
    PanelMain->AddDocked(PanelList, kColumnWidth);
    PanelMain->AddDocked(PanelConvert, kColumnWidth);
    PanelMain->AddFill(PanelView);
    PanelMain->SetBarThickness(1, 3);  // Splitter2
    PanelMain->SetBarThickness(2, 3);  // Splitter6

    StatusBar1 = new QStatusBar;
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setFixedHeight(kStatusBarHeight);
    StatusBar1->setSizeGripEnabled(true);
    StatusText1 = new QLabel;
    StatusBar1->addWidget(StatusText1, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(PanelMain, 1);
    layout->addWidget(StatusBar1);

    const int listHeight = kClientHeight - kStatusBarHeight;
    PanelMain->ApplySizes(kClientWidth);
    PanelList->ApplySizes(listHeight);
    PanelConvert->ApplySizes(listHeight);
}

void TFormMain::FormCreate() {
    CurrentArchive = nullptr;
    BGColor = 0xFFFFFF;
    TintColor = 0xFFFFFF;
    PreviewBitmap.SetFillColor(BGColor);
    Archives.clear();
    FormCreateLayers();
    Dialogs_->ShowNotice(kStartupNoticeCaption, StartupNoticeText(QVA_NOTICE_AUTHOR, QVA_NOTICE_THANKS));
}

void TFormMain::FormDestroy() {
    miDeleteAllCImageClick();
    miCloseAllQVAClick();
}

void TFormMain::SetStatusText(const std::string& text) {
    ShowingHint_ = false;
    StatusText1->setText(QString::fromStdString(text));
}

std::string TFormMain::StatusText() const { return StatusText1->text().toStdString(); }

void TFormMain::ShowHint(const QString& hint) {
    if (!ShowingHint_) TextBeforeHint_ = StatusText1->text();
    ShowingHint_ = true;
    StatusText1->setText(hint);
}

void TFormMain::EndHint() {
    if (!ShowingHint_) return;
    ShowingHint_ = false;
    StatusText1->setText(TextBeforeHint_);
}

void TFormMain::RunGuarded(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::bad_alloc&) {
        Dialogs_->ShowError(OutOfMemoryError().what());
    } catch (const std::exception& error) {
        Dialogs_->ShowError(error.what());
    }
}

void TFormMain::ProcessPendingEvents() { QCoreApplication::processEvents(); }

void TFormMain::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (Centred_ || screen() == nullptr) return;
    Centred_ = true;
    QRect frame = frameGeometry();
    frame.moveCenter(screen()->availableGeometry().center());
    move(frame.topLeft());
}

void TFormMain::closeEvent(QCloseEvent* event) {
    if (ExportRunning)
        event->ignore();
    else
        QWidget::closeEvent(event);
}

namespace {

std::vector<std::string> DroppedArchives(const QMimeData* data) {
    std::vector<std::string> files;
    if (data == nullptr) return files;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile() && url.toLocalFile().endsWith(QStringLiteral(".qva"), Qt::CaseInsensitive))
            files.push_back(url.toLocalFile().toStdString());
    return files;
}

}  // namespace

void TFormMain::dragEnterEvent(QDragEnterEvent* event) {
    if (!ExportRunning && !DroppedArchives(event->mimeData()).empty()) event->acceptProposedAction();
}

void TFormMain::dropEvent(QDropEvent* event) {
    const std::vector<std::string> files = DroppedArchives(event->mimeData());
    if (ExportRunning || files.empty()) return;
    event->acceptProposedAction();
    RunGuarded([&] { OpenArchives(files); });
}

}  // namespace qva
