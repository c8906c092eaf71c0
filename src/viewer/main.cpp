#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QIcon>
#include <QStringList>

#include <string_view>

#include "viewer/application.h"
#include "viewer/form_main.h"

namespace {

// --help, --help-all and --version print their text and end the process before any window exists.
bool AsksOnlyForText(int argc, char* argv[]) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--") return false;
        if (arg == "-h" || arg == "--help" || arg == "--help-all" || arg == "-v" || arg == "--version") return true;
    }
    return false;
}

// Prints the help or version text, or the error about an unknown option, and ends the process;
// otherwise answers the archives named on the command line, in their order.
std::vector<std::string> ArchivesToOpen(const QCoreApplication& application) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Views QVA sprite archives: browse their images and frames, preview a frame over a\n"
        "background colour with a tint, save frames as BMP or TGA files, and stack frames of\n"
        "several archives into layers. Commands sit in the context menus of the lists.\n"
        "qvatool exports the same files from the command line."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("archives"),
                                 QStringLiteral("QVA archives to open, in this order. A file that is not a QVA archive "
                                                "or cannot be read is skipped."),
                                 QStringLiteral("[ARCHIVE...]"));
    parser.process(application);

    std::vector<std::string> archives;
    for (const QString& argument : parser.positionalArguments()) archives.push_back(argument.toStdString());
    return archives;
}

// Every size of the application icon that the program carries.
QIcon ApplicationIcon() {
    QIcon icon;
    for (const QFileInfo& file : QDir(QStringLiteral(":/icons")).entryInfoList(QDir::Files)) icon.addFile(file.filePath());
    return icon;
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication::setApplicationName(QStringLiteral("qvaview"));
    QApplication::setApplicationVersion(QStringLiteral(QVA_VERSION));
    // Those texts need no display: a platform that draws nowhere lets them work on a terminal
    // without a window system.
    if (AsksOnlyForText(argc, argv)) qputenv("QT_QPA_PLATFORM", "minimal");
    QApplication application(argc, argv);
    const std::vector<std::string> archives = ArchivesToOpen(application);
    const auto dialogTexts = qva::SetUpApplication(application);
    QApplication::setDesktopFileName(QStringLiteral(QVA_APP_ID));
    QApplication::setWindowIcon(ApplicationIcon());

    qva::TFormMain formMain;
    formMain.show();
    if (!archives.empty()) formMain.OpenFiles(archives);

    return QApplication::exec();
}
