// qva_fuzz_seeds <dir>: writes the seed corpora of the fuzz targets with the test archive
// builder: <dir>/archive, <dir>/composite and <dir>/export (one small archive per format code, one with
// everything, and damaged copies of them), <dir>/commands (the same archives after the options of
// a command), <dir>/primitives and <dir>/tga (inputs in the
// layouts of their targets), <dir>/project (project files, sound and damaged), <dir>/pack (edits
// of the pack target's archive), <dir>/files (operations on files).

#include <cstdint>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "archive/formats.h"
#include "commands_input.h"
#include "imagefile/png.h"
#include "imagefile/sink.h"
#include "layers/project.h"
#include "support/archive_builder.h"
#include "pack_input.h"
#include "primitives_input.h"
#include "tga_input.h"

namespace {

namespace fs = std::filesystem;
using qvatest::Bytes;

// Builds each seed in memory and writes it through a SeedWriter bound to one target's directory.
// Archive seeds start from sound archives; most damaged ones are copies patched in place at
// offsets that the builder recorded in its layout, so the bytes around the damage stay valid.
// Primitive and TGA inputs come from helpers in the targets' own input headers, and project seeds
// from FormatProject or handwritten JSON. The archive, composite and export directories are filled
// by the same function. An exception ends the run with the earlier files left on disk.
constexpr std::uint8_t kUnsupportedFormat = 0x99;
// If the format table gains this code, the build stops here, before the unsupported-format seed
// quietly becomes a supported one.
static_assert(qva::FindFormat(kUnsupportedFormat) == nullptr);
// Offsets of two signed 16-bit fields, counted from the start of a frame's header.
constexpr std::size_t kFrameCenterXAt = 4;
constexpr std::size_t kFrameCenterYAt = 6;

// A picture every format can store: colours constant over 4x4 cells (so the block formats stay
// lossless) and alpha constant over pairs of columns (so the alpha pairs stay lossless).
qvatest::Picture CellPicture(int width, int height) {
    qvatest::Picture picture{width, height, {}};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Columns 0-1 get 0, 2-3 get 85, 4-5 get 170 and 6-7 get 255; from column 8 the mask
            // wraps the product, so 340 becomes 84.
            const std::uint32_t alpha = static_cast<std::uint32_t>((x / 2 * 85) & 0xFF);
            // Both colours have the low four bits of each channel clear, so cutting a channel to
            // 4, 5 or 6 bits drops no set bit.
            const std::uint32_t colour = ((x / 4 + y / 4) % 2 == 0) ? 0xF08040 : 0x3060C0;
            picture.Argb.push_back(alpha << 24 | colour);
        }
    }
    return picture;
}

std::vector<qvatest::Frame> SeedFrames(const qva::TFormatInfo& format) {
    // Five rows are one more than a whole 4x4 block, so the last row falls outside the block grid;
    // in the 9-pixel frame below, the last column does.
    std::vector<qvatest::Frame> frames{qvatest::MakeFrame(format.Code, CellPicture(8, 5))};
    // Tiled formats also get a frame of two tile columns; the others a second small frame.
    frames.push_back(qvatest::MakeFrame(format.Code, format.Tiled ? CellPicture(260, 4) : CellPicture(9, 4)));
    frames.back().CenterX = -4;
    frames.back().CenterY = 3;
    return frames;
}

// The offsets in Layout index into Data, and hold for a copy as long as its bytes are overwritten
// in place and not moved.
struct Archive {
    Bytes Data;
    qvatest::ArchiveLayout Layout;
};

Archive OneFormat(const qva::TFormatInfo& format) {
    qvatest::ArchiveBuilder builder;
    builder.AddImage(format.Code, SeedFrames(format));
    // Braces evaluate left to right, so Build() has finished before Layout() is read; ordinary
    // call arguments would not promise that order.
    return {builder.Build(), builder.Layout()};
}

// `headerWord` is the header's uninterpreted word, which the archive target reads as the tint
// and as where to cut the file once it is open.
Bytes EveryFormat(std::uint32_t headerWord) {
    qvatest::ArchiveBuilder builder;
    builder.SetHeaderUnknown(headerWord);
    builder.SetTablePlacement(qvatest::ArchiveBuilder::TablePlacement::AfterImages);
    for (const qva::TFormatInfo& format : qva::kFormats) {
        builder.AddImage(format.Code, SeedFrames(format));
        // Images and empty slots alternate: the format at position i of kFormats gets slot 2i, and
        // slot 2i + 1 is empty.
        builder.AddEmptySlot();
    }
    return builder.Build();
}

class SeedWriter {
public:
    explicit SeedWriter(fs::path dir) : Dir_(std::move(dir)) { fs::create_directories(Dir_); }
    virtual ~SeedWriter() = default;
    virtual void Write(const std::string& name, const Bytes& bytes) const {
        qvatest::WriteBytesToFile(bytes, (Dir_ / name).string());
    }

private:
    fs::path Dir_;
};

// The commands target's seeds: each archive after the option bytes of two commands, taken in
// turn from a list that runs every command with options under which it writes its files.
class CommandSeedWriter : public SeedWriter {
public:
    using SeedWriter::SeedWriter;
    void Write(const std::string& name, const Bytes& archive) const override {
        using qvafuzz::TCommandKind;
        struct Run {
            const char* Name;
            TCommandKind Command;
            Bytes Options;  // the option bytes after the command's
        };
        // Budgets 0xFF: the largest pictures, memory and output the target gives.
        static const Run kRuns[] = {
            {"export-bmp", TCommandKind::Export, {0x00, 0x01, 0x00, 0x00, 0x00, 0xFF, 10}},
            {"export-tga-image-serial", TCommandKind::Export, {0x05, 0x04, 0x00, 0x00, 0x00, 0xFF, 10}},
            {"data-png", TCommandKind::ExportWithData, {0x02, 0x02, 0x00, 0x00, 0x00, 0xFF, 10}},
            {"sheet-rows", TCommandKind::Sheet, {0x02, 0x01, 0x00, 0x00, 0x06, 0xFF, 10}},
            {"sheet-packed-trim-dedupe-engines", TCommandKind::Sheet, {0x06, 0x01, 0x00, 0x0B, 0x7E, 0xFF, 10}},
            {"composite-sheet", TCommandKind::CompositeSheet, {0x04, 0x01, 0x00, 0x00, 0x06, 0xFF, 10}},
            {"per-layer-png", TCommandKind::PerLayer, {0x02, 0x01, 0x00, 0x00, 0x00, 0xFF, 10}},
            {"stacked", TCommandKind::Stacked, {0x00, 0x01, 0x00, 0x00, 0x00, 0xFF, 10}},
            {"anim-gif", TCommandKind::Animation, {0x80, 0x10, 0x00, 0x00, 0x00, 0xFF, 10}},
        };
        for (const std::size_t k : {Next_, Next_ + 4}) {
            const Run& run = kRuns[k % std::size(kRuns)];
            SeedWriter::Write(name + "-" + run.Name, qvafuzz::CommandInputBytes(run.Command, run.Options, archive));
        }
        ++Next_;
    }

private:
    mutable std::size_t Next_ = 0;
};

// Two lowercase hex digits, zero-padded, so that each code gets its own file name: 0x99 gives
// "fmt99".
std::string FormatName(std::uint8_t format) {
    static constexpr char kHex[] = "0123456789abcdef";
    return std::string("fmt") + kHex[format >> 4] + kHex[format & 15];
}

// Damage that reaches each reader and renderer path: cut files, negative and huge length
// words, tiles larger than their frame, and sizes that do not fit the payload.
void WriteDamagedCopies(const SeedWriter& out, const qva::TFormatInfo& format, const Archive& archive) {
    const std::string name = FormatName(format.Code);
    const std::uint32_t frameOffset = archive.Layout.Images[0].FrameOffsets[0];
    const std::uint32_t payload = archive.Layout.Images[0].PayloadOffsets[0];

    Bytes cut = archive.Data;
    // Halfway between frame 0's payload and the start of frame 1: with the payload at 100 and
    // frame 1 at 180 the cut is at 140, inside frame 0's data.
    qvatest::Truncate(cut, (payload + archive.Layout.Images[0].FrameOffsets[1]) / 2);
    out.Write(name + "-cut-in-frame0.qva", cut);

    Bytes large = archive.Data;
    // The largest signed 16-bit size. The pixel count, 1,073,676,289, still fits a signed 32-bit
    // integer, but four bytes per pixel do not.
    qvatest::PatchI16(large, frameOffset + qvatest::kFrameWidthAt, 32767);
    qvatest::PatchI16(large, frameOffset + qvatest::kFrameHeightAt, 32767);
    out.Write(name + "-32767x32767.qva", large);

    Bytes negative = archive.Data;
    // The true width with its sign flipped; the same bits read as unsigned give 65528.
    qvatest::PatchI16(negative, frameOffset + qvatest::kFrameWidthAt, -8);
    out.Write(name + "-negative-width.qva", negative);

    Bytes farApart = archive.Data;
    // Negating -32768 gives a value that no signed 16-bit field can hold.
    qvatest::PatchI16(farApart, frameOffset + kFrameCenterXAt, -32768);
    qvatest::PatchI16(farApart, frameOffset + kFrameCenterYAt, 32767);
    out.Write(name + "-centre-far-out.qva", farApart);

    if (format.Tiled) {
        Bytes wideTile = archive.Data;
        // A tiled payload opens with a tile header, so these bytes belong to the first tile; 255
        // is far beyond the 8x5 frame.
        qvatest::PatchU8(wideTile, payload, 0xFF);
        qvatest::PatchU8(wideTile, payload + 1, 0xFF);
        out.Write(name + "-tile-past-frame.qva", wideTile);

        Bytes manyTiles = archive.Data;
        // The grid now claims 255 x 255 = 65,025 tiles, while the payload keeps its old length.
        qvatest::PatchU8(manyTiles, frameOffset + qvatest::kFrameBlocksXAt, 0xFF);
        qvatest::PatchU8(manyTiles, frameOffset + qvatest::kFrameBlocksYAt, 0xFF);
        out.Write(name + "-tile-grid-past-data.qva", manyTiles);
    }
    // The first plane's length word, after the tile header in the tiled formats.
    if (format.StoredPlanes().front().HasLengthWord()) {
        const auto lengthAt = static_cast<std::uint32_t>(payload + (format.Tiled ? qva::kTileHeaderSize : 0));
        Bytes backwards = archive.Data;
        // Read as unsigned, this length is 0xFFFFFFF6.
        qvatest::PatchI32(backwards, lengthAt, -10);
        out.Write(name + "-negative-length.qva", backwards);

        Bytes huge = archive.Data;
        // Still positive as a signed word, but adding an offset of 16 or more overflows 32 signed
        // bits.
        qvatest::PatchU32(huge, lengthAt, 0x7FFFFFF0);
        out.Write(name + "-length-past-end.qva", huge);
    }
}

void WriteArchiveSeeds(const SeedWriter& out) {
    for (const qva::TFormatInfo& format : qva::kFormats) {
        const Archive archive = OneFormat(format);
        out.Write(FormatName(format.Code) + ".qva", archive.Data);
        WriteDamagedCopies(out, format, archive);
    }
    out.Write("every-format.qva", EveryFormat(0xFFFFFF));
    out.Write("every-format-tinted-cut-at-half.qva", EveryFormat(0x80804020));

    qvatest::ArchiveBuilder notArchive;
    notArchive.SetMagicText("Morvek Game Lib.!");
    out.Write("magic-without-zero.qva", notArchive.Build());

    qvatest::ArchiveBuilder emptySlots;
    for (int i = 0; i < 1000; ++i) emptySlots.AddEmptySlot();
    out.Write("empty-slots.qva", emptySlots.Build());

    qvatest::ArchiveBuilder unsupported;
    qvatest::Image image;
    image.Format = kUnsupportedFormat;
    // The payload is given as raw bytes because no known format could encode a picture for this
    // code.
    for (int i = 0; i < 5; ++i) image.Frames.push_back(qvatest::MakeFrameChunk(Bytes{1, 2, 3}, 2, 2));
    unsupported.AddImage(image);
    out.Write("unsupported-format.qva", unsupported.Build());

    qvatest::ArchiveBuilder overcounted;
    qvatest::Image more;
    more.Format = qva::fmtRaw565Key;
    // The header promises 40 frames while SeedFrames supplies two.
    more.FrameCount = 40;
    more.Frames = SeedFrames(*qva::FindFormat(more.Format));
    overcounted.AddImage(more);
    out.Write("frame-count-past-data.qva", overcounted.Build());

    Bytes tablePastEnd = OneFormat(*qva::FindFormat(qva::fmtRaw565Key)).Data;
    // Adding 16 to this offset in 32-bit arithmetic wraps round to zero.
    qvatest::PatchU32(tablePastEnd, qvatest::kHeaderImageTableOffsetAt, 0xFFFFFFF0);
    out.Write("table-past-end.qva", tablePastEnd);
}

void WritePrimitiveSeeds(const SeedWriter& out) {
    using qvafuzz::Decoder;
    using qvafuzz::PrimitiveInputBytes;
    // A control byte with its top bit clear repeats the next value: three times the little-endian
    // word 0x1234. With the bit set, as in the next seed, the low bits count literal values.
    out.Write("rle16-repeat", PrimitiveInputBytes(Decoder::Rle16, false, 3, Bytes{0x03, 0x34, 0x12}));
    out.Write("rle16-literal", PrimitiveInputBytes(Decoder::Rle16, false, 2, Bytes{0x82, 0x01, 0x00, 0x02, 0x00}));
    // A repeat of zero words, then a literal of five words of which the chunk holds a single byte.
    out.Write("rle16-cut-run", PrimitiveInputBytes(Decoder::Rle16, false, 9, Bytes{0x00, 0x11, 0x22, 0x85, 0x01}));
    // Seven repeats for a destination of five elements.
    out.Write("rle8-overflow", PrimitiveInputBytes(Decoder::Rle8, false, 5, Bytes{0x07, 0xAA}));
    out.Write("rle8-zero-runs", PrimitiveInputBytes(Decoder::Rle8, false, 4, Bytes{0x80, 0x00, 0x05, 0x82, 1, 2}));
    out.Write("pairs-repeat", PrimitiveInputBytes(Decoder::Rle8Pairs, false, 4, Bytes{0x02, 0x7F}));
    // Two literals double to four bytes, one more than the destination holds, so the end falls
    // inside a pair.
    out.Write("pairs-literal", PrimitiveInputBytes(Decoder::Rle8Pairs, false, 3, Bytes{0x82, 0x10, 0x20}));
    const Bytes block{0x1F, 0x2E, 0x3D, 0x00, 0x55, 0xAA, 0xFF};
    // The low byte is the width and the high byte the height; the 7 bytes make exactly one block.
    out.Write("block-4x4", PrimitiveInputBytes(Decoder::Blocks4x4, false, 4 | 4 << 8, block));
    // Six pixels still hold one whole block each way, so 20 of the 36 pixels must stay unwritten.
    out.Write("block-6x6", PrimitiveInputBytes(Decoder::Blocks4x4, false, 6 | 6 << 8, block));
    // Two blocks need 14 bytes; these 8 supply one, and the second block must stay untouched.
    out.Write("block-short-chunk", PrimitiveInputBytes(Decoder::Blocks4x4, false, 8 | 4 << 8, Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
    const Bytes values{1, 1, 1, 2, 3, 4, 4, 4, 4, 4, 9, 8};
    // In a round trip the low three bits are the extra elements and the rest the shorter length:
    // 0x32 gives 2 extra and a prefix of 6, which is all six words.
    out.Write("roundtrip-rle16", PrimitiveInputBytes(Decoder::Rle16, true, 0x32, values));
    out.Write("roundtrip-rle8", PrimitiveInputBytes(Decoder::Rle8, true, 0x21, values));
    out.Write("roundtrip-pairs", PrimitiveInputBytes(Decoder::Rle8Pairs, true, 0x13, values));
    // The 9x8 picture has room for four blocks, but 12 bytes make one; the five left over are
    // dropped.
    out.Write("roundtrip-blocks", PrimitiveInputBytes(Decoder::Blocks4x4, true, 9 | 8 << 8, values));
}

void WriteTgaSeeds(const SeedWriter& out) {
    using qvafuzz::TgaInputBytes;
    // Separate bits, so that they can be combined with |.
    constexpr std::uint8_t kRunLength = 1, kPalette = 2, kWidthPast16Bits = 4, kNegativeHeight = 8;
    // Six pixels: a run of three, a single one and a run of two. The target repeats them to fill
    // larger images.
    const Bytes pixels{1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4, 9, 9, 9, 9, 5, 6, 7, 8, 5, 6, 7, 8};
    // The first two bytes become the ID; the other eight are two pixels, repeated for all three
    // rows.
    out.Write("two-by-three", TgaInputBytes(2, 3, kRunLength, 2, Bytes{'a', 'b', 'c', 'd', 'e', 'f', 1, 2, 3, 4}));
    out.Write("row-of-nine", TgaInputBytes(9, 1, kRunLength, 0, pixels));
    // A packet holds at most 128 pixels, so a row of 130 needs at least two.
    out.Write("palette-runs", TgaInputBytes(130, 3, kRunLength | kPalette, 0, pixels));
    out.Write("uncompressed", TgaInputBytes(5, 4, 0, 1, pixels));
    // The ID takes all 24 bytes and repeats them up to 100, which leaves none for the pixels: they
    // become zeros.
    out.Write("long-id", TgaInputBytes(3, 1, kRunLength, 100, pixels));
    out.Write("no-rows", TgaInputBytes(7, 0, kRunLength, 1, pixels));
    // The target adds 65536, giving a width of 65540, whose low 16 bits alone would look like a
    // valid 4.
    out.Write("too-wide", TgaInputBytes(4, 1, kRunLength | kWidthPast16Bits, 0, pixels));
    out.Write("negative-height", TgaInputBytes(4, 1, kNegativeHeight, 0, pixels));
}

// Copies just the text, with no closing zero; UTF-8 bytes above 127 keep their bit patterns.
Bytes TextBytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Projects over the fuzz target's archives: paths ending in .qva are the sample archive of the
// tests, .txt a file that is not an archive, anything else a file that is missing.
void WriteProjectSeeds(const SeedWriter& out) {
    qva::TProject project;
    project.Archives = {"sprites/sample.qva", "/elsewhere/sample.qva", "notes.txt", "gone.bin"};
    qva::TProjectLayer body{"图层1", 0xFFFFFF, true, {}};
    body.Runs = {{0, 3, 0, 9}, {0, 2, -1, -1}, {1, 0, 0, 1}, {std::nullopt, 5, 4, 4}};
    qva::TProjectLayer shadow{"shadow", 0x4080FF, false, {{0, 11, 0, 0}, {0, 3, 8, 20}, {2, 0, 0, 0}, {3, 1, 0, 3}}};
    project.Layers = {body, shadow};
    out.Write("two-layers.qvaproj", TextBytes(qva::FormatProject(project)));

    qva::TProject past = project;
    past.Layers[0].Runs = {{0, 12, 0, 0}, {0, 0, 0, 65534}, {0, 1, 0, 0}};
    out.Write("past-the-archive.qvaproj", TextBytes(qva::FormatProject(past)));

    qva::TProject bytes = project;
    bytes.Archives[0] = "sprites/\xff\xfe.qva";
    bytes.Layers[1].Name = "sh\xe8" "dow\\";
    out.Write("names-not-utf8.qvaproj", TextBytes(qva::FormatProject(bytes)));

    out.Write("empty.qvaproj", TextBytes(qva::FormatProject({})));
    out.Write("version-2.qvaproj", TextBytes(R"({"format": "qvaproj", "version": 2, "archives": [], "layers": []})"));
    out.Write("wrong-types.qvaproj",
              TextBytes(R"({"format": "qvaproj", "version": 1, "archives": [7], "layers": [{"name": 1, )"
                        R"("tint": "red", "selected": "yes", "entries": {"archive": "0"}}]})"));
    out.Write("huge-counts.qvaproj",
              TextBytes(R"({"format": "qvaproj", "version": 1, "archives": ["a.qva"], "layers": [{"name": "", )"
                        R"("entries": [{"archive": 0, "image": 2147483647, "frames": [0, 65534]}, )"
                        R"({"archive": 18446744073709551615, "image": 1e300, "frames": [-1, 99999999999]}]}]})"));
    out.Write("nested.qvaproj", TextBytes(std::string(64, '[') + std::string(64, ']')));
}

// Edits of the pack target's base: an export's data and sheets of every form, a PNG that is cut
// short, JSON that is not.
void WritePackSeeds(const SeedWriter& out) {
    const qvatest::Picture cells = qvafuzz::FlatCells(16, 8);
    Bytes bgra;
    for (const std::uint32_t argb : cells.Argb) {
        for (const int shift : {0, 8, 16, 24}) bgra.push_back(static_cast<std::uint8_t>(argb >> shift));
    }
    qva::VectorSink sink;
    qva::WritePng(sink, bgra.data(), cells.Width, cells.Height);
    const Bytes png = sink.Bytes();
    const auto seed = [&](const std::string& name, const std::string& json, const Bytes& picture) {
        out.Write(name, qvafuzz::PackInputBytes(json, picture));
    };
    seed("data-frame-canvas", R"({"archive": "base.qva", "canvas": "frame", "colours": "full", "key": "transparent",
        "files": [{"file": "a.png", "image": 0, "frame": 0, "reference": {"x": 3, "y": 4}},
                  {"file": "a.png", "image": 4, "frame": 1}]})", png);
    seed("data-image-canvas", R"({"canvas": "image", "files": [{"file": "a.png", "image": 1, "frame": 0}]})", png);
    seed("data-block-format", R"({"files": [{"file": "a.png", "image": 2, "frame": 0}, {"file": "a.png", "image": 2, "frame": 1}]})", png);
    seed("sheet", R"({"frames": [
        {"filename": "0", "image": 3, "frameIndex": 0, "frame": {"x": 0, "y": 0, "w": 8, "h": 4}, "pivot": {"x": 0.5, "y": 1}},
        {"filename": "1", "image": 0, "frameIndex": 1, "frame": {"x": 8, "y": 0, "w": 8, "h": 8}, "trimmed": true,
         "spriteSourceSize": {"x": 2, "y": 1, "w": 8, "h": 8}, "sourceSize": {"w": 12, "h": 9}, "reference": {"x": 6, "y": 9}}],
        "meta": {"image": "a.png", "canvas": "frame", "colours": "stored", "key": "opaque"}})", png);
    seed("editors-sheet-by-order", R"({"frames": [{"frame": {"x": 0, "y": 0, "w": 4, "h": 4}}, {"frame": {"x": 4, "y": 0, "w": 4, "h": 4}},
        {"frame": {"x": 8, "y": 0, "w": 4, "h": 4}}, {"frame": {"x": 12, "y": 0, "w": 4, "h": 4}},
        {"frame": {"x": 0, "y": 4, "w": 4, "h": 4}}], "meta": {"image": "a.png"}})", png);
    seed("png-cut-short", R"({"files": [{"file": "a.png", "image": 0, "frame": 0}]})", Bytes(png.begin(), png.begin() + png.size() / 2));
    seed("not-json", R"({"files": [{"file": "a.png", "image": 0, "fra)", png);
}

// Operations of the files target: an op byte, a name or file byte, then the op's own bytes
// (files_fuzzer.cpp): committed, set aside, replaced in groups, over the link, the folder and
// the name too long, and read back.
void WriteFileSeeds(const SeedWriter& out) {
    enum : std::uint8_t { Open, Write, Overwrite, SetAside, Commit, Drop, GroupAdd, GroupWrite, GroupCommit, GroupDrop, Read };
    enum : std::uint8_t { A, Png, NotUtf8, Link, Perm, Dir, Missing, TooLong };
    constexpr std::uint8_t kBufferSized = 0x85;
    out.Write("commit-and-read", Bytes{Open, A, Write, 0, 10, 1, Commit, 0, Read, A, 2, 0, 0, 4, 3, 0, 6});
    out.Write("link-and-permissions", Bytes{Open, Link, Open, Perm, Write, 0, 3, 9, Write, 1, 5, 2, SetAside, 1, Commit, 1,
                                            Commit, 0, Read, Link, 1, 0, 0, 2});
    out.Write("buffer-sized-overwritten", Bytes{Open, NotUtf8, Write, 0, kBufferSized, 7, Write, 0, kBufferSized, 8,
                                                Overwrite, 0, 0xF0, 0xFF, 20, 3, Commit, 0, Read, NotUtf8, 1, 0xFF, 0xFF, 0x90});
    out.Write("group", Bytes{GroupAdd, A, 4, 1, GroupWrite, Png, 6, 2, GroupCommit, 0, Read, Png, 1, 0, 0, 5});
    out.Write("group-with-long-name", Bytes{GroupAdd, A, 4, 1, GroupWrite, TooLong, 6, 2, GroupCommit, 0});
    out.Write("group-over-folder", Bytes{GroupWrite, Png, 6, 2, GroupAdd, Dir, 4, 1, GroupCommit, 0});
    out.Write("group-dropped", Bytes{GroupAdd, Perm, 4, 1, GroupDrop, 0, Open, Missing, Open, A, Drop, 0});
    out.Write("folder-and-long-name", Bytes{Open, Dir, Open, TooLong, Write, 0, 2, 2, Write, 1, 2, 2, Commit, 0, Commit, 0,
                                            Read, Dir, 1, 0, 0, 1});
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: qva_fuzz_seeds <dir>\n";
        return 2;
    }
    try {
        const fs::path dir = argv[1];
        WriteArchiveSeeds(SeedWriter(dir / "archive"));
        WriteArchiveSeeds(SeedWriter(dir / "composite"));
        WriteArchiveSeeds(SeedWriter(dir / "export"));
        WriteArchiveSeeds(CommandSeedWriter(dir / "commands"));
        WritePrimitiveSeeds(SeedWriter(dir / "primitives"));
        WriteTgaSeeds(SeedWriter(dir / "tga"));
        WriteProjectSeeds(SeedWriter(dir / "project"));
        WritePackSeeds(SeedWriter(dir / "pack"));
        WriteFileSeeds(SeedWriter(dir / "files"));
    } catch (const std::exception& error) {
        std::cerr << "qva_fuzz_seeds: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
