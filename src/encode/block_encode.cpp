#include "encode/block_encode.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "archive/byte_order.h"
#include "archive/formats.h"
#include "encode/quantise.h"

namespace qva {
namespace {

constexpr int kPixels = kBlockSide * kBlockSide;
constexpr int kChannels = 3;
constexpr int kLevels = 16;
constexpr int kEntries = 4;

// (2 * near + far) / 3 rounded, as the decoder forms the mixed entries (it never meets a tie).
constexpr int Mix(int near, int far) { return (2 * near + far + 1) / 3; }

// A candidate pair of end colours, one 4-bit value per channel each.
struct TEnds {
    std::array<int, kChannels> First{};
    std::array<int, kChannels> Second{};
    friend bool operator==(const TEnds&, const TEnds&) = default;
};

// Each channel's value in palette entry k of `ends`.
std::array<std::array<int, kEntries>, kChannels> PaletteOf(const TEnds& ends) {
    std::array<std::array<int, kEntries>, kChannels> palette{};
    for (int ch = 0; ch < kChannels; ++ch) {
        const int a = ends.First[ch];
        const int b = ends.Second[ch];
        palette[ch] = {a, b, Mix(a, b), Mix(b, a)};
    }
    return palette;
}

// What a block costs for given end colours: every seen pixel takes its nearest palette entry,
// squared distances in 8-bit channels as the export widens them.
class TBlockCost {
public:
    TBlockCost(const TBlockPixels& block, TColourRange range) : Block_(block) {
        std::array<int, kLevels> widened{};
        for (int level = 0; level < kLevels; ++level) widened[level] = WidenChannel(static_cast<std::uint8_t>(level), 4, range);
        for (int p = 0; p < kPixels; ++p) {
            for (int ch = 0; ch < kChannels; ++ch) {
                for (int level = 0; level < kLevels; ++level) {
                    const int difference = widened[level] - block.Channels[p][ch];
                    Distance_[p][ch][level] = difference * difference;
                }
            }
        }
    }

    // The error of `ends`; fills each pixel's index when asked.
    std::int64_t operator()(const TEnds& ends, std::array<int, kPixels>* indices = nullptr) const {
        return Cost(ends, std::numeric_limits<std::int64_t>::max(), indices);
    }
    // The same, except that once the error reaches `bound` it stops and gives what it has.
    std::int64_t Below(const TEnds& ends, std::int64_t bound) const { return Cost(ends, bound, nullptr); }

private:
    std::int64_t Cost(const TEnds& ends, std::int64_t bound, std::array<int, kPixels>* indices) const {
        const auto palette = PaletteOf(ends);
        std::int64_t total = 0;
        for (int p = 0; p < kPixels && total < bound; ++p) {
            int best = std::numeric_limits<int>::max();
            int bestEntry = 0;
            for (int k = 0; k < kEntries; ++k) {
                const int distance = Distance_[p][0][palette[0][k]] + Distance_[p][1][palette[1][k]] +
                                     Distance_[p][2][palette[2][k]];
                if (distance < best) {
                    best = distance;
                    bestEntry = k;
                }
            }
            if (indices != nullptr) (*indices)[p] = bestEntry;
            if (Block_.Seen[p]) total += best;
        }
        return total;
    }

    const TBlockPixels& Block_;
    std::array<std::array<std::array<int, kLevels>, kChannels>, kPixels> Distance_{};
};

// The colours narrowed to 4 bits, each colour once, of the seen pixels or of all.
std::vector<std::array<int, kChannels>> DistinctLevels(const TBlockPixels& block, TColourRange range, bool unseenToo) {
    std::vector<std::array<int, kChannels>> levels;
    for (int p = 0; p < kPixels; ++p) {
        if (!block.Seen[p] && !unseenToo) continue;
        std::array<int, kChannels> colour{};
        for (int ch = 0; ch < kChannels; ++ch) colour[ch] = QuantiseChannel(block.Channels[p][ch], 4, range);
        if (std::ranges::find(levels, colour) == levels.end()) levels.push_back(colour);
    }
    return levels;
}

// For two palette roles and the values a channel takes in them, every pair of end values whose
// palette has those values there: Solutions(roleA, roleB, a, b).
class TRoleSolutions {
public:
    TRoleSolutions() {
        std::array<std::vector<std::array<int, 2>>, kRoleKeys> lists;
        for (int a = 0; a < kLevels; ++a) {
            for (int b = 0; b < kLevels; ++b) {
                const std::array<int, kEntries> palette = {a, b, Mix(a, b), Mix(b, a)};
                for (int roleA = 0; roleA < kEntries; ++roleA) {
                    for (int roleB = 0; roleB < kEntries; ++roleB) {
                        if (roleA != roleB) lists[Key(roleA, roleB, palette[roleA], palette[roleB])].push_back({a, b});
                    }
                }
            }
        }
        for (std::size_t key = 0; key < kRoleKeys; ++key) {
            First_[key] = Pairs_.size();
            Pairs_.insert(Pairs_.end(), lists[key].begin(), lists[key].end());
        }
        First_[kRoleKeys] = Pairs_.size();
    }

    std::span<const std::array<int, 2>> Solutions(int roleA, int roleB, int a, int b) const {
        const std::size_t key = Key(roleA, roleB, a, b);
        return std::span(Pairs_).subspan(First_[key], First_[key + 1] - First_[key]);
    }

private:
    static constexpr std::size_t kRoleKeys = kEntries * kEntries * kLevels * kLevels;
    static constexpr std::size_t Key(int roleA, int roleB, int a, int b) {
        return static_cast<std::size_t>(((roleA * kEntries + roleB) * kLevels + a) * kLevels + b);
    }

    std::array<std::size_t, kRoleKeys + 1> First_{};
    std::vector<std::array<int, 2>> Pairs_;
};

bool PaletteHolds(const TEnds& ends, const std::vector<std::array<int, kChannels>>& colours) {
    const auto palette = PaletteOf(ends);
    return std::ranges::all_of(colours, [&](const std::array<int, kChannels>& colour) {
        for (int k = 0; k < kEntries; ++k) {
            if (palette[0][k] == colour[0] && palette[1][k] == colour[1] && palette[2][k] == colour[2]) return true;
        }
        return false;
    });
}

// The best pair of ends whose palette holds every one of `colours` (at most four), if any. Two
// of the colours sit at two different entries of such a palette; each way of choosing those
// entries fixes each channel's ends to a few pairs, which are tried in every combination.
bool BestExactEnds(const std::vector<std::array<int, kChannels>>& colours, const TBlockCost& cost, TEnds& found) {
    if (colours.size() == 1) {
        found = {colours[0], colours[0]};
        return true;
    }
    static const TRoleSolutions solutions;
    const auto& a = colours[0];
    const auto& b = colours[1];
    std::int64_t bestCost = std::numeric_limits<std::int64_t>::max();
    for (int roleA = 0; roleA < kEntries; ++roleA) {
        for (int roleB = 0; roleB < kEntries; ++roleB) {
            if (roleA == roleB) continue;
            const auto blue = solutions.Solutions(roleA, roleB, a[0], b[0]);
            const auto green = solutions.Solutions(roleA, roleB, a[1], b[1]);
            const auto red = solutions.Solutions(roleA, roleB, a[2], b[2]);
            for (const auto& x : blue) {
                for (const auto& y : green) {
                    for (const auto& z : red) {
                        const TEnds ends{{x[0], y[0], z[0]}, {x[1], y[1], z[1]}};
                        if (!PaletteHolds(ends, colours)) continue;
                        const std::int64_t error = cost(ends);
                        if (error < bestCost) {
                            bestCost = error;
                            found = ends;
                        }
                    }
                }
            }
        }
    }
    return bestCost != std::numeric_limits<std::int64_t>::max();
}

int ToLevel(double value, TColourRange range) {
    return QuantiseChannel(static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L)), 4, range);
}

// Ends at the two extremes of the seen pixels along their principal axis, and at the corners of
// their bounding box that lie along it.
std::array<TEnds, 2> AxisSeeds(const TBlockPixels& block, TColourRange range) {
    std::array<double, kChannels> mean{};
    int seen = 0;
    for (int p = 0; p < kPixels; ++p) {
        if (!block.Seen[p]) continue;
        ++seen;
        for (int ch = 0; ch < kChannels; ++ch) mean[ch] += block.Channels[p][ch];
    }
    for (double& m : mean) m /= seen;
    std::array<std::array<double, kChannels>, kChannels> covariance{};
    std::array<double, kChannels> low = {255, 255, 255};
    std::array<double, kChannels> high = {0, 0, 0};
    for (int p = 0; p < kPixels; ++p) {
        if (!block.Seen[p]) continue;
        for (int i = 0; i < kChannels; ++i) {
            low[i] = std::min<double>(low[i], block.Channels[p][i]);
            high[i] = std::max<double>(high[i], block.Channels[p][i]);
            for (int j = 0; j < kChannels; ++j)
                covariance[i][j] += (block.Channels[p][i] - mean[i]) * (block.Channels[p][j] - mean[j]);
        }
    }
    // Power iteration from the bounding box's diagonal.
    std::array<double, kChannels> axis = {high[0] - low[0], high[1] - low[1], high[2] - low[2]};
    for (int step = 0; step < 8; ++step) {
        std::array<double, kChannels> next{};
        for (int i = 0; i < kChannels; ++i) {
            for (int j = 0; j < kChannels; ++j) next[i] += covariance[i][j] * axis[j];
        }
        const double length = std::sqrt(next[0] * next[0] + next[1] * next[1] + next[2] * next[2]);
        if (length == 0) break;
        for (int i = 0; i < kChannels; ++i) axis[i] = next[i] / length;
    }
    double lowest = 0;
    double highest = 0;
    for (int p = 0; p < kPixels; ++p) {
        if (!block.Seen[p]) continue;
        double t = 0;
        for (int ch = 0; ch < kChannels; ++ch) t += (block.Channels[p][ch] - mean[ch]) * axis[ch];
        lowest = std::min(lowest, t);
        highest = std::max(highest, t);
    }
    TEnds alongAxis;
    TEnds boxCorners;
    for (int ch = 0; ch < kChannels; ++ch) {
        alongAxis.First[ch] = ToLevel(mean[ch] + lowest * axis[ch], range);
        alongAxis.Second[ch] = ToLevel(mean[ch] + highest * axis[ch], range);
        const bool rising = axis[ch] >= 0;
        boxCorners.First[ch] = ToLevel(rising ? low[ch] : high[ch], range);
        boxCorners.Second[ch] = ToLevel(rising ? high[ch] : low[ch], range);
    }
    return {alongAxis, boxCorners};
}

// The ends that fit the pixels best for the indices they now take, by least squares per channel.
TEnds FitEnds(const TBlockPixels& block, const std::array<int, kPixels>& indices, const TEnds& ends,
              TColourRange range) {
    constexpr std::array<double, kEntries> kWeightOfFirst = {1.0, 0.0, 2.0 / 3.0, 1.0 / 3.0};
    double aa = 0, ab = 0, bb = 0;
    std::array<double, kChannels> ax{}, bx{};
    for (int p = 0; p < kPixels; ++p) {
        if (!block.Seen[p]) continue;
        const double a = kWeightOfFirst[static_cast<std::size_t>(indices[p])];
        const double b = 1.0 - a;
        aa += a * a;
        ab += a * b;
        bb += b * b;
        for (int ch = 0; ch < kChannels; ++ch) {
            ax[ch] += a * block.Channels[p][ch];
            bx[ch] += b * block.Channels[p][ch];
        }
    }
    const double determinant = aa * bb - ab * ab;
    if (std::abs(determinant) < 1e-9) return ends;
    TEnds fitted;
    for (int ch = 0; ch < kChannels; ++ch) {
        fitted.First[ch] = ToLevel((bb * ax[ch] - ab * bx[ch]) / determinant, range);
        fitted.Second[ch] = ToLevel((aa * bx[ch] - ab * ax[ch]) / determinant, range);
    }
    return fitted;
}

bool InRange(const TEnds& ends) {
    for (int ch = 0; ch < kChannels; ++ch) {
        if (ends.First[ch] < 0 || ends.First[ch] >= kLevels || ends.Second[ch] < 0 || ends.Second[ch] >= kLevels)
            return false;
    }
    return true;
}

// Every neighbour of `ends`: both ends of one channel moved by at most one level each, or one
// end moved by at most one level in every channel.
template <typename Visit>
void ForEachNeighbour(const TEnds& ends, Visit visit) {
    for (int ch = 0; ch < kChannels; ++ch) {
        for (int d0 = -1; d0 <= 1; ++d0) {
            for (int d1 = -1; d1 <= 1; ++d1) {
                TEnds moved = ends;
                moved.First[ch] += d0;
                moved.Second[ch] += d1;
                if ((d0 != 0 || d1 != 0) && InRange(moved)) visit(moved);
            }
        }
    }
    for (int step = 0; step < 27; ++step) {
        const std::array<int, kChannels> delta = {step % 3 - 1, step / 3 % 3 - 1, step / 9 - 1};
        if (delta == std::array<int, kChannels>{0, 0, 0}) continue;
        for (int end = 0; end < 2; ++end) {
            TEnds moved = ends;
            auto& colour = end == 0 ? moved.First : moved.Second;
            for (int ch = 0; ch < kChannels; ++ch) colour[ch] += delta[ch];
            if (InRange(moved)) visit(moved);
        }
    }
}

// Moves to the best neighbour while that lowers the error.
void Refine(const TBlockCost& cost, TEnds& ends, std::int64_t& error) {
    constexpr int kMaxRounds = 32;
    for (int round = 0; round < kMaxRounds && error > 0; ++round) {
        TEnds best = ends;
        std::int64_t bestError = error;
        ForEachNeighbour(ends, [&](const TEnds& moved) {
            const std::int64_t movedError = cost.Below(moved, bestError);
            if (movedError < bestError) {
                bestError = movedError;
                best = moved;
            }
        });
        if (bestError == error) return;
        ends = best;
        error = bestError;
    }
}

struct TCandidate {
    TEnds Ends;
    std::int64_t Error = 0;
};

// Starting points: the principal axis and the bounding box, each fitted by least squares, and
// every pair of the block's own colours narrowed to 4 bits. The few best are refined.
TEnds SearchEnds(const TBlockPixels& block, const TBlockCost& cost, TColourRange range,
                 const std::vector<std::array<int, kChannels>>& colours) {
    std::vector<TCandidate> candidates;
    auto consider = [&](const TEnds& ends) {
        if (std::ranges::none_of(candidates, [&](const TCandidate& known) { return known.Ends == ends; }))
            candidates.push_back({ends, cost(ends)});
    };
    for (const TEnds& seed : AxisSeeds(block, range)) {
        consider(seed);
        std::array<int, kPixels> indices{};
        cost(seed, &indices);
        TEnds fitted = FitEnds(block, indices, seed, range);
        consider(fitted);
        cost(fitted, &indices);
        consider(FitEnds(block, indices, fitted, range));
    }
    for (std::size_t i = 0; i < colours.size(); ++i) {
        for (std::size_t j = i + 1; j < colours.size(); ++j) consider({colours[i], colours[j]});
    }
    constexpr std::size_t kRefined = 3;
    const std::size_t refined = std::min(kRefined, candidates.size());
    std::ranges::partial_sort(candidates, candidates.begin() + static_cast<std::ptrdiff_t>(refined), {},
                              &TCandidate::Error);
    TCandidate best = candidates.front();
    for (std::size_t i = 0; i < refined; ++i) {
        TCandidate candidate = candidates[i];
        Refine(cost, candidate.Ends, candidate.Error);
        if (candidate.Error < best.Error) best = candidate;
    }
    return best.Ends;
}

TEnds ChooseEnds(const TBlockPixels& block, const TBlockCost& cost, TColourRange range) {
    TEnds ends;
    // A palette that holds the unseen pixels as well keeps them as they were.
    const auto allColours = DistinctLevels(block, range, true);
    if (allColours.size() <= kEntries && BestExactEnds(allColours, cost, ends)) return ends;
    const auto colours = DistinctLevels(block, range, false);
    if (colours.empty()) return ends;
    if (colours.size() <= kEntries && BestExactEnds(colours, cost, ends)) return ends;
    return SearchEnds(block, cost, range, colours);
}

void PutBlock(const TEnds& ends, const std::array<int, kPixels>& indices, std::uint8_t* out) {
    for (int ch = 0; ch < kChannels; ++ch) out[ch] = static_cast<std::uint8_t>((ends.First[ch] << 4) | ends.Second[ch]);
    std::uint32_t word = 0;
    for (int p = 0; p < kPixels; ++p) word |= static_cast<std::uint32_t>(indices[p]) << (2 * p);
    PutU32(out + kChannels, word);
}

}  // namespace

void EncodeBlock4x4(const TBlockPixels& block, TColourRange range, std::uint8_t* out, std::int64_t* error) {
    const TBlockCost cost(block, range);
    const TEnds ends = ChooseEnds(block, cost, range);
    std::array<int, kPixels> indices{};
    const std::int64_t found = cost(ends, &indices);
    if (error != nullptr) *error = found;
    PutBlock(ends, indices, out);
}

std::vector<std::uint8_t> EncodeBlocks4x4(const std::uint8_t* pixels, std::size_t rowPixels, int width, int height,
                                          TColourRange range, std::span<const std::uint8_t> alpha) {
    const int blocksX = std::max(width, 0) / kBlockSide;
    const int blocksY = std::max(height, 0) / kBlockSide;
    std::vector<std::uint8_t> out(static_cast<std::size_t>(blocksX) * static_cast<std::size_t>(blocksY) * kBlockBytes);
    std::uint8_t* next = out.data();
    for (int by = 0; by < blocksY; ++by) {
        for (int bx = 0; bx < blocksX; ++bx) {
            TBlockPixels block;
            for (int p = 0; p < kPixels; ++p) {
                const std::size_t x = static_cast<std::size_t>(bx * kBlockSide + p % kBlockSide);
                const std::size_t y = static_cast<std::size_t>(by * kBlockSide + p / kBlockSide);
                const std::uint8_t* pixel = pixels + 4 * (y * rowPixels + x);
                std::copy_n(pixel, kChannels, block.Channels[p]);
                block.Seen[p] = alpha.empty() || alpha[y * static_cast<std::size_t>(width) + x] != 0;
            }
            EncodeBlock4x4(block, range, next);
            next += kBlockBytes;
        }
    }
    return out;
}

}  // namespace qva
