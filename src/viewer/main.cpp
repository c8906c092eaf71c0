#include <QApplication>
#include <QLibraryInfo>
#include <QStringList>
#include <QTranslator>

#include "viewer/form_main.h"
#include "viewer/window_texts.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationDisplayName(QString::fromUtf8(qva::kWindowCaption));
    QApplication::setApplicationName(QStringLiteral("qvaview"));

    // The window speaks Chinese; the standard dialogs (files, colours, buttons) should too.
    QTranslator dialogTexts;
    if (dialogTexts.load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&dialogTexts);

    qva::TFormMain formMain;
    formMain.show();

    std::vector<std::string> archives;
    const QStringList arguments = QApplication::arguments();
    for (qsizetype i = 1; i < arguments.size(); ++i) archives.push_back(arguments[i].toStdString());
    if (!archives.empty()) formMain.OpenFiles(archives);

    return QApplication::exec();
}
