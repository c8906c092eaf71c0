#include "archive/errors.h"
#include "imagefile/pixels32.h"
#include "pack/edit_set.h"
#include "pack/frame_placement.h"

namespace qva {

namespace {

class TPictureInMemory final : public TPictureSource {
public:
    explicit TPictureInMemory(std::shared_ptr<const TPicture32> picture) : Picture_(std::move(picture)) {}
    std::int32_t Width() const override { return Picture_->Width; }
    std::int32_t Height() const override { return Picture_->Height; }
    void Load(TPicture32& picture) const override { picture = *Picture_; }

private:
    std::shared_ptr<const TPicture32> Picture_;
};

class TPngFilePicture final : public TPictureSource {
public:
    TPngFilePicture(std::string path, TPngSize size) : Path_(std::move(path)), Size_(size) {}
    std::int32_t Width() const override { return Size_.Width; }
    std::int32_t Height() const override { return Size_.Height; }
    void Load(TPicture32& picture) const override {
        picture = ReadPngFile(Path_);
        if (picture.Width != Size_.Width || picture.Height != Size_.Height) {
            throw Error(Path_ + " changed while it was being packed.");
        }
    }

private:
    std::string Path_;
    TPngSize Size_;
};

class TSheetCell final : public TPictureSource {
public:
    TSheetCell(std::shared_ptr<const TPicture32> sheet, std::int32_t x, std::int32_t y, std::int32_t width,
               std::int32_t height)
        : Sheet_(std::move(sheet)), X_(x), Y_(y), Width_(width), Height_(height) {}
    std::int32_t Width() const override { return Width_; }
    std::int32_t Height() const override { return Height_; }
    void Load(TPicture32& picture) const override {
        picture.Width = Width_;
        picture.Height = Height_;
        SizePixels32ForOverwrite(picture.Pixels, Width_, Height_, "A sheet's cell");
        CopyPixels(*Sheet_, X_, Y_, Width_, Height_, picture, 0, 0);
    }

private:
    std::shared_ptr<const TPicture32> Sheet_;
    std::int32_t X_, Y_, Width_, Height_;
};

class TUntrimmed final : public TPictureSource {
public:
    TUntrimmed(std::shared_ptr<const TPictureSource> cell, std::int32_t x, std::int32_t y, std::int32_t width,
               std::int32_t height)
        : Cell_(std::move(cell)), X_(x), Y_(y), Width_(width), Height_(height) {}
    std::int32_t Width() const override { return Width_; }
    std::int32_t Height() const override { return Height_; }
    void Load(TPicture32& picture) const override {
        TPicture32 cell;
        Cell_->Load(cell);
        picture.Width = Width_;
        picture.Height = Height_;
        SizePixels32(picture.Pixels, Width_, Height_, "A trimmed cell's untrimmed picture");
        CopyPixels(cell, 0, 0, cell.Width, cell.Height, picture, X_, Y_);
    }

private:
    std::shared_ptr<const TPictureSource> Cell_;
    std::int32_t X_, Y_, Width_, Height_;
};

bool LiesWithin(std::int64_t x, std::int64_t y, std::int64_t width, std::int64_t height, std::int64_t outerWidth,
                std::int64_t outerHeight) {
    return x >= 0 && y >= 0 && width >= 0 && height >= 0 && x + width <= outerWidth && y + height <= outerHeight;
}

}  // namespace

std::shared_ptr<const TPictureSource> PictureInMemory(std::shared_ptr<const TPicture32> picture) {
    return std::make_shared<TPictureInMemory>(std::move(picture));
}

std::shared_ptr<const TPictureSource> PngFilePicture(const std::string& path) {
    const std::unique_ptr<TReadStream> stream = OpenFileStream(path);
    return std::make_shared<TPngFilePicture>(path, ReadPngSize(*stream, path));
}

std::shared_ptr<const TPictureSource> SheetCell(std::shared_ptr<const TPicture32> sheet, std::int32_t x,
                                                std::int32_t y, std::int32_t width, std::int32_t height) {
    if (width == 0 || height == 0) {
        x = 0;
        y = 0;
    }
    if (!LiesWithin(x, y, width, height, sheet->Width, sheet->Height)) {
        throw Error("The cell does not lie on the sheet.");
    }
    return std::make_shared<TSheetCell>(std::move(sheet), x, y, width, height);
}

std::shared_ptr<const TPictureSource> Untrimmed(std::shared_ptr<const TPictureSource> cell, std::int32_t x,
                                                std::int32_t y, std::int32_t width, std::int32_t height) {
    if (!LiesWithin(x, y, cell->Width(), cell->Height(), width, height)) {
        throw Error("The trimmed cell does not lie within its untrimmed size.");
    }
    return std::make_shared<TUntrimmed>(std::move(cell), x, y, width, height);
}

}  // namespace qva
