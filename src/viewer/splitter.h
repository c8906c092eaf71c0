#pragma once

#include <vector>

#include <QSplitter>

namespace qva {

// Panes side by side (or stacked) with a bar of its own thickness between each two, laid out as
// docked panes around one fill pane: a docked pane keeps its size when the window is resized and
// the fill pane takes the rest. Dragging a bar resizes only the docked pane it belongs to (the
// one before it when that pane comes before the fill pane, else the one after it); the fill pane
// takes the change. A docked pane dragged below 30 pixels snaps shut; a drag takes effect on
// release.
class TSplitter : public QSplitter {
public:
    explicit TSplitter(Qt::Orientation orientation, QWidget* parent = nullptr);

    void AddDocked(QWidget* pane, int size);
    void AddFill(QWidget* pane);
    // Names the bar before pane `index` (1 for the bar between panes 0 and 1) and sets its
    // thickness.
    void SetBar(int index, const char* name, int pixels);
    // Gives the docked panes their sizes, the fill pane the rest of `total`.
    void ApplySizes(int total);

    // The bar before pane `index` dragged to `position` (its leading edge, in the splitter's
    // coordinates): the rubber band where it would go while dragging, the new sizes on release.
    void ShowBarAt(int index, int position);
    void MoveBarTo(int index, int position);

protected:
    QSplitterHandle* createHandle() override;

private:
    // The sizes the panes take when the bar before pane `index` goes to `position`.
    QList<int> SizesWithBarAt(int index, int position) const;
    int FillIndex() const;
    int Along(const QRect& rect) const;   // x or y, by orientation
    int Length(const QRect& rect) const;  // width or height

    std::vector<int> DockedSizes_;  // per pane; -1 for the fill pane
};

}  // namespace qva
