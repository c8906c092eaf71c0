#include "imagefile/png_read.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "archive/errors.h"
#include "archive/picture_budget.h"
#include "imagefile/png.h"
#include "imagefile/sink.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A PNG of any kind, written with libpng's own writer from rows as the file stores them.
struct PngSource {
    int Width = 0;
    int Height = 0;
    int ColorType = PNG_COLOR_TYPE_RGB_ALPHA;
    int BitDepth = 8;
    int Interlace = PNG_INTERLACE_NONE;
    Bytes Rows;  // every row's bytes, one after another
    std::vector<png_color> Palette;
    Bytes PaletteAlpha;
    std::optional<png_color_16> TransparentColour;
};

void AppendTo(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

Bytes WriteSource(const PngSource& source) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png)) != 0) ADD_FAILURE() << "libpng could not write the test picture";
    png_set_write_fn(png, &out, AppendTo, nullptr);
    png_set_IHDR(png, info, static_cast<png_uint_32>(source.Width), static_cast<png_uint_32>(source.Height),
                 source.BitDepth, source.ColorType, source.Interlace, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!source.Palette.empty()) png_set_PLTE(png, info, source.Palette.data(), static_cast<int>(source.Palette.size()));
    if (!source.PaletteAlpha.empty()) {
        png_set_tRNS(png, info, source.PaletteAlpha.data(), static_cast<int>(source.PaletteAlpha.size()), nullptr);
    }
    if (source.TransparentColour) {
        png_color_16 colour = *source.TransparentColour;
        png_set_tRNS(png, info, nullptr, 0, &colour);
    }
    png_write_info(png, info);
    const std::size_t rowBytes = source.Rows.size() / static_cast<std::size_t>(source.Height);
    std::vector<png_bytep> rows;
    for (int y = 0; y < source.Height; ++y) {
        rows.push_back(const_cast<png_bytep>(source.Rows.data()) + static_cast<std::size_t>(y) * rowBytes);
    }
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

qva::TPicture32 Read(const Bytes& file) {
    const std::unique_ptr<qva::TReadStream> stream = qva::MakeMemoryStream(file);
    return qva::ReadPng(*stream, "test.png");
}

struct ColourTypeCase {
    const char* Name;
    PngSource Source;
    Bytes Bgra;
};

// Every kind of PNG comes back as 8-bit B, G, R, A, without gamma or colour correction.
TEST(ReadPng, EveryColourTypeBecomesBgra8) {
    png_color_16 transparentRgb{};
    transparentRgb.red = 1;
    transparentRgb.green = 2;
    transparentRgb.blue = 3;
    const std::vector<ColourTypeCase> cases = {
        {"grey 8", {2, 1, PNG_COLOR_TYPE_GRAY, 8, PNG_INTERLACE_NONE, {0x40, 0xC0}, {}, {}, {}},
         {0x40, 0x40, 0x40, 0xFF, 0xC0, 0xC0, 0xC0, 0xFF}},
        {"grey 1", {2, 1, PNG_COLOR_TYPE_GRAY, 1, PNG_INTERLACE_NONE, {0x80}, {}, {}, {}},
         {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0xFF}},
        {"grey alpha", {1, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, PNG_INTERLACE_NONE, {0x40, 0x80}, {}, {}, {}},
         {0x40, 0x40, 0x40, 0x80}},
        {"rgb 16", {1, 1, PNG_COLOR_TYPE_RGB, 16, PNG_INTERLACE_NONE, {0x12, 0x34, 0xFF, 0x00, 0x00, 0x80}, {}, {}, {}},
         {0x00, 0xFE, 0x12, 0xFF}},
        {"rgba 16", {1, 1, PNG_COLOR_TYPE_RGB_ALPHA, 16, PNG_INTERLACE_NONE, {0xFF, 0xFF, 0x80, 0x80, 0, 0, 0x7F, 0xFF}, {}, {}, {}},
         {0x00, 0x80, 0xFF, 0x7F}},
        {"palette with alpha", {2, 1, PNG_COLOR_TYPE_PALETTE, 8, PNG_INTERLACE_NONE, {0, 1}, {{10, 20, 30}, {40, 50, 60}}, {0x80}, {}},
         {30, 20, 10, 0x80, 60, 50, 40, 0xFF}},
        {"rgb with a transparent colour", {2, 1, PNG_COLOR_TYPE_RGB, 8, PNG_INTERLACE_NONE, {1, 2, 3, 1, 2, 4}, {}, {}, transparentRgb},
         {3, 2, 1, 0x00, 4, 2, 1, 0xFF}},
    };
    for (const ColourTypeCase& test : cases) {
        const qva::TPicture32 picture = Read(WriteSource(test.Source));
        EXPECT_EQ(picture.Width, test.Source.Width) << test.Name;
        EXPECT_EQ(picture.Height, test.Source.Height) << test.Name;
        EXPECT_EQ(picture.Pixels, test.Bgra) << test.Name;
    }
}

// What the exports write comes back exactly (an empty picture is an empty file), and
// interlacing changes nothing.
TEST(ReadPng, GivesBackWhatWasWritten) {
    EXPECT_EQ(Read({}).Width, 0);
    EXPECT_TRUE(Read({}).Pixels.empty());
    const int width = 13;
    const int height = 7;
    Bytes bgra(4 * width * height);
    for (std::size_t i = 0; i < bgra.size(); ++i) bgra[i] = static_cast<std::uint8_t>(i * 37 + i / 5);
    qva::VectorSink sink;
    qva::WritePng(sink, bgra.data(), width, height);
    EXPECT_EQ(Read(sink.Bytes()).Pixels, bgra);

    Bytes rgba = bgra;
    for (std::size_t i = 0; i < rgba.size(); i += 4) std::swap(rgba[i], rgba[i + 2]);
    const PngSource interlaced{width, height, PNG_COLOR_TYPE_RGB_ALPHA, 8, PNG_INTERLACE_ADAM7, rgba, {}, {}, {}};
    EXPECT_EQ(Read(WriteSource(interlaced)).Pixels, bgra);
}

Bytes Chunk(const char* type, const Bytes& data) {
    Bytes chunk;
    for (int shift = 24; shift >= 0; shift -= 8) chunk.push_back(static_cast<std::uint8_t>(data.size() >> shift));
    for (int i = 0; i < 4; ++i) chunk.push_back(static_cast<std::uint8_t>(type[i]));
    for (const std::uint8_t byte : data) chunk.push_back(byte);
    const uLong crc = crc32(crc32(0, nullptr, 0), chunk.data() + 4, static_cast<uInt>(chunk.size() - 4));
    for (int shift = 24; shift >= 0; shift -= 8) chunk.push_back(static_cast<std::uint8_t>(crc >> shift));
    return chunk;
}

// A signature and a header declaring width x height RGBA pixels, and nothing after.
Bytes HeaderOnly(std::uint32_t width, std::uint32_t height) {
    Bytes file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    const Bytes ihdr = {static_cast<std::uint8_t>(width >> 24), static_cast<std::uint8_t>(width >> 16),
                        static_cast<std::uint8_t>(width >> 8), static_cast<std::uint8_t>(width),
                        static_cast<std::uint8_t>(height >> 24), static_cast<std::uint8_t>(height >> 16),
                        static_cast<std::uint8_t>(height >> 8), static_cast<std::uint8_t>(height),
                        8, 6, 0, 0, 0};
    for (const std::uint8_t byte : Chunk("IHDR", ihdr)) file.push_back(byte);
    return file;
}

std::string FailureOf(const Bytes& file) {
    try {
        Read(file);
    } catch (const qva::Error& error) {
        return error.what();
    }
    return "no error";
}

TEST(ReadPng, RefusesWhatIsNoSoundPng) {
    Bytes good;
    {
        const Bytes pixels(4 * 40 * 40, 0x33);
        qva::VectorSink sink;
        qva::WritePng(sink, pixels.data(), 40, 40);
        good = sink.Bytes();
    }
    Bytes cut = good;
    cut.resize(good.size() / 2);
    Bytes badCrc = good;
    badCrc[good.size() - 20] ^= 0xFF;
    Bytes zeroWidth = HeaderOnly(0, 5);
    const std::vector<std::pair<Bytes, std::string>> cases = {
        {{0x89, 'P', 'N'}, "test.png is not a readable PNG file: it is too short."},
        {Bytes{'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0}, "test.png is not a readable PNG file: it does not start as one."},
        {cut, "test.png is not a readable PNG file: it ends early."},
        {HeaderOnly(4, 4), "test.png is not a readable PNG file: it ends early."},
    };
    for (const auto& [file, message] : cases) EXPECT_EQ(FailureOf(file), message);
    // libpng words this one in a buffer of its own, which is gone once it has jumped back.
    EXPECT_EQ(FailureOf(badCrc), "test.png is not a readable PNG file: IDAT: incorrect data check.");
    EXPECT_NE(FailureOf(zeroWidth).find("test.png is not a readable PNG file: "), std::string::npos);
}

class PixelBudget {
public:
    explicit PixelBudget(std::int64_t pixels) { qva::SetMaxPicturePixels(pixels); }
    ~PixelBudget() { qva::SetMaxPicturePixels(qva::kDefaultMaxPicturePixels); }
};

// A header and the start of pixel data that the size would need far more of.
Bytes HeaderAndSomeData(std::uint32_t width, std::uint32_t height) {
    Bytes file = HeaderOnly(width, height);
    for (const std::uint8_t byte : Chunk("IDAT", {0x78, 0x01, 0x00})) file.push_back(byte);
    return file;
}

// The header's size is refused before anything is made for the pixels: a file of a few dozen
// bytes cannot make the reader allocate gigabytes.
TEST(ReadPng, RefusesAHeaderPastThePictureBudget) {
    EXPECT_THROW(Read(HeaderAndSomeData(100000, 100000)), qva::PictureTooLargeError);
    const PixelBudget budget(99);
    EXPECT_THROW(Read(HeaderAndSomeData(10, 10)), qva::PictureTooLargeError);
    const std::unique_ptr<qva::TReadStream> stream = qva::MakeMemoryStream(HeaderAndSomeData(10, 10));
    const qva::TPngSize size = qva::ReadPngSize(*stream, "test.png");
    EXPECT_EQ(size.Width, 10);
    EXPECT_EQ(size.Height, 10);
}

}  // namespace
