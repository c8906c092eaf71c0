#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "archive/frame_table.h"
#include "archive/qva_file.h"
#include "archive/records.h"
#include "archive/stream.h"
#include "encode/archive_sink.h"

// Writing an archive from a base archive: the images in the base file's order, each either
// copied as stored or newly made, and the image table where the base had it.
namespace qva {

// The largest archive: every offset in it, its end included, is 32-bit.
inline constexpr std::uint64_t kMaxArchiveBytes = 0xFFFFFFFF;
inline constexpr std::size_t kMaxImageFrames = 65535;

// An image of the base file, at one offset, that one or more image-table entries name (entries
// that name one offset share its bytes, and go on sharing them in the new file).
struct TBaseImage {
    std::uint32_t Offset = 0;                // in the base file
    std::span<const std::int32_t> Indices;   // the image-table entries that name it, ascending (valid
                                             // as long as the writer)
    std::uint8_t Format = 0;                 // its header's code (TQvaFile::FrameTable has the rest)
    // Whether the walk stepped over every frame, ending inside the file. An image it cannot step
    // over (a format code with no payload length, a damaged frame) is copied as the bytes from
    // its offset to the next image, the table or the end of the file; it cannot be made anew.
    bool Walkable = false;
    // The bytes a copy takes, from Offset: the walk's end, or where the copy of an image the
    // walk cannot step over stops.
    std::uint64_t StoredBytes = 0;
};

// An image made anew: its header's fields and how many frames follow.
struct TNewImage {
    std::uint8_t Unknown1 = 0;
    std::uint8_t Format = 0;
    std::uint16_t Unknown2 = 0;
    std::size_t FrameCount = 0;  // at most kMaxImageFrames
};

// What the caller may want to tell the user about the file written.
struct TArchiveWriteReport {
    std::uint64_t Size = 0;
    // Images copied as their bytes because the walk cannot step over them, one line each:
    // "Image 3 (format 0x77) copied as stored: its frames cannot be stepped over (1234 bytes)".
    std::vector<std::string> CopiedAsStored;
};

// Writes one archive into a sink, image by image in the base file's order: Images() lists them,
// and the caller hands each over in that order, with CopyImage or with BeginImage followed by
// its frames, then calls Finish. The header keeps the base's magic bytes and Unknown field; the
// image table goes where the base had it among the images (before them, after them or between)
// and names each image's new offset, 0 for the empty slots; the file is padded with zeros to at
// least what the reader's size check asks (table offset + 20 x image count). Images are written
// one after another without gaps, so a base laid out that way with nothing made anew comes back
// byte for byte; bytes of the base that belong to no image (gaps, trailing bytes) are dropped.
// An entry that names an offset at or past the end of the base names the end of the new file,
// so that reading it fails there as it did in the base.
//
// An archive that would pass kMaxArchiveBytes is refused (Error, naming the size) as soon as a
// write would take it past; the sink then holds a partial archive, which an atomic file sink
// leaves nowhere. Copies are streamed from the base in pieces, never held whole.
class TArchiveWriter {
public:
    // Plans the new file from `base`, reading through `reader` (a cursor of the base's own, from
    // TQvaFile::NewReader: the writer moves it), and writes the header and, when it comes first,
    // a place for the table. Walks every image's frames (TQvaFile::FrameTable). `base` must stay
    // open while the writer lives.
    TArchiveWriter(const TQvaFile& base, TReadStream& reader, TArchiveSink& sink);
    TArchiveWriter(const TArchiveWriter&) = delete;
    TArchiveWriter& operator=(const TArchiveWriter&) = delete;

    const std::vector<TBaseImage>& Images() const { return Images_; }
    // Index into Images() of the image to be handed over next; Images().size() once all are.
    std::size_t Next() const { return Next_; }

    // The next image exactly as stored in the base.
    void CopyImage();
    // Starts the next image anew: writes its header; exactly image.FrameCount frames must follow
    // through WriteFrame. Throws Error for more than kMaxImageFrames frames.
    void BeginImage(const TNewImage& image);
    // One frame of the image begun: its header, then its payload as given.
    void WriteFrame(const TQvaFrameHeader& header, std::span<const std::uint8_t> payload);
    // After every image: writes the table and the header's table offset, pads the file and says
    // what it did. Calling anything afterwards, or handing images over out of order (an image
    // whose frames are not all written, more images than Images()), is a programming error
    // (std::logic_error).
    TArchiveWriteReport Finish();

private:
    void RequireRoom(std::uint64_t count) const;
    void Append(const void* data, std::size_t count);
    void CopyFromBase(std::uint64_t from, std::uint64_t count);
    void PlaceTableIfDue();
    void StartImage();
    void RequireImageComplete() const;

    const TQvaFile& Base_;
    TReadStream& Reader_;
    TArchiveSink& Sink_;
    TQvaHeader Header_;
    std::vector<std::int32_t> IndicesByOffset_;  // the entries of the base's table, by offset
    std::vector<TBaseImage> Images_;
    std::size_t TableBefore_ = 0;  // the table goes before Images_[TableBefore_] (or after all)
    std::vector<std::uint32_t> NewOffsets_;  // per entry of Images_
    std::vector<bool> PointsPastEnd_;        // per entry of Images_: copied with no bytes at all
    std::uint64_t Position_ = 0;
    std::uint64_t TableOffset_ = 0;
    bool TablePlaced_ = false;
    std::size_t Next_ = 0;
    std::size_t FramesLeft_ = 0;
    bool Finished_ = false;
    TArchiveWriteReport Report_;
};

}  // namespace qva
