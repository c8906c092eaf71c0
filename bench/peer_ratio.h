#pragma once

// Pairs each of our benchmarks with the peer that does the same job on the same bytes, and
// prints, after the usual console output, a table of throughput ratios (ours / peer) with the
// target each ratio is held to.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qvabench {

// `target`: the least acceptable ratio; nullopt where the ratio is for information only.
// `bound`: what the profile shows holds the ratio back, printed under the table when the
// target is missed.
void ComparePeers(const std::string& ours, const std::string& peer, std::optional<double> target = std::nullopt,
                  std::string bound = {});

// What the peers named `kind` (the part of their names before the first '/') are and how their
// output differs from ours; the table's legend gives it for each kind of peer it shows.
void DescribePeer(const std::string& kind, const std::string& description);

// Registers a benchmark under `name` whose output is checked once, by `check`, before the
// first timing; a failed check ends that benchmark with an error instead of a figure.
// `check` returns an empty text when the output is right, else what is wrong.
void RegisterChecked(const std::string& name, std::function<std::string()> check,
                     std::function<void(benchmark::State&)> body);

// The name of a benchmark that copies `bytes` bytes with memcpy, registered on first request:
// the physical limit of a decoder that touches every output byte.
std::string MemcpyPeer(std::size_t bytes);

class PeerRatioReporter : public benchmark::ConsoleReporter {
public:
    explicit PeerRatioReporter(OutputOptions options) : ConsoleReporter(options) {}
    void ReportRuns(const std::vector<Run>& runs) override;
    void Finalize() override;
    // A benchmark failed its output check or otherwise ended in an error.
    bool AnyError() const { return AnyError_; }
    // A ratio that has a target fell short of it.
    bool AnyTargetMissed() const { return AnyTargetMissed_; }

private:
    std::map<std::string, double> BytesPerSecond_;
    bool AnyError_ = false;
    bool AnyTargetMissed_ = false;
};

}  // namespace qvabench
