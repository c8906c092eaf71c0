#pragma once

#include <vector>

#include <QSplitter>

namespace qva {

// Panes side by side (or stacked) with a bar of its own thickness between each two. Panes
// marked docked keep their size when the window is resized; the fill pane takes the rest.
// A docked pane dragged below 30 pixels snaps shut; a drag takes effect on release.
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

protected:
    QSplitterHandle* createHandle() override;

private:
    void SnapShut();

    std::vector<int> DockedSizes_;  // per pane; -1 for the fill pane
};

}  // namespace qva
