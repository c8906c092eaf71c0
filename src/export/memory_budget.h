#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

namespace qva {

// The bytes that the pictures of parallel workers may take at once. A worker holds what its next
// picture needs before it makes it, so the pictures held together never pass the budget,
// however many workers there are. Holds are granted first come, first served: a picture that
// waits is not overtaken, so no size of picture waits forever. A picture larger than the whole
// budget (the picture budget allows more than the memory budget) is granted alone, once nothing
// else is held.
class TMemoryBudget {
public:
    explicit TMemoryBudget(std::int64_t bytes);

    // Waits its turn until `bytes` more fit beside what is held, then holds them. False when
    // Stop was called, before or while waiting; nothing is then held for it.
    bool Acquire(std::int64_t bytes);
    // Holds `bytes` more at once when nobody waits and they fit beside what is held; false
    // otherwise, holding nothing more.
    bool TryAcquire(std::int64_t bytes);
    void Release(std::int64_t bytes);
    // Whether anyone is waiting; a worker that keeps storage between pictures gives it back then.
    bool HasWaiters() const;
    // Ends every wait, now and later, with false.
    void Stop();

    // The most held at once so far.
    std::int64_t Peak() const;

private:
    const std::int64_t Limit_;
    mutable std::mutex Mutex_;
    std::condition_variable Released_;
    std::int64_t Held_ = 0;
    std::int64_t Peak_ = 0;
    std::uint64_t NextTicket_ = 0;  // the turn the next caller of Acquire gets
    std::uint64_t Serving_ = 0;     // the turn being served
    bool Stopped_ = false;
};

// What one worker holds of a budget: at least what its current picture needs, and what it kept
// from earlier pictures, whose storage it may reuse. Frees that storage and gives everything back
// when destroyed, so it must not outlive the storage's owner.
class TMemoryHold {
public:
    // `dropStorage` frees the worker's kept storage: called before its hold is given back.
    TMemoryHold(TMemoryBudget& budget, std::function<void()> dropStorage)
        : Budget_(budget), DropStorage_(std::move(dropStorage)) {}
    ~TMemoryHold() { GiveBack(); }
    TMemoryHold(const TMemoryHold&) = delete;
    TMemoryHold& operator=(const TMemoryHold&) = delete;

    // Holds at least `bytes`: at once when the hold is that large already, or can grow to it
    // while nobody waits, keeping the storage; otherwise frees the kept storage, gives the hold
    // back and waits for `bytes`. False when the budget was stopped.
    bool Reserve(std::int64_t bytes);
    // After a picture: when others wait, frees the kept storage and gives the hold back.
    void YieldIfWanted();

private:
    void GiveBack();

    TMemoryBudget& Budget_;
    std::function<void()> DropStorage_;
    std::int64_t Held_ = 0;
};

// Pictures of megabytes are made and freed all the time. glibc's allocator raises the size from
// which it maps allocations of their own after the first such picture is freed, and from then
// on keeps freed pictures in each thread's heap: a process of many workers then holds far more
// than the pictures alive at once, which the budget bounds. A fixed threshold gives every freed
// picture back to the system at once, while the smaller working storage of encoders stays in
// the heaps from file to file. Called once at start, by each program.
void ReturnFreedPicturesAtOnce();

}  // namespace qva
