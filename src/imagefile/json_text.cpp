#include "imagefile/json_text.h"

#include <charconv>

#include "archive/name_bytes.h"

namespace qva {

namespace {

std::string Dumped(const nlohmann::ordered_json& json) {
    return json.dump(1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// Names made of printable ASCII other than quote and backslash (all of the tools' own) need no
// escaping; listings write millions of them.
bool NeedsNoEscape(std::string_view text) {
    for (const char c : text) {
        if (c < 0x20 || c > 0x7E || c == '"' || c == '\\') return false;
    }
    return true;
}

}  // namespace

std::string JsonText(const nlohmann::ordered_json& json) { return Dumped(json) + "\n"; }

std::string NameBytesKey(std::string_view key) { return std::string(key) + "Bytes"; }

void SetNameMember(nlohmann::ordered_json& object, const std::string& key, const std::string& name) {
    object[key] = name;
    if (!IsUtf8(name)) object[NameBytesKey(key)] = EscapedName(name);
}

void TJsonStream::BeginObject() { Open("{", '}', false); }

void TJsonStream::BeginArray() { Open("[", ']', false); }

void TJsonStream::BeginLineArray() { Open("[", ']', true); }

void TJsonStream::End() {
    const TLevel level = Levels_.back();
    Levels_.pop_back();
    if (level.Any && !level.OneLine) NextLine();
    Put(std::string_view(&level.Close, 1));
}

void TJsonStream::Key(std::string_view name) {
    Put(Levels_.back().Any ? "," : "");
    Levels_.back().Any = true;
    NextLine();
    if (NeedsNoEscape(name)) {
        Put("\"");
        Put(name);
        Put("\": ");
    } else {
        Put(Dumped(nlohmann::ordered_json(name)));
        Put(": ");
    }
    AfterKey_ = true;
}

void TJsonStream::Value(const nlohmann::ordered_json& value) {
    BeforeValue();
    std::string text = Dumped(value);
    const std::string indent(Levels_.size(), ' ');
    for (std::string::size_type at = 0; (at = text.find('\n', at)) != std::string::npos; at += 1 + indent.size()) {
        text.insert(at + 1, indent);
    }
    Put(text);
}

void TJsonStream::Value(std::int64_t number) {
    BeforeValue();
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    Put(std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

void TJsonStream::NameMember(std::string_view name, std::string_view bytes) {
    Member(name, nlohmann::ordered_json(bytes));
    if (!IsUtf8(bytes)) Member(NameBytesKey(name), nlohmann::ordered_json(EscapedName(bytes)));
}

void TJsonStream::Finish() { Put("\n"); }

void TJsonStream::Open(std::string_view open, char close, bool oneLine) {
    BeforeValue();
    Put(open);
    Levels_.push_back({close, false, oneLine});
}

// Inside an array each value starts a line of its own; after a key it follows on the key's line.
void TJsonStream::BeforeValue() {
    if (AfterKey_) {
        AfterKey_ = false;
        return;
    }
    if (Levels_.empty()) return;
    TLevel& level = Levels_.back();
    const bool first = !level.Any;
    level.Any = true;
    if (level.OneLine) {
        Put(first ? "" : ", ");
        return;
    }
    Put(first ? "" : ",");
    NextLine();
}

void TJsonStream::NextLine() {
    Put("\n");
    Put(std::string(Levels_.size(), ' '));
}

}  // namespace qva
