/*
 * Forwards a QMenu's show, hover and hide signals to optional callbacks and opens the menu at the
 * point of a right click. The callbacks are looked up when a signal fires, so they may be set or
 * replaced after construction.
 */
#include "viewer/popup_menu.h"

#include <QAbstractScrollArea>

namespace qva {

TPopupMenu::TPopupMenu(QWidget* parent) : QMenu(parent) {
    connect(this, &QMenu::aboutToShow, this, [this] {
        if (OnPopup) OnPopup();
    });
    connect(this, &QMenu::hovered, this, [this](QAction* action) {
        if (OnHint) OnHint(action->statusTip());
    });
    connect(this, &QMenu::aboutToHide, this, [this] {
        if (OnClosed) OnClosed();
    });
}

QAction* TPopupMenu::AddItem(const QString& caption, const QString& hint, std::function<void()> onClick) {
    QAction* action = addAction(caption);
    action->setStatusTip(hint);
    if (onClick) connect(action, &QAction::triggered, this, [onClick = std::move(onClick)] { onClick(); });
    return action;
}

void TPopupMenu::AttachTo(QWidget* widget) {
    widget->setContextMenuPolicy(Qt::CustomContextMenu);
    auto* scrollArea = qobject_cast<QAbstractScrollArea*>(widget);
    // A scroll area reports the click in its viewport's coordinates, so mapping from the widget
    // itself would be off by frame and headers.
    QWidget* origin = scrollArea != nullptr ? scrollArea->viewport() : widget;
    connect(widget, &QWidget::customContextMenuRequested, this,
            [this, origin](QPoint position) { popup(origin->mapToGlobal(position)); });
}

}  // namespace qva
