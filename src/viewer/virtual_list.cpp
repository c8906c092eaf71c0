#include "viewer/virtual_list.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QColor>
#include <QPainter>
#include <QPixmap>
#include <QHeaderView>
#include <QMouseEvent>
#include <QScrollBar>

#include "viewer/file_names.h"

namespace qva {

// A square of the colour in a grey frame, which shows white on white too.
QPixmap Swatch(const QColor& colour) {
    QPixmap swatch(12, 12);
    swatch.fill(colour);
    QPainter painter(&swatch);
    painter.setPen(QColor(128, 128, 128));
    painter.drawRect(0, 0, swatch.width() - 1, swatch.height() - 1);
    return swatch;
}

class TVirtualListModel : public QAbstractTableModel {
public:
    TVirtualListModel(const std::vector<TListColumn>& columns, TVirtualList* list)
        : QAbstractTableModel(list), List_(list), Columns_(columns) {}

    int rowCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : Rows_; }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : static_cast<int>(Columns_.size());
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (role == Qt::DecorationRole) {
            if (!index.isValid() || index.column() != 0 || !List_->OnSwatch) return {};
            const std::optional<std::uint32_t> colour = List_->OnSwatch(index.row());
            if (!colour) return {};
            return Swatch(QColor(static_cast<int>(*colour & 0xFF), static_cast<int>((*colour >> 8) & 0xFF),
                                 static_cast<int>((*colour >> 16) & 0xFF)));
        }
        const bool tip = role == Qt::ToolTipRole;
        if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole && !tip)) return {};
        const TRowTexts& texts = Texts(index.row());
        const auto column = static_cast<std::size_t>(index.column());
        if (column >= texts.size() || (tip && texts[column].empty())) return tip ? QVariant() : QString();
        return ShownText(texts[column]);
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
        if (section < 0 || section >= static_cast<int>(Columns_.size())) return {};
        return Columns_[static_cast<std::size_t>(section)].Caption;
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override {
        Qt::ItemFlags flags = QAbstractTableModel::flags(index);
        if (CaptionsEditable && index.column() == 0) flags |= Qt::ItemIsEditable;
        return flags;
    }

    bool setData(const QModelIndex& index, const QVariant& value, int role) override {
        if (role != Qt::EditRole || index.column() != 0) return false;
        // The texts are dropped after the handler has run, so whatever it changed is fetched anew.
        if (List_->OnEdited) List_->OnEdited(index.row(), value.toString());
        ForgetTexts();
        return true;
    }

    void SetRowCount(int count) {
        count = std::max(count, 0);
        // Done even when the count stays the same, since the rows behind it may have new texts.
        ForgetTexts();
        if (count == Rows_) return;
        if (count == 0) {
            beginResetModel();
            Rows_ = 0;
            endResetModel();
        } else if (count > Rows_) {
            // Qt takes inclusive bounds: growing from 3 rows to 5 announces rows 3 to 4.
            // Announcing the rows that come or go, instead of resetting the model, is what lets
            // the remaining rows keep their marks.
            beginInsertRows(QModelIndex(), Rows_, count - 1);
            Rows_ = count;
            endInsertRows();
        } else {
            beginRemoveRows(QModelIndex(), count, Rows_ - 1);
            Rows_ = count;
            endRemoveRows();
        }
    }

    // The view asks for every column of a row in turn; the texts are built once per row and
    // painting pass, never kept beyond it.
    void ForgetTexts() const { CachedRow_ = -1; }

    bool CaptionsEditable = false;

private:
    const TRowTexts& Texts(int row) const {
        if (row != CachedRow_) {
            CachedTexts_ = (List_->OnData && row >= 0 && row < Rows_) ? List_->OnData(row) : TRowTexts{};
            CachedRow_ = row;
        }
        return CachedTexts_;
    }

    TVirtualList* List_;
    std::vector<TListColumn> Columns_;
    int Rows_ = 0;
    mutable int CachedRow_ = -1;
    mutable TRowTexts CachedTexts_;
};

TVirtualList::TVirtualList(const std::vector<TListColumn>& columns, TSelectionMode mode, QWidget* parent)
    : QTreeView(parent), Model_(new TVirtualListModel(columns, this)), Mode_(mode) {
    setModel(Model_);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    // Lets Qt take one row's height for all of them. Otherwise it would measure row by row and ask
    // OnData for the texts of rows that are not on screen.
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSortingEnabled(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(mode == TSelectionMode::SingleRow ? QAbstractItemView::SingleSelection
                                                       : QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Makes one step of the scroll bar one row, which ScrollRows relies on.
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    header()->setSectionsClickable(false);
    header()->setSectionsMovable(false);
    header()->setStretchLastSection(false);
    for (std::size_t i = 0; i < columns.size(); ++i) setColumnWidth(static_cast<int>(i), columns[i].Width);

    // The selection stays as visible when the list loses the focus.
    QPalette colours = palette();
    for (auto role : {QPalette::Highlight, QPalette::HighlightedText})
        colours.setColor(QPalette::Inactive, role, colours.color(QPalette::Active, role));
    setPalette(colours);
}

int TVirtualList::RowCount() const { return Model_->rowCount(); }

void TVirtualList::SetRowCount(int count) {
    // Removing selected rows makes Qt call selectionChanged before the model's SetRowCount
    // returns, so the flag has to be up around the whole call.
    ChangingRowCount_ = true;
    Model_->SetRowCount(count);
    ChangingRowCount_ = false;
}

bool TVirtualList::Selected(int row) const {
    if (row < 0 || row >= RowCount()) return false;
    return selectionModel()->isRowSelected(row, QModelIndex());
}

void TVirtualList::SetSelected(int row, bool selected) {
    if (row < 0 || row >= RowCount() || Selected(row) == selected) return;
    // In single-row mode the old row is unmarked and the new one marked by one command, so both
    // reach selectionChanged together and the unmarking is raised first.
    QItemSelectionModel::SelectionFlags command = QItemSelectionModel::Rows;
    if (!selected)
        command |= QItemSelectionModel::Deselect;
    else if (Mode_ == TSelectionMode::SingleRow)
        command |= QItemSelectionModel::ClearAndSelect;
    else
        command |= QItemSelectionModel::Select;
    selectionModel()->select(Model_->index(row, 0), command);
}

int TVirtualList::Focused() const {
    const QModelIndex current = selectionModel()->currentIndex();
    return current.isValid() ? current.row() : -1;
}

void TVirtualList::SetFocused(int row) {
    if (row < 0 || row >= RowCount()) return;
    // NoUpdate moves the focus without touching the marks; the default for a current index change
    // would be up to the caller's flags, and selecting here would raise events.
    selectionModel()->setCurrentIndex(Model_->index(row, 0), QItemSelectionModel::NoUpdate);
}

void TVirtualList::SelectRow(int row) {
    // OnSelectItem runs inside this call, so a handler that asks for Focused() still gets the
    // previous row.
    SetSelected(row, true);
    SetFocused(row);
}

std::vector<int> TVirtualList::SelectedRows() const {
    const std::vector<bool> marks = SelectionMarks();
    std::vector<int> rows;
    for (std::size_t row = 0; row < marks.size(); ++row)
        if (marks[row]) rows.push_back(static_cast<int>(row));
    return rows;
}

// From the selection's ranges (rows are selected whole): asking row by row costs a walk over
// every range for each row.
std::vector<bool> TVirtualList::SelectionMarks() const {
    std::vector<bool> marks(static_cast<std::size_t>(RowCount()));
    for (const QItemSelectionRange& range : selectionModel()->selection()) {
        const int last = std::min(range.bottom(), RowCount() - 1);
        for (int row = std::max(range.top(), 0); row <= last; ++row) marks[static_cast<std::size_t>(row)] = true;
    }
    return marks;
}

// One change of the selection model, in runs of marked rows: a project of many layers raises one
// event instead of one per row, each of which would rebuild the composite list.
void TVirtualList::SetSelectionMarks(const std::vector<bool>& marks) {
    const int rows = std::min(RowCount(), static_cast<int>(marks.size()));
    QItemSelection selection;
    for (int row = 0; row < rows;) {
        if (!marks[static_cast<std::size_t>(row)]) {
            ++row;
            continue;
        }
        const int first = row;
        while (row < rows && marks[static_cast<std::size_t>(row)]) ++row;
        selection.select(Model_->index(first, 0), Model_->index(row - 1, 0));
    }
    // Rows beyond the marks keep theirs.
    for (int row = rows; row < RowCount(); ++row)
        if (Selected(row)) selection.select(Model_->index(row, 0), Model_->index(row, 0));
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

int TVirtualList::SelectedCount() const {
    const std::vector<bool> marks = SelectionMarks();
    return static_cast<int>(std::count(marks.begin(), marks.end(), true));
}

int TVirtualList::FirstSelected() const {
    int first = -1;
    for (const QItemSelectionRange& range : selectionModel()->selection()) {
        if (range.top() < RowCount() && (first < 0 || range.top() < first)) first = std::max(range.top(), 0);
    }
    return first;
}

void TVirtualList::Redraw() {
    Model_->ForgetTexts();
    viewport()->update();
}

void TVirtualList::SetCaptionsEditable(bool editable) {
    Model_->CaptionsEditable = editable;
    // A click on a selected row starts a drag or changes the selection; renaming takes a
    // double click or F2.
    setEditTriggers(editable ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                             : QAbstractItemView::NoEditTriggers);
}

int TVirtualList::RowAt(QPoint position) const {
    if (!viewport()->rect().contains(position)) return -1;  // indexAt finds rows scrolled out of view
    const QModelIndex index = indexAt(position);
    return index.isValid() ? index.row() : -1;
}

QRect TVirtualList::RowRect(int row) const {
    const QRect caption = CaptionRect(row);
    if (caption.isNull()) return {};
    // visualRect covers the first column only, so the row's extent comes from the header. Scrolled
    // 40 pixels to the right, a row starts at -40.
    return QRect(-horizontalOffset(), caption.top(), header()->length(), caption.height());
}

QRect TVirtualList::CaptionRect(int row) const {
    if (row < 0 || row >= RowCount()) return {};
    return visualRect(Model_->index(row, 0));
}

int TVirtualList::TopRow() const { return RowCount() == 0 ? -1 : RowAt(QPoint(0, 0)); }

int TVirtualList::FullyVisibleRowCount() const {
    if (RowCount() == 0) return 0;
    const int rowHeight = sizeHintForRow(0);
    // Rounds down, so a row cut off at the bottom is not counted: 205 pixels with rows of 20 give
    // 10.
    return rowHeight > 0 ? viewport()->height() / rowHeight : 0;
}

void TVirtualList::ScrollRows(int delta) { verticalScrollBar()->setValue(verticalScrollBar()->value() + delta); }

void TVirtualList::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
    QTreeView::selectionChanged(selected, deselected);
    if (ChangingRowCount_) return;
    // Unmarked rows come first. Clicking from row 2 to row 5 raises OnSelectItem(2, false), then
    // OnSelectItem(5, true), and no OnDataStateChange because a mark was raised.
    RaiseSelectItem(deselected, false);
    if (!RaiseSelectItem(selected, true) && OnDataStateChange) OnDataStateChange();
}

// A handler may change this list (its rows, its marks); rows whose mark no longer says what
// the change said are passed over.
bool TVirtualList::RaiseSelectItem(const QItemSelection& rows, bool selected) {
    std::vector<int> changed;
    for (const QItemSelectionRange& range : rows)
        for (int row = range.top(); row <= range.bottom(); ++row) changed.push_back(row);
    // The search for the focused row needs this order, and it makes back() the row with the
    // highest index. Removing repeats keeps a row found in two ranges from raising two events.
    std::sort(changed.begin(), changed.end());
    changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
    // Several rows marked at once (a range, all rows) raise one event, for the focused row, which
    // is the row just clicked; for the last of them when the focus lies elsewhere.
    if (selected && changed.size() > 1) {
        const int focused = Focused();
        changed = {std::binary_search(changed.begin(), changed.end(), focused) ? focused : changed.back()};
    }
    bool raised = false;
    for (int row : changed) {
        if (!OnSelectItem || row >= RowCount() || Selected(row) != selected) continue;
        OnSelectItem(row, selected);
        raised = true;
    }
    return raised;
}

void TVirtualList::paintEvent(QPaintEvent* event) {
    // Starts a new pass, as the cached row may have been fetched earlier for a tooltip or an edit.
    Model_->ForgetTexts();
    QTreeView::paintEvent(event);
}

void TVirtualList::mousePressEvent(QMouseEvent* event) {
    PressedAt_ = event->position().toPoint();
    DragTaken_ = false;
    QTreeView::mousePressEvent(event);
    if (OnMouseDown) OnMouseDown(event->button(), event->position().toPoint());
}

void TVirtualList::mouseMoveEvent(QMouseEvent* event) {
    if (OnMouseMove && OnMouseMove(event->position().toPoint())) {
        // A taken move never reaches the base class, but only one beyond the drag distance changes
        // how the release is handled. With a distance of 10, a move of 4 across and 3 down adds up
        // to 7 and still ends as a plain click.
        if ((event->position().toPoint() - PressedAt_).manhattanLength() >= QApplication::startDragDistance())
            DragTaken_ = true;
        return;
    }
    QTreeView::mouseMoveEvent(event);
}

void TVirtualList::mouseReleaseEvent(QMouseEvent* event) {
    if (DragTaken_) {
        // The list applies a press on a selected row (kept for the drag) on release, and a release
        // off the rows clears the selection. Released off the rows with Ctrl held, it changes nothing
        // and only ends the press.
        QMouseEvent ended(event->type(), QPointF(-1, -1), event->globalPosition(), event->button(),
                          event->buttons(), event->modifiers() | Qt::ControlModifier, event->pointingDevice());
        QTreeView::mouseReleaseEvent(&ended);
    } else {
        QTreeView::mouseReleaseEvent(event);
    }
    DragTaken_ = false;
    // The handler gets the real position of the release, even when the base class was given one
    // off the rows.
    if (OnMouseUp) OnMouseUp(event->button(), event->position().toPoint());
}

}  // namespace qva
