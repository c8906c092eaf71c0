/*
 * Hands a run its progress bar, or a default-constructed one when none is wanted.
 */
#include "cli/command.h"

namespace qva::cli {

TProgressBar TRunContext::Progress(std::string label, std::size_t total, bool quiet) const {
    if (!ErrIsTerminal || quiet) return {};
    return TProgressBar(Err, std::move(label), total);
}

}  // namespace qva::cli
