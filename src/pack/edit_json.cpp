#include "pack/edit_json.h"

#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <unordered_map>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "archive/errors.h"
#include "archive/name_bytes.h"
#include "archive/picture_budget.h"
#include "export/aligned_canvas.h"
#include "archive/formats.h"
#include "export/export_names.h"
#include "imagefile/json_text.h"

namespace qva {

namespace {

using TJson = nlohmann::ordered_json;

// A parsed JSON document takes many times its text's bytes; the text may take this fraction of
// the memory budget.
constexpr std::int64_t kJsonBytesPerTextByte = 16;

// The archive frame an entry names, and where in its file the entry is (for messages).
struct TNamedFrame {
    std::int32_t Image = 0;
    std::int32_t Frame = 0;
};

[[noreturn]] void Fail(const std::string& where, const std::string& text) { throw Error(where + ": " + text); }

std::string ReadJsonText(const std::string& path) {
    const std::unique_ptr<TReadStream> stream = OpenFileStream(path);
    const std::int64_t size = stream->Size();
    if (size > MaxMemoryBytes() / kJsonBytesPerTextByte) {
        Fail(path, "the JSON file is too large to read within the memory budget (--max-memory)");
    }
    std::string text(static_cast<std::size_t>(size), '\0');
    stream->ReadExact(text.data(), text.size());
    return text;
}

TJson ParseJson(const std::string& path) {
    const std::string text = ReadJsonText(path);
    try {
        return TJson::parse(text);
    } catch (const TJson::parse_error& error) {
        Fail(path, "not valid JSON (at byte " + std::to_string(error.byte) + ")");
    } catch (const TJson::out_of_range&) {
        Fail(path, "not valid JSON: it holds a number too large to read");
    }
}

const TJson* Member(const TJson& object, const char* key) {
    if (!object.is_object()) return nullptr;
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

std::int32_t WholeNumber(const TJson& value, const std::string& where, const char* key, std::int64_t least) {
    const std::string what = std::string("\"") + key + "\"";
    std::int64_t number = 0;
    if (value.is_number_unsigned()) {
        const auto unsignedValue = value.get<std::uint64_t>();
        if (unsignedValue > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
            Fail(where, what + " is too large");
        }
        number = static_cast<std::int64_t>(unsignedValue);
    } else if (value.is_number_integer()) {
        number = value.get<std::int64_t>();
    } else if (value.is_number_float()) {
        const double real = value.get<double>();
        if (!(std::abs(real) <= 2147483647.0) || real != std::floor(real)) Fail(where, what + " is not a whole number");
        number = static_cast<std::int64_t>(real);
    } else {
        Fail(where, what + " is not a number");
    }
    if (number < least || number > std::numeric_limits<std::int32_t>::max()) {
        Fail(where, what + " is out of range (" + std::to_string(number) + ")");
    }
    return static_cast<std::int32_t>(number);
}

std::int32_t IntField(const TJson& object, const char* key, const std::string& where,
                      std::int64_t least = std::numeric_limits<std::int32_t>::min()) {
    const TJson* value = Member(object, key);
    if (value == nullptr) Fail(where, std::string("\"") + key + "\" is missing");
    return WholeNumber(*value, where, key, least);
}

const TJson& ObjectField(const TJson& object, const char* key, const std::string& where) {
    const TJson* value = Member(object, key);
    if (value == nullptr || !value->is_object()) Fail(where, std::string("\"") + key + "\" is missing or not an object");
    return *value;
}

std::string StringField(const TJson& object, const char* key, const std::string& where) {
    const TJson* value = Member(object, key);
    if (value == nullptr || !value->is_string()) Fail(where, std::string("\"") + key + "\" is missing or not a text");
    return value->get<std::string>();
}

// A file's name as the exports write it (SetNameMember): the bytes of its escaped form where
// that is there.
std::string NameField(const TJson& object, const char* key, const std::string& where) {
    const std::string bytesKey = NameBytesKey(key);
    if (Member(object, bytesKey.c_str()) == nullptr) return StringField(object, key, where);
    std::optional<std::string> bytes = UnescapedName(StringField(object, bytesKey.c_str(), where));
    if (!bytes) Fail(where, "\"" + bytesKey + "\" holds a backslash that is neither \\\\ nor \\xHH");
    return std::move(*bytes);
}

std::optional<TCanvasPoint> PointField(const TJson& object, const char* key, const std::string& where) {
    if (Member(object, key) == nullptr) return std::nullopt;
    const TJson& point = ObjectField(object, key, where);
    const std::string at = where + ", \"" + key + "\"";
    return TCanvasPoint{IntField(point, "x", at), IntField(point, "y", at)};
}

// A fraction of a size ("pivot"), as the pixel it names.
std::optional<TCanvasPoint> PivotField(const TJson& object, std::int32_t width, std::int32_t height,
                                       const std::string& where) {
    const TJson* pivot = Member(object, "pivot");
    if (pivot == nullptr) pivot = Member(object, "anchor");
    if (pivot == nullptr) return std::nullopt;
    const std::string at = where + ", \"pivot\"";
    const auto fraction = [&](const char* key, std::int32_t size) {
        const TJson* value = Member(*pivot, key);
        if (value == nullptr || !value->is_number()) Fail(at, std::string("\"") + key + "\" is missing or not a number");
        const double pixel = value->get<double>() * size;
        if (!(std::abs(pixel) <= 32767.0)) Fail(at, std::string("\"") + key + "\" is out of range");
        return static_cast<std::int32_t>(std::lround(pixel));
    };
    return TCanvasPoint{fraction("x", width), fraction("y", height)};
}

// A word of `choices` under `key`, or `otherwise` when the key is absent.
template <class T>
T WordField(const TJson& object, const char* key, const std::string& where,
            std::initializer_list<std::pair<const char*, T>> choices, T otherwise) {
    const TJson* value = Member(object, key);
    if (value == nullptr) return otherwise;
    if (value->is_string()) {
        for (const auto& [word, choice] : choices) {
            if (value->get<std::string>() == word) return choice;
        }
    }
    std::string words;
    for (const auto& choice : choices) words += (words.empty() ? "\"" : " or \"") + std::string(choice.first) + "\"";
    Fail(where, std::string("\"") + key + "\" must be " + words);
}

// What the pictures of a JSON show and how their colours are to be taken, where it says.
struct TJsonStyle {
    TCanvasMode Canvas = TCanvasMode::Frame;
    TEncodeStyle Colours;
};

TJsonStyle StyleOf(const TJson& object, const std::string& where, const TEditReading& reading) {
    TJsonStyle style;
    style.Canvas = WordField(object, "canvas", where, {{"frame", TCanvasMode::Frame}, {"image", TCanvasMode::Image}},
                             reading.Canvas);
    style.Colours.Range = WordField(object, "colours", where,
                                    {{"full", TColourRange::Full}, {"stored", TColourRange::Stored}},
                                    reading.Style.Range);
    style.Colours.KeyShownOpaque = WordField(object, "key", where, {{"opaque", true}, {"transparent", false}},
                                             reading.Style.KeyShownOpaque);
    return style;
}

std::string InFolderOf(const std::string& jsonPath, const std::string& name) {
    if (!name.empty() && name.front() == '/') return name;
    return DirectoryPart(jsonPath) + name;
}

// The table of an image that edits may go into: one that exists and whose frames can be walked.
std::shared_ptr<const TFrameTable> EditableTable(const TQvaFile& base, std::int32_t image, const std::string& where) {
    const std::string name = "image " + std::to_string(image);
    if (image < 0 || image >= base.GetImageCount()) {
        Fail(where, name + " does not exist (the archive has " + std::to_string(base.GetImageCount()) + " images)");
    }
    if (base.GetImageOffset(image) == 0) Fail(where, name + " is an empty slot");
    std::shared_ptr<const TFrameTable> table = base.FrameTable(image);
    if (table->RanShort()) Fail(where, name + " is damaged: its frames run past the end of the archive");
    if (FindFormat(table->Format()) == nullptr) {
        Fail(where, name + " has format " + std::to_string(table->Format()) + ", whose frames cannot be stepped over");
    }
    return table;
}

// Gathers the edits, refusing what the base cannot take: images that do not exist or cannot be
// walked, frames that do not exist, a frame named twice.
class TEditCollector {
public:
    TEditCollector(const TQvaFile& base, const TEditReading& reading) : Base_(base), Reading_(reading) {}

    void Add(const TNamedFrame& named, TFrameEdit edit) {
        const std::shared_ptr<const TFrameTable> table = Name(named, edit.Origin);
        TImageEdit& image = Edits_.Images[named.Image];
        if (named.Frame < table->FrameCount()) {
            image.Replaced.emplace(named.Frame, std::move(edit));
        } else {
            Appended_[named.Image].emplace(named.Frame, std::move(edit));
        }
    }

    // A frame the JSON names without a new picture (an export's file not written): it stays as
    // it is, also with --drop-missing.
    void Keep(const TNamedFrame& named, const std::string& where) {
        const std::shared_ptr<const TFrameTable> table = Name(named, where);
        if (named.Frame >= table->FrameCount()) {
            Fail(where, "image " + std::to_string(named.Image) + " has no frame " + std::to_string(named.Frame));
        }
        Edits_.Images[named.Image];
    }

    // A picture the edits keep while they are packed.
    void Hold(const TPicture32& picture) { Edits_.HeldPictureBytes += static_cast<std::int64_t>(picture.Pixels.size()); }

    TEditSet Finish() {
        for (auto& [imageIndex, frames] : Appended_) {
            const std::int32_t count = Base_.FrameTable(imageIndex)->FrameCount();
            std::int32_t next = count;
            for (auto& [frame, edit] : frames) {
                if (frame != next) {
                    Fail(edit.Origin, "image " + std::to_string(imageIndex) + " has " + std::to_string(count) +
                                          " frames; a new frame must follow on as frame " + std::to_string(next) +
                                          ", not " + std::to_string(frame));
                }
                Edits_.Images[imageIndex].Appended.push_back(std::move(edit));
                ++next;
            }
        }
        if (Reading_.DropMissing) {
            for (auto& [imageIndex, image] : Edits_.Images) {
                const std::int32_t count = Base_.FrameTable(imageIndex)->FrameCount();
                for (std::int32_t frame = 0; frame < count; ++frame) {
                    if (Origins_.count({imageIndex, frame}) == 0) image.Dropped.insert(frame);
                }
            }
        }
        return std::move(Edits_);
    }

private:
    // Checks that the frame's image can be edited and that no earlier entry named the frame.
    std::shared_ptr<const TFrameTable> Name(const TNamedFrame& named, const std::string& where) {
        std::shared_ptr<const TFrameTable> table = EditableTable(Base_, named.Image, where);
        const auto key = std::pair(named.Image, named.Frame);
        if (const auto earlier = Origins_.find(key); earlier != Origins_.end()) {
            Fail(where, "frame " + std::to_string(named.Frame) + " of image " + std::to_string(named.Image) +
                            " is named twice (also by " + earlier->second + ")");
        }
        Origins_.emplace(key, where);
        return table;
    }

    const TQvaFile& Base_;
    const TEditReading& Reading_;
    TEditSet Edits_;
    std::map<std::pair<std::int32_t, std::int32_t>, std::string> Origins_;
    std::map<std::int32_t, std::map<std::int32_t, TFrameEdit>> Appended_;
};

// An entry of a JSON list and how messages name it.
struct TEntry {
    const TJson* Json = nullptr;
    std::string Where;
    std::string Name;  // its "filename" or key, when it has one
};

// The entries of "frames": an array in order, or an object whose keys are the names.
std::vector<TEntry> EntriesOf(const TJson& list, const std::string& where) {
    std::vector<TEntry> entries;
    if (list.is_array()) {
        for (std::size_t i = 0; i < list.size(); ++i) {
            const TJson* name = Member(list[i], "filename");
            entries.push_back({&list[i], where + "[" + std::to_string(i) + "]",
                               name != nullptr && name->is_string() ? name->get<std::string>() : std::string()});
        }
    } else if (list.is_object()) {
        for (const auto& [key, value] : list.items()) entries.push_back({&value, where + "[\"" + key + "\"]", key});
    } else {
        Fail(where, "not a list of entries");
    }
    for (const TEntry& entry : entries) {
        if (!entry.Json->is_object()) Fail(entry.Where, "not an object");
    }
    return entries;
}

// Runs `make`, naming `where` in front of the message of anything it throws.
template <class T, class F>
T Naming(const std::string& where, F make) {
    try {
        return make();
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& error) {
        Fail(where, error.what());
    }
}

// Which archive frame each entry of a sheet shows, for entries that do not say (a sheet an
// editor saved): by name when every such entry's name is a frame's sheet name, else by the
// frame tags named "image N", else by order when there are as many entries as frames.
class TFrameMatcher {
public:
    TFrameMatcher(const TQvaFile& base, const TJson& meta) : Base_(base), Meta_(meta) {}

    std::vector<TNamedFrame> Match(const std::vector<const TEntry*>& entries, const std::vector<std::size_t>& positions,
                                   const std::string& where) {
        if (entries.empty()) return {};
        if (auto byName = ByName(entries)) return *byName;
        if (auto byTags = ByTags(positions)) return *byTags;
        std::vector<TNamedFrame> all = AllFrames();
        if (all.size() == entries.size()) return all;
        Fail(where, "the entries do not say which archive frames they show (\"image\" and \"frameIndex\"), their names "
                    "are not the frames' names and their frame tags are not the images'; by their order they would "
                    "be the archive's " + std::to_string(all.size()) + " frames, but there are " +
                    std::to_string(entries.size()));
    }

private:
    std::vector<std::int32_t> EditableImages() const {
        std::vector<std::int32_t> images;
        for (std::int32_t image = 0; image < Base_.GetImageCount(); ++image) {
            if (Base_.GetImageOffset(image) == 0) continue;
            const std::shared_ptr<const TFrameTable> table = Base_.FrameTable(image);
            if (!table->RanShort() && FindFormat(table->Format()) != nullptr) images.push_back(image);
        }
        return images;
    }

    std::vector<TNamedFrame> AllFrames() const {
        std::vector<TNamedFrame> frames;
        for (const std::int32_t image : EditableImages()) {
            for (std::int32_t frame = 0; frame < Base_.FrameTable(image)->FrameCount(); ++frame) {
                frames.push_back({image, frame});
            }
        }
        return frames;
    }

    std::optional<std::vector<TNamedFrame>> ByName(const std::vector<const TEntry*>& entries) const {
        std::unordered_map<std::string, TNamedFrame> names;
        for (const TNamedFrame& frame : AllFrames()) {
            names.emplace(SheetFrameName(Base_.GetImageCount(), frame.Image, Base_.FrameTable(frame.Image)->FrameCount(),
                                         frame.Frame),
                          frame);
        }
        std::vector<TNamedFrame> matched;
        for (const TEntry* entry : entries) {
            const auto found = names.find(entry->Name);
            if (found == names.end()) return std::nullopt;
            matched.push_back(found->second);
        }
        return matched;
    }

    std::optional<std::vector<TNamedFrame>> ByTags(const std::vector<std::size_t>& positions) const {
        const TJson* tags = Member(Meta_, "frameTags");
        if (tags == nullptr || !tags->is_array()) return std::nullopt;
        std::vector<TNamedFrame> matched;
        for (const std::size_t position : positions) {
            std::optional<TNamedFrame> frame;
            for (const TJson& tag : *tags) {
                const TJson* name = Member(tag, "name");
                const TJson* from = Member(tag, "from");
                const TJson* to = Member(tag, "to");
                if (name == nullptr || !name->is_string() || from == nullptr || !from->is_number_unsigned() ||
                    to == nullptr || !to->is_number_unsigned()) {
                    continue;
                }
                const std::string text = name->get<std::string>();
                const auto first = from->get<std::uint64_t>();
                if (position < first || position > to->get<std::uint64_t>()) continue;
                if (text.rfind("image ", 0) != 0 || text.size() > 16 || text.size() == 6 ||
                    text.find_first_not_of("0123456789", 6) != std::string::npos) {
                    continue;
                }
                const std::int64_t image = std::stoll(text.substr(6));
                if (image > std::numeric_limits<std::int32_t>::max() || position - first > 65535) continue;
                frame = TNamedFrame{static_cast<std::int32_t>(image), static_cast<std::int32_t>(position - first)};
                break;
            }
            if (!frame) return std::nullopt;
            matched.push_back(*frame);
        }
        return matched;
    }

    const TQvaFile& Base_;
    const TJson& Meta_;
};

// The PNG a JSON names: beside the JSON, or, as older exports wrote it, as given.
std::string PicturePath(const std::string& jsonPath, const std::string& name) {
    const std::string beside = InFolderOf(jsonPath, name);
    if (beside != name && ::access(beside.c_str(), F_OK) != 0 && ::access(name.c_str(), F_OK) == 0) return name;
    return beside;
}

struct TCell {
    std::int32_t X = 0, Y = 0, Width = 0, Height = 0;
};

TCell CellField(const TJson& object, const char* key, const std::string& where, bool withPosition) {
    const TJson& cell = ObjectField(object, key, where);
    const std::string at = where + ", \"" + key + "\"";
    TCell result;
    if (withPosition) {
        result.X = IntField(cell, "x", at);
        result.Y = IntField(cell, "y", at);
    }
    result.Width = IntField(cell, "w", at, 0);
    result.Height = IntField(cell, "h", at, 0);
    return result;
}

// Reads the entries of one sheet: its PNG, and per entry its cell, the frame it shows and its
// reference point.
class TSheetReader {
public:
    TSheetReader(const TQvaFile& base, const std::string& path, const TJsonStyle& style, TEditCollector& edits)
        : Base_(base), Path_(path), Style_(style), Edits_(edits) {}

    void Read(const TJson& frames, const TJson& meta, const std::string& imageName, const std::string& where) {
        const std::string picturePath = PicturePath(Path_, imageName);
        Sheet_ = Naming<std::shared_ptr<const TPicture32>>(
            where, [&] { return std::make_shared<const TPicture32>(ReadPngFile(picturePath)); });
        Edits_.Hold(*Sheet_);
        const std::vector<TEntry> entries = EntriesOf(frames, where + ", \"frames\"");
        std::vector<const TEntry*> unnamed;
        std::vector<std::size_t> unnamedPositions;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const TEntry& entry = entries[i];
            if (Member(*entry.Json, "row") != nullptr) {
                Fail(entry.Where, "a sheet of composite rows cannot be packed into an archive");
            }
            if (Member(*entry.Json, "image") != nullptr || Member(*entry.Json, "frameIndex") != nullptr) {
                const TNamedFrame named{IntField(*entry.Json, "image", entry.Where, 0),
                                        IntField(*entry.Json, "frameIndex", entry.Where, 0)};
                Edits_.Add(named, EditOf(entry, true));
            } else {
                unnamed.push_back(&entry);
                unnamedPositions.push_back(i);
            }
        }
        const std::vector<TNamedFrame> matched = TFrameMatcher(Base_, meta).Match(unnamed, unnamedPositions, where);
        for (std::size_t i = 0; i < unnamed.size(); ++i) Edits_.Add(matched[i], EditOf(*unnamed[i], false));
    }

private:
    // `ownEntry`: the entry is one this project wrote, whose pivot is its reference point; an
    // editor's pivots (often the cell's centre by default) are not taken for one.
    TFrameEdit EditOf(const TEntry& entry, bool ownEntry) const {
        const TJson& json = *entry.Json;
        const TCell cell = CellField(json, "frame", entry.Where, true);
        const TJson* rotated = Member(json, "rotated");
        if (rotated != nullptr && rotated->is_boolean() && rotated->get<bool>()) {
            Fail(entry.Where, "its cell is rotated on the sheet, which packing does not undo");
        }
        if (!Fits(cell)) {
            Fail(entry.Where, "its cell (" + std::to_string(cell.Width) + " x " + std::to_string(cell.Height) + " at " +
                                  std::to_string(cell.X) + ", " + std::to_string(cell.Y) + ") does not lie on the sheet (" +
                                  std::to_string(Sheet_->Width) + " x " + std::to_string(Sheet_->Height) + ")");
        }
        std::shared_ptr<const TPictureSource> picture = SheetCell(Sheet_, cell.X, cell.Y, cell.Width, cell.Height);
        std::int32_t width = cell.Width;
        std::int32_t height = cell.Height;
        const TJson* trimmed = Member(json, "trimmed");
        if (trimmed != nullptr && trimmed->is_boolean() && trimmed->get<bool>()) {
            const TCell cut = CellField(json, "spriteSourceSize", entry.Where, true);
            const TCell source = CellField(json, "sourceSize", entry.Where, false);
            if (cut.Width != cell.Width || cut.Height != cell.Height) {
                Fail(entry.Where, "\"spriteSourceSize\" is not the size of its cell");
            }
            picture = Naming<std::shared_ptr<const TPictureSource>>(
                entry.Where, [&] { return Untrimmed(picture, cut.X, cut.Y, source.Width, source.Height); });
            width = source.Width;
            height = source.Height;
        }
        TFrameEdit edit;
        edit.Picture = std::move(picture);
        edit.Kind = Style_.Canvas == TCanvasMode::Image ? TPictureKind::Canvas : TPictureKind::Frame;
        edit.Reference = PointField(json, "reference", entry.Where);
        if (!edit.Reference && ownEntry) edit.Reference = PivotField(json, width, height, entry.Where);
        edit.Style = Style_.Colours;
        edit.Origin = entry.Where;
        return edit;
    }

    // A cell without pixels takes no room on the sheet, wherever it is said to lie.
    bool Fits(const TCell& cell) const {
        if (cell.Width == 0 || cell.Height == 0) return true;
        return cell.X >= 0 && cell.Y >= 0 && std::int64_t{cell.X} + cell.Width <= Sheet_->Width &&
               std::int64_t{cell.Y} + cell.Height <= Sheet_->Height;
    }

    const TQvaFile& Base_;
    const std::string& Path_;
    const TJsonStyle& Style_;
    TEditCollector& Edits_;
    std::shared_ptr<const TPicture32> Sheet_;
};

// The description of one archive's files in the JSON of `export --data`: the object itself, or
// of an array of them the one that names the base.
const TJson& DataOfBase(const TJson& json, const TQvaFile& base, const std::string& path) {
    if (json.is_object()) return json;
    const std::string name = FileNamePart(base.FileName());
    const TJson* found = nullptr;
    for (const TJson& archive : json) {
        const TJson* archiveName = Member(archive, "archive");
        const bool named = archiveName != nullptr && archiveName->is_string() && NameField(archive, "archive", path) == name;
        if (json.size() == 1 || named) {
            if (found != nullptr) Fail(path, "more than one of its archives is named " + name);
            found = &archive;
        }
    }
    if (found == nullptr) Fail(path, "none of its archives is named " + name);
    return *found;
}

void ReadDataFiles(const TJson& data, const std::string& path, const TEditReading& reading,
                   TEditCollector& edits) {
    const TJsonStyle style = StyleOf(data, path, reading);
    const TJson* files = Member(data, "files");
    if (files == nullptr || !files->is_array()) Fail(path, "\"files\" is missing or not a list");
    for (std::size_t i = 0; i < files->size(); ++i) {
        const TJson& file = (*files)[i];
        const std::string where = path + ", files[" + std::to_string(i) + "]";
        if (!file.is_object()) Fail(where, "not an object");
        const TNamedFrame named{IntField(file, "image", where, 0), IntField(file, "frame", where, 0)};
        const std::string picturePath = PicturePath(path, NameField(file, "file", where));
        TFrameEdit edit;
        edit.Picture = Naming<std::shared_ptr<const TPictureSource>>(where, [&] { return PngFilePicture(picturePath); });
        edit.Kind = style.Canvas == TCanvasMode::Image ? TPictureKind::Canvas : TPictureKind::Frame;
        edit.Reference = PointField(file, "reference", where);
        edit.Style = style.Colours;
        edit.Origin = where;
        edits.Add(named, std::move(edit));
    }
    const TJson* notWritten = Member(data, "notWritten");
    if (notWritten == nullptr) return;
    if (!notWritten->is_array()) Fail(path, "\"notWritten\" is not a list");
    for (std::size_t i = 0; i < notWritten->size(); ++i) {
        const TJson& file = (*notWritten)[i];
        const std::string where = path + ", notWritten[" + std::to_string(i) + "]";
        edits.Keep({IntField(file, "image", where, 0), IntField(file, "frame", where, 0)}, where);
    }
}

void ReadSheets(const TJson& json, const TQvaFile& base, const std::string& path, const TEditReading& reading,
                TEditCollector& edits) {
    static const TJson kNoMeta = TJson::object();
    const TJson* metaField = Member(json, "meta");
    const TJson& meta = metaField != nullptr && metaField->is_object() ? *metaField : kNoMeta;
    const TJsonStyle style = StyleOf(meta, path + ", \"meta\"", reading);
    TSheetReader reader(base, path, style, edits);
    if (const TJson* textures = Member(json, "textures")) {
        if (!textures->is_array()) Fail(path, "\"textures\" is not a list");
        for (std::size_t i = 0; i < textures->size(); ++i) {
            const TJson& texture = (*textures)[i];
            const std::string where = path + ", textures[" + std::to_string(i) + "]";
            const TJson* frames = Member(texture, "frames");
            if (frames == nullptr) Fail(where, "\"frames\" is missing");
            reader.Read(*frames, meta, NameField(texture, "image", where), where);
        }
        return;
    }
    reader.Read(*Member(json, "frames"), meta, NameField(meta, "image", path + ", \"meta\""), path);
}

}  // namespace

TEditSet ReadEditsFile(const TQvaFile& base, const std::string& path, const TEditReading& reading) {
    const TJson json = ParseJson(path);
    TEditCollector edits(base, reading);
    if (json.is_array() || Member(json, "files") != nullptr) {
        ReadDataFiles(DataOfBase(json, base, path), path, reading, edits);
    } else if (Member(json, "frames") != nullptr || Member(json, "textures") != nullptr) {
        ReadSheets(json, base, path, reading, edits);
    } else {
        Fail(path, "neither the JSON of an export (\"files\") nor of a sprite sheet (\"frames\")");
    }
    return edits.Finish();
}

void AppendPngFile(TEditSet& edits, const TQvaFile& base, std::int32_t image, const std::string& path,
                   const TEncodeStyle& style) {
    EditableTable(base, image, path);
    TFrameEdit edit;
    edit.Picture = PngFilePicture(path);
    edit.Style = style;
    edit.Origin = path;
    edits.Images[image].Appended.push_back(std::move(edit));
}

}  // namespace qva
