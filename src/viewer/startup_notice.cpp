/*
 * Builds the startup notice by joining fixed labels and whitespace with the two names.
 */
#include "viewer/startup_notice.h"

namespace qva {

std::string StartupNoticeText(std::string_view author, std::string_view thanks) {
    std::string text = "\r\n\r\n\r\n\t\t\t作者\t";
    text += author;
    text += "\r\n\t\t\t感谢\t";
    text += thanks;
    return text;
}

}  // namespace qva
