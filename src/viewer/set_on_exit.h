#pragma once

namespace qva {

// Sets a flag when it goes out of scope, however the scope is left.
class TSetOnExit {
public:
    TSetOnExit(bool& flag, bool value) : Flag_(flag), Value_(value) {}
    ~TSetOnExit() { Flag_ = Value_; }
    TSetOnExit(const TSetOnExit&) = delete;
    TSetOnExit& operator=(const TSetOnExit&) = delete;

private:
    bool& Flag_;
    bool Value_;
};

}  // namespace qva
