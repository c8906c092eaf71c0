// Opens an archive file holding the fuzzer's bytes and walks it the way the window does: every
// image header, every image made current, every frame drawn by both renderers into buffers of
// exactly the frame's size; some inputs cut the file short after it was opened. AddressSanitizer guards the buffers' ends; sentinel bytes guard the row
// padding and an extra column, which lie inside the allocation but outside the frame. Then it
// writes the archive's JSON listing as qvatool does, which must be JSON that counts the images.

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "decode/render.h"
#include "archive/errors.h"
#include "archive/qva_file.h"
#include "export/archive_listing.h"
#include "export/list_texts.h"
#include "fuzz_check.h"
#include "imagefile/sink.h"

namespace {

constexpr std::uint8_t kSentinel = 0xA5;
// A frame may declare up to 32767 x 32767 pixels in a handful of bytes; drawing that takes
// gigabytes and is a matter for the out-of-memory path, not for fuzzing. Larger frames are
// walked but not drawn, and one input draws at most kPixelBudget pixels in all. Thousands of
// image slots sharing one header of 65535 frames would likewise spend the time on repeats, so
// one input makes at most kImageBudget images current and draws at most kFrameBudget frames.
constexpr std::int64_t kMaxFramePixels = std::int64_t{1} << 18;
constexpr std::int64_t kPixelBudget = std::int64_t{1} << 20;
constexpr std::int32_t kImageBudget = 64;
constexpr int kFrameBudget = 1024;

bool AllSentinel(const std::uint8_t* bytes, std::size_t count) {
    return std::all_of(bytes, bytes + count, [](std::uint8_t b) { return b == kSentinel; });
}

// An allocation of exactly `size` bytes, so that AddressSanitizer flags the first byte past it;
// a size of 0 still gives a distinct pointer, and touching it is flagged too.
std::unique_ptr<std::uint8_t[]> SentinelBuffer(std::size_t size) {
    auto buffer = std::make_unique<std::uint8_t[]>(size);
    std::memset(buffer.get(), kSentinel, size);
    return buffer;
}

// The preview's layout: a bottom-up bitmap whose rows are padded to 4 bytes, drawn through
// its top row with minus the pitch. The padding must keep its sentinel.
void Render16(qva::TQvaFile& archive, std::int32_t frame, std::int64_t width, std::int64_t height,
              std::uint32_t tint) {
    const std::size_t rowBytes = static_cast<std::size_t>(2 * width);
    const std::size_t pitch = (rowBytes + 3) & ~std::size_t{3};
    const std::size_t rows = static_cast<std::size_t>(height);
    auto bitmap = SentinelBuffer(pitch * rows);
    std::uint8_t* topRow = bitmap.get() + (rows - 1) * pitch;
    RenderFrame16(archive.Reader(), *archive.CurrentTable(), frame, topRow, -static_cast<std::int32_t>(pitch), tint);
    for (std::size_t row = 0; row < rows; ++row) {
        QVA_FUZZ_CHECK(AllSentinel(bitmap.get() + row * pitch + rowBytes, pitch - rowBytes));
    }
}

// The export's layout, with one guard pixel after every row: the renderer writes only the
// frame rectangle.
void Render32(qva::TQvaFile& archive, std::int32_t frame, std::int64_t width, std::int64_t height) {
    const std::size_t rowBytes = static_cast<std::size_t>(4 * width);
    const std::size_t pitch = rowBytes + 4;
    const std::size_t rows = static_cast<std::size_t>(height);
    auto pixels = SentinelBuffer(pitch * rows);
    RenderFrame32(archive.Reader(), *archive.CurrentTable(), frame, pixels.get(), static_cast<std::int32_t>(pitch));
    for (std::size_t row = 0; row < rows; ++row) {
        QVA_FUZZ_CHECK(AllSentinel(pixels.get() + row * pitch + rowBytes, pitch - rowBytes));
    }
}

// Frames without area must draw nothing at all.
void RenderNothing(qva::TQvaFile& archive, std::int32_t frame, std::uint32_t tint) {
    auto empty = SentinelBuffer(0);
    RenderFrame16(archive.Reader(), *archive.CurrentTable(), frame, empty.get(), 0, tint);
    RenderFrame32(archive.Reader(), *archive.CurrentTable(), frame, empty.get(), 0);
}

// Nor do indices outside the frame table, and they say so.
void RenderOutsideTable(qva::TQvaFile& archive, std::int32_t frame, std::uint32_t tint) {
    auto empty = SentinelBuffer(0);
    QVA_FUZZ_CHECK(!RenderFrame16(archive.Reader(), *archive.CurrentTable(), frame, empty.get(), 0, tint));
    QVA_FUZZ_CHECK(!RenderFrame32(archive.Reader(), *archive.CurrentTable(), frame, empty.get(), 0));
}

class ArchiveWalk {
public:
    explicit ArchiveWalk(qva::TQvaFile& archive) : Archive_(archive), Tint_(archive.Header().Unknown) {}

    void Run() {
        const std::int32_t count = Archive_.GetImageCount();
        const std::int32_t visited = std::min(count, kImageBudget);
        for (std::int32_t image = 0; image < visited; ++image) ReadImageHeader(image);
        CheckOutOfRangeImagesChangeNothing(count);
        for (std::int32_t image = 0; image < visited; ++image) VisitImage(image);
        // Coming back to an image reloads its table after another image was current.
        if (count > 1) VisitImage(0);
    }

private:
    void ReadImageHeader(std::int32_t image) {
        try {
            const qva::TQvaImageHeader* header = Archive_.GetImageHeader(image);
            QVA_FUZZ_CHECK((header == nullptr) == (Archive_.GetImageOffset(image) == 0));
        } catch (const qva::Error&) {
        }
        CheckRowTexts(qva::ImageRowTexts(Archive_, image), image, 6);
        CheckRowTexts(qva::ImageRowTexts(Archive_, image, qva::TListNumbers::Plain), image, 6);
    }

    // A list row, as the window paints it and listings write it: the index first, then all of
    // its columns or none.
    static void CheckRowTexts(const qva::TRowTexts& texts, std::int32_t index, std::size_t columns) {
        QVA_FUZZ_CHECK(!texts.empty() && texts.front() == std::to_string(index));
        QVA_FUZZ_CHECK(texts.size() == 1 || texts.size() == columns);
    }

    void CheckOutOfRangeImagesChangeNothing(std::int32_t count) {
        const std::int32_t current = Archive_.CurrentImage();
        Archive_.SelectImage(-1);
        Archive_.SelectImage(count);
        QVA_FUZZ_CHECK(Archive_.CurrentImage() == current);
        QVA_FUZZ_CHECK(Archive_.GetImageHeader(-1) == nullptr && Archive_.GetImageHeader(count) == nullptr);
    }

    void VisitImage(std::int32_t image) {
        try {
            Archive_.SelectImage(image);
        } catch (const qva::Error&) {
            // The frames reached before the walk failed stay usable, as in the window.
        }
        QVA_FUZZ_CHECK(Archive_.CurrentImage() == image);
        const std::int32_t frames = Archive_.GetFrameCount();
        QVA_FUZZ_CHECK(Archive_.GetFrameHeader(frames) == nullptr && Archive_.GetFrameHeader(-1) == nullptr);
        for (std::int32_t frame = 0; frame < frames && FramesLeft_ > 0; ++frame) VisitFrame(frame);
        RenderOutsideTable(Archive_, frames, Tint_);
        RenderOutsideTable(Archive_, -1, Tint_);
    }

    void VisitFrame(std::int32_t frame) {
        const qva::TQvaFrameHeader* header = Archive_.GetFrameHeader(frame);
        if (header == nullptr) return;  // the walk failed before this image's table was sized
        --FramesLeft_;
        const std::shared_ptr<const qva::TFrameTable> table = Archive_.FrameTable(Archive_.CurrentImage());
        if (table != nullptr && frame < table->FrameCount()) {
            CheckRowTexts(qva::FrameRowTexts(*table, frame), frame, 8);
            CheckRowTexts(qva::FrameRowTexts(*table, frame, qva::TListNumbers::Plain), frame, 8);
        }
        const std::int64_t width = header->Width;
        const std::int64_t height = header->Height;
        if (width <= 0 || height <= 0) {
            Guarded([&] { RenderNothing(Archive_, frame, Tint_); });
            return;
        }
        const std::int64_t area = width * height;
        if (area > kMaxFramePixels || area > PixelsLeft_) return;
        PixelsLeft_ -= area;
        Guarded([&] { Render16(Archive_, frame, width, height, Tint_); });
        Guarded([&] { Render32(Archive_, frame, width, height); });
    }

    // Damaged payloads end a frame with "Stream read error"; that is an expected outcome.
    template <typename Action>
    static void Guarded(Action action) {
        try {
            action();
        } catch (const qva::Error&) {
        }
    }

    qva::TQvaFile& Archive_;
    std::uint32_t Tint_;
    std::int64_t PixelsLeft_ = kPixelBudget;
    int FramesLeft_ = kFrameBudget;
};

// The archive goes through a real file, as in the window, so that the buffered file reader is
// fuzzed too; one file per process, rewritten for every input.
class ArchiveFile {
public:
    ArchiveFile() {
        const char* folder = std::getenv("TMPDIR");
        Path_ = std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") + "/qva-fuzz-XXXXXX";
        Fd_ = ::mkstemp(Path_.data());
        QVA_FUZZ_CHECK(Fd_ >= 0);
    }
    ~ArchiveFile() {
        ::close(Fd_);
        ::unlink(Path_.c_str());
    }
    ArchiveFile(const ArchiveFile&) = delete;
    ArchiveFile& operator=(const ArchiveFile&) = delete;

    const std::string& Path() const { return Path_; }
    void Write(const std::uint8_t* data, std::size_t size) const {
        QVA_FUZZ_CHECK(::ftruncate(Fd_, 0) == 0);
        QVA_FUZZ_CHECK(size == 0 || ::pwrite(Fd_, data, size, 0) == static_cast<ssize_t>(size));
    }
    void CutTo(std::size_t size) const { QVA_FUZZ_CHECK(::ftruncate(Fd_, static_cast<off_t>(size)) == 0); }

private:
    std::string Path_;
    int Fd_ = -1;
};

// The header's uninterpreted word also says whether the file is cut short once it is open,
// and where: bit 31 set cuts it to (bits 16-23) / 256 of its size.
std::optional<std::size_t> CutAfterOpening(const qva::TQvaFile& archive, std::size_t size) {
    const std::uint32_t word = archive.Header().Unknown;
    if ((word >> 31) == 0) return std::nullopt;
    return size * ((word >> 16) & 0xFF) / 256;
}

}  // namespace

// Keeps a listing's text up to a size that is quick to check; longer ones (image-table entries
// that repeat an image of many frames) are only counted.
class TListingSink : public qva::OutputSink {
public:
    static constexpr std::size_t kKept = std::size_t{1} << 20;
    void Write(const void* data, std::size_t count) override {
        Total += count;
        if (Total <= kKept) Text.append(static_cast<const char*>(data), count);
    }
    std::string Text;
    std::size_t Total = 0;
};

void CheckListing(const qva::TQvaFile& archive) {
    TListingSink sink;
    qva::TJsonStream json(sink);
    qva::WriteArchiveJson(json, archive);
    json.Finish();
    if (sink.Total > TListingSink::kKept) return;
    const nlohmann::json listing = nlohmann::json::parse(sink.Text);
    QVA_FUZZ_CHECK(listing["imageCount"] == archive.GetImageCount());
    QVA_FUZZ_CHECK(listing["images"].size() == static_cast<std::size_t>(archive.GetImageCount()));
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const ArchiveFile file;
    file.Write(data, size);
    qva::TQvaFile archive;
    try {
        if (!archive.Open(file.Path())) {
            QVA_FUZZ_CHECK(!archive.IsOpen());
            return 0;
        }
    } catch (const qva::Error&) {
        QVA_FUZZ_CHECK(!archive.IsOpen());
        return 0;
    }
    if (const auto cut = CutAfterOpening(archive, size)) file.CutTo(*cut);
    ArchiveWalk(archive).Run();
    CheckListing(archive);
    archive.Clear();
    QVA_FUZZ_CHECK(!archive.IsOpen() && archive.GetImageCount() == 0 && archive.GetFrameCount() == 0);
    return 0;
}
