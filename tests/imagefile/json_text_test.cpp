// The JSON stream writes what JsonText writes of the same tree, a piece at a time.
#include <gtest/gtest.h>

#include <string>

#include "imagefile/json_text.h"

namespace {

using TJson = nlohmann::ordered_json;

std::string Text(const qva::VectorSink& sink) { return {sink.Bytes().begin(), sink.Bytes().end()}; }

// Writes `value` through the stream's BeginObject/BeginArray/Key/End, down to numbers and
// whole leaves, as a listing does.
void Stream(qva::TJsonStream& json, const TJson& value) {
    if (value.is_object()) {
        json.BeginObject();
        for (const auto& [key, member] : value.items()) {
            json.Key(key);
            Stream(json, member);
        }
        json.End();
    } else if (value.is_array()) {
        json.BeginArray();
        for (const TJson& element : value) Stream(json, element);
        json.End();
    } else if (value.is_number_integer()) {
        json.Value(value.get<std::int64_t>());
    } else {
        json.Value(value);
    }
}

TEST(JsonStream, WritesTheLayoutOfJsonText) {
    const TJson cases[] = {
        TJson::object(),
        TJson::array(),
        TJson(-7),
        TJson{{"a", 1}, {"empty", TJson::array()}, {"none", TJson::object()}, {"b", {{"c", "d\n\"e\""}}}},
        TJson::array({TJson::array({1, 2}), TJson::object(), TJson{{"x", TJson::array({TJson{{"y", true}}})}}}),
        TJson{{"quoted \"key\"\t", {1.5, nullptr, "\xC3\xA9"}}, {"bad", "\xFF"}},
    };
    for (const TJson& value : cases) {
        qva::VectorSink pieces;
        qva::TJsonStream streamed(pieces);
        Stream(streamed, value);
        streamed.Finish();
        EXPECT_EQ(Text(pieces), qva::JsonText(value)) << value.dump();

        // A subtree given whole is indented where it stands.
        qva::VectorSink whole;
        qva::TJsonStream wrapped(whole);
        wrapped.BeginArray();
        wrapped.Value(value);
        wrapped.End();
        wrapped.Finish();
        EXPECT_EQ(Text(whole), qva::JsonText(TJson::array({value}))) << value.dump();
    }
}

}  // namespace
