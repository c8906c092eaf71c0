/*
 * Lets a drag on a bar trade space between one docked pane and the fill pane. A bar turns mouse
 * events into a position for its leading edge and passes it to the splitter, where one calculation
 * serves both the rubber band shown during the drag and the sizes set on release, so the two
 * agree. Panes have to be added in screen order, since their sizes are matched to them by index,
 * and a bar can be set up only after the pane behind it has been added.
 */
#include "viewer/splitter.h"

#include <QMouseEvent>

namespace qva {
namespace {

constexpr int kSnapShutBelow = 30;

class TSplitterBar : public QSplitterHandle {
public:
    TSplitterBar(Qt::Orientation orientation, TSplitter* parent) : QSplitterHandle(orientation, parent), Owner_(parent) {}

    void SetThickness(int pixels) {
        Thickness_ = pixels;
        updateGeometry();
    }
    QSize sizeHint() const override {
        return orientation() == Qt::Horizontal ? QSize(Thickness_, 0) : QSize(0, Thickness_);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        // Keeps the distance from the bar's leading edge to the mouse, so that the bar does not
        // jump: grabbed 2 pixels in and released at 202, its edge goes to 200.
        if (event->button() == Qt::LeftButton) GrabOffset_ = Along(event->position().toPoint());
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (event->buttons() & Qt::LeftButton) Owner_->ShowBarAt(Index(), Position(event));
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) Owner_->MoveBarTo(Index(), Position(event));
    }

private:
    int Along(QPoint point) const { return orientation() == Qt::Horizontal ? point.x() : point.y(); }
    int Index() { return Owner_->indexOf(this); }
    // Where the bar's leading edge goes, in the splitter's coordinates.
    int Position(QMouseEvent* event) const {
        return Along(Owner_->mapFromGlobal(event->globalPosition().toPoint())) - GrabOffset_;
    }

    TSplitter* Owner_;
    int Thickness_ = 3;
    int GrabOffset_ = 0;
};

}  // namespace

TSplitter::TSplitter(Qt::Orientation orientation, QWidget* parent) : QSplitter(orientation, parent) {
    setOpaqueResize(false);
    setChildrenCollapsible(true);
}

void TSplitter::AddDocked(QWidget* pane, int size) {
    addWidget(pane);
    setStretchFactor(count() - 1, 0);
    DockedSizes_.push_back(size);
}

void TSplitter::AddFill(QWidget* pane) {
    addWidget(pane);
    setStretchFactor(count() - 1, 1);
    DockedSizes_.push_back(-1);
}

void TSplitter::SetBar(int index, const char* name, int pixels) {
    auto* bar = dynamic_cast<TSplitterBar*>(handle(index));
    if (bar == nullptr) return;
    bar->setObjectName(QString::fromLatin1(name));
    bar->SetThickness(pixels);
}

void TSplitter::ApplySizes(int total) {
    QList<int> sizes;
    int docked = 0;
    for (int size : DockedSizes_) docked += std::max(size, 0);
    // Each bar's hint has one side of 0, so width plus height is its thickness in either
    // orientation. Bar 0 is left out because Qt keeps it hidden.
    for (int i = 1; i < count(); ++i) docked += handle(i)->sizeHint().width() + handle(i)->sizeHint().height();
    for (int size : DockedSizes_) sizes << (size >= 0 ? size : std::max(total - docked, 0));
    setSizes(sizes);
}

int TSplitter::FillIndex() const {
    for (std::size_t i = 0; i < DockedSizes_.size(); ++i)
        if (DockedSizes_[i] < 0) return static_cast<int>(i);
    return count() - 1;
}

int TSplitter::Along(const QRect& rect) const { return orientation() == Qt::Horizontal ? rect.x() : rect.y(); }
int TSplitter::Length(const QRect& rect) const {
    return orientation() == Qt::Horizontal ? rect.width() : rect.height();
}

QList<int> TSplitter::SizesWithBarAt(int index, int position) const {
    QList<int> result = sizes();
    const int fill = FillIndex();
    if (index <= 0 || index >= count() || fill >= result.size()) return result;
    // A bar before the fill pane belongs to the pane before it, a bar after it to the pane after it.
    const int docked = index <= fill ? index - 1 : index;
    const QRect pane = widget(docked)->geometry();
    // After the fill pane, the size runs from the bar's trailing edge to the pane's far edge: a
    // pane at 600, 200 long, with a 3 pixel bar moved to 560 gets 600 + 200 - 560 - 3 = 237.
    const int wanted = docked < fill ? position - Along(pane)
                                     : Along(pane) + Length(pane) - position - Length(handle(index)->geometry());
    int size = std::clamp(wanted, 0, result[docked] + result[fill]);
    // Comes before the fill pane's share is worked out, so the fill pane gains what a shut pane
    // gives up. A size of 29 becomes 0, while 30 stays.
    if (size < kSnapShutBelow) size = 0;
    result[fill] += result[docked] - size;
    result[docked] = size;
    return result;
}

void TSplitter::ShowBarAt(int index, int position) {
    const QList<int> moved = SizesWithBarAt(index, position);
    // The bar's leading edge comes after the panes before it and the bars between them.
    int leading = 0;
    for (int i = 0; i < index && i < moved.size(); ++i) {
        leading += moved[i];
        if (i > 0) leading += Length(handle(i)->geometry());
    }
    setRubberBand(leading);
}

void TSplitter::MoveBarTo(int index, int position) {
    setRubberBand(-1);
    setSizes(SizesWithBarAt(index, position));
}

QSplitterHandle* TSplitter::createHandle() { return new TSplitterBar(orientation(), this); }

}  // namespace qva
