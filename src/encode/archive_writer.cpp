#include "encode/archive_writer.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "archive/byte_order.h"
#include "archive/errors.h"
#include "archive/formats.h"

namespace qva {
namespace {

// How much of a copied image is held at once.
constexpr std::size_t kCopyPieceBytes = std::size_t{1} << 20;

std::uint64_t TableBytes(std::size_t imageCount) { return 4 + 4 * static_cast<std::uint64_t>(imageCount); }

std::string IndicesText(std::span<const std::int32_t> indices) {
    std::string text;
    for (std::int32_t index : indices) text += (text.empty() ? "" : ", ") + std::to_string(index);
    return text;
}

// The base's image-table entries that name an image, ordered by the offset they name.
std::vector<std::int32_t> EntriesByOffset(const TQvaFile& base) {
    std::vector<std::int32_t> entries;
    for (std::int32_t index = 0; index < base.GetImageCount(); ++index) {
        if (base.GetImageOffset(index) != 0) entries.push_back(index);
    }
    std::ranges::stable_sort(entries, {}, [&](std::int32_t index) { return base.GetImageOffset(index); });
    return entries;
}

// What a copy of the image at `offset` takes: its walk's bytes, or for an image the walk cannot
// step over, the bytes up to `stop`.
void MeasureStoredBytes(const TFrameTable& table, std::uint64_t fileSize, std::uint64_t stop, TBaseImage& image) {
    const std::optional<std::int64_t> end = table.End();
    image.Walkable = end.has_value() && static_cast<std::uint64_t>(*end) <= fileSize;
    if (image.Walkable) {
        image.StoredBytes = static_cast<std::uint64_t>(*end) - image.Offset;
    } else {
        image.StoredBytes = stop > image.Offset ? stop - image.Offset : 0;
    }
}

// The images of the base in file order, one per distinct offset.
std::vector<TBaseImage> PlanBaseImages(const TQvaFile& base, std::span<const std::int32_t> entries,
                                       std::uint64_t fileSize) {
    std::vector<TBaseImage> images;
    for (std::size_t first = 0; first < entries.size();) {
        const std::uint32_t offset = base.GetImageOffset(entries[first]);
        std::size_t last = first;
        while (last < entries.size() && base.GetImageOffset(entries[last]) == offset) ++last;
        TBaseImage image;
        image.Offset = offset;
        image.Indices = entries.subspan(first, last - first);
        const std::shared_ptr<const TFrameTable> table = base.FrameTable(entries[first]);
        image.Format = table->Format();
        std::uint64_t stop = fileSize;
        if (last < entries.size()) stop = std::min<std::uint64_t>(stop, base.GetImageOffset(entries[last]));
        if (base.Header().ImageTableOffset > offset) stop = std::min<std::uint64_t>(stop, base.Header().ImageTableOffset);
        MeasureStoredBytes(*table, fileSize, stop, image);
        images.push_back(image);
        first = last;
    }
    return images;
}

std::array<std::uint8_t, TQvaHeader::kSize> HeaderBytes(const TQvaHeader& header, std::uint32_t tableOffset) {
    std::array<std::uint8_t, TQvaHeader::kSize> bytes{};
    std::copy(header.Magic.begin(), header.Magic.end(), bytes.begin());
    PutU32(PutU32(bytes.data() + header.Magic.size(), header.Unknown), tableOffset);
    return bytes;
}

}  // namespace

TArchiveWriter::TArchiveWriter(const TQvaFile& base, TReadStream& reader, TArchiveSink& sink)
    : Base_(base), Reader_(reader), Sink_(sink), Header_(base.Header()), IndicesByOffset_(EntriesByOffset(base)) {
    Images_ = PlanBaseImages(base, IndicesByOffset_, static_cast<std::uint64_t>(reader.Size()));
    TableBefore_ = static_cast<std::size_t>(
        std::ranges::find_if(Images_, [&](const TBaseImage& image) { return image.Offset > Header_.ImageTableOffset; }) -
        Images_.begin());
    NewOffsets_.assign(Images_.size(), 0);
    PointsPastEnd_.assign(Images_.size(), false);
    const auto header = HeaderBytes(Header_, 0);
    Append(header.data(), header.size());
    PlaceTableIfDue();
}

void TArchiveWriter::RequireRoom(std::uint64_t count) const {
    if (count > kMaxArchiveBytes - Position_) {
        throw Error("The archive would pass 4 GiB (" + std::to_string(Position_ + count) +
                    " bytes or more), which its 32-bit offsets cannot address");
    }
}

void TArchiveWriter::Append(const void* data, std::size_t count) {
    RequireRoom(count);
    Sink_.Write(data, count);
    Position_ += count;
}

// The table's place is reserved with zeros; Finish fills it in.
void TArchiveWriter::PlaceTableIfDue() {
    if (TablePlaced_ || Next_ != TableBefore_) return;
    TableOffset_ = Position_;
    const std::vector<std::uint8_t> zeros(TableBytes(static_cast<std::size_t>(Base_.GetImageCount())), 0);
    Append(zeros.data(), zeros.size());
    TablePlaced_ = true;
}

void TArchiveWriter::RequireImageComplete() const {
    if (Finished_) throw std::logic_error("archive writer used after Finish");
    if (FramesLeft_ != 0) throw std::logic_error("an image's frames were not all written");
}

void TArchiveWriter::StartImage() {
    RequireImageComplete();
    if (Next_ >= Images_.size()) throw std::logic_error("more images handed over than the base has");
    NewOffsets_[Next_] = static_cast<std::uint32_t>(Position_);  // Append keeps Position_ within 32 bits
}

void TArchiveWriter::CopyFromBase(std::uint64_t from, std::uint64_t count) {
    RequireRoom(count);
    std::vector<std::uint8_t> piece(static_cast<std::size_t>(std::min<std::uint64_t>(count, kCopyPieceBytes)));
    Reader_.Seek(static_cast<std::int64_t>(from));
    while (count > 0) {
        const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(count, piece.size()));
        Reader_.ReadExact(piece.data(), size);
        Append(piece.data(), size);
        count -= size;
    }
}

void TArchiveWriter::CopyImage() {
    StartImage();
    const TBaseImage& image = Images_[Next_];
    if (image.StoredBytes == 0) PointsPastEnd_[Next_] = true;
    CopyFromBase(image.Offset, image.StoredBytes);
    if (!image.Walkable) {
        Report_.CopiedAsStored.push_back(
            "Image " + IndicesText(image.Indices) + " (format " + FormatCodeText(image.Format) +
            ") copied as stored: its frames cannot be stepped over (" + std::to_string(image.StoredBytes) + " bytes)");
    }
    ++Next_;
    PlaceTableIfDue();
}

void TArchiveWriter::BeginImage(const TNewImage& image) {
    if (image.FrameCount > kMaxImageFrames) {
        throw Error("An image of " + std::to_string(image.FrameCount) + " frames cannot be stored: an image holds at most " +
                    std::to_string(kMaxImageFrames));
    }
    StartImage();
    const auto header = ImageHeaderBytes({.Unknown1 = image.Unknown1,
                                          .Format = image.Format,
                                          .FrameCount = static_cast<std::uint16_t>(image.FrameCount),
                                          .Unknown2 = image.Unknown2});
    Append(header.data(), header.size());
    ++Next_;
    FramesLeft_ = image.FrameCount;
    if (FramesLeft_ == 0) PlaceTableIfDue();
}

void TArchiveWriter::WriteFrame(const TQvaFrameHeader& header, std::span<const std::uint8_t> payload) {
    if (Finished_ || FramesLeft_ == 0) throw std::logic_error("a frame written outside an image begun");
    const auto bytes = FrameHeaderBytes(header);
    Append(bytes.data(), bytes.size());
    Append(payload.data(), payload.size());
    if (--FramesLeft_ == 0) PlaceTableIfDue();
}

TArchiveWriteReport TArchiveWriter::Finish() {
    RequireImageComplete();
    if (Next_ != Images_.size()) throw std::logic_error("archive finished before every image was handed over");
    PlaceTableIfDue();
    const auto imageCount = static_cast<std::size_t>(Base_.GetImageCount());
    const std::uint64_t leastSize = TableOffset_ + kSizeCheckBytesPerImage * imageCount;
    if (Position_ < leastSize) {
        RequireRoom(leastSize - Position_);
        const std::vector<std::uint8_t> zeros(static_cast<std::size_t>(leastSize - Position_), 0);
        Append(zeros.data(), zeros.size());
    }
    // An image with no bytes in the base pointed past its end; it does so in the new file too.
    std::vector<std::uint32_t> newOffsetOf(imageCount, 0);
    for (std::size_t i = 0; i < Images_.size(); ++i) {
        const std::uint32_t offset = PointsPastEnd_[i] ? static_cast<std::uint32_t>(Position_) : NewOffsets_[i];
        for (std::int32_t index : Images_[i].Indices) newOffsetOf[static_cast<std::size_t>(index)] = offset;
    }
    std::vector<std::uint8_t> table(TableBytes(imageCount));
    std::uint8_t* out = PutU32(table.data(), static_cast<std::uint32_t>(imageCount));
    for (std::uint32_t offset : newOffsetOf) out = PutU32(out, offset);
    Sink_.Overwrite(TableOffset_, table.data(), table.size());
    const auto header = HeaderBytes(Header_, static_cast<std::uint32_t>(TableOffset_));
    Sink_.Overwrite(0, header.data(), header.size());
    Finished_ = true;
    Report_.Size = Position_;
    return Report_;
}

}  // namespace qva
