#include "cli/commands.h"

#include "cli/compose_command.h"
#include "cli/export_command.h"
#include "cli/listing_commands.h"
#include "cli/pack_command.h"
#include "cli/picture_commands.h"

namespace qva::cli {

std::span<const TCommand> AllCommands() {
    static const TCommand commands[] = {
        InfoCommand(), ImagesCommand(), FramesCommand(), ExportCommand(), ComposeCommand(), SheetCommand(), AnimCommand(), PackCommand(),
    };
    return commands;
}

}  // namespace qva::cli
