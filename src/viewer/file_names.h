#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <string>
#include <vector>

// File names are bytes and Qt's texts are Unicode: a name that is not UTF-8 does not survive the
// way through a QString (QFile::decodeName puts U+FFFD in place of its bytes). The window keeps
// names as the core's bytes and makes texts of them only to show them.
namespace qva {

// A text of the core to show: as it is when it is UTF-8, else with its bytes escaped
// ("\xff\xfe.qva"), never with a U+FFFD that would hide which name it is.
QString ShownText(const std::string& text);

// `status` followed by the names among `names` that are not UTF-8, which the window can show
// only escaped; `status` alone when there are none. "Ready" gives way to them.
std::string WithNamesNotShownExactly(const std::string& status, const std::vector<std::string>& names);

// A name that Qt gave (a dialog's or a dropped file) as the bytes of the file, and back.
std::string FileNameBytes(const QString& name);
QString FileNameText(const std::string& bytes);

// The file a file dialog gave, as bytes: the folder and the name it proposed (`folder`, and
// `name`, which may hold a folder of its own) where the user kept them, which their texts in the
// dialog could not hold.
std::string ChosenFileBytes(const QString& chosen, const std::string& folder, const std::string& name);

// A dropped file's name from its URL's own bytes (file:///tmp/%FF%FE.qva), which are still
// those of the file where the URL's text has lost them.
std::string LocalFileBytes(const QUrl& url);

// The positional arguments as the bytes they were given as in `argv`: each is the next argument
// whose text it is.
std::vector<std::string> ArgumentBytes(const QStringList& positional, int argc, const char* const argv[]);

}  // namespace qva
