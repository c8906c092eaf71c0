#include "archive/name_bytes.h"

#include <string>

#include <gtest/gtest.h>

namespace qva {
namespace {

struct TNameCase {
    std::string Bytes;
    bool Utf8;
    std::string Escaped;
};

// UTF-8 names escape to themselves but for the backslash; every other byte becomes \xHH, also
// the first byte of a character that is overlong, a surrogate, past U+10FFFF or cut short.
const TNameCase kNameCases[] = {
    {"walk.qva", true, "walk.qva"},
    {"", true, ""},
    {"\xE8\xA7\x92\xE8\x89\xB2.qva", true, "\xE8\xA7\x92\xE8\x89\xB2.qva"},  // 角色.qva
    {"\xF0\x9F\x98\x80", true, "\xF0\x9F\x98\x80"},                          // U+1F600
    {"a\\b", true, "a\\\\b"},
    {"\xFF\xFE.qva", false, "\\xff\\xfe.qva"},
    {"\xC0\xAF", false, "\\xc0\\xaf"},                 // overlong '/'
    {"\xE0\x80\xAF", false, "\\xe0\\x80\\xaf"},        // overlong, three bytes
    {"\xED\xA0\x80", false, "\\xed\\xa0\\x80"},        // surrogate U+D800
    {"\xF4\x90\x80\x80", false, "\\xf4\\x90\\x80\\x80"},  // U+110000
    {"\xE8\xA7", false, "\\xe8\\xa7"},                 // cut short at the end
    {"\xE8x\xA7\x92", false, "\\xe8x\\xa7\\x92"},
    {"\\x41\xFF", false, "\\\\x41\\xff"},              // a name that looks like an escape
    {std::string("\0\x80", 2), false, std::string("\0\\x80", 5)},
};

TEST(NameBytes, EscapesWhatIsNotUtf8AndGivesTheBytesBack) {
    for (const TNameCase& name : kNameCases) {
        SCOPED_TRACE(name.Escaped);
        EXPECT_EQ(IsUtf8(name.Bytes), name.Utf8);
        EXPECT_EQ(EscapedName(name.Bytes), name.Escaped);
        EXPECT_EQ(UnescapedName(name.Escaped), name.Bytes);
        EXPECT_EQ(ShownName(name.Bytes), name.Utf8 ? name.Bytes : name.Escaped);
    }
}

TEST(NameBytes, EveryByteSurvivesTheEscape) {
    std::string bytes;
    for (int byte = 0; byte < 256; ++byte) bytes += static_cast<char>(byte);
    EXPECT_EQ(UnescapedName(EscapedName(bytes)), bytes);
    EXPECT_TRUE(IsUtf8(EscapedName(bytes)));
}

TEST(NameBytes, RefusesABackslashThatStartsNoEscape) {
    for (const char* text : {"\\", "a\\", "\\n", "\\x", "\\x4", "\\xg0", "\\u0041"}) {
        EXPECT_EQ(UnescapedName(text), std::nullopt) << text;
    }
    EXPECT_EQ(UnescapedName("\\xFF"), "\xFF");
}

}  // namespace
}  // namespace qva
