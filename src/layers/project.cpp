#include "layers/project.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <limits>

#include <nlohmann/json.hpp>

#include "archive/name_bytes.h"
#include "archive/stream.h"
#include "export/export_names.h"
#include "imagefile/json_text.h"
#include "imagefile/sink.h"

namespace qva {
namespace {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

// The deepest value of a project: /layers/L/entries/R/frames/0.
constexpr int kMaxDepth = 6;

// The root's pointer is the empty string, which would leave the message without a place, so it is
// shown as "/".
[[noreturn]] void Fail(const std::string& place, const std::string& text) {
    throw ProjectFormatError(place.empty() ? "/: " + text : place + ": " + text);
}

std::string TypeName(const Json& value) {
    if (value.is_number_integer()) return "an integer";
    if (value.is_number_float()) {
        // A whole number past 64 bits reaches the tree only as a floating-point value.
        const double number = value.get<double>();
        return std::abs(number) >= 0x1p63 && std::trunc(number) == number ? "a number beyond 64 bits" : "a fraction";
    }
    if (value.is_string()) return "a string";
    if (value.is_boolean()) return "true or false";
    if (value.is_null()) return "null";
    if (value.is_array()) return "an array";
    return "an object";
}

[[noreturn]] void FailType(const std::string& place, const Json& value, const std::string& expected) {
    Fail(place, "expected " + expected + ", found " + TypeName(value));
}

// Call ObjectAt first: on a value that is not an object, find gives end, and the message would
// speak of a missing member instead of a wrong type. The reference points into the parsed tree and
// lasts as long as that does.
const Json& Member(const Json& object, const std::string& place, const char* name) {
    const auto found = object.find(name);
    if (found == object.end()) Fail(place, "the member \"" + std::string(name) + "\" is missing");
    return *found;
}

// Members the format does not know are refused rather than passed over: a misspelt member
// would otherwise lose what it says without a word.
void CheckMembers(const Json& object, const std::string& place, std::initializer_list<std::string_view> known) {
    for (const auto& [name, value] : object.items()) {
        bool isKnown = false;
        for (std::string_view member : known) isKnown = isKnown || name == member;
        if (!isKnown) Fail(place, "unknown member \"" + Excerpt(name) + "\"");
    }
}

const Json& ObjectAt(const Json& value, const std::string& place) {
    if (!value.is_object()) FailType(place, value, "an object");
    return value;
}

const Json& ArrayAt(const Json& value, const std::string& place) {
    if (!value.is_array()) FailType(place, value, "an array");
    return value;
}

// `highest` must not be negative, since it is compared as unsigned below. Whole numbers too large
// even for 64 bits unsigned are parsed as floating point, so they are refused as "a fraction", and
// so is 1.0.
std::int64_t IntegerAt(const Json& value, const std::string& place, std::int64_t lowest, std::int64_t highest) {
    if (!value.is_number_integer()) FailType(place, value, "an integer");
    // Integers beyond 64 bits signed arrive as unsigned; every one of those is out of range.
    if (value.is_number_unsigned() && value.get<std::uint64_t>() > static_cast<std::uint64_t>(highest)) {
        Fail(place, std::to_string(value.get<std::uint64_t>()) + " is not from " + std::to_string(lowest) + " to " +
                        std::to_string(highest));
    }
    // This cannot wrap: an unsigned value that comes this far is at most `highest`, which fits in
    // 64 bits signed.
    const auto number = value.get<std::int64_t>();
    if (number < lowest || number > highest) {
        Fail(place, std::to_string(number) + " is not from " + std::to_string(lowest) + " to " + std::to_string(highest));
    }
    return number;
}

std::string StringAt(const Json& value, const std::string& place) {
    if (!value.is_string()) FailType(place, value, "a string");
    return value.get<std::string>();
}

// A name as SetNameMember writes it: the bytes of its escaped form where that is there.
std::string NameAt(const Json& object, const std::string& place, const char* name) {
    std::string text = StringAt(Member(object, place, name), place + "/" + name);
    const std::string bytesName = NameBytesKey(name);
    const auto bytes = object.find(bytesName);
    if (bytes == object.end()) return text;
    const std::string bytesPlace = place + "/" + bytesName;
    std::optional<std::string> unescaped = UnescapedName(StringAt(*bytes, bytesPlace));
    if (!unescaped) Fail(bytesPlace, "expected bytes escaped as \\\\ and \\xHH");
    return std::move(*unescaped);
}

// An archive's path: a string when it is UTF-8, else an object that keeps its bytes.
std::string ArchivePathAt(const Json& value, const std::string& place) {
    if (value.is_string()) return value.get<std::string>();
    if (!value.is_object()) FailType(place, value, "a string");
    CheckMembers(value, place, {"path", "pathBytes"});
    return NameAt(value, place, "path");
}

OrderedJson ArchivePathJson(const std::string& path) {
    if (IsUtf8(path)) return path;
    OrderedJson object = OrderedJson::object();
    SetNameMember(object, "path", path);
    return object;
}

// "#RRGGBB", red first as on the web, to a colour value with red in the low byte.
std::uint32_t ColourAt(const Json& value, const std::string& place) {
    const std::string text = StringAt(value, place);
    std::uint32_t web = 0;
    const char* end = text.data() + text.size();
    // Seven characters with the "#" leave exactly six digits, and from_chars must use them all:
    // "#12G456" stops at the G and is refused.
    if (text.size() == 7 && text[0] == '#') {
        const auto [stop, error] = std::from_chars(text.data() + 1, end, web, 16);
        if (error == std::errc() && stop == end) {
            // Red and blue change places and green stays: "#FF8000" is read as 0xFF8000 and
            // returned as 0x0080FF.
            return ((web >> 16) & 0xFF) | (web & 0xFF00) | ((web & 0xFF) << 16);
        }
    }
    Fail(place, "expected a colour \"#RRGGBB\"");
}

// The inverse of ColourAt: 0x0080FF gives "#FF8000". Bits above the low 24 are dropped, so the
// text is seven characters and its terminator just fills the buffer.
std::string ColourText(std::uint32_t colour) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
    return text;
}

TProjectRun ReadRun(const Json& value, const std::string& place, std::size_t archiveCount) {
    ObjectAt(value, place);
    CheckMembers(value, place, {"archive", "image", "frames"});
    TProjectRun run;
    const Json& archive = Member(value, place, "archive");
    // Null leaves run.Archive unset, but the member itself must be there.
    if (!archive.is_null()) {
        // Without archives the highest index would be -1, and the message would be the puzzling "0
        // is not from 0 to -1".
        if (archiveCount == 0) Fail(place + "/archive", "the project names no archives");
        run.Archive = static_cast<std::size_t>(
            IntegerAt(archive, place + "/archive", 0, static_cast<std::int64_t>(archiveCount) - 1));
    }
    run.Image = static_cast<std::int32_t>(
        IntegerAt(Member(value, place, "image"), place + "/image", 0, std::numeric_limits<std::int32_t>::max()));
    const std::string framesPlace = place + "/frames";
    const Json& frames = ArrayAt(Member(value, place, "frames"), framesPlace);
    if (frames.size() != 2) Fail(framesPlace, "expected [first, last]");
    run.First = static_cast<std::int32_t>(IntegerAt(frames[0], framesPlace + "/0", -1, kMaxProjectFrame));
    run.Last = static_cast<std::int32_t>(IntegerAt(frames[1], framesPlace + "/1", -1, kMaxProjectFrame));
    // Both ends are at least -1 by now, so a negative one is -1 and the other must match it: [-1,
    // 3] and [2, -1] are refused here.
    if ((run.First < 0 || run.Last < 0) && run.First != run.Last) {
        Fail(framesPlace, "a placeholder is [-1, -1]");
    }
    // This keeps Count() at 1 or more. A run of [5, 3] would count as -1 and lower the totals that
    // ReadLayer holds to the budget.
    if (run.Last < run.First) Fail(framesPlace, "the last frame comes before the first");
    return run;
}

TProjectLayer ReadLayer(const Json& value, std::size_t index, std::size_t archiveCount, std::int64_t& entries) {
    const std::string place = LayerPointer(index);
    ObjectAt(value, place);
    CheckMembers(value, place, {"name", "nameBytes", "tint", "selected", "entries"});
    TProjectLayer layer;
    layer.Name = NameAt(value, place, "name");
    if (value.contains("tint")) layer.Tint = ColourAt(value["tint"], place + "/tint");
    if (value.contains("selected")) {
        const Json& selected = value["selected"];
        if (!selected.is_boolean()) FailType(place + "/selected", selected, "true or false");
        layer.Selected = selected.get<bool>();
    }
    const Json& runs = ArrayAt(Member(value, place, "entries"), place + "/entries");
    layer.Runs.reserve(runs.size());
    std::int64_t layerEntries = 0;
    for (std::size_t r = 0; r < runs.size(); ++r) {
        const std::string runPlace = RunPointer(index, r);
        const TProjectRun& run = layer.Runs.emplace_back(ReadRun(runs[r], runPlace, archiveCount));
        layerEntries += run.Count();
        entries += run.Count();
        if (layerEntries > std::numeric_limits<std::int32_t>::max()) {
            Fail(runPlace, "the layer has more than 2147483647 entries");
        }
        if (entries > kMaxProjectEntries) {
            Fail(runPlace, "the layers have more than " + std::to_string(kMaxProjectEntries) + " entries in all");
        }
    }
    return layer;
}

TProject ReadProject(const Json& root) {
    ObjectAt(root, "");
    CheckMembers(root, "", {"format", "version", "archives", "layers"});
    const Json& format = Member(root, "", "format");
    if (!format.is_string() || format.get<std::string>() != kProjectFormatName) {
        Fail("/format", "expected \"" + std::string(kProjectFormatName) + "\": this is not a project file");
    }
    const Json& version = Member(root, "", "version");
    if (!version.is_number_integer()) FailType("/version", version, "an integer");
    if (version != kProjectVersion) {
        Fail("/version", "version " + version.dump() + " is not known; this program reads version " +
                             std::to_string(kProjectVersion));
    }
    TProject project;
    const Json& archives = ArrayAt(Member(root, "", "archives"), "/archives");
    if (archives.size() > kMaxProjectArchives) {
        Fail("/archives", "more than " + std::to_string(kMaxProjectArchives) + " archives");
    }
    for (std::size_t a = 0; a < archives.size(); ++a) {
        std::string path = ArchivePathAt(archives[a], ArchivePointer(a));
        if (path.empty()) Fail(ArchivePointer(a), "the path is empty");
        if (path.find('\0') != std::string::npos) Fail(ArchivePointer(a), "the path holds a zero character");
        project.Archives.push_back(std::move(path));
    }
    const Json& layers = ArrayAt(Member(root, "", "layers"), "/layers");
    project.Layers.reserve(layers.size());
    std::int64_t entries = 0;
    for (std::size_t l = 0; l < layers.size(); ++l) {
        project.Layers.push_back(ReadLayer(layers[l], l, project.Archives.size(), entries));
    }
    return project;
}

// Counts a project's values and the depth they lie at as the text is read, before any tree is
// built: the budgets are checked with nothing of the file in memory but the text. (nlohmann's
// per-value callback would do the same but goes over an object's parent for every object it
// closes, which takes minutes for a million small objects.)
class TBudgetCheck : public nlohmann::json_sax<Json> {
public:
    bool null() override { return Value(); }
    bool boolean(bool) override { return Value(); }
    bool number_integer(number_integer_t) override { return Value(); }
    bool number_unsigned(number_unsigned_t) override { return Value(); }
    bool number_float(number_float_t, const string_t&) override { return Value(); }
    bool string(string_t&) override { return Value(); }
    bool binary(binary_t&) override { return Value(); }
    bool start_object(std::size_t) override { return Open(); }
    bool key(string_t&) override { return true; }
    bool end_object() override { return Close(); }
    bool start_array(std::size_t) override { return Open(); }
    bool end_array() override { return Close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) override { throw error; }

private:
    bool Value() {
        if (Depth_ > kMaxDepth) Fail("", "values nested deeper than a project's");
        if (++Values_ > kMaxProjectValues) Fail("", "more than " + std::to_string(kMaxProjectValues) + " values");
        return true;
    }
    bool Open() {
        Value();
        ++Depth_;
        return true;
    }
    bool Close() {
        --Depth_;
        return true;
    }

    int Depth_ = 0;
    std::size_t Values_ = 0;
};

// nlohmann's texts read "[json.exception.parse_error.101] parse error at line 1, column 10:
// syntax error ...; last read: '...'" or "[json.exception.out_of_range.406] number overflow
// parsing '1e400'"; the bracket is for programmers and the bytes last read may be anything the
// file holds.
std::string SyntaxErrorText(const Json::exception& error) {
    std::string text = error.what();
    const std::size_t bracket = text.find("] ");
    if (bracket != std::string::npos) text.erase(0, bracket + 2);
    constexpr std::string_view kParseError = "parse error ";
    if (text.starts_with(kParseError)) text.erase(0, kParseError.size());
    const std::size_t lastRead = text.find("; last read:");
    if (lastRead != std::string::npos) text.erase(lastRead);
    // "number overflow parsing '...'" quotes the number, which may be a million digits long.
    const std::size_t open = text.find('\'');
    const std::size_t close = text.rfind('\'');
    if (open != std::string::npos && close > open) {
        text = text.substr(0, open + 1) + Excerpt(std::string_view(text).substr(open + 1, close - open - 1)) + text.substr(close);
    }
    return "not JSON: " + text;
}

}  // namespace

bool IsProjectFileName(const std::string& path) { return ProjectFileFor(path) == path; }

std::string ProjectFileFor(const std::string& chosen) { return WithExtension(chosen, kProjectExtension + 1); }

std::string LayerPointer(std::size_t layer) { return "/layers/" + std::to_string(layer); }

std::string RunPointer(std::size_t layer, std::size_t run) {
    return LayerPointer(layer) + "/entries/" + std::to_string(run);
}

std::string ArchivePointer(std::size_t archive) { return "/archives/" + std::to_string(archive); }

TProject ParseProject(std::string_view text) {
    Json root;
    try {
        // The budgets are checked on a first reading, before a tree is built.
        TBudgetCheck budgets;
        Json::sax_parse(text, &budgets);
        root = Json::parse(text);
    } catch (const Json::exception& error) {
        throw ProjectFormatError(SyntaxErrorText(error));
    }
    return ReadProject(root);
}

std::string FormatProject(const TProject& project) {
    OrderedJson archives = OrderedJson::array();
    for (const std::string& path : project.Archives) archives.push_back(ArchivePathJson(path));
    OrderedJson layers = OrderedJson::array();
    for (const TProjectLayer& layer : project.Layers) {
        OrderedJson runs = OrderedJson::array();
        for (const TProjectRun& run : layer.Runs) {
            OrderedJson entry;
            entry["archive"] = run.Archive ? OrderedJson(*run.Archive) : OrderedJson(nullptr);
            entry["image"] = run.Image;
            entry["frames"] = {run.First, run.Last};
            runs.push_back(std::move(entry));
        }
        OrderedJson item = OrderedJson::object();
        SetNameMember(item, "name", layer.Name);
        item["tint"] = ColourText(layer.Tint);
        item["selected"] = layer.Selected;
        item["entries"] = std::move(runs);
        layers.push_back(std::move(item));
    }
    OrderedJson root;
    root["format"] = kProjectFormatName;
    root["version"] = kProjectVersion;
    root["archives"] = std::move(archives);
    root["layers"] = std::move(layers);
    // Names that are not UTF-8 are kept as their escaped forms beside; their own members show
    // them with U+FFFD.
    return root.dump(1, '\t', false, OrderedJson::error_handler_t::replace) + "\n";
}

TProject ReadProjectFile(const std::string& path) {
    // A pipe or a device would block the open or never end; a folder has no text.
    std::error_code statusError;
    const std::filesystem::file_status status = std::filesystem::status(path, statusError);
    // status follows links, so a link to a regular file is accepted. A path that does not exist
    // passes this test and is left to OpenFileStream to report.
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
        throw ProjectFormatError("\"" + path + "\" is not a project file: it is not a regular file");
    }
    const std::unique_ptr<TReadStream> stream = OpenFileStream(path);
    const std::int64_t size = stream->Size();
    // The size is checked before the text is allocated, so a huge file costs no memory.
    if (size > kMaxProjectFileBytes) {
        throw ProjectFormatError("\"" + path + "\" is not a project file: it is larger than " +
                                 std::to_string(kMaxProjectFileBytes >> 20) + " MiB");
    }
    std::string text(static_cast<std::size_t>(size), '\0');
    stream->ReadExact(text.data(), text.size());
    try {
        return ParseProject(text);
    } catch (const ProjectFormatError& error) {
        // The file's name goes in front of the place: "\"a.qvaproj\" is not a valid project file:
        // /layers/0/tint: ...".
        throw ProjectFormatError("\"" + path + "\" is not a valid project file: " + error.what());
    }
}

void WriteProjectFile(const std::string& path, const TProject& project) {
    const std::string text = FormatProject(project);
    try {
        AtomicFileSink sink(path);
        sink.Write(text.data(), text.size());
        sink.Commit();
    } catch (const StreamWriteError& error) {
        throw FileWriteError(path, error);
    }
}

}  // namespace qva
