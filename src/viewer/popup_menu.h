#pragma once

#include <functional>

#include <QMenu>
#include <QString>

namespace qva {

// A context menu whose enabled items are worked out by OnPopup each time it opens; an item's
// hint is handed to OnHint while the item is highlighted.
class TPopupMenu : public QMenu {
public:
    explicit TPopupMenu(QWidget* parent);

    std::function<void()> OnPopup;
    std::function<void(const QString& hint)> OnHint;
    // Runs when the menu closes: the text the hints replaced can come back.
    std::function<void()> OnClosed;

    // An item without a command (null onClick) does nothing when chosen.
    QAction* AddItem(const QString& caption, const QString& hint, std::function<void()> onClick);
    // Opens the menu on a right click in `widget` (its rows' area for a list).
    void AttachTo(QWidget* widget);
};

}  // namespace qva
