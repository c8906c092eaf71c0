#include "cli/command_line.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/compose_command.h"
#include "cli/export_command.h"
#include "cli/listing_commands.h"
#include "export/usable_cpus.h"

namespace {

using qva::TImageFileType;
using qva::cli::kExitDone;
using qva::cli::kExitUsage;
using Args = std::vector<std::string_view>;

struct Parsed {
    qva::cli::TParsedCommandLine Line;
    std::string Out;
    std::string Err;
};

// The reader writes to the streams while the first member is being initialised, so Out and Err
// start empty and are filled from the streams afterwards. The arguments are views: the strings
// behind them must outlive the call, which the literals used here do.
Parsed Parse(const Args& args) {
    std::ostringstream out;
    std::ostringstream err;
    Parsed parsed{qva::cli::ParseCommandLine(qva::cli::AllCommands(), args, out, err), {}, {}};
    parsed.Out = out.str();
    parsed.Err = err.str();
    return parsed;
}

// A line that is dealt with in reading: its exit code and a text it writes (to the output for
// code 0, to the error stream otherwise).
struct EndsInReading {
    Args Line;
    int Code;
    // A fragment that may stand anywhere in the stream, so a row need not repeat a whole help page
    // or message.
    std::string_view Text;
};

TEST(ParseCommandLine, HelpVersionAndMistakesEndInReading) {
    // Rows may use a short option where the expected text names the long one: -j 0 is reported
    // under --jobs. The job counts 0 and 1025 lie just outside the accepted 1 to 1024. In "-j
    // a.qva p" the option takes a.qva as its value, so the fault is a bad --jobs and not a missing
    // prefix.
    const std::vector<EndsInReading> cases = {
        {{"-h"}, kExitDone, "Commands:\n  info"},
        {{"--help"}, kExitDone, "Usage: qvatool COMMAND"},
        {{"--version"}, kExitDone, "qvatool "},
        {{"export", "-h"}, kExitDone, "Usage: qvatool export [OPTIONS] ARCHIVE... PREFIX"},
        {{"export", "--help"}, kExitDone, "Examples:\n  qvatool export"},
        {{"info", "-h"}, kExitDone, "Usage: qvatool info [OPTIONS] ARCHIVE...\n"},
        {{"frames", "--help"}, kExitDone, "Usage: qvatool frames [OPTIONS] ARCHIVE IMAGE\n"},
        {{"compose", "-h"}, kExitDone, "LAYER is ARCHIVE:IMAGES[:FRAMES][@RRGGBB]"},
        {{"compose", "--version"}, kExitDone, "qvatool "},
        {{"info", "--version"}, kExitDone, "qvatool "},
        // Help wins over everything else on the line, also over values it cannot take.
        {{"export", "-f", "gif", "--images", "x", "-h"}, kExitDone, "Usage: qvatool export"},
        {{"info", "a.qva", "--help"}, kExitDone, "Usage: qvatool info"},

        {{}, kExitUsage, "qvatool: no command given\nTry 'qvatool --help'.\n"},
        {{"unpack", "a.qva"}, kExitUsage, "unknown command \"unpack\""},
        {{"-x"}, kExitUsage, "unknown option \"-x\""},
        {{"info"}, kExitUsage, "qvatool info: ARCHIVE is required\nTry 'qvatool info --help'.\n"},
        {{"info", "--images", "1", "a.qva"}, kExitUsage, "--images"},
        {{"frames", "a.qva"}, kExitUsage, "IMAGE is required"},
        {{"frames", "a.qva", "x"}, kExitUsage, "IMAGE: bad index \"x\""},
        {{"frames", "a.qva", "-1"}, kExitUsage, "Try 'qvatool frames --help'"},
        {{"export", "a.qva"}, kExitUsage, "an archive and a file-name prefix are needed"},
        {{"export", "a.qva", ""}, kExitUsage, "the file-name prefix is empty"},
        {{"export", "-f", "gif", "a.qva", "p"}, kExitUsage, "--format: unknown format \"gif\" (bmp, tga or png)"},
        {{"export", "--format"}, kExitUsage, "--format"},
        {{"export", "-j", "0", "a.qva", "p"}, kExitUsage, "--jobs: \"0\" is not a number from 1 to 1024"},
        {{"export", "--jobs=1025", "a.qva", "p"}, kExitUsage, "--jobs"},
        {{"export", "-j", "a.qva", "p"}, kExitUsage, "--jobs"},
        {{"export", "-i", "5-3", "a.qva", "p"}, kExitUsage, "--images: reversed range \"5-3\""},
        {{"export", "-F", "1", "a.qva", "p"}, kExitUsage, "--frames needs --images with exactly one image"},
        {{"export", "-i", "1,2", "-F", "1", "a.qva", "p"}, kExitUsage, "--frames needs --images"},
        {{"export", "-i", "all", "-F", "1", "a.qva", "p"}, kExitUsage, "--frames needs --images"},
        {{"export", "--tint", "red", "a.qva", "p"}, kExitUsage, "--tint: bad colour \"red\""},
        {{"export", "--colour", "a.qva", "p"}, kExitUsage, "--colour"},
        {{"export", "a.qva", "b.qva", "out"}, kExitUsage, "several archives need a folder"},
        {{"export", "x/a.qva", "y/a.qva", "out/"}, kExitUsage, "two archives are named \"a\""},
        {{"compose", "out"}, kExitUsage, "at least one --layer, or a --project, is needed"},
        {{"compose", "--layer", "a.qva:0"}, kExitUsage, "PREFIX is required"},
        {{"compose", "--layer", "a.qva:0", "out", "more"}, kExitUsage, "more"},
        {{"compose", "--layer", "a.qva:0", "-f", "tga", "out"}, kExitUsage, "--format tga needs --per-layer"},
        {{"compose", "--layer", "a.qva:0", "-f", "png", "out"}, kExitUsage, "--format png needs --per-layer"},
        {{"compose", "--layer", "a.qva:0", "--tint", "FF0000", "out"}, kExitUsage, "--tint"},
        {{"compose", "--layer", "a.qva", "out"}, kExitUsage, "--layer: layer \"a.qva\" is not ARCHIVE:IMAGES"},
        {{"compose", "--layer"}, kExitUsage, "--layer"},
        {{"compose", "--layer", "a.qva:0", ""}, kExitUsage, "the file-name prefix is empty"},
    };
    for (const EndsInReading& c : cases) {
        const Parsed parsed = Parse(c.Line);
        // Printed with each failed check, since the loop would otherwise not tell which row it was
        // at.
        const std::string line = testing::PrintToString(c.Line);
        // A null Command tells the caller that there is nothing left to run and that ExitCode is
        // final.
        EXPECT_EQ(parsed.Line.Command, nullptr) << line;
        EXPECT_EQ(parsed.Line.ExitCode, c.Code) << line;
        const std::string& text = c.Code == kExitDone ? parsed.Out : parsed.Err;
        EXPECT_NE(text.find(c.Text), std::string::npos) << line << " wrote:\n" << text;
        // The choice of stream is the reverse of the one above: help must leave the error stream
        // empty, and a mistake must leave the output empty so that it cannot mix with data.
        EXPECT_TRUE((c.Code == kExitDone ? parsed.Err : parsed.Out).empty()) << line;
        // Each usage error must also point to a help page, either the general one or that of the
        // command.
        if (c.Code == kExitUsage) {
            EXPECT_NE(parsed.Err.find("--help'."), std::string::npos) << line;
        }
    }
}

TEST(ParseCommandLine, EveryCommandHasItsOwnHelp) {
    std::vector<std::string> pages;
    // The loop follows the command table, so a command added there is held to these rules without
    // a change here.
    for (const qva::cli::TCommand& command : qva::cli::AllCommands()) {
        const Parsed parsed = Parse({command.Texts.Name, "--help"});
        // rfind with start position 0 can match only at the beginning, which makes this a test
        // that the page starts with the usage line.
        EXPECT_EQ(parsed.Out.rfind("Usage: qvatool " + std::string(command.Texts.Name) + " [OPTIONS]", 0), 0u);
        EXPECT_NE(parsed.Out.find("Examples:\n  qvatool " + std::string(command.Texts.Name)), std::string::npos)
            << parsed.Out;
        // Comparing with the earlier pages is enough: by the last command each pair has been
        // compared once.
        for (const std::string& page : pages) EXPECT_NE(page, parsed.Out);
        pages.push_back(parsed.Out);
        // The general help must list the command too. The newline and indent before the name and
        // the space after it keep a mention in running text, or a longer name with the same
        // beginning, from counting.
        EXPECT_NE(Parse({"--help"}).Out.find("\n  " + std::string(command.Texts.Name) + " "), std::string::npos);
    }
}

// The long and short spellings, inline values and option order give the same request.
TEST(ParseCommandLine, ReadsTheExportOptionsInEverySpelling) {
    // The lists cover values after "=", after a space and joined to the letter (-i3), options
    // placed between the positional arguments, and colours with or without "#" in either case. In
    // "-qj 3" the flag q is bundled with j, which takes the 3. In the last list -f is given twice
    // and the later tga wins, and "--" ends the options.
    const std::vector<Args> spellings = {
        {"export", "--format=tga", "--images", "3", "--frames", "1-2", "--background", "#0000FF", "--tint=FF0000",
         "--jobs", "3", "--quiet", "a.qva", "out/p"},
        {"export", "-f", "tga", "-i3", "-F", "1-2", "-j3", "-q", "--background=0000FF", "--tint", "FF0000", "a.qva",
         "out/p"},
        {"export", "a.qva", "-qj", "3", "-F1-2", "out/p", "-i", "3", "--tint", "ff0000", "--background", "0000ff",
         "-f", "tga"},
        {"export", "-f", "png", "-f", "tga", "-i", "3", "-F", "1-2", "-j", "3", "-q", "--background", "0000FF",
         "--tint", "FF0000", "--", "a.qva", "out/p"},
    };
    for (const Args& args : spellings) {
        const Parsed parsed = Parse(args);
        // RequestOf gives null when the line was refused, so the assertion below has to stop the
        // test before the pointer is used.
        const auto* request = parsed.Line.RequestOf<qva::cli::TExportRequest>();
        ASSERT_NE(request, nullptr) << parsed.Err;
        EXPECT_EQ(parsed.Line.CommandName, "export");
        EXPECT_EQ(request->Archives, std::vector<std::string>{"a.qva"});
        EXPECT_EQ(request->Prefix, "out/p");
        EXPECT_EQ(request->Type, TImageFileType::Tga);
        EXPECT_TRUE(request->Images.IsSingle());
        EXPECT_EQ(request->Images.First(), 3);
        ASSERT_TRUE(request->Frames);
        // A range includes both ends: 1-2 holds 2 but not 3.
        EXPECT_TRUE(request->Frames->Contains(2));
        EXPECT_FALSE(request->Frames->Contains(3));
        // Colours are written RRGGBB but kept with red in the low byte, so 0000FF (blue) becomes
        // 0xFF0000 and FF0000 (red) becomes 0x0000FF.
        EXPECT_EQ(request->Colors.Background, 0xFF0000u);
        EXPECT_EQ(request->Colors.Tint, 0x0000FFu);
        EXPECT_EQ(request->Jobs, 3u);
        EXPECT_TRUE(request->Quiet);
    }
}

TEST(ParseCommandLine, ExportDefaultsAndSeveralArchives) {
    const Parsed parsed = Parse({"export", "a.qva", "dir/b.qva", "-", "out/"});
    const auto* request = parsed.Line.RequestOf<qva::cli::TExportRequest>();
    ASSERT_NE(request, nullptr) << parsed.Err;
    EXPECT_EQ(request->Archives, (std::vector<std::string>{"a.qva", "dir/b.qva", "-"}));
    EXPECT_EQ(request->Prefix, "out/");
    EXPECT_EQ(request->Type, TImageFileType::Bmp);
    EXPECT_TRUE(request->Images.Contains(0));
    EXPECT_TRUE(request->Images.Contains(1'000'000));
    EXPECT_FALSE(request->Frames);
    EXPECT_EQ(request->Colors.Background, 0xFFFFFFu);
    EXPECT_EQ(request->Jobs, qva::UsableCpuCount());
    EXPECT_FALSE(request->Quiet);
}

// Open ranges are values, not options.
TEST(ParseCommandLine, OpenRangesAreValues) {
    // A value that begins with a dash could be mistaken for an option, so -5 is tried after a
    // space, after "=" and joined to -i. Each must select up to and including 5.
    for (const Args& args : {Args{"export", "-i", "-5", "a.qva", "p"}, Args{"export", "--images=-5", "a.qva", "p"},
                             Args{"export", "-i-5", "a.qva", "p"}}) {
        const Parsed parsed = Parse(args);
        const auto* request = parsed.Line.RequestOf<qva::cli::TExportRequest>();
        ASSERT_NE(request, nullptr) << parsed.Err;
        EXPECT_TRUE(request->Images.Contains(5));
        EXPECT_FALSE(request->Images.Contains(6));
    }
}

TEST(ParseCommandLine, ComposeSharesTheExportOptions) {
    // The first layer has an open image range, 0-. The second reads as image 2, frames up to 3,
    // tinted red. Here --format png is accepted because --per-layer is present.
    const Parsed parsed = Parse({"compose", "-q", "--per-layer", "-f", "png", "--layer", "a.qva:0-", "--layer",
                                 "b.qva:2:-3@FF0000", "--background", "102030", "out/"});
    const auto* request = parsed.Line.RequestOf<qva::cli::TComposeRequest>();
    ASSERT_NE(request, nullptr) << parsed.Err;
    EXPECT_TRUE(request->Quiet);
    EXPECT_TRUE(request->PerLayer);
    EXPECT_EQ(request->Type, TImageFileType::Png);
    EXPECT_EQ(request->Background, 0x302010u);
    EXPECT_EQ(request->Prefix, "out/");
    ASSERT_EQ(request->Layers.size(), 2u);
    EXPECT_EQ(request->Layers[0].Archive, "a.qva");
    EXPECT_TRUE(request->Layers[0].Images.Contains(70'000));
    EXPECT_EQ(request->Layers[1].Archive, "b.qva");
    ASSERT_TRUE(request->Layers[1].Frames);
    EXPECT_TRUE(request->Layers[1].Frames->Contains(0));
    // The range -3 starts at 0 and ends with 3, so 4 is the first frame outside it.
    EXPECT_FALSE(request->Layers[1].Frames->Contains(4));
    EXPECT_EQ(request->Layers[1].Tint, 0x0000FFu);
}

TEST(ParseCommandLine, ListingsTakeTheirArguments) {
    const Parsed info = Parse({"info", "a.qva", "b.qva"});
    ASSERT_NE(info.Line.RequestOf<qva::cli::TArchivesRequest>(), nullptr) << info.Err;
    EXPECT_EQ(info.Line.RequestOf<qva::cli::TArchivesRequest>()->Archives, (std::vector<std::string>{"a.qva", "b.qva"}));
    // Asking for the request type of another command gives null, not a reinterpreted object, so
    // callers can use RequestOf to tell commands apart.
    EXPECT_EQ(info.Line.RequestOf<qva::cli::TExportRequest>(), nullptr);
    const Parsed frames = Parse({"frames", "a.qva", "12"});
    ASSERT_NE(frames.Line.RequestOf<qva::cli::TFramesRequest>(), nullptr) << frames.Err;
    EXPECT_EQ(frames.Line.RequestOf<qva::cli::TFramesRequest>()->Archive, "a.qva");
    EXPECT_EQ(frames.Line.RequestOf<qva::cli::TFramesRequest>()->Image, 12);
}

}  // namespace
