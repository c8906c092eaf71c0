#pragma once

#include <stdexcept>
#include <string>

namespace qva {

// Every failure the program reports to the user is one of these; what() is the text shown.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A read that found fewer bytes than it needed.
class StreamReadError : public Error {
public:
    StreamReadError() : Error("Stream read error") {}
};

// A write that the file did not take in full.
class StreamWriteError : public Error {
public:
    StreamWriteError() : Error("Stream write error") {}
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

class ScanLineError : public Error {
public:
    ScanLineError() : Error("Scan line index out of range") {}
};

}  // namespace qva
