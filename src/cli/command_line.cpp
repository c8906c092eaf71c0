/*
 * Turns the words of a command line into a runnable command, or into text already written plus an
 * exit code. ParseCommandLine builds a TCommandLine, whose constructor gives each command a CLI11
 * subcommand, a fresh request bound to its options, and a help page in the shared THelpFormatter.
 * Parse then runs CLI11, finishes the chosen option set and moves its request out to the caller,
 * so one object serves one Parse. Help, version and mistakes arrive as exceptions and end there as
 * output.
 */
#include "cli/command_line.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <map>
#include <sstream>
#include <vector>

#include "cli/option_set.h"

#ifndef QVATOOL_VERSION
#define QVATOOL_VERSION "unknown"
#endif

namespace qva::cli {

namespace {

constexpr std::string_view kProgram = "qvatool";
constexpr std::string_view kDescription = "Lists and exports the sprites of QVA archives.\n";
constexpr std::string_view kExitCodes =
    "Exit codes: 0 done, 1 a file could not be read or written or a picture was too large, 2 bad "
    "usage or a file that is not a QVA archive, 130 or 143 stopped by SIGINT or SIGTERM.";
constexpr std::size_t kNameColumn = 28;
constexpr std::size_t kWidth = 79;

// What one help page shows besides the options, which come from the parser.
struct THelpPage {
    // Description and Examples are views, so the command texts must outlive the formatter that
    // keeps the page; Usage is assembled per command and therefore owned.
    std::string Usage;
    std::string_view Description;
    std::vector<std::pair<std::string, std::string>> Arguments;
    std::string_view Examples;
};

// The words of `text` in lines of at most kWidth columns, each after `indent` blanks; the first
// line goes on after `start` instead (which may be longer).
void WriteWrapped(std::ostream& out, std::string start, std::size_t indent, std::string_view text) {
    std::string line = std::move(start);
    // True while the line holds no word yet: the next word then goes in without a width check, so
    // one longer than kWidth overflows its line instead of being cut.
    bool empty = true;
    std::istringstream words{std::string(text)};
    for (std::string word; words >> word; empty = false) {
        // With 70 columns used, a word of 8 still fits (70 + 1 + 8 = 79); one of 9 starts a new
        // line.
        if (!empty && line.size() + 1 + word.size() > kWidth) {
            out << line << '\n';
            line.assign(indent, ' ');
            empty = true;
        }
        line += (empty ? "" : " ") + word;
    }
    out << line << '\n';
}

// Paragraphs separated by blank lines, each wrapped.
void WriteParagraphs(std::ostream& out, std::string_view text) {
    for (std::size_t start = 0; start < text.size();) {
        // Without another blank line find gives npos, which min turns into the end of the text.
        // For "A\n\nB" the paragraphs start at 0 and 3; then start is 6 and the loop ends.
        const std::size_t end = std::min(text.find("\n\n", start), text.size());
        if (start > 0) out << '\n';
        WriteWrapped(out, "", 0, text.substr(start, end - start));
        start = end + 2;
    }
}

// "  -f, --format FORMAT       file type ...", the text in a column of its own.
void WriteEntry(std::ostream& out, const std::string& name, const std::string& text) {
    std::string start = "  " + name;
    // A name of up to 24 characters leaves two blanks before the text (2 + 24 + 2 = 28); a longer
    // one gets its own line and the text starts on the next.
    if (start.size() + 2 > kNameColumn) {
        out << start << '\n';
        start.clear();
    }
    start.resize(kNameColumn, ' ');
    WriteWrapped(out, start, kNameColumn, text);
}

// "-f, --format FORMAT", or "    --background RRGGBB" beside options with a short name.
std::string OptionName(const CLI::Option& option) {
    std::string name;
    for (const std::string& shortName : option.get_snames()) name += "-" + shortName + ", ";
    if (name.empty()) name = "    ";
    for (std::size_t i = 0; i < option.get_lnames().size(); ++i) {
        name += (i > 0 ? ", --" : "--") + option.get_lnames()[i];
    }
    if (!option.get_option_text().empty()) name += " " + option.get_option_text();
    return name;
}

// Help in the manner of the GNU tools: usage, what the command does, its arguments, its
// options (help and version last), the commands of the program, examples, exit codes.
class THelpFormatter : public CLI::Formatter {
public:
    // make_help looks pages up with at(), so an app needs its page before its help is asked for; a
    // missing one throws std::out_of_range.
    void AddPage(const CLI::App* app, THelpPage page) { Pages_[app] = std::move(page); }

    std::string make_help(const CLI::App* app, std::string, CLI::AppFormatMode) const override {
        const THelpPage& page = Pages_.at(app);
        std::ostringstream out;
        out << "Usage: " << page.Usage << "\n\n";
        WriteParagraphs(out, page.Description);
        if (!page.Arguments.empty()) {
            out << "\nArguments:\n";
            for (const auto& [name, text] : page.Arguments) WriteEntry(out, name, text);
        }
        out << "\nOptions:\n";
        const auto options = app->get_options([](const CLI::Option* option) { return option->nonpositional(); });
        for (const CLI::Option* option : options) {
            if (option != app->get_help_ptr() && option != app->get_version_ptr()) {
                WriteEntry(out, OptionName(*option), option->get_description());
            }
        }
        for (const CLI::Option* option : {app->get_help_ptr(), app->get_version_ptr()}) {
            if (option != nullptr) WriteEntry(out, OptionName(*option), option->get_description());
        }
        // The empty filter returns the declared subcommands; get_subcommands() without an argument
        // would return only those parsed. A command's own app has none, so its page leaves the
        // section out.
        const auto commands = app->get_subcommands({});
        if (!commands.empty()) {
            out << "\nCommands:\n";
            for (const CLI::App* command : commands) WriteEntry(out, command->get_name(), command->get_description());
        }
        if (!page.Examples.empty()) out << "\nExamples:\n" << page.Examples;
        out << '\n';
        WriteParagraphs(out, kExitCodes);
        return out.str();
    }

private:
    std::map<const CLI::App*, THelpPage> Pages_;
};

// The parser of every command, each with its options declared onto a fresh request.
class TCommandLine {
public:
    explicit TCommandLine(std::span<const TCommand> commands) {
        // Set before add_subcommand, because a CLI11 subcommand takes over its parent's formatter
        // when it is created.
        Root_.formatter(Formatter_);
        Root_.set_help_flag("-h,--help", "this text; 'qvatool COMMAND --help' tells of a command");
        Root_.set_version_flag("--version", VersionText(), "the version");
        Root_.require_subcommand(1);
        Formatter_->AddPage(&Root_, {std::string(kProgram) + " COMMAND [OPTIONS] ARGUMENTS...", kDescription, {}, {}});
        for (const TCommand& command : commands) {
            CLI::App* app = Root_.add_subcommand(std::string(command.Texts.Name), std::string(command.Texts.Summary));
            app->set_help_flag("-h,--help", "this text");
            app->set_version_flag("--version", VersionText(), "the version");
            // The reference is good only until the next emplace_back. Options and Run sit behind
            // unique_ptr, so the request fields that the options fill stay put when the vector
            // grows.
            auto& declared = Declared_.emplace_back(TDeclared{app, std::make_unique<TOptionSet>(*app), nullptr});
            declared.Run = command.Declare(*declared.Options);
            std::string usage = std::string(kProgram) + " " + app->get_name() + " [OPTIONS]";
            if (!declared.Options->UsageArguments().empty()) usage += " " + declared.Options->UsageArguments();
            Formatter_->AddPage(app, {usage, command.Texts.Description, declared.Options->ArgumentHelp(), command.Texts.Examples});
        }
    }

    TParsedCommandLine Parse(std::span<const std::string_view> args, std::ostream& out, std::ostream& err) {
        // CLI11's parse on a vector takes the words from the back, so they go in last to first.
        std::vector<std::string> reversed(args.rbegin(), args.rend());
        std::string message;
        try {
            Root_.parse(reversed);
            TDeclared& chosen = Chosen();
            chosen.Options->Finish();
            return {std::move(chosen.Run), chosen.App->get_name(), kExitDone};
        } catch (const CLI::CallForHelp&) {
            // Root_.help() passes on to the parsed subcommand, if there is one, and so prints that
            // command's page. This handler and the next must stay ahead of the one for ParseError,
            // a base of both exceptions.
            out << Root_.help();
            return {nullptr, CommandName(), kExitDone};
        } catch (const CLI::CallForVersion& version) {
            out << version.what() << '\n';
            return {nullptr, CommandName(), kExitDone};
        } catch (const CLI::ParseError& error) {
            // With no command recognised, the first word decides the message: "lits" gives unknown
            // command "lits", "--foo" gives unknown option "--foo".
            message = Root_.get_subcommands().empty() ? WithoutCommand(args) : error.what();
        } catch (const TCliError& error) {
            message = error.what();
        }
        const std::string name = CommandName();
        // Includes the command once it was recognised, so a mistake in export points to 'qvatool
        // export --help' and one before any command to 'qvatool --help'.
        const std::string program = std::string(kProgram) + (name.empty() ? "" : " " + name);
        err << program << ": " << message << "\nTry '" << program << " --help'.\n";
        return {nullptr, name, kExitUsage};
    }

private:
    struct TDeclared {
        CLI::App* App;
        std::unique_ptr<TOptionSet> Options;
        std::unique_ptr<TCommandRun> Run;
    };

    TDeclared& Chosen() {
        const CLI::App* app = Root_.get_subcommands().front();
        for (TDeclared& declared : Declared_) {
            if (declared.App == app) return declared;
        }
        throw std::logic_error("a command without a declaration");
    }

    std::string CommandName() const {
        return Root_.get_subcommands().empty() ? std::string() : Root_.get_subcommands().front()->get_name();
    }

    // Before a command only --help and --version are known, so any other word is the mistake.
    static std::string WithoutCommand(std::span<const std::string_view> args) {
        if (args.empty()) return "no command given";
        const std::string word(args.front());
        return word.starts_with('-') ? "unknown option \"" + word + "\"" : "unknown command \"" + word + "\"";
    }

    std::shared_ptr<THelpFormatter> Formatter_ = std::make_shared<THelpFormatter>();
    CLI::App Root_{std::string(kDescription), std::string(kProgram)};
    std::vector<TDeclared> Declared_;
};

}  // namespace

std::string VersionText() { return std::string(kProgram) + " " + QVATOOL_VERSION; }

TParsedCommandLine ParseCommandLine(std::span<const TCommand> commands, std::span<const std::string_view> args,
                                    std::ostream& out, std::ostream& err) {
    // The parser is destroyed on return; the result survives it because it owns the request and a
    // copy of the name.
    TCommandLine commandLine(commands);
    return commandLine.Parse(args, out, err);
}

}  // namespace qva::cli
