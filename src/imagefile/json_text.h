#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "imagefile/sink.h"

namespace qva {

// The JSON files and listings the tools write: keys in the order they were set, one space of
// indent, a line end at the end. Texts that are not UTF-8 have such bytes replaced by U+FFFD
// rather than being refused; names that must survive are written with SetNameMember.
std::string JsonText(const nlohmann::ordered_json& json);

// A file's name, which may be any bytes, as member `key`: as it is when it is UTF-8 (the same
// bytes as any other text), and otherwise shown with U+FFFD in `key` and kept exactly, as its
// escaped form (archive/name_bytes.h), in a second member `key` + "Bytes". A reader takes the
// second where it is there: {"archive": "\uFFFD\uFFFD.qva", "archiveBytes": "\\xff\\xfe.qva"}.
void SetNameMember(nlohmann::ordered_json& object, const std::string& key, const std::string& name);
std::string NameBytesKey(std::string_view key);

// Writes JSON in JsonText's layout a piece at a time into a sink, so that a listing of any
// length holds only the piece being written. Objects and arrays are opened and closed around
// their members; a value given whole is a small tree.
class TJsonStream {
public:
    explicit TJsonStream(OutputSink& sink) : Sink_(sink) {}

    void BeginObject();
    void BeginArray();
    // An array on one line, its values (small ones, given whole) separated by ", ".
    void BeginLineArray();
    // Closes the innermost open object or array.
    void End();
    // The next member's name, inside an object; its value follows.
    void Key(std::string_view name);
    void Value(const nlohmann::ordered_json& value);
    void Value(std::int64_t number);
    void Member(std::string_view name, const nlohmann::ordered_json& value) {
        Key(name);
        Value(value);
    }
    void Member(std::string_view name, std::int64_t number) {
        Key(name);
        Value(number);
    }
    // A name as SetNameMember writes it.
    void NameMember(std::string_view name, std::string_view bytes);
    // The line end after the outermost value, once everything is closed.
    void Finish();

private:
    struct TLevel {
        char Close;
        bool Any;
        bool OneLine;
    };

    void Open(std::string_view open, char close, bool oneLine);
    void BeforeValue();
    void NextLine();
    void Put(std::string_view text) { Sink_.Write(text.data(), text.size()); }

    OutputSink& Sink_;
    std::vector<TLevel> Levels_;
    bool AfterKey_ = false;
};

}  // namespace qva
