/*
 * Turns the argument list into one TCliRequest, or throws a usage error at the first argument it
 * cannot accept. ParseCommandLine walks the arguments once, left to right: the first positional
 * names the command, later ones are collected, and options go to ApplyExportOption, which may pull
 * a value from the same reader. Checks that depend on several arguments, such as the positional
 * count and the --frames rule, run after the walk, so export options may come in any order once
 * the command is known.
 */
#include "cli/cli_args.h"

#include <charconv>
#include <limits>
#include <vector>

#include "cli/cli_error.h"

namespace qva::cli {

namespace {

constexpr unsigned kMaxJobs = 1024;

// Splits "--name=value" and takes "--name value" from the following argument.
class TArgumentReader {
public:
    explicit TArgumentReader(std::span<const std::string_view> args) : Args_(args) {}

    bool Done() const { return Next_ >= Args_.size(); }
    std::string_view Take() { return Args_[Next_++]; }
    // An inline value wins even when empty, so "--format=" yields an empty text and does not
    // consume the next argument. Otherwise the next argument is taken whatever it looks like: in
    // "--jobs --quiet" the text "--quiet" becomes the value.
    std::string_view ValueOf(std::string_view option, std::string_view inlineValue, bool hasInline) {
        if (hasInline) return inlineValue;
        if (Done()) throw UsageError("option " + std::string(option) + " needs a value");
        return Take();
    }

private:
    std::span<const std::string_view> Args_;
    std::size_t Next_ = 0;
};

TImageFileType ParseFormat(std::string_view text) {
    if (text == "bmp") return TImageFileType::Bmp;
    if (text == "tga") return TImageFileType::Tga;
    if (text == "png") return TImageFileType::Png;
    throw UsageError("unknown format \"" + std::string(text) + "\" (bmp, tga or png)");
}

// Zero is rejected here although TExportRequest uses it for one job per core; that default is
// reached only by leaving --jobs out.
unsigned ParseJobs(std::string_view text) {
    unsigned value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // Comparing stop with end rejects trailing text: "8x" parses as 8 but stops before the x.
    // Numbers too large for the type set error.
    if (text.empty() || error != std::errc() || stop != end || value < 1 || value > kMaxJobs) {
        throw UsageError("--jobs takes a number from 1 to " + std::to_string(kMaxJobs) + ", not \"" +
                         std::string(text) + "\"");
    }
    return value;
}

std::int32_t ParseImageIndex(std::string_view text) {
    std::int32_t value = -1;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // A minus sign is accepted by from_chars for a signed type, so "-1" parses without error and
    // only the range test refuses it. No upper bound is checked, as the image count is unknown
    // until the archive is opened.
    if (text.empty() || error != std::errc() || stop != end || value < 0) {
        throw UsageError("bad image index \"" + std::string(text) + "\"");
    }
    return value;
}

void ApplyExportOption(std::string_view name, TArgumentReader& reader, std::string_view inlineValue,
                       bool hasInline, TExportRequest& request) {
    // Deferred so that only a matching branch consumes the following argument; an unknown option
    // or --quiet leaves the reader where it is.
    const auto value = [&] { return reader.ValueOf(name, inlineValue, hasInline); };
    if (name == "--format") {
        request.Type = ParseFormat(value());
    } else if (name == "--images") {
        request.Images = TIndexList::Parse(value());
    } else if (name == "--frames") {
        request.Frames = TIndexList::Parse(value());
    } else if (name == "--background") {
        request.Colors.Background = ParseWebColor(value());
    } else if (name == "--tint") {
        request.Colors.Tint = ParseWebColor(value());
    } else if (name == "--jobs") {
        // A repeated option overwrites the earlier value, so the last one counts.
        request.Jobs = ParseJobs(value());
    } else if (name == "--quiet" && !hasInline) {
        // Takes no value: "--quiet=1" has an inline part, falls through and is reported as
        // unknown.
        request.Quiet = true;
    } else {
        throw UsageError("unknown option " + std::string(name));
    }
}

TCliCommand ParseCommandName(std::string_view name) {
    if (name == "info") return TCliCommand::Info;
    if (name == "images") return TCliCommand::Images;
    if (name == "frames") return TCliCommand::Frames;
    if (name == "export") return TCliCommand::Export;
    throw UsageError("unknown command \"" + std::string(name) + "\"");
}

std::size_t PositionalCount(TCliCommand command) {
    switch (command) {
        case TCliCommand::Info:
        case TCliCommand::Images: return 1;
        case TCliCommand::Frames:
        case TCliCommand::Export: return 2;
        case TCliCommand::Help:
        case TCliCommand::Version: return 0;
    }
    return 0;
}

// Frame indices have meaning only within one image, hence the single-image condition. It needs the
// whole command line, since --frames may precede --images.
void CheckExport(const TExportRequest& request) {
    if (request.Frames && !(request.Images && request.Images->IsSingle())) {
        throw UsageError("--frames needs --images with exactly one image");
    }
    if (request.Prefix.empty()) throw UsageError("the file-name prefix is empty");
}

}  // namespace

std::uint32_t ParseWebColor(std::string_view text) {
    if (!text.empty() && text.front() == '#') text.remove_prefix(1);
    std::uint32_t web = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, web, 16);
    // The length test keeps short forms such as "F80" out, which would otherwise parse as valid
    // hexadecimal.
    if (text.size() != 6 || error != std::errc() || stop != end) {
        throw UsageError("bad colour \"" + std::string(text) + "\" (RRGGBB or #RRGGBB)");
    }
    const std::uint32_t red = (web >> 16) & 0xFF;
    const std::uint32_t green = (web >> 8) & 0xFF;
    const std::uint32_t blue = web & 0xFF;
    // Swaps the byte order: "#FF8000" gives web 0xFF8000, so red 0xFF, green 0x80 and blue 0
    // combine to 0x0080FF.
    return red | (green << 8) | (blue << 16);
}

TCliRequest ParseCommandLine(std::span<const std::string_view> args) {
    TCliRequest request;
    TArgumentReader reader(args);
    std::optional<TCliCommand> command;
    std::vector<std::string_view> positionals;
    bool optionsEnded = false;
    while (!reader.Done()) {
        const std::string_view arg = reader.Take();
        // Anything not starting with two dashes is positional, including "-" and "-x". After a
        // bare "--", even names starting with two dashes are.
        if (optionsEnded || arg.size() < 2 || arg.substr(0, 2) != "--") {
            if (!command) {
                command = ParseCommandName(arg);
            } else {
                positionals.push_back(arg);
            }
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        // The default request already means Help. Later arguments are not looked at, but a mistake
        // before --help has already thrown.
        if (arg == "--help") return {};
        if (arg == "--version") {
            request.Command = TCliCommand::Version;
            return request;
        }
        // An empty optional compares unequal to any command, so an option placed before the
        // command name is refused too.
        if (command != TCliCommand::Export) {
            throw UsageError("option " + std::string(arg) + " belongs to the export command");
        }
        const std::size_t equals = arg.find('=');
        const bool hasInline = equals != std::string_view::npos;
        // Without '=', equals is npos and substr returns the whole argument as the name.
        ApplyExportOption(arg.substr(0, equals), reader, hasInline ? arg.substr(equals + 1) : std::string_view(),
                          hasInline, request.Export);
    }
    if (!command) throw UsageError("no command given");
    request.Command = *command;
    if (positionals.size() != PositionalCount(*command)) throw UsageError("wrong number of arguments");
    // Index 0 exists because ParseCommandName yields only commands that take one or two
    // positionals, and the count has just been checked.
    request.Archive = std::string(positionals[0]);
    if (*command == TCliCommand::Frames) request.Image = ParseImageIndex(positionals[1]);
    if (*command == TCliCommand::Export) {
        request.Export.Prefix = std::string(positionals[1]);
        CheckExport(request.Export);
    }
    return request;
}

}  // namespace qva::cli
