#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "archive/frame_table.h"
#include "archive/records.h"
#include "archive/stream.h"
#include "encode/frame_encode.h"

// A base archive's frames as stored, and keeping their bytes where a picture leaves them as
// they were.
namespace qva {

struct TStoredFrame {
    TQvaFrameHeader Header;
    std::vector<std::uint8_t> Payload;
};

// How many bytes ReadStoredFrame reads of frame `frame`'s payload: up to where the next frame
// (or the image, TFrameTable::End) begins. Nothing for an image the walk could not step over or a
// frame outside the table; a negative count for a frame that begins past the next one's start.
std::optional<std::int64_t> StoredPayloadBytes(const TFrameTable& table, std::int32_t frame);

// Frame `frame` of the image whose table is `table`, read through `reader`: its header and its
// payload's bytes, which end where the next frame (or the image, TFrameTable::End) begins. Throws
// Error for an image the walk could not step over or a frame outside the table, an Error naming
// `frameName` for a payload larger than the memory budget, StreamReadError when the file ends
// first.
TStoredFrame ReadStoredFrame(TReadStream& reader, const TFrameTable& table, std::int32_t frame,
                             std::string_view frameName = "A frame");

// The frame to write in place of `base`, a frame of an image of `format`, for `picture` placed
// at `centre`: the base's own payload bytes, unchanged, when the picture has the base's size and
// narrows (by `style`) to exactly the stored values the payload decodes to (colour words,
// compared as the format uses them, and alpha bytes); otherwise the picture newly encoded, format
// 130 keeping the base's third plane when the size is unchanged. Either way the header takes the
// new centre and the report measures the result against the picture.
//
// A frame of a format that is not drawn (40) keeps its bytes when the picture is what its export
// shows (every byte 0, at the base's size); any other picture is refused (Error, naming
// `frameName`): such frames are never re-encoded. Throws as EncodeFrame does.
TEncodedFrame FrameToWrite(std::uint8_t format, const TStoredFrame& base, const TPictureView& picture,
                           TFrameCentre centre, const TEncodeStyle& style, std::string_view frameName = "A frame");

}  // namespace qva
