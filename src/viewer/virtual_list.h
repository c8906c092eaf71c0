#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QString>
#include <QTreeView>

#include "export/list_texts.h"

namespace qva {

struct TListColumn {
    QString Caption;
    int Width = 50;
};

class TVirtualListModel;

// A report list in virtual mode: it holds only its row count and the selected and focused
// marks of each row, and asks OnData for a row's texts whenever it paints the row.
//
// Marking a row selected, by a click or from the program, raises OnSelectItem(row, true) at
// once, before the marking call returns; marking a row that is selected already raises nothing.
// Several rows marked by one action (a range, all rows) raise it once, for the focused row.
// Unmarking raises OnSelectItem(row, false). A change of the marks that raised no
// OnSelectItem(row, true) (rows unmarked only, as a shift-click that shrinks a range does) raises
// OnDataStateChange once. Changing the row count raises nothing. Every cell shows its whole text
// as a tooltip.
//
// When OnMouseMove has taken a drag, the release only ends it: the selection stays as it is.
class TVirtualList : public QTreeView {
public:
    enum class TSelectionMode { SingleRow, SeveralRows };

    TVirtualList(const std::vector<TListColumn>& columns, TSelectionMode mode, QWidget* parent = nullptr);

    // The texts of a row, caption first; asked while painting, so it must not throw.
    std::function<TRowTexts(int row)> OnData;
    // A colour value (red in the low byte) shown as a swatch before a row's caption; none
    // without. Asked while painting, so it must not throw.
    std::function<std::optional<std::uint32_t>(int row)> OnSwatch;
    std::function<void(int row, bool selected)> OnSelectItem;
    std::function<void()> OnDataStateChange;
    // The in-place edit of a row's caption ended with `text` (only with SetCaptionsEditable).
    std::function<void(int row, const QString& text)> OnEdited;
    // Mouse events in the rows' area, after the list's own handling of a press or release.
    // OnMouseMove returns true when it took the move, so that the list does not extend its
    // selection by dragging.
    std::function<void(Qt::MouseButton button, QPoint position)> OnMouseDown;
    std::function<bool(QPoint position)> OnMouseMove;
    std::function<void(Qt::MouseButton button, QPoint position)> OnMouseUp;

    int RowCount() const;
    // Rows that remain keep their marks; a count of 0 removes every row and mark.
    void SetRowCount(int count);

    bool Selected(int row) const;
    void SetSelected(int row, bool selected);
    int Focused() const;  // -1 when no row has the focus mark
    void SetFocused(int row);
    // Marks the row selected, then focused.
    void SelectRow(int row);
    int SelectedCount() const;
    int FirstSelected() const;  // lowest selected row, -1 when none
    std::vector<int> SelectedRows() const;  // ascending
    // The selected mark of every row, and all of them set at once, in one change: the events it
    // raises see the final selection, and several rows marked raise one OnSelectItem.
    std::vector<bool> SelectionMarks() const;
    void SetSelectionMarks(const std::vector<bool>& marks);

    // Repaints the rows, asking for their texts anew.
    void Redraw();

    void SetCaptionsEditable(bool editable);

    // Geometry in the coordinates of the rows' area (the viewport).
    int RowAt(QPoint position) const;  // -1 where there is no row
    QRect RowRect(int row) const;      // all columns
    QRect CaptionRect(int row) const;  // first column only
    int TopRow() const;                // first visible row, -1 when empty
    int FullyVisibleRowCount() const;
    void ScrollRows(int delta);

protected:
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // Returns whether it raised OnSelectItem.
    bool RaiseSelectItem(const QItemSelection& rows, bool selected);

    TVirtualListModel* Model_;  // a child of the list
    TSelectionMode Mode_;
    bool ChangingRowCount_ = false;
    QPoint PressedAt_;
    bool DragTaken_ = false;  // OnMouseMove took a move beyond the drag distance since the press
};

}  // namespace qva
