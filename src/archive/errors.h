#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace qva {

// The system's text for an errno value ("No space left on device"); safe on any thread.
std::string SystemErrorText(int error);

// Input quoted in a message, cut to its first `most` bytes (at a character boundary) and "..."
// when longer, so that a damaged file's megabyte of digits does not become the message.
std::string Excerpt(std::string_view text, std::size_t most = 64);

// Every failure the program reports to the user is one of these; what() is the text shown.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A read that found fewer bytes than it needed; with the system's reason when a read failed.
class StreamReadError : public Error {
public:
    StreamReadError() : Error("Stream read error") {}
    explicit StreamReadError(int systemError) : Error("Stream read error. " + SystemErrorText(systemError)) {}
};

// A write that the file did not take in full: "Stream write error. <the system's reason>".
class StreamWriteError : public Error {
public:
    StreamWriteError() : Error("Stream write error") {}
    explicit StreamWriteError(int systemError) : Error("Stream write error. " + SystemErrorText(systemError)) {}

protected:
    explicit StreamWriteError(const std::string& text) : Error(text) {}
};

// A write that the file `path` did not take: "<path>: Stream write error. <reason>".
class FileWriteError : public StreamWriteError {
public:
    FileWriteError(const std::string& path, const StreamWriteError& cause) : StreamWriteError(path + ": " + cause.what()) {}
};

// Cannot open file "<path>". <reason>
class FileOpenError : public Error {
public:
    FileOpenError(const std::string& path, const std::string& reason)
        : Error("Cannot open file \"" + path + "\". " + reason) {}
};

// Cannot create file "<path>". <reason>
class FileCreateError : public Error {
public:
    FileCreateError(const std::string& path, const std::string& reason)
        : Error("Cannot create file \"" + path + "\". " + reason) {}
};

class OutOfMemoryError : public Error {
public:
    OutOfMemoryError() : Error("Out of memory") {}
};

// A picture whose size a file's numbers set, refused before its storage is made because it has
// more pixels than the budget allows (picture_budget.h). `picture` names it ("Frame 3 of image 0").
class PictureTooLargeError : public Error {
public:
    PictureTooLargeError(std::string_view picture, std::int64_t width, std::int64_t height, std::int64_t limit);
    // A picture known only to need at least `pixels` (the cells of a sheet, before it is laid out).
    PictureTooLargeError(std::string_view picture, std::int64_t pixels, std::int64_t limit);
};

// A picture without pixels (a width or height of 0) meant for a file format that has no empty
// picture (PNG): no file is made for it. `picture` names it as for PictureTooLargeError.
class EmptyPictureError : public Error {
public:
    explicit EmptyPictureError(std::string_view picture)
        : Error(std::string(picture) + " has no pixels, and a PNG file cannot be empty") {}
};

// A save stopped because the program was asked to stop (an interrupt); nothing of it is left.
class InterruptedError : public Error {
public:
    InterruptedError() : Error("Interrupted") {}
};

class ScanLineError : public Error {
public:
    ScanLineError() : Error("Scan line index out of range") {}
};

}  // namespace qva
