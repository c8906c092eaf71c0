#include "viewer/form_main.h"

#include <algorithm>
#include <new>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFrame>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "archive/errors.h"
#include "viewer/file_names.h"
#include "viewer/popup_menu.h"
#include "viewer/preview_image.h"
#include "viewer/qt_dialogs.h"
#include "viewer/splitter.h"
#include "viewer/startup_notice.h"
#include "viewer/virtual_list.h"
#include "viewer/window_texts.h"

namespace qva {
namespace {

// Client area that gives the preview pane 226 pixels beside the two 200-pixel columns.
constexpr int kClientWidth = 632;
// The status bar takes 19 of these pixels, which leaves 446 - 19 = 427 for the columns.
constexpr int kClientHeight = 446;
constexpr int kColumnWidth = 200;
constexpr int kPaneHeight = 150;
constexpr int kCaptionHeight = 13;
constexpr int kStatusBarHeight = 19;

// The text is read as UTF-8 because the captions are Chinese literals. The parent given here is
// provisional: adding the label to a pane's layout moves it under that pane.
QLabel* MakeCaption(const char* objectName, const char* text, QWidget* parent) {
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setObjectName(QString::fromLatin1(objectName));
    label->setFixedHeight(kCaptionHeight);
    label->setAlignment(Qt::AlignCenter);
    // A label normally leaves its background to the parent; without this the Window colour set
    // below would not be painted.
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
    // An explicit minimum takes precedence over the content's own size hint in Qt's layouts, so a
    // splitter bar can squeeze the pane almost to nothing.
    pane->setMinimumSize(1, 1);
    auto* layout = new QVBoxLayout(pane);
    // One pixel on each side keeps the children off the raised border, which is as wide as the
    // line width above.
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    // The preview pane passes no caption, and its content then takes the whole inside.
    if (caption != nullptr) layout->addWidget(caption);
    layout->addWidget(content, 1);
    return pane;
}

// Icons of the tool strip that the style has none for, drawn at 16 x 16.
QIcon CheckerboardIcon() {
    // Four by four cells of 4 pixels fill the 16 x 16 icon. A cell is grey where column plus row
    // is odd: (1, 0) is painted at pixel (4, 0), while (1, 1) sums to 2 and stays white.
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::white);
    QPainter painter(&pixmap);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            if ((x + y) % 2 == 1) painter.fillRect(4 * x, 4 * y, 4, 4, QColor(160, 160, 160));
    return QIcon(pixmap);
}

// Starts from a transparent pixmap so that the magenta cross alone covers the button; both strokes
// pass through (8, 8).
QIcon ReferenceIcon() {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(QPen(QColor(255, 0, 255), 2));
    painter.drawLine(8, 1, 8, 15);
    painter.drawLine(1, 8, 15, 8);
    return QIcon(pixmap);
}

// The height of a status text line: one that mixes Chinese and Latin letters takes the line
// height of the CJK font, below whose baseline the underscores of file names lie.
int StatusLineHeight(const QFont& font) {
    QLabel probe(QStringLiteral("保存位图：b_4_163.bmp"));
    probe.setFont(font);
    return probe.sizeHint().height();
}

// The splitter has no parent yet. It gets one when it is put into another splitter or into the
// form's layout.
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
    OpenDialog2.Filter = kProjectFilter;
    SaveDialog2.Filter = kProjectFilter;
    OpenDialog3.Filter = kReplacementFilter;
    SaveDialog3.Filter = kArchiveFilter;
    BuildLists();
    BuildLayout();
    BuildMenus();
    BuildEditMenu();
    BuildShortcuts();
    resize(kClientWidth, kClientHeight + MenuBar1->sizeHint().height());
    FormCreate();
}

// The clean-up runs in the destructor's body, while the child widgets and the members still exist;
// Qt deletes the children later, in the base class destructor.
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

    const struct {
        TVirtualList* List;
        const char* Name;
        TRowTexts (TFormMain::*RowTexts)(int);
        void (TFormMain::*SelectItem)(int, bool);
    } lists[] = {
        {ListView1, "ListView1", &TFormMain::ListView1Data, &TFormMain::ListView1SelectItem},
        {ListView2, "ListView2", &TFormMain::ListView2Data, &TFormMain::ListView2SelectItem},
        {ListView3, "ListView3", &TFormMain::ListView3Data, &TFormMain::ListView3SelectItem},
        {ListView4, "ListView4", &TFormMain::ListView4Data, &TFormMain::ListView4SelectItem},
        {ListView5, "ListView5", &TFormMain::ListView5Data, &TFormMain::ListView5SelectItem},
    };
    for (const auto& [list, name, rowTexts, selectItem] : lists) {
        list->setObjectName(QString::fromLatin1(name));
        list->OnData = [this, rowTexts = rowTexts](int row) { return (this->*rowTexts)(row); };
        list->OnSelectItem = Guarded([this, selectItem = selectItem](int row, bool selected) {
            (this->*selectItem)(row, selected);
        });
    }

    ListView4->OnSwatch = [this](int row) -> std::optional<std::uint32_t> {
        if (row < 0 || static_cast<std::size_t>(row) >= Layers.size()) return std::nullopt;
        return Layers[static_cast<std::size_t>(row)]->Tint;
    };
    ListView4->OnDataStateChange = Guarded([this] { ListView4DataStateChange(); });
    ListView4->OnEdited = Guarded([this](int row, const QString& text) { ListView4Edited(row, text); });
    ListView4->OnMouseDown = Guarded([this](Qt::MouseButton button, QPoint at) { ListView4MouseDown(button, at); });
    ListView4->OnMouseMove = [this](QPoint at) {
        bool taken = false;
        RunGuarded([&] { taken = ListView4MouseMove(at); });
        return taken;
    };
    ListView4->OnMouseUp = Guarded([this](Qt::MouseButton button, QPoint at) { ListView4MouseUp(button, at); });
    // A press on a selected row keeps the other selected rows selected, so that a drag
    // moves them all; the list's own drag and drop never starts, as the moves are taken.
    ListView4->setDragEnabled(true);
}

// Makes a menu owned by the form, with its hints sent to the status bar and taken back when it
// closes. `onPopup` may be null; OnPopup is then not set here, and BindShortcut tests for that.
// Submenus pass no owners, as they are opened from their parent menu and not by a widget.
TPopupMenu* TFormMain::BuildMenu(const char* name, std::vector<QWidget*> owners, void (TFormMain::*onPopup)()) {
    auto* menu = new TPopupMenu(this);
    menu->setObjectName(QString::fromLatin1(name));
    menu->OnHint = [this](const QString& hint) { ShowHint(hint); };
    menu->OnClosed = [this] { EndHint(); };
    if (onPopup != nullptr) menu->OnPopup = Guarded([this, onPopup] { (this->*onPopup)(); });
    for (QWidget* owner : owners) menu->AttachTo(owner);
    return menu;
}

// Ties the item to a member function through Guarded, so that a click from the menu, the strip or
// a shortcut gets the same handling. An empty hint is allowed and passed on as it is.
QAction* TFormMain::AddMenuItem(TPopupMenu* menu, const char* name, const char* caption, const char* hint,
                                void (TFormMain::*onClick)()) {
    QAction* item = menu->AddItem(QString::fromUtf8(caption), QString::fromUtf8(hint),
                                  Guarded([this, onClick] { (this->*onClick)(); }));
    item->setObjectName(QString::fromLatin1(name));
    return item;
}

void TFormMain::BuildMenus() {
    using F = TFormMain;
    PopupMenu1 = BuildMenu("PopupMenu1", {ListView1}, &F::PopupMenu1Popup);
    miOpenQVA = AddMenuItem(PopupMenu1, "miOpenQVA", "打开", "打开QVA文件", &F::miOpenQVAClick);
    miCloseQVA = AddMenuItem(PopupMenu1, "miCloseQVA", "关闭", "关闭所选的QVA文件", &F::miCloseQVAClick);
    miCloseAllQVA = AddMenuItem(PopupMenu1, "miCloseAllQVA", "全部关闭", "关闭全部QVA文件", &F::miCloseAllQVAClick);
    PopupMenu1->addSeparator();
    miSaveQVAAs = AddMenuItem(PopupMenu1, "miSaveQVAAs", "另存为...", "保存所选的QVA文件及其中替换的帧为新的QVA文件",
                              &F::miSaveQVAAsClick);

    PopupMenu2 = BuildMenu("PopupMenu2", {ListView2}, &F::PopupMenu2Popup);
    miAddQVAImage =
        AddMenuItem(PopupMenu2, "miAddQVAImage", "添加到图层", "添加所选的QVA图象到当前图层", &F::miAddQVAImageClick);
    miSaveQVAImage =
        AddMenuItem(PopupMenu2, "miSaveQVAImage", "保存为 BMP", "保存所选的QVA图象为BMP位图", &F::miSaveQVAImageClick);
    miSaveQVAImageAsTGA = AddMenuItem(PopupMenu2, "miSaveQVAImageAsTGA", "保存为 TGA", "保存所选的QVA图象为TGA图形",
                                      &F::miSaveQVAImageAsTGAClick);
    PopupMenu2->addSeparator();
    miSaveQVAImageAsSheet = AddMenuItem(PopupMenu2, "miSaveQVAImageAsSheet", "保存为精灵表...",
                                        "保存所选的QVA图象为精灵表（PNG 图形和 JSON 文件）", &F::miSaveQVAImageAsSheetClick);
    miSaveQVAImageAsAnimation = AddMenuItem(PopupMenu2, "miSaveQVAImageAsAnimation", "保存为动画...",
                                            "保存所选的QVA图象为循环动画（WebP 或 GIF）", &F::miSaveQVAImageAsAnimationClick);

    PopupMenu3 = BuildMenu("PopupMenu3", {ListView3}, &F::PopupMenu3Popup);
    miAddQVAFrame =
        AddMenuItem(PopupMenu3, "miAddQVAFrame", "添加到图层", "添加所选的QVA帧到当前图层", &F::miAddQVAFrameClick);
    miSaveQVAFrame = AddMenuItem(PopupMenu3, "miSaveQVAFrame", "保存为 BMP", "保存所选的QVA帧", &F::miSaveQVAFrameClick);
    miSaveQVAFrameAsTGA =
        AddMenuItem(PopupMenu3, "miSaveQVAFrameAsTGA", "保存为 TGA", "", &F::miSaveQVAFrameAsTGAClick);
    PopupMenu3->addSeparator();
    miReplaceQVAFrame = AddMenuItem(PopupMenu3, "miReplaceQVAFrame", "从 PNG 替换...",
                                    "用 PNG 图形（或导出时的数据 JSON）替换所选的QVA帧", &F::miReplaceQVAFrameClick);

    PopupMenu4 = BuildMenu("PopupMenu4", {ListView4}, &F::PopupMenu4Popup);
    miAddCImage = AddMenuItem(PopupMenu4, "miAddCImage", "添加", "添加图象层", &F::miAddCImageClick);
    miDeleteCImage = AddMenuItem(PopupMenu4, "miDeleteCImage", "删除", "删除所选的图象层", &F::miDeleteCImageClick);
    miDeleteAllCImage =
        AddMenuItem(PopupMenu4, "miDeleteAllCImage", "全部删除", "删除全部图象层", &F::miDeleteAllCImageClick);
    miSaveCImageAsBMP = AddMenuItem(PopupMenu4, "miSaveCImageAsBMP", "保存 (BMP)", "保存所选的图象层为位图",
                                    &F::miSaveCImageAsBMPClick);
    miSaveCImageAsTGA = AddMenuItem(PopupMenu4, "miSaveCImageAsTGA", "保存 (TGA)", "合成所选的图象层并保存为TGA图形",
                                    &F::miSaveCImageAsTGAClick);
    miColoration = AddMenuItem(PopupMenu4, "miColoration", "染色...", "", &F::miColorationClick);
    miSaveCImage =
        AddMenuItem(PopupMenu4, "miSaveCImage", "合成", "合成所选的图象层并保存为BMP位图", &F::miSaveCImageClick);
    PopupMenu4->addSeparator();
    miOpenProject = AddMenuItem(PopupMenu4, "miOpenProject", "打开项目...", "打开项目文件，重建其中的图象层",
                                &F::miOpenProjectClick);
    miSaveProject = AddMenuItem(PopupMenu4, "miSaveProject", "保存项目...", "保存全部图象层为项目文件",
                                &F::miSaveProjectClick);

    PopupMenu5 = BuildMenu("PopupMenu5", {ListView5}, &F::PopupMenu5Popup);
    miDeleteImage = AddMenuItem(PopupMenu5, "miDeleteImage", "添加", "添加帧", &F::miDeleteImageClick);
    miDeleteFrame = AddMenuItem(PopupMenu5, "miDeleteFrame", "删除", "删除所选的帧", &F::miDeleteFrameClick);
    miDeleteAllFrame = AddMenuItem(PopupMenu5, "miDeleteAllFrame", "全部删除", "删除全部帧", &F::miDeleteAllFrameClick);
    PopupMenu5->addSeparator();
    miSaveCompositeAsSheet = AddMenuItem(PopupMenu5, "miSaveCompositeAsSheet", "保存为精灵表...",
                                         "合成所选的图象层并保存为精灵表（PNG 图形和 JSON 文件）", &F::miSaveCompositeAsSheetClick);
    miSaveCompositeAsAnimation = AddMenuItem(PopupMenu5, "miSaveCompositeAsAnimation", "保存为动画...",
                                             "合成所选的图象层并保存为循环动画（WebP 或 GIF）", &F::miSaveCompositeAsAnimationClick);

    PopupMenu6 = BuildMenu("PopupMenu6", {ScrollBox1, Image1}, nullptr);
    miCopyImage = AddMenuItem(PopupMenu6, "miCopyImage", "复制", "复制位图到剪贴板", &F::miCopyImageClick);
    miBGColor = AddMenuItem(PopupMenu6, "miBGColor", "颜色...", "更改位图的背景色", &F::miBGColorClick);
    miChooseColor = AddMenuItem(PopupMenu6, "miChooseColor", "染色...", "", &F::miChooseColorClick);
    BuildViewMenu();
}

// The preview menu's own items after the Part's three, and the tool strip's buttons for them.
void TFormMain::BuildViewMenu() {
    using F = TFormMain;
    PopupMenu6->addSeparator();
    miPlay = AddMenuItem(PopupMenu6, "miPlay", "播放", "播放或暂停图象的各帧", &F::miPlayClick);
    miPriorFrame = AddMenuItem(PopupMenu6, "miPriorFrame", "上一帧", "显示上一帧", &F::miPriorFrameClick);
    miNextFrame = AddMenuItem(PopupMenu6, "miNextFrame", "下一帧", "显示下一帧", &F::miNextFrameClick);
    miRate = BuildMenu("miRate", {}, nullptr);
    miRate->setTitle(QStringLiteral("播放速度"));
    PopupMenu6->addMenu(miRate);
    miFaster = AddMenuItem(miRate, "miFaster", "加快", "每秒多播放一帧", &F::miFasterClick);
    miSlower = AddMenuItem(miRate, "miSlower", "减慢", "每秒少播放一帧", &F::miSlowerClick);
    miZoom = BuildMenu("miZoom", {}, nullptr);
    miZoom->setTitle(QStringLiteral("缩放"));
    PopupMenu6->addMenu(miZoom);
    miZoomIn = AddMenuItem(miZoom, "miZoomIn", "放大", "放大位图", &F::miZoomInClick);
    miZoomOut = AddMenuItem(miZoom, "miZoomOut", "缩小", "缩小位图", &F::miZoomOutClick);
    miZoomFit = AddMenuItem(miZoom, "miZoomFit", "适合窗口", "缩放位图以适合窗口", &F::miZoomFitClick);
    miZoom100 = AddMenuItem(miZoom, "miZoom100", "实际大小", "以实际大小显示位图", &F::miZoom100Click);
    miZoom200 = AddMenuItem(miZoom, "miZoom200", "200%", "以两倍大小显示位图", &F::miZoom200Click);
    miZoom400 = AddMenuItem(miZoom, "miZoom400", "400%", "以四倍大小显示位图", &F::miZoom400Click);
    miZoom800 = AddMenuItem(miZoom, "miZoom800", "800%", "以八倍大小显示位图", &F::miZoom800Click);
    miCheckerboard = AddMenuItem(PopupMenu6, "miCheckerboard", "棋盘格背景", "在棋盘格上显示透明的像素",
                                 &F::miCheckerboardClick);
    miShowReference = AddMenuItem(PopupMenu6, "miShowReference", "显示参考点", "在参考点上显示十字标记",
                                  &F::miShowReferenceClick);
    for (QAction* item : {miPlay, miZoomFit, miZoom100, miZoom200, miZoom400, miZoom800, miCheckerboard, miShowReference})
        item->setCheckable(true);

    miPlay->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
    miPriorFrame->setIcon(style()->standardIcon(QStyle::SP_MediaSkipBackward));
    miNextFrame->setIcon(style()->standardIcon(QStyle::SP_MediaSkipForward));
    miCheckerboard->setIcon(CheckerboardIcon());
    miShowReference->setIcon(ReferenceIcon());
    // The rate and the frame counter have a row of their own: a tool strip outside a main
    // window's tool area cannot open what its extension button hides.
    ToolBar1->addAction(miPlay);
    ToolBar1->addAction(miPriorFrame);
    ToolBar1->addAction(miNextFrame);
    ToolButton1->setMenu(miZoom);
    ToolButton1->setToolTip(miZoom->title());
    ToolBar1->addWidget(ToolButton1);
    ToolBar1->addAction(miCheckerboard);
    ToolBar1->addAction(miShowReference);
    ToolBar2->addWidget(SpinEdit1);
    ToolBar2->addWidget(Label8);
    for (QToolBar* strip : {ToolBar1, ToolBar2})
        for (QToolButton* button : strip->findChildren<QToolButton*>()) button->setFocusPolicy(Qt::NoFocus);
}

// The menu bar over the columns, with the undo and redo of the layer changes: each item names
// the step it undoes or redoes.
void TFormMain::BuildEditMenu() {
    using F = TFormMain;
    MenuBar1 = new QMenuBar(this);
    MenuBar1->setObjectName(QStringLiteral("MenuBar1"));
    layout()->setMenuBar(MenuBar1);
    miEdit = MenuBar1->addMenu(QStringLiteral("编辑"));
    miEdit->setObjectName(QStringLiteral("miEdit"));
    QUndoStack& stack = History_.Stack();
    const struct {
        QAction*& Item;
        QAction* Made;
        const char* Name;
        void (QUndoStack::*StackSlot)();
        void (TFormMain::*OnClick)();
        QList<QKeySequence> Keys;
    } items[] = {
        {miUndo, stack.createUndoAction(miEdit, QStringLiteral("撤销")), "miUndo", &QUndoStack::undo, &F::miUndoClick,
         {QKeySequence(Qt::CTRL | Qt::Key_Z)}},
        {miRedo, stack.createRedoAction(miEdit, QStringLiteral("重做")), "miRedo", &QUndoStack::redo, &F::miRedoClick,
         {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)}},
    };
    for (const auto& [item, made, name, stackSlot, onClick, keys] : items) {
        item = made;
        item->setObjectName(QString::fromLatin1(name));
        item->setShortcuts(keys);
        // The window's own handler runs the step, guarded, and not while an export reads the layers.
        QObject::disconnect(item, &QAction::triggered, &stack, stackSlot);
        QObject::connect(item, &QAction::triggered, this, [this, onClick = onClick] { RunGuarded([&] { (this->*onClick)(); }); });
        miEdit->addAction(item);
    }
    QObject::connect(&stack, &QUndoStack::indexChanged, this, [this] { UpdateLayersUnsaved(); });
    QObject::connect(&stack, &QUndoStack::cleanChanged, this, [this] { UpdateLayersUnsaved(); });
}

// Chooses a scope for the keys: the whole window for commands that make sense anywhere, one list
// for saving, and the preview pane for stepping frames. It relies on BuildMenus for the items and
// on BuildLayout for PanelView.
void TFormMain::BuildShortcuts() {
    const auto window = Qt::WindowShortcut;
    // Fires when the list itself has the focus. Ctrl+S is bound to three lists this way; with
    // window scope the three would be ambiguous and Qt would activate none of them.
    const auto list = Qt::WidgetShortcut;
    BindShortcut(miOpenQVA, {QKeySequence::Open}, this, window);
    BindShortcut(miCloseQVA, {QKeySequence(Qt::CTRL | Qt::Key_W)}, this, window);
    BindShortcut(miCloseAllQVA, {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_W)}, this, window);
    // Saving belongs to the list whose rows are saved.
    const QKeySequence save(Qt::CTRL | Qt::Key_S);
    const QKeySequence saveTga(Qt::CTRL | Qt::SHIFT | Qt::Key_S);
    BindShortcut(miSaveQVAImage, {save}, ListView2, list);
    BindShortcut(miSaveQVAImageAsTGA, {saveTga}, ListView2, list);
    BindShortcut(miSaveQVAFrame, {save}, ListView3, list);
    BindShortcut(miSaveQVAFrameAsTGA, {saveTga}, ListView3, list);
    BindShortcut(miSaveCImageAsBMP, {save}, ListView4, list);
    BindShortcut(miSaveCImageAsTGA, {saveTga}, ListView4, list);
    // Ctrl+O and Ctrl+S belong to the archives and the exports.
    BindShortcut(miOpenProject, {QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_O)}, this, window);
    BindShortcut(miSaveProject, {QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_S)}, this, window);
    BindShortcut(miCopyImage, {QKeySequence::Copy}, this, window);
    BindShortcut(miBGColor, {QKeySequence(Qt::CTRL | Qt::Key_B)}, this, window);
    BindShortcut(miChooseColor, {QKeySequence(Qt::CTRL | Qt::Key_T)}, this, window);

    // Works in the whole window, so playback can be started or paused while a list has the focus.
    BindShortcut(miPlay, {QKeySequence(Qt::Key_Space)}, this, window);
    // The arrow keys step frames where they move nothing else: in the preview pane.
    BindShortcut(miPriorFrame, {QKeySequence(Qt::Key_Left)}, PanelView, Qt::WidgetWithChildrenShortcut);
    BindShortcut(miNextFrame, {QKeySequence(Qt::Key_Right)}, PanelView, Qt::WidgetWithChildrenShortcut);
    BindShortcut(miFaster, {QKeySequence(Qt::Key_BracketRight)}, this, window);
    BindShortcut(miSlower, {QKeySequence(Qt::Key_BracketLeft)}, this, window);
    // Plus and equals share a key on many keyboards, so binding both lets the user zoom in without
    // holding Shift. The forms with Ctrl do the same.
    BindShortcut(miZoomIn, {QKeySequence(Qt::Key_Plus), QKeySequence(Qt::Key_Equal), QKeySequence(Qt::CTRL | Qt::Key_Plus),
                            QKeySequence(Qt::CTRL | Qt::Key_Equal)},
                 this, window);
    BindShortcut(miZoomOut, {QKeySequence(Qt::Key_Minus), QKeySequence(Qt::CTRL | Qt::Key_Minus)}, this, window);
    BindShortcut(miZoomFit, {QKeySequence(Qt::CTRL | Qt::Key_0)}, this, window);
    BindShortcut(miZoom100, {QKeySequence(Qt::CTRL | Qt::Key_1)}, this, window);
    BindShortcut(miZoom200, {QKeySequence(Qt::CTRL | Qt::Key_2)}, this, window);
    BindShortcut(miZoom400, {QKeySequence(Qt::CTRL | Qt::Key_4)}, this, window);
    BindShortcut(miZoom800, {QKeySequence(Qt::CTRL | Qt::Key_8)}, this, window);
    BindShortcut(miCheckerboard, {QKeySequence(Qt::CTRL | Qt::Key_G)}, this, window);
    BindShortcut(miShowReference, {QKeySequence(Qt::CTRL | Qt::Key_R)}, this, window);
}

void TFormMain::BindShortcut(QAction* item, const QList<QKeySequence>& keys, QWidget* scope,
                             Qt::ShortcutContext context) {
    // The item's own keys act only while its menu is open and so has worked out its items.
    item->setShortcuts(keys);
    item->setShortcutContext(Qt::WidgetShortcut);
    for (const QKeySequence& key : keys) {
        auto* shortcut = new QShortcut(key, scope);
        shortcut->setContext(context);
        QObject::connect(shortcut, &QShortcut::activated, this, [item] {
            auto* menu = dynamic_cast<TPopupMenu*>(item->parent());
            if (menu != nullptr && menu->OnPopup) menu->OnPopup();
            if (item->isEnabled()) item->trigger();
        });
    }
}

void TFormMain::BuildLayout() {
    Label1 = MakeCaption("Label1", "QVA 文件", this);
    Label2 = MakeCaption("Label2", "QVA 图象", this);
    Label3 = MakeCaption("Label3", "QVA 帧", this);
    Label6 = MakeCaption("Label6", "图象层", this);
    Label4 = MakeCaption("Label4", "合成帧", this);
    PanelFile = MakePane("PanelFile", Label1, ListView1);
    PanelImage = MakePane("PanelImage", Label2, ListView2);
    PanelFrame = MakePane("PanelFrame", Label3, ListView3);
    Panel4 = MakePane("Panel4", Label6, ListView4);
    Panel2 = MakePane("Panel2", Label4, ListView5);

    PanelList = MakeColumn(Qt::Vertical, "PanelList");
    PanelList->AddDocked(PanelFile, kPaneHeight);
    PanelList->AddFill(PanelImage);
    PanelList->AddDocked(PanelFrame, kPaneHeight);
    PanelList->SetBar(1, "Splitter1", 4);
    PanelList->SetBar(2, "Splitter3", 3);

    PanelConvert = MakeColumn(Qt::Vertical, "PanelConvert");
    PanelConvert->AddDocked(Panel4, kPaneHeight);
    PanelConvert->AddFill(Panel2);
    PanelConvert->SetBar(1, "Splitter5", 3);

    PanelView = MakePane("PanelView", nullptr, BuildPreviewPane());

    PanelMain = MakeColumn(Qt::Horizontal, "PanelMain");
    PanelMain->AddDocked(PanelList, kColumnWidth);
    PanelMain->AddDocked(PanelConvert, kColumnWidth);
    PanelMain->AddFill(PanelView);
    PanelMain->SetBar(1, "Splitter2", 3);
    PanelMain->SetBar(2, "Splitter6", 3);

    StatusBar1 = new QStatusBar;
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(true);
    // Paths show as they are: never read as rich text, never clipped below the baseline.
    StatusText1 = new QLabel;
    StatusText1->setObjectName(QStringLiteral("StatusText1"));
    StatusText1->setTextFormat(Qt::PlainText);
    StatusText1->setMinimumHeight(StatusLineHeight(font()));
    StatusBar1->addWidget(StatusText1, 1);
    Label7 = new QLabel;
    Label7->setObjectName(QStringLiteral("Label7"));
    Label7->setTextFormat(Qt::PlainText);
    StatusBar1->addPermanentWidget(Label7);
    StatusBar1->setFixedHeight(std::max(kStatusBarHeight, StatusBar1->sizeHint().height()));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(PanelMain, 1);
    layout->addWidget(StatusBar1);

    const int listHeight = kClientHeight - StatusBar1->height();
    PanelMain->ApplySizes(kClientWidth);
    PanelList->ApplySizes(listHeight);
    PanelConvert->ApplySizes(listHeight);
}

// The tool strip over the scrolling area with the picture; the strip's buttons come with the
// menu items they stand for (BuildViewMenu).
QWidget* TFormMain::BuildPreviewPane() {
    Image1 = new TPreviewImage;
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->resize(0, 0);
    Image1->OnPointer = [this](std::optional<TCanvasPoint> pixel) { Image1PointerMove(pixel); };
    ScrollBox1 = new QScrollArea;
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    ScrollBox1->setFrameShape(QFrame::NoFrame);
    ScrollBox1->setWidgetResizable(false);
    ScrollBox1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    ScrollBox1->setFocusPolicy(Qt::StrongFocus);
    ScrollBox1->setWidget(Image1);
    ScrollBox1->installEventFilter(this);
    ScrollBox1->viewport()->installEventFilter(this);

    ToolBar1 = new QToolBar;
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setIconSize(QSize(16, 16));
    ToolBar1->setToolButtonStyle(Qt::ToolButtonIconOnly);
    ToolBar2 = new QToolBar;
    ToolBar2->setObjectName(QStringLiteral("ToolBar2"));
    SpinEdit1 = new QSpinBox;
    SpinEdit1->setObjectName(QStringLiteral("SpinEdit1"));
    SpinEdit1->setRange(kSlowestRate, kFastestRate);
    SpinEdit1->setValue(PlaybackRate);
    SpinEdit1->setSuffix(QString::fromUtf8(kRateSuffix));
    SpinEdit1->setToolTip(QString::fromUtf8(kRateHint));
    QObject::connect(SpinEdit1, &QSpinBox::valueChanged, this, Guarded([this](int rate) { SpinEdit1Change(rate); }));
    Label8 = new QLabel;
    Label8->setObjectName(QStringLiteral("Label8"));
    Label8->setMinimumWidth(Label8->fontMetrics().horizontalAdvance(QStringLiteral("000 / 000")));
    ToolButton1 = new QToolButton;
    ToolButton1->setObjectName(QStringLiteral("ToolButton1"));
    ToolButton1->setPopupMode(QToolButton::InstantPopup);
    ToolButton1->setFocusPolicy(Qt::NoFocus);
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    QObject::connect(Timer1, &QTimer::timeout, this, [this] { RunGuarded([this] { Timer1Timer(); }); });

    auto* pane = new QWidget;
    auto* layout = new QVBoxLayout(pane);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(ToolBar1);
    layout->addWidget(ToolBar2);
    layout->addWidget(ScrollBox1, 1);
    return pane;
}

// Puts the form's data into its starting state. The fill colour is handed to the preview bitmap
// after BGColor is set, so that both begin as white. The notice is shown from the constructor,
// before the window itself appears.
void TFormMain::FormCreate() {
    CurrentArchive = nullptr;
    BGColor = 0xFFFFFF;
    TintColor = 0xFFFFFF;
    Preview.Bitmap.SetFillColor(BGColor);
    Archives.clear();
    FormCreateLayers();
    Dialogs_->ShowNotice(kStartupNoticeCaption, StartupNoticeText(QVA_NOTICE_AUTHOR, QVA_NOTICE_THANKS));
}

void TFormMain::FormDestroy() {
    {
        const QSignalBlocker quiet(History_.Stack());
        History_.Stack().clear();
    }
    DeleteAllLayers();
    CloseAllArchives();
}

void TFormMain::SetStatusText(const std::string& text) {
    ShowingHint_ = false;
    StatusText1->setText(ShownText(text));
}

// Returns what the label shows, which is the hint while one is displayed.
std::string TFormMain::StatusText() const { return StatusText1->text().toStdString(); }

// Saves the text for the first hint of a run only. With "A" on show, hints H1 and H2 leave "A" in
// TextBeforeHint_, and EndHint brings "A" back; saving each time would bring back H1.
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

// Runs a handler and stops exceptions here, since Qt does not support letting them pass through
// its event loop. The specific catches stand before std::exception, which would otherwise take
// bad_alloc first. An exception of a type not derived from those listed still passes through.
void TFormMain::RunGuarded(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::bad_alloc&) {
        // The text of bad_alloc depends on the standard library, so the program's own message is
        // shown instead.
        Dialogs_->ShowError(OutOfMemoryError().what());
    } catch (const InterruptedError&) {
        // The program was asked to stop (SIGINT, SIGTERM): the window closes, nothing to say.
    } catch (const std::exception& error) {
        Dialogs_->ShowError(error.what());
    }
}

// Delivers queued events in the middle of the caller's work, so a close, a drop or a shortcut can
// arrive before it returns. Callers must be ready for such re-entry.
void TFormMain::ProcessPendingEvents() { QCoreApplication::processEvents(); }

void TFormMain::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Centres the window once, so that hiding and showing it later keeps the place the user gave
    // it. Without a screen the flag stays unset and the next show tries again.
    if (Centred_ || screen() == nullptr) return;
    Centred_ = true;
    // The frame's size counts the title bar and borders, and move() also places the frame's
    // corner. On an available area of 1920 x 1040, a frame of 640 x 480 goes to about (640, 280).
    QRect frame = frameGeometry();
    frame.moveCenter(screen()->availableGeometry().center());
    move(frame.topLeft());
}

void TFormMain::closeEvent(QCloseEvent* event) {
    if (ExportRunning) {
        CloseRequested_ = true;
        event->ignore();
        return;
    }
    bool mayClose = false;
    RunGuarded([&] { mayClose = AskToSaveLayers() && AskToSaveArchives(EditedArchives()); });
    if (!mayClose) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

namespace {

// Every local file dropped: as in the open dialog, opening decides by the content which are
// archives, whatever their names.
std::vector<std::string> DroppedFiles(const QMimeData* data) {
    std::vector<std::string> files;
    if (data == nullptr) return files;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile()) files.push_back(LocalFileBytes(url));
    return files;
}

// Drops are taken as copies only, whatever the source proposes: a source that deletes its files
// after a move would delete the user's archives.
bool TakeAsCopy(QDropEvent* event) {
    if (!event->possibleActions().testFlag(Qt::CopyAction) || DroppedFiles(event->mimeData()).empty()) return false;
    event->setDropAction(Qt::CopyAction);
    event->accept();
    return true;
}

}  // namespace

void TFormMain::dragEnterEvent(QDragEnterEvent* event) {
    if (!ExportRunning) TakeAsCopy(event);
}

void TFormMain::dragMoveEvent(QDragMoveEvent* event) {
    if (!ExportRunning) TakeAsCopy(event);
}

void TFormMain::dropEvent(QDropEvent* event) {
    if (ExportRunning || !TakeAsCopy(event)) return;
    OpenFiles(DroppedFiles(event->mimeData()));
}

}  // namespace qva
