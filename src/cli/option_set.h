#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/index_list.h"
#include "cli/layer_argument.h"
#include "cli/option_values.h"
#include "export/export_names.h"
#include "export/picture_style.h"

namespace CLI {
class App;
}

namespace qva::cli {

// The options and arguments of one command, declared onto its part of the command line.
// The options that several commands share are declared here once, so that each has the same
// names, text and meaning wherever it appears; a command's own options use Flag and Value.
// Values are converted after the whole line is read (so --help wins over a bad value) by
// Finish, which names the option in any message.
class TOptionSet {
public:
    explicit TOptionSet(CLI::App& command);

    // ---- Shared options ----
    // -f, --format: one of `allowed`; `type` holds the default.
    void Format(TImageFileType& type, std::initializer_list<TImageFileType> allowed);
    // -i, --images LIST (default all).
    void Images(TIndexList& images);
    // -F, --frames LIST: only these frames of the one image that `images` names.
    void Frames(std::optional<TIndexList>& frames, const TIndexList& images);
    // --background, --tint RRGGBB: the colours of 16-bit pictures.
    void Background(std::uint32_t& background);
    void Tint(std::uint32_t& tint);
    // --layer LAYER, repeated: the layers of a composite, the first at the bottom.
    void Layers(std::vector<TLayerArgument>& layers);
    // --project FILE: the layers a project file selects, instead of --layer.
    void Project(std::string& path);
    // --canvas frame|image: each frame's own rectangle, or its image's aligned canvas.
    void Canvas(TCanvasMode& canvas);
    // --stored-colours: the channels as the TGA files carry them, not widened to the full range.
    void StoredColours(TColourRange& range);
    // --png-level fast|default|small: how hard PNG files are compressed (default fast).
    void PngLevel(TPngCompression& compression);
    // --fps N: the frames of an animation, or the durations a sheet's JSON gives (default 10).
    // `limits` adds what the command does with rates some files cannot play.
    void FramesPerSecond(std::int32_t& fps, std::string_view limits = {});
    // --json: the listing as JSON, for scripts.
    void Json(bool& json);
    // -j, --jobs N (default: the CPUs this process may use).
    void Jobs(unsigned& jobs);
    // -q, --quiet: no progress bar.
    void Quiet(bool& quiet);
    // --max-pixels N, --max-memory SIZE: the largest picture, and the memory the pictures of
    // parallel workers may take at once.
    void Budgets(TBudgets& budgets);

    // ---- Shared arguments ----
    // ARCHIVE: one archive; ARCHIVE...: one or more.
    void Archive(std::string& path);
    void Archives(std::vector<std::string>& paths);
    // ARCHIVE... PREFIX: one or more archives and the start of the output files' names.
    void ArchivesAndPrefix(std::vector<std::string>& paths, std::string& prefix);
    // PREFIX: the start of the output files' names.
    void Prefix(std::string& prefix);
    // One or more words that the command splits itself, shown as `usage` ("[ARCHIVE] OUT.png").
    void Words(std::vector<std::string>& words, const std::string& usage, const std::string& help);

    // ---- A command's own options and arguments ----
    // A flag such as "--per-layer".
    void Flag(const std::string& names, const std::string& help, bool& value);
    // An option taking a value ("-x,--name"), or an argument (a name without dashes), whose
    // text `apply` converts once the line is read; `valueName` stands for the value in help.
    void Value(const std::string& names, const std::string& valueName, const std::string& help,
               std::function<void(std::string_view)> apply);
    // An option that may be given several times; `apply` gets each value in turn.
    void Values(const std::string& names, const std::string& valueName, const std::string& help,
                std::function<void(std::string_view)> apply);
    // A check across options, run after every value is converted; throws a usage TCliError.
    void Check(std::function<void()> check);

    // Converts the values given and runs the checks. Throws a usage TCliError.
    void Finish();

    // What the usage line shows after [OPTIONS], such as "ARCHIVE... PREFIX".
    std::string UsageArguments() const;
    // The arguments with their help texts, in order.
    const std::vector<std::pair<std::string, std::string>>& ArgumentHelp() const { return Arguments_; }

private:
    void AddArgument(std::string usage, std::string help);
    // `name` (unless empty) goes in front of the messages of what `convert` throws.
    void AddConversion(const std::string& name, std::function<void()> convert);

    CLI::App& App_;
    std::deque<std::string> Texts_;
    std::deque<std::vector<std::string>> Lists_;
    std::vector<std::function<void()>> Conversions_;
    std::vector<std::function<void()>> Checks_;
    std::vector<std::pair<std::string, std::string>> Arguments_;
};

}  // namespace qva::cli
