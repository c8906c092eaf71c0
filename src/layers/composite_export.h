#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "archive/errors.h"
#include "export/picture_style.h"
#include "layers/layer.h"

namespace qva {

// Every composite export draws its files with `workers` threads, each reading through readers
// of its own, and writes them in order on the calling thread: the files are those of one worker.

// What a per-layer composite export tells its caller as it goes.
struct TCompositeProgress {
    // Before each file is written (the window's status text).
    std::function<void(const std::string& fileName)> Writing;
    // After each file is written (progress, event processing); false stops the export there.
    std::function<bool(const std::string& fileName)> Written;
};

// What failed in drawing or writing the file of one row: "Row <row>: <the cause's text>". A write
// the disk refused stays a StreamWriteError, which the caller names by the file under way.
class TCompositeRowError : public Error {
public:
    TCompositeRowError(std::int32_t row, const std::string& cause);
    std::int32_t Row;
};

enum class TCompositeExportResult {
    Empty,    // no entry contributes a frame: no file written
    Written,  // every file written
    Stopped,  // Written asked to stop
};

// One file per entry of `layer`, "<stem>_<row>.bmp", each entry's frame drawn with the
// layer's tint on the layer's own canvas over `background`; a placeholder gives a
// background-only file, an entry without an archive no file. Nothing is written when no
// entry contributes a frame. Failures throw.
TCompositeExportResult SaveCompositeBmp(const std::string& stem, const TMyImage& layer, std::uint32_t background,
                                        const TCompositeProgress& progress, unsigned workers = 1);

// The same as 32-bit TGA files, "<stem>_<row>.tga", untinted on a transparent canvas, each
// carrying the canvas's left, top, width and height in its ID text.
TCompositeExportResult SaveCompositeTga(const std::string& stem, const TMyImage& layer, const TCompositeProgress& progress,
                                        unsigned workers = 1);

// The same pixels as PNG files, "<stem>_<row>.png", in full range unless `range` asks for the
// stored values.
TCompositeExportResult SaveCompositePng(const std::string& stem, const TMyImage& layer, const TCompositeProgress& progress,
                                        TColourRange range = TColourRange::Full, unsigned workers = 1);

// The layers stacked, first at the bottom: one BMP "<stem>_<row>.bmp" for every row below
// the largest entry count, each layer's entry for the row drawn with its tint on the common
// canvas over `background`; Empty (and no file) when no entry contributes a frame.
TCompositeExportResult SaveStackedComposite(const std::string& stem, std::span<TMyImage* const> layers, std::uint32_t background,
                                            const TCompositeProgress& progress = {}, unsigned workers = 1);

}  // namespace qva
