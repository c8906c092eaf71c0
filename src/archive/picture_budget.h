#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The limits on what a file's numbers make the program allocate. A header of ten bytes can
// declare a frame of 32767 x 32767 pixels (4 GiB at 32 bits), and a file of a few kilobytes a
// hundred of them: every picture (frame buffers, 16-bit bitmaps, composite canvases, sheets,
// previews) is checked against the picture budget before its storage is made, and the pictures
// that parallel workers hold at once share the memory budget.
namespace qva {

// 16384 x 16384 fits.
inline constexpr std::int64_t kDefaultMaxPicturePixels = std::int64_t{256} << 20;

// Process-wide, set once at start from the command line (--max-pixels); safe to read on any thread.
std::int64_t MaxPicturePixels();
void SetMaxPicturePixels(std::int64_t pixels);

// Throws PictureTooLargeError, naming `picture` and its size, when a width x height picture has
// more pixels than MaxPicturePixels(). A width or height of 0 or less is an empty picture and passes.
void CheckPictureSize(std::string_view picture, std::int64_t width, std::int64_t height);
// The same for a picture that needs at least `pixels`, before its size is known.
void CheckPicturePixels(std::string_view picture, std::int64_t pixels);

// Bytes that the pictures of parallel workers may take at once (TMemoryBudget); process-wide,
// set once at start (--max-memory).
inline constexpr std::int64_t kDefaultMaxMemoryBytes = std::int64_t{1} << 30;
std::int64_t MaxMemoryBytes();
void SetMaxMemoryBytes(std::int64_t bytes);

// Bytes that all the files a process writes may take in all (qvatool's --max-output, by default
// kDefaultMaxOutputBytes): a file of a few kilobytes can ask for thousands of frames of the
// largest size. Process-wide, set once at start; without it (the window, whose saves are each
// asked for) there is no limit.
inline constexpr std::int64_t kDefaultMaxOutputBytes = std::int64_t{8} << 30;
std::int64_t MaxOutputBytes();
void SetMaxOutputBytes(std::int64_t bytes);

// A budget as the programs' options give it ("268435456", "256M", "2G"): a whole number above 0,
// optionally followed by K, M or G (times 1024, 1024^2, 1024^3), at most 2^62; nothing for any
// other text.
std::optional<std::int64_t> ParseBudgetAmount(std::string_view text);
// What both programs say of a text that ParseBudgetAmount does not take.
std::string NotABudgetAmount(std::string_view text);

}  // namespace qva
