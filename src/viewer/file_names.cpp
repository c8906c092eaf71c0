#include "viewer/file_names.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <utility>

#include "archive/name_bytes.h"
#include "viewer/window_texts.h"

namespace qva {

QString ShownText(const std::string& text) { return QString::fromStdString(ShownName(text)); }

std::string WithNamesNotShownExactly(const std::string& status, const std::vector<std::string>& names) {
    std::string escaped;
    for (const std::string& name : names) {
        if (!IsUtf8(name)) escaped += (escaped.empty() ? "" : kPathSeparator) + EscapedName(name);
    }
    if (escaped.empty()) return status;
    const std::string note = kNamesNotShownText + escaped;
    return status == kReadyText ? note : status + kSentenceSeparator + note;
}

std::string FileNameBytes(const QString& name) { return QFile::encodeName(name).toStdString(); }

QString FileNameText(const std::string& bytes) { return QFile::decodeName(QByteArray::fromStdString(bytes)); }

namespace {

// `path` split at its last slash: the folder, without slashes at its end unless it is the root,
// and the name; no folder when there is no slash.
std::pair<std::string, std::string> SplitPath(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {{}, path};
    std::string folder = path.substr(0, slash);
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return {folder.empty() ? "/" : folder, path.substr(slash + 1)};
}

}  // namespace

std::string ChosenFileBytes(const QString& chosen, const std::string& folder, const std::string& name) {
    const std::string proposed = folder.empty() || name.starts_with('/') ? name : folder + "/" + name;
    const auto [proposedFolder, proposedName] = SplitPath(proposed);
    const QFileInfo file(chosen);
    const bool keptFolder = !proposedFolder.empty() && QDir::cleanPath(FileNameText(proposedFolder)) == file.absolutePath();
    const std::string chosenFolder = keptFolder ? proposedFolder : FileNameBytes(file.absolutePath());
    const std::string chosenName = FileNameText(proposedName) == file.fileName() ? proposedName : FileNameBytes(file.fileName());
    return (chosenFolder == "/" ? "" : chosenFolder) + "/" + chosenName;
}

std::string LocalFileBytes(const QUrl& url) {
    return QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()).toStdString();
}

std::vector<std::string> ArgumentBytes(const QStringList& positional, int argc, const char* const argv[]) {
    std::vector<std::string> arguments;
    int next = 1;
    for (const QString& text : positional) {
        int at = next;
        while (at < argc && QFile::decodeName(argv[at]) != text) ++at;
        if (at == argc) {
            arguments.push_back(FileNameBytes(text));
        } else {
            arguments.emplace_back(argv[at]);
            next = at + 1;
        }
    }
    return arguments;
}

}  // namespace qva
