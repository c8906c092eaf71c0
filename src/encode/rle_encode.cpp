#include "encode/rle_encode.h"

#include <algorithm>
#include <cstddef>
#include <deque>


namespace qva {
namespace {

constexpr std::size_t kMaxRunUnits = 127;
constexpr std::uint8_t kLiteralFlag = 0x80;
// The stretch over which the parse is optimal; it bounds the working memory.
constexpr std::size_t kStretchUnits = std::size_t{1} << 16;

// One run of the parse: `Length` units from `Start`, repeating the unit at Start or literal.
struct TRun {
    std::size_t Start = 0;
    std::size_t Length = 0;
    bool Repeat = false;
};

// The cheapest runs for `units`. cost[t], the fewest bytes that code the first t units, never
// falls as t grows (dropping a stream's last unit never costs more), so the cheapest repeat run
// ending at t starts as early as it can: 127 units back, or where the equal units begin. The
// cheapest literal run ending at t starts where cost[j] - unitBytes * j is least among the 127
// places before t, which a queue of rising values keeps at hand.
template <typename Unit>
std::vector<TRun> CheapestRuns(std::span<const Unit> units, std::int64_t unitBytes) {
    const std::size_t count = units.size();
    std::vector<std::int64_t> cost(count + 1, 0);
    std::vector<TRun> last(count + 1);  // the run that ends the cheapest coding of the first t units
    std::deque<std::size_t> literalStarts;
    auto literalKey = [&](std::size_t j) { return cost[j] - unitBytes * static_cast<std::int64_t>(j); };
    std::size_t equalFrom = 0;
    for (std::size_t t = 1; t <= count; ++t) {
        const std::size_t newest = t - 1;
        while (!literalStarts.empty() && literalKey(literalStarts.back()) >= literalKey(newest)) literalStarts.pop_back();
        literalStarts.push_back(newest);
        const std::size_t earliest = t > kMaxRunUnits ? t - kMaxRunUnits : 0;
        while (literalStarts.front() < earliest) literalStarts.pop_front();
        if (newest > 0 && units[newest] != units[newest - 1]) equalFrom = newest;

        const std::size_t literalFrom = literalStarts.front();
        const std::int64_t literalCost = literalKey(literalFrom) + 1 + unitBytes * static_cast<std::int64_t>(t);
        const std::size_t repeatFrom = std::max(earliest, equalFrom);
        const std::int64_t repeatCost = cost[repeatFrom] + 1 + unitBytes;
        if (repeatCost < literalCost) {
            cost[t] = repeatCost;
            last[t] = {repeatFrom, t - repeatFrom, true};
        } else {
            cost[t] = literalCost;
            last[t] = {literalFrom, t - literalFrom, false};
        }
    }
    std::vector<TRun> runs;
    for (std::size_t t = count; t > 0; t = last[t].Start) runs.push_back(last[t]);
    std::ranges::reverse(runs);
    return runs;
}

template <typename Unit, typename PutUnit>
std::vector<std::uint8_t> EncodeRuns(std::span<const Unit> units, PutUnit putUnit) {
    std::vector<std::uint8_t> out;
    out.reserve(units.size() * sizeof(Unit) + units.size() / kMaxRunUnits + 1);
    for (std::size_t from = 0; from < units.size(); from += kStretchUnits) {
        const std::span<const Unit> stretch = units.subspan(from, std::min(kStretchUnits, units.size() - from));
        for (const TRun& run : CheapestRuns(stretch, sizeof(Unit))) {
            if (run.Repeat) {
                out.push_back(static_cast<std::uint8_t>(run.Length));
                putUnit(out, stretch[run.Start]);
            } else {
                out.push_back(static_cast<std::uint8_t>(kLiteralFlag + run.Length));
                for (std::size_t i = run.Start; i < run.Start + run.Length; ++i) putUnit(out, stretch[i]);
            }
        }
    }
    return out;
}

void PutWord(std::vector<std::uint8_t>& out, std::uint16_t word) {
    out.push_back(static_cast<std::uint8_t>(word));
    out.push_back(static_cast<std::uint8_t>(word >> 8));
}

void PutByte(std::vector<std::uint8_t>& out, std::uint8_t byte) { out.push_back(byte); }

}  // namespace

std::vector<std::uint8_t> RleEncode16(std::span<const std::uint16_t> words) { return EncodeRuns(words, PutWord); }

std::vector<std::uint8_t> RleEncode8(std::span<const std::uint8_t> bytes) { return EncodeRuns(bytes, PutByte); }

TPairedBytes PairUp(std::span<const std::uint8_t> bytes) {
    TPairedBytes paired;
    paired.Units.reserve((bytes.size() + 1) / 2);
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        const unsigned first = bytes[i];
        const unsigned second = i + 1 < bytes.size() ? bytes[i + 1] : first;
        const auto mean = static_cast<std::uint8_t>((first + second + 1) / 2);
        paired.Units.push_back(mean);
        paired.Changed += (first != mean) + (i + 1 < bytes.size() && second != mean);
    }
    return paired;
}

std::vector<std::uint8_t> RleEncode8Pairs(std::span<const std::uint8_t> units) { return RleEncode8(units); }

}  // namespace qva
