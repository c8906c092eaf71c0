#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QIcon>
#include <QSocketNotifier>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "archive/picture_budget.h"
#include "export/memory_budget.h"
#include "export/stop_signals.h"
#include "viewer/application.h"
#include "viewer/file_names.h"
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

// A budget option's value; a value it cannot take ends the process as an unknown option does.
std::int64_t BudgetValue(const QCommandLineParser& parser, const QCommandLineOption& option, std::int64_t fallback) {
    if (!parser.isSet(option)) return fallback;
    const std::string text = parser.value(option).toStdString();
    if (const std::optional<std::int64_t> amount = qva::ParseBudgetAmount(text)) return *amount;
    std::fprintf(stderr, "qvaview: %s for --%s\n", qva::NotABudgetAmount(text).c_str(),
                 option.names().front().toStdString().c_str());
    std::exit(1);
}

// Prints the help or version text, or the error about an unknown option, and ends the process;
// otherwise sets the budgets the options give and answers the files named on the command line,
// in their order, as the bytes given.
std::vector<std::string> FilesToOpen(const QCoreApplication& application, int argc, const char* const argv[]) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Views QVA sprite archives: browse their images and frames, preview a frame over a\n"
        "background colour with a tint, save frames as BMP, TGA or PNG files, as sprite sheets\n"
        "(PNG and JSON) or as WebP or GIF animations, and stack frames of several archives\n"
        "into layers, saved the same ways and as project files. Commands sit in the context\n"
        "menus of the lists.\n"
        "qvatool exports the same files from the command line."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption maxPixels(
        QStringLiteral("max-pixels"),
        QStringLiteral("Refuse pictures of more than N pixels, such as frames whose headers claim far more than their "
                       "files hold (default 256M: 16384 x 16384; K, M or G may follow N)."),
        QStringLiteral("N"));
    const QCommandLineOption maxMemory(
        QStringLiteral("max-memory"),
        QStringLiteral("The bytes a preview may take (default 1G); a larger preview is refused. During an export a "
                       "large preview is put aside, so that it and the export's pictures stay within it together."),
        QStringLiteral("SIZE"));
    parser.addOption(maxPixels);
    parser.addOption(maxMemory);
    parser.addPositionalArgument(QStringLiteral("files"),
                                 QStringLiteral("QVA archives to open, in this order, and a project file (*.qvaproj) "
                                                "whose layers to open. A file that is not a QVA archive or cannot be "
                                                "read is skipped."),
                                 QStringLiteral("[ARCHIVE...] [PROJECT]"));
    parser.process(application);
    qva::SetMaxPicturePixels(BudgetValue(parser, maxPixels, qva::kDefaultMaxPicturePixels));
    qva::SetMaxMemoryBytes(BudgetValue(parser, maxMemory, qva::kDefaultMaxMemoryBytes));

    return qva::ArgumentBytes(parser.positionalArguments(), argc, argv);
}

// SIGINT and SIGTERM close the windows as their close buttons do, the start-up notice and any
// dialog included: an export under way stops, the file being written leaves no temporary file,
// and the program ends.
void CloseOnStopSignals(QApplication& application) {
    int wake[2];
    if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) return;
    qva::CatchStopSignals(wake[1]);
    auto* notifier = new QSocketNotifier(wake[0], QSocketNotifier::Read, &application);
    QObject::connect(notifier, &QSocketNotifier::activated, &application, [fd = wake[0]] {
        char byte = 0;
        while (read(fd, &byte, 1) > 0) {
        }
        QApplication::closeAllWindows();
    });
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
    const std::vector<std::string> files = FilesToOpen(application, argc, argv);
    const auto dialogTexts = qva::SetUpApplication(application);
    QApplication::setDesktopFileName(QStringLiteral(QVA_APP_ID));
    QApplication::setWindowIcon(ApplicationIcon());

    CloseOnStopSignals(application);
    qva::ReturnFreedPicturesAtOnce();
    qva::TFormMain formMain;
    formMain.show();
    if (!files.empty()) formMain.OpenFiles(files);
    // A signal that came while the start-up notice or a message of the opening was up closed
    // them, and maybe the window, which then never closes again: the event loop would not end.
    if (qva::CaughtStopSignal() != 0) {
        formMain.close();
        return 128 + qva::CaughtStopSignal();
    }

    const int code = QApplication::exec();
    const int signal = qva::CaughtStopSignal();
    return signal != 0 ? 128 + signal : code;
}
