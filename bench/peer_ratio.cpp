#include "peer_ratio.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <memory>
#include <ostream>
#include <set>
#include <utility>

namespace qvabench {

namespace {

struct Pairing {
    std::string Ours;
    std::string Peer;
    std::optional<double> Target;
    std::string Bound;
};

// A static inside a function is built on first use, so registration does not depend on the order
// in which globals are set up.
std::vector<Pairing>& Pairings() {
    static std::vector<Pairing> pairings;
    return pairings;
}

std::map<std::string, std::string>& PeerDescriptions() {
    static std::map<std::string, std::string> descriptions;
    return descriptions;
}

// "memcpy/262144B" gives "memcpy"; a name without a slash is returned whole.
std::string KindOf(const std::string& name) { return name.substr(0, name.find('/')); }

std::string Fixed(double value, int decimals) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// Text that is already wider than the column is kept whole, not cut.
std::string PadRight(std::string text, std::size_t width) {
    if (text.size() < width) text.append(width - text.size(), ' ');
    return text;
}

std::string PadLeft(const std::string& text, std::size_t width) {
    return text.size() < width ? std::string(width - text.size(), ' ') + text : text;
}

constexpr std::size_t kPage = 4096;

class PageAlignedBytes {
public:
    // aligned_alloc wants a size that is a multiple of the alignment, so 5000 bytes become 8192.
    // Filling the buffer also touches its pages before the timing starts.
    PageAlignedBytes(std::size_t size, std::uint8_t fill)
        : Data_(static_cast<std::uint8_t*>(std::aligned_alloc(kPage, (size + kPage - 1) / kPage * kPage))) {
        if (Data_ == nullptr) throw std::bad_alloc();
        std::memset(Data_.get(), fill, size);
    }
    std::uint8_t* Data() const { return Data_.get(); }

private:
    // Memory from aligned_alloc has to go back through free, not delete.
    struct Free {
        void operator()(std::uint8_t* data) const { std::free(data); }
    };
    std::unique_ptr<std::uint8_t, Free> Data_;
};

}  // namespace

void ComparePeers(const std::string& ours, const std::string& peer, std::optional<double> target,
                  std::string bound) {
    Pairings().push_back({ours, peer, target, std::move(bound)});
}

void DescribePeer(const std::string& kind, const std::string& description) {
    PeerDescriptions()[kind] = description;
}

void RegisterChecked(const std::string& name, std::function<std::string()> check,
                     std::function<void(benchmark::State&)> body) {
    // Google Benchmark calls the function several times while it settles the iteration count;
    // the check runs on the first call only.
    auto verdict = std::make_shared<std::optional<std::string>>();
    // The verdict is shared because the lambda outlives this call and must find the first result
    // again on later calls.
    benchmark::RegisterBenchmark(name.c_str(), [verdict, check, body](benchmark::State& state) {
        if (!verdict->has_value()) *verdict = check();
        if (!(*verdict)->empty()) {
            // Returning without entering the timing loop is what SkipWithError needs; the error
            // then reaches ReportRuns and the exit status.
            state.SkipWithError((*verdict)->c_str());
            return;
        }
        body(state);
    });
}

std::string MemcpyPeer(std::size_t bytes) {
    static std::set<std::size_t> registered;
    DescribePeer("memcpy", "memcpy of the output's bytes between page-aligned buffers: the limit of any code "
                           "that writes every output byte");
    const std::string name = "memcpy/" + std::to_string(bytes) + "B";
    // Several benchmarks ask for the same size; only the first request registers it, and the
    // others just get the name to pair with.
    if (!registered.insert(bytes).second) return name;
    benchmark::RegisterBenchmark(name.c_str(), [bytes](benchmark::State& state) {
        // Both buffers start on a page: with the destination a few bytes past the source's page
        // offset, some processors' string copy runs at a tenth of its speed, which is no limit.
        const PageAlignedBytes source(bytes, 0x5A);
        const PageAlignedBytes destination(bytes, 0);
        for (auto _ : state) {
            std::memcpy(destination.Data(), source.Data(), bytes);
            benchmark::DoNotOptimize(destination.Data());
            benchmark::ClobberMemory();
        }
        state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
    });
    return name;
}

void PeerRatioReporter::ReportRuns(const std::vector<Run>& runs) {
    // The table takes each benchmark's best repetition: other work on the machine only ever
    // slows a run down. The console shows the summary of repetitions where there is one.
    std::vector<Run> shown;
    for (const Run& run : runs) {
        // Noted before anything is skipped, so a failed run counts even though it has no rate.
        if (run.error_occurred) AnyError_ = true;
        // Means, medians and the like are only displayed; the table is built from single runs.
        if (run.run_type == Run::RT_Aggregate) {
            shown.push_back(run);
            continue;
        }
        if (run.error_occurred) continue;
        // SetBytesProcessed creates this counter; a benchmark without it cannot enter the table.
        const auto rate = run.counters.find("bytes_per_second");
        if (rate == run.counters.end()) continue;
        // A new name starts at 0, so its first rate becomes the best so far.
        double& best = BytesPerSecond_[run.run_name.str()];
        best = std::max(best, rate->second.value);
    }
    ConsoleReporter::ReportRuns(shown.empty() ? runs : shown);
}

void PeerRatioReporter::Finalize() {
    ConsoleReporter::Finalize();
    std::vector<const Pairing*> measured;
    std::size_t oursWidth = 4;
    std::size_t peerWidth = 4;
    for (const Pairing& pairing : Pairings()) {
        if (!BytesPerSecond_.contains(pairing.Ours) || !BytesPerSecond_.contains(pairing.Peer)) continue;
        measured.push_back(&pairing);
        oursWidth = std::max(oursWidth, pairing.Ours.size());
        peerWidth = std::max(peerWidth, pairing.Peer.size());
    }
    if (measured.empty()) return;

    std::ostream& out = GetOutputStream();
    out << "\nThroughput against peers, best of the repetitions (ratio = ours / peer; target = the least "
           "ratio accepted)\n";
    out << PadRight("ours", oursWidth) << "  " << PadRight("peer", peerWidth) << "  " << PadLeft("ours MB/s", 10)
        << "  " << PadLeft("peer MB/s", 10) << "  " << PadLeft("ratio", 7) << "  target\n";
    std::vector<std::string> bounds;
    for (const Pairing* pairing : measured) {
        const double ours = BytesPerSecond_.at(pairing->Ours);
        const double peer = BytesPerSecond_.at(pairing->Peer);
        const double ratio = peer > 0 ? ours / peer : 0;
        std::string verdict = "-";
        if (pairing->Target) {
            const bool met = ratio >= *pairing->Target;
            AnyTargetMissed_ = AnyTargetMissed_ || !met;
            verdict = ">= " + Fixed(*pairing->Target, 2) + (met ? "  met" : "  MISSED");
            if (!met && !pairing->Bound.empty()) bounds.push_back(pairing->Ours + ": " + pairing->Bound);
        }
        out << PadRight(pairing->Ours, oursWidth) << "  " << PadRight(pairing->Peer, peerWidth) << "  "
            << PadLeft(Fixed(ours / 1e6, 1), 10) << "  " << PadLeft(Fixed(peer / 1e6, 1), 10) << "  "
            << PadLeft(Fixed(ratio, 3), 7) << "  " << verdict << "\n";
    }
    if (!bounds.empty()) out << "Missed targets, and what their profiles show holds them back:\n";
    for (const std::string& bound : bounds) out << "  " << bound << "\n";
    std::set<std::string> kinds;
    for (const Pairing* pairing : measured) kinds.insert(KindOf(pairing->Peer));
    out << "Peers:\n";
    for (const std::string& kind : kinds) {
        const auto description = PeerDescriptions().find(kind);
        out << "  " << kind << ": "
            << (description != PeerDescriptions().end() ? description->second : "one of our own benchmarks") << "\n";
    }
    out.flush();
}

}  // namespace qvabench
