/*
 * Loads Qt's Chinese dialog texts from Qt's translations directory and installs them if found;
 * after a failed load the returned translator is simply not installed.
 */
#include "viewer/application.h"

#include <QLibraryInfo>

namespace qva {

std::unique_ptr<QTranslator> SetUpApplication(QApplication& application) {
    auto dialogTexts = std::make_unique<QTranslator>();
    if (dialogTexts->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        application.installTranslator(dialogTexts.get());
    return dialogTexts;
}

}  // namespace qva
