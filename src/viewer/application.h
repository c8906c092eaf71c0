#pragma once

#include <memory>

#include <QApplication>
#include <QTranslator>

namespace qva {

// Sets the application up for the window: Qt's own dialogs (files, colours, buttons) in Chinese
// like the window; the translator it returns must outlive them. The display name stays unset,
// since Qt appends it to the title of every window whose title differs from it, and each window's
// title is exactly its own; the main window's is the task-bar text.
std::unique_ptr<QTranslator> SetUpApplication(QApplication& application);

}  // namespace qva
