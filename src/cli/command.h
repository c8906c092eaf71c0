#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "cli/progress_bar.h"

namespace qva::cli {

class TOptionSet;

// Where a command writes: results on Out, messages and the progress bar on Err.
struct TRunContext {
    std::ostream& Out;
    std::ostream& Err;
    bool ErrIsTerminal = false;
    // What a usage mistake points to: "qvatool export --help".
    std::string HelpCommand;

    // The bar of a run of `total` files, drawn only when Err is a terminal and not `quiet`.
    TProgressBar Progress(std::string label, std::size_t total, bool quiet) const;
};

// A command's texts for `qvatool --help` and `qvatool NAME --help`.
struct TCommandTexts {
    std::string_view Name;
    // Its line in the list of commands.
    std::string_view Summary;
    // What it does, after the usage line: paragraphs separated by blank lines, which the help
    // wraps to the width of a terminal.
    std::string_view Description;
    // Command lines, each followed by an indented line that says what it does; shown as written.
    std::string_view Examples;
};

// A command's request as parsing filled it, ready to run.
class TCommandRun {
public:
    virtual ~TCommandRun() = default;
    virtual int Run(const TRunContext& context) const = 0;
};

template <class TRequest>
class TRequestRun final : public TCommandRun {
public:
    using TRunFunction = int (*)(const TRequest&, const TRunContext&);
    explicit TRequestRun(TRunFunction run) : Run_(run) {}

    int Run(const TRunContext& context) const override { return Run_(Request, context); }

    TRequest Request;

private:
    TRunFunction Run_;
};

// One qvatool command: its texts, a request type whose fields its options fill, the function
// that declares those options onto a request, and the function that runs a request.
class TCommand {
public:
    template <class TRequest>
    TCommand(TCommandTexts texts, void (*declare)(TOptionSet&, TRequest&),
             int (*run)(const TRequest&, const TRunContext&))
        : Texts(texts), Declare_([declare, run](TOptionSet& options) -> std::unique_ptr<TCommandRun> {
              auto request = std::make_unique<TRequestRun<TRequest>>(run);
              declare(options, request->Request);
              return request;
          }) {}

    // A fresh request whose options are declared on `options`, for parsing to fill.
    std::unique_ptr<TCommandRun> Declare(TOptionSet& options) const { return Declare_(options); }

    TCommandTexts Texts;

private:
    std::function<std::unique_ptr<TCommandRun>(TOptionSet&)> Declare_;
};

}  // namespace qva::cli
