#include "viewer/splitter.h"


namespace qva {
namespace {

constexpr int kSnapShutBelow = 30;

class TSplitterBar : public QSplitterHandle {
public:
    TSplitterBar(Qt::Orientation orientation, QSplitter* parent) : QSplitterHandle(orientation, parent) {}

    void SetThickness(int pixels) {
        Thickness_ = pixels;
        updateGeometry();
    }
    QSize sizeHint() const override {
        return orientation() == Qt::Horizontal ? QSize(Thickness_, 0) : QSize(0, Thickness_);
    }

private:
    int Thickness_ = 3;
};

}  // namespace

TSplitter::TSplitter(Qt::Orientation orientation, QWidget* parent) : QSplitter(orientation, parent) {
    setOpaqueResize(false);
    setChildrenCollapsible(true);
    connect(this, &QSplitter::splitterMoved, this, [this] { SnapShut(); });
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
    for (int i = 1; i < count(); ++i) docked += handle(i)->sizeHint().width() + handle(i)->sizeHint().height();
    for (int size : DockedSizes_) sizes << (size >= 0 ? size : std::max(total - docked, 0));
    setSizes(sizes);
}

QSplitterHandle* TSplitter::createHandle() { return new TSplitterBar(orientation(), this); }

void TSplitter::SnapShut() {
    QList<int> current = sizes();
    bool changed = false;
    for (qsizetype i = 0; i < current.size() && i < static_cast<qsizetype>(DockedSizes_.size()); ++i) {
        if (DockedSizes_[static_cast<std::size_t>(i)] >= 0 && current[i] > 0 && current[i] < kSnapShutBelow) {
            current[i] = 0;
            changed = true;
        }
    }
    if (changed) setSizes(current);
}

}  // namespace qva
