#include "export/memory_budget.h"

#include <algorithm>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace qva {

void ReturnFreedPicturesAtOnce() {
#if defined(__GLIBC__)
    // Small enough for a row band, large enough to keep small allocations in the heaps.
    constexpr int kMapFromBytes = 1 << 20;
    mallopt(M_MMAP_THRESHOLD, kMapFromBytes);
    // A fixed map threshold also fixes the trim threshold at its default of 128 KiB: an
    // encoder's working state of a few hundred KiB, freed after every small file, would hand
    // the top of the heap back each time and fault it in again for the next file.
    constexpr int kKeepFreeTopBytes = 16 << 20;
    mallopt(M_TRIM_THRESHOLD, kKeepFreeTopBytes);
#endif
}

TMemoryBudget::TMemoryBudget(std::int64_t bytes) : Limit_(std::max<std::int64_t>(bytes, 0)) {}

bool TMemoryBudget::Acquire(std::int64_t bytes) {
    std::unique_lock lock(Mutex_);
    const std::uint64_t ticket = NextTicket_++;
    Released_.wait(lock, [&] {
        return Stopped_ || (ticket == Serving_ && (Held_ + bytes <= Limit_ || Held_ == 0));
    });
    // A turn given up by Stop still has to pass, or the turns after it would wait for it.
    if (ticket == Serving_) ++Serving_;
    Released_.notify_all();
    if (Stopped_) return false;
    Held_ += bytes;
    Peak_ = std::max(Peak_, Held_);
    return true;
}

bool TMemoryBudget::TryAcquire(std::int64_t bytes) {
    std::lock_guard lock(Mutex_);
    if (Stopped_ || Serving_ != NextTicket_ || Held_ + bytes > Limit_) return false;
    Held_ += bytes;
    Peak_ = std::max(Peak_, Held_);
    return true;
}

void TMemoryBudget::Release(std::int64_t bytes) {
    if (bytes == 0) return;
    {
        std::lock_guard lock(Mutex_);
        Held_ -= bytes;
    }
    Released_.notify_all();
}

bool TMemoryBudget::HasWaiters() const {
    std::lock_guard lock(Mutex_);
    return Serving_ != NextTicket_;
}

void TMemoryBudget::Stop() {
    {
        std::lock_guard lock(Mutex_);
        Stopped_ = true;
    }
    Released_.notify_all();
}

std::int64_t TMemoryBudget::Peak() const {
    std::lock_guard lock(Mutex_);
    return Peak_;
}

bool TMemoryHold::Reserve(std::int64_t bytes) {
    if (bytes <= Held_) return true;
    // A worker whose next picture needs a little more would otherwise free the storage it is
    // about to take again, and fault it all in anew.
    if (Held_ > 0 && Budget_.TryAcquire(bytes - Held_)) {
        Held_ = bytes;
        return true;
    }
    GiveBack();
    if (!Budget_.Acquire(bytes)) return false;
    Held_ = bytes;
    return true;
}

void TMemoryHold::YieldIfWanted() {
    if (Held_ > 0 && Budget_.HasWaiters()) GiveBack();
}

void TMemoryHold::GiveBack() {
    if (DropStorage_) DropStorage_();
    Budget_.Release(Held_);
    Held_ = 0;
}

}  // namespace qva
