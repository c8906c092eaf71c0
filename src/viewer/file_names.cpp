#include "viewer/file_names.h"

#include <QFile>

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
