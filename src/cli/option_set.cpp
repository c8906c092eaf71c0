#include "cli/option_set.h"

#include <CLI/App.hpp>

#include "cli/cli_error.h"
#include "cli/option_values.h"
#include "export/usable_cpus.h"

namespace qva::cli {

TOptionSet::TOptionSet(CLI::App& command) : App_(command) {}

// The default shown in the help is the value type holds at this moment, so the caller sets it
// beforehand. The allowed types are copied into a vector because the array behind an
// initializer_list may end with the call, long before the conversion runs.
void TOptionSet::Format(TImageFileType& type, std::initializer_list<TImageFileType> allowed) {
    const std::vector<TImageFileType> types(allowed);
    Value("-f,--format", "FORMAT", "file type: " + FormatNames(types) + " (default " + std::string(FileExtension(type)) + ")",
          [&type, types](std::string_view text) { type = ParseFormat(text, types); });
}

void TOptionSet::Images(TIndexList& images) {
    // A default-constructed list holds no range and would select nothing, so "all" is set here.
    images = TIndexList::All();
    Value("-i,--images", "LIST", "images such as 0,3,5-9, 3- (3 to the last), -5 (0 to 5) or all (the default)",
          [&images](std::string_view text) { images = TIndexList::Parse(text); });
}

void TOptionSet::Frames(std::optional<TIndexList>& frames, const TIndexList& images) {
    Value("-F,--frames", "LIST", "only these frames of the one image given by --images",
          [&frames](std::string_view text) { frames = TIndexList::Parse(text); });
    // images must be the object that was given to Images. The default "all" is not a single index,
    // so --frames without --images is refused as well.
    Check([&frames, &images] {
        if (frames && !images.IsSingle()) throw UsageError("--frames needs --images with exactly one image");
    });
}

// Leaves the variable alone unless the option is given. The default named in the help is therefore
// the caller's initial value and must be kept equal to it; Tint, Canvas, PngLevel and
// FramesPerSecond work the same way.
void TOptionSet::Background(std::uint32_t& background) {
    Value("--background", "RRGGBB", "the colour bmp files are drawn over (default FFFFFF, white; # allowed)",
          [&background](std::string_view text) { background = ParseWebColor(text); });
}

void TOptionSet::Tint(std::uint32_t& tint) {
    Value("--tint", "RRGGBB", "the colour bmp files are tinted with (default FFFFFF, none)",
          [&tint](std::string_view text) { tint = ParseWebColor(text); });
}

void TOptionSet::Layers(std::vector<TLayerArgument>& layers) {
    // Every use appends one layer, so the order on the command line becomes the order of the
    // stack.
    Values("--layer", "LAYER",
           "ARCHIVE:IMAGES[:FRAMES][@RRGGBB], repeated: a layer of every frame of "
           "IMAGES, or of FRAMES of its one image, tinted RRGGBB; the first at the bottom",
           [&layers](std::string_view text) { layers.push_back(ParseLayerArgument(text)); });
}

void TOptionSet::Project(std::string& path) {
    Value("--project", "FILE",
          "the layers of a project file (.qvaproj) that it marks selected, as the window opens them; "
          "instead of --layer",
          [&path](std::string_view text) {
              if (text.empty()) throw UsageError("the project file name is empty");
              path = std::string(text);
          });
}

void TOptionSet::Canvas(TCanvasMode& canvas) {
    Value("--canvas", "CANVAS",
          "frame: each frame's own rectangle (the default); image: every frame of an image on one canvas, "
          "the union of its frames, with the reference point on the same pixel in each",
          [&canvas](std::string_view text) {
              canvas = ParseChoice<TCanvasMode>(text, {{"frame", TCanvasMode::Frame}, {"image", TCanvasMode::Image}});
          });
}

void TOptionSet::StoredColours(TColourRange& range) {
    App_.add_flag_callback(
        "--stored-colours", [&range] { range = TColourRange::Stored; },
        "channels as stored and the colour key opaque, as tga has them (a full 4-bit channel 240), not widened "
        "to the full range (255) with the key transparent");
}

void TOptionSet::PngLevel(TPngCompression& compression) {
    Value("--png-level", "LEVEL",
          "how hard PNG files are compressed: fast (the default: the fastest; deflate level 5, or 2 above "
          "256 x 256 pixels, with the None and Up row filters), default (level 7, each row's filter chosen of "
          "all five: files as small as libpng's default settings give or smaller) or small (level 9, three ways "
          "of choosing filters tried: the smallest files, slowly)",
          [&compression](std::string_view text) {
              compression = ParseChoice<TPngCompression>(
                  text, {{"fast", TPngCompression::Fast}, {"default", TPngCompression::Default}, {"small", TPngCompression::Small}});
          });
}

void TOptionSet::FramesPerSecond(std::int32_t& fps, std::string_view limits) {
    Value("--fps", "N", "frames a second, 1 to 100 (default 10)" + std::string(limits),
          [&fps](std::string_view text) { fps = ParseNumber(text, 1, 100); });
}

void TOptionSet::Json(bool& json) { Flag("--json", "JSON for scripts: every image with its frames", json); }

void TOptionSet::Jobs(unsigned& jobs) {
    // The default is stored at once, so a run without --jobs uses the number of CPUs found here.
    jobs = UsableCpuCount();
    Value("-j,--jobs", "N", "parallel workers (default: as many as the CPUs this process may use)",
          [&jobs](std::string_view text) { jobs = ParseJobs(text); });
}

void TOptionSet::Budgets(TBudgets& budgets) {
    budgets = {kDefaultMaxPicturePixels, kDefaultMaxMemoryBytes, kDefaultMaxOutputBytes};
    Value("--max-pixels", "N",
          "refuse pictures of more than N pixels, such as frames whose headers claim far more than "
          "their files hold (default 256M: 16384 x 16384)",
          [&budgets](std::string_view text) { budgets.MaxPixels = ParseAmount(text); });
    Value("--max-memory", "SIZE",
          "the bytes the pictures of all workers may take at once, whatever --jobs says; a picture "
          "larger than that is drawn alone (default 1G)",
          [&budgets](std::string_view text) { budgets.MaxMemory = ParseAmount(text); });
    Value("--max-output", "SIZE", "the bytes all the files written may take in all; a file that would pass it is "
          "not written, and nor is any after it (default 8G)",
          [&budgets](std::string_view text) { budgets.MaxOutput = ParseAmount(text); });
}

void TOptionSet::Quiet(bool& quiet) { Flag("-q,--quiet", "no progress bar", quiet); }

void TOptionSet::Archive(std::string& path) {
    // Bound straight to the caller's string, with no conversion. AddArgument is called apart
    // because the usage line is built from Arguments_ and not by CLI11.
    App_.add_option("ARCHIVE", path)->required();
    AddArgument("ARCHIVE", "a QVA archive");
}

void TOptionSet::Archives(std::vector<std::string>& paths) {
    App_.add_option("ARCHIVE", paths)->required();
    AddArgument("ARCHIVE...", "one or more QVA archives");
}

void TOptionSet::ArchivesAndPrefix(std::vector<std::string>& paths, std::string& prefix) {
    // One list, split here: a list argument before a single one would take every word.
    std::vector<std::string>& words = Lists_.emplace_back();
    App_.add_option("ARCHIVE", words)->required();
    AddArgument("ARCHIVE...", "one or more QVA archives");
    AddArgument("PREFIX", "the start of the file names; ending in / a folder, which "
                          "gets each archive's files under the archive's name");
    // The words a.qva, b.qva and out/ become two archives and the prefix out/; a single word is
    // refused, as it cannot be both. The empty name keeps an option name out of the message.
    AddConversion("", [&words, &paths, &prefix] {
        if (words.size() < 2) throw UsageError("an archive and a file-name prefix are needed");
        paths.assign(words.begin(), words.end() - 1);
        prefix = words.back();
    });
    Check([&prefix] {
        if (prefix.empty()) throw UsageError("the file-name prefix is empty");
    });
}

void TOptionSet::Prefix(std::string& prefix) {
    App_.add_option("PREFIX", prefix)->required();
    AddArgument("PREFIX", "the start of the file names; ending in / a folder, which "
                          "gets the files under the first archive's name");
    // required() asks only that a word is there, and that word may be empty, so the content is
    // tested separately.
    Check([&prefix] {
        if (prefix.empty()) throw UsageError("the file-name prefix is empty");
    });
}

void TOptionSet::Words(std::vector<std::string>& words, const std::string& usage, const std::string& help) {
    App_.add_option("WORDS", words)->required();
    AddArgument(usage, help);
}

void TOptionSet::Flag(const std::string& names, const std::string& help, bool& value) {
    App_.add_flag(names, value, help);
}

void TOptionSet::Value(const std::string& names, const std::string& valueName, const std::string& help,
                       std::function<void(std::string_view)> apply) {
    // The parser and the queued conversion both keep a reference to this string, so Texts_ has to
    // be a container whose elements stay in place as it grows. The same goes for Lists_.
    std::string& text = Texts_.emplace_back();
    CLI::Option* option = App_.add_option(names, text, help);
    // With -j 2 -j 4 only "4" is kept and converted, so a later use overrides an earlier one.
    option->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    // CLI11 takes a name without dashes as positional. Such a value is made required and listed in
    // the usage line, while an option only gets valueName as the label of its value.
    if (option->nonpositional()) {
        option->option_text(valueName);
    } else {
        option->required();
        AddArgument(valueName, help);
    }
    AddConversion(option->get_name(), [option, &text, apply = std::move(apply)] {
        // An option that was not given leaves the caller's default alone. One given with empty
        // text still reaches apply, which decides whether to accept it.
        if (option->count() > 0) apply(text);
    });
}

void TOptionSet::Values(const std::string& names, const std::string& valueName, const std::string& help,
                        std::function<void(std::string_view)> apply) {
    std::vector<std::string>& texts = Lists_.emplace_back();
    CLI::Option* option = App_.add_option(names, texts, help);
    // Without allow_extra_args(false) an option bound to a vector would also take the words after
    // its value, such as the PREFIX that follows a --layer.
    option->option_text(valueName)->allow_extra_args(false);
    AddConversion(option->get_name(), [&texts, apply = std::move(apply)] {
        for (const std::string& text : texts) apply(text);
    });
}

void TOptionSet::Check(std::function<void()> check) { Checks_.push_back(std::move(check)); }

// The first failure ends the run of functions, so no check sees values that are only partly
// converted. Meant to be called once: a second call would append the values of repeated options
// again.
void TOptionSet::Finish() {
    for (const auto& convert : Conversions_) convert();
    for (const auto& check : Checks_) check();
}

// Joins the names in the order of declaration, for example "ARCHIVE... PREFIX".
std::string TOptionSet::UsageArguments() const {
    std::string usage;
    for (const auto& [name, help] : Arguments_) {
        if (!usage.empty()) usage += ' ';
        usage += name;
    }
    return usage;
}

void TOptionSet::AddArgument(std::string usage, std::string help) { Arguments_.emplace_back(std::move(usage), std::move(help)); }

// Puts the option's name in front of the converter's text, so the converters need not know which
// option they serve. Any TCliError becomes a usage error here, while other exceptions pass through
// unchanged. Checks are not wrapped like this and have to name their option themselves.
void TOptionSet::AddConversion(const std::string& name, std::function<void()> convert) {
    Conversions_.push_back([name, convert = std::move(convert)] {
        try {
            convert();
        } catch (const TCliError& error) {
            throw UsageError(name.empty() ? error.what() : name + ": " + error.what());
        }
    });
}

}  // namespace qva::cli
