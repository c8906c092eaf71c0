// qva_bench: every suite in one binary, so that each of ours and its peer run on the same
// pixels in the same conditions; a ratio table follows the usual output.
// Exit status 1 when an output check failed, 0 otherwise (missed targets are reported, not fatal).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include "peer_ratio.h"
#include "suites.h"

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    qvabench::RegisterRenderBenchmarks();
    qvabench::RegisterPrimitiveBenchmarks();
    qvabench::RegisterImageFileBenchmarks();
    qvabench::RegisterPictureBenchmarks();
    qvabench::RegisterEncodeBenchmarks();
#ifdef QVA_BENCH_WITH_QT
    qvabench::RegisterQtWriterBenchmarks();
#endif
    // Colours only on a terminal, so that a saved run reads as plain text.
    using Reporter = qvabench::PeerRatioReporter;
    Reporter reporter(isatty(STDOUT_FILENO) ? Reporter::OO_ColorTabular : Reporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return reporter.AnyError() ? 1 : 0;
}
