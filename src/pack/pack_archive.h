#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "archive/qva_file.h"
#include "encode/archive_sink.h"
#include "encode/archive_writer.h"
#include "export/export_run.h"
#include "pack/edit_set.h"
#include "encode/frame_encode.h"

namespace qva {

// What became of one image of the base.
enum class TImageOutcome {
    Copied,    // no edits: its bytes as stored
    Unwalkable,  // its frames cannot be stepped over: its bytes as stored, up to what follows it
    Kept,      // edited, but every frame kept its stored bytes
    Rebuilt,   // edited: some frames made anew
};

struct TPackedImage {
    std::int32_t Image = 0;  // the first image-table entry that names it
    TImageOutcome Outcome = TImageOutcome::Copied;
    std::uint8_t Format = 0;     // as stored in the base
    std::uint8_t NewFormat = 0;  // as written
    std::int32_t FramesBefore = 0;
    std::int32_t FramesAfter = 0;
    std::int32_t Replaced = 0;  // frames of the base given a new picture
    std::int32_t Appended = 0;
    std::int32_t Dropped = 0;
    std::int32_t Encoded = 0;   // frames whose payload was made anew
    std::int32_t Moved = 0;     // frames that kept their payload but not their centre
};

// A frame given a picture, as the encoder coded it.
struct TPackedFrame {
    std::int32_t Image = 0;
    std::int32_t Frame = 0;  // its index in the new archive
    std::string Origin;      // the edit, or "format change" for a frame re-encoded from the base
    TFrameReport Report;
    std::int32_t CenterX = 0;  // as written
    std::int32_t CenterY = 0;
    bool Moved = false;        // its centre is not the replaced frame's
};

struct TPackReport {
    std::vector<TPackedImage> Images;  // in the base file's order
    std::vector<TPackedFrame> Frames;  // the frames given a picture, in order
    TArchiveWriteReport Written;
};

// Writes into `sink` the archive that `base` becomes with `edits`: images without edits are
// copied byte for byte, edited images are written anew, frames without a new picture keep
// their stored bytes, and a frame whose new picture comes back to what its stored payload
// decodes to keeps that payload too. Frames are encoded by `workers` threads, each picture and
// its encoding holding its share of the memory budget, and written in order on the calling
// thread; the pictures the edits hold throughout (their sheets) share the budget, and edits whose
// sheets leave no room for their largest frame are refused. Edits the base cannot take (an image
// named through two table entries that share its bytes, a format code that is not drawn, more
// than 65,535 frames) are refused before anything is written; a picture that is not what it should be, or a frame that does not fit its header,
// ends the pack with Error naming the edit. Progress counts the frames given a picture; returns
// false when Cancelled stopped it (the sink then holds a partial archive).
bool PackArchive(const TQvaFile& base, const TEditSet& edits, TArchiveSink& sink, const TExportCallbacks& callbacks,
                 unsigned workers, TPackReport& report);

// PackArchive into the file at `path`, replaced atomically: nothing is left of a pack that
// fails or is cancelled. `path` may name the base itself, which the new file replaces only once
// it is whole. Returns false when cancelled.
bool PackArchiveToFile(const TQvaFile& base, const TEditSet& edits, const std::string& path,
                       const TExportCallbacks& callbacks, unsigned workers, TPackReport& report);

}  // namespace qva
