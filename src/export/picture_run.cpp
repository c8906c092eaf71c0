#include "export/picture_run.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "archive/errors.h"
#include "archive/picture_budget.h"
#include "export/memory_budget.h"

namespace qva {

namespace {

// Pictures drawn ahead of the one being taken, per worker: enough to keep the workers busy,
// few enough to bound the memory they hold.
constexpr std::size_t kAheadPerWorker = 2;

std::size_t BytesOf(const TPictureSet& set, std::size_t index) {
    return set.Bytes ? set.Bytes(index) : PictureBytes(set.Pictures[index]);
}

// What a picture holds of the memory budget while it is drawn and until it is taken.
std::int64_t HeldBytesOf(const TPictureSet& set, std::size_t index) {
    return static_cast<std::int64_t>(BytesOf(set, index)) + (set.Working ? set.Working(index) : 0);
}

// A picture drawn, and what it holds of the budget.
struct TDrawn {
    std::int64_t Held = 0;
    std::vector<std::uint8_t> Pixels;
};

bool Report(const TExportCallbacks& callbacks, std::size_t done, std::size_t total) {
    if (callbacks.Progress) callbacks.Progress(done, total);
    return !(callbacks.Cancelled && callbacks.Cancelled());
}

bool DrawSerially(const TPictureSet& set, const TTakePicture& take,
                  const TExportCallbacks& callbacks) {
    const std::unique_ptr<TPictureDrawer> drawer = set.NewDrawer();
    std::vector<std::uint8_t> pixels;
    for (std::size_t index = 0; index < set.Pictures.size(); ++index) {
        pixels.assign(BytesOf(set, index), 0);
        drawer->Draw(index, pixels);
        take(index, pixels);
        if (!Report(callbacks, index + 1, set.Pictures.size())) return false;
    }
    return true;
}

// Workers draw the pictures in claimed order into buffers of their own; the calling thread takes
// them in order as they become ready. A worker holds its picture's bytes of the memory budget
// before making the buffer, and the taker gives them back. Pictures are claimed and their bytes
// asked for in one step, in order, so a later picture never holds memory that an earlier one,
// which the taker waits for, needs.
class TOrderedDrawing {
public:
    TOrderedDrawing(const TPictureSet& set, std::size_t ahead, std::int64_t takerBytes)
        : Set_(set), Ahead_(ahead), Budget_(MaxMemoryBytes() - takerBytes) {}

    void Work() {
        try {
            const std::unique_ptr<TPictureDrawer> drawer = Set_.NewDrawer();
            for (;;) {
                std::size_t index = 0;
                std::int64_t held = 0;
                {
                    std::lock_guard claim(ClaimMutex_);
                    {
                        std::unique_lock lock(Mutex_);
                        Changed_.wait(lock, [&] { return Stopped_ || Next_ < Taken_ + Ahead_; });
                        if (Stopped_ || Next_ >= Set_.Pictures.size()) break;
                        index = Next_++;
                    }
                    held = HeldBytesOf(Set_, index);
                    if (!Budget_.Acquire(held)) break;
                }
                std::vector<std::uint8_t> pixels(BytesOf(Set_, index), 0);
                drawer->Draw(index, pixels);
                std::lock_guard lock(Mutex_);
                Ready_.emplace(index, TDrawn{held, std::move(pixels)});
                Changed_.notify_all();
            }
        } catch (...) {
            Stop(std::current_exception());
        }
    }

    // Takes the pictures in order until the last, a failure or a cancel. False when cancelled.
    bool Take(const TTakePicture& take, const TExportCallbacks& callbacks) {
        for (std::size_t index = 0; index < Set_.Pictures.size(); ++index) {
            TDrawn drawn;
            {
                std::unique_lock lock(Mutex_);
                Changed_.wait(lock, [&] { return Failure_ || Ready_.count(index) != 0; });
                if (Failure_) return true;
                drawn = std::move(Ready_.at(index));
                Ready_.erase(index);
            }
            try {
                take(index, drawn.Pixels);
            } catch (...) {
                Stop(std::current_exception());
                return true;
            }
            drawn.Pixels = std::vector<std::uint8_t>();  // "= {}" would keep the storage
            Budget_.Release(drawn.Held);
            {
                std::lock_guard lock(Mutex_);
                ++Taken_;
                Changed_.notify_all();
            }
            if (!Report(callbacks, index + 1, Set_.Pictures.size())) {
                Stop(nullptr);
                return false;
            }
        }
        return true;
    }

    void Stop(std::exception_ptr failure) {
        std::lock_guard lock(Mutex_);
        if (failure && !Failure_) Failure_ = std::move(failure);
        Stopped_ = true;
        Changed_.notify_all();
        Budget_.Stop();
    }

    void ThrowFailure() const {
        if (Failure_) std::rethrow_exception(Failure_);
    }

private:
    const TPictureSet& Set_;
    const std::size_t Ahead_;
    TMemoryBudget Budget_;
    std::mutex ClaimMutex_;  // held from a claim until its bytes are held
    std::mutex Mutex_;
    std::condition_variable Changed_;
    std::size_t Next_ = 0;   // the next picture to claim
    std::size_t Taken_ = 0;  // pictures taken so far
    std::map<std::size_t, TDrawn> Ready_;
    bool Stopped_ = false;
    std::exception_ptr Failure_;
};

}  // namespace

std::size_t PictureBytes(const TPictureInfo& picture) {
    if (picture.Width <= 0 || picture.Height <= 0) return 0;
    CheckPictureSize(picture.Name.empty() ? "A picture" : picture.Name, picture.Width, picture.Height);
    return 4 * static_cast<std::size_t>(picture.Width) * static_cast<std::size_t>(picture.Height);
}

void CheckTakerFitsMemoryBudget(std::string_view what, const TPictureSet& set, std::int64_t takerBytes) {
    std::int64_t largest = 0;
    for (std::size_t index = 0; index < set.Pictures.size(); ++index) {
        largest = std::max(largest, HeldBytesOf(set, index));
    }
    const std::int64_t needed = takerBytes + largest;
    if (needed <= MaxMemoryBytes()) return;
    constexpr std::int64_t kMiB = std::int64_t{1} << 20;
    throw Error(std::string(what) + " needs " + std::to_string((needed + kMiB - 1) / kMiB) +
                " MiB at once, its largest picture included, more than the memory budget of " +
                std::to_string(MaxMemoryBytes() / kMiB) + " MiB (--max-memory)");
}

bool DrawPicturesInOrder(const TPictureSet& set, unsigned workers,
                         const TTakePicture& take,
                         const TExportCallbacks& callbacks, std::int64_t takerBytes) {
    workers = static_cast<unsigned>(std::clamp<std::size_t>(workers, 1, std::max<std::size_t>(set.Pictures.size(), 1)));
    if (workers == 1) return DrawSerially(set, take, callbacks);
    TOrderedDrawing drawing(set, kAheadPerWorker * workers, takerBytes);
    bool finished = true;
    {
        std::vector<std::jthread> threads;
        threads.reserve(workers);
        for (unsigned i = 0; i < workers; ++i) threads.emplace_back([&drawing] { drawing.Work(); });
        finished = drawing.Take(take, callbacks);
        drawing.Stop(nullptr);
    }
    drawing.ThrowFailure();
    return finished;
}

}  // namespace qva
