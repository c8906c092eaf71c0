#include "images.h"

#include <cstring>

#include "decode/full_range.h"
#include "support/sprites.h"

namespace qvabench {

using qvatest::DecodedFrame;
using qvatest::ExpectedDecode;
using qvatest::ReferenceRender16;
using qvatest::ReferenceRender32;
using qvatest::SpritePicture;

namespace {

constexpr std::uint16_t kGround = 0x8410;

SpriteImage MakeImage(std::uint8_t format, int side) {
    const DecodedFrame decoded = ExpectedDecode(format, SpritePicture(format, side, side));
    SpriteImage image{"fmt" + std::to_string(format) + "/" + std::to_string(side) + "x" + std::to_string(side),
                      format, side, side, {}, ReferenceRender16(decoded, 0xFFFF, kGround)};
    const std::vector<std::uint32_t> argb = ReferenceRender32(decoded);
    image.Bgra.resize(argb.size() * 4);
    for (std::size_t i = 0; i < argb.size(); ++i) {
        // Lowest byte first: 0x80FF2010 becomes 10 20 FF 80, that is B, G, R, A.
        for (int byte = 0; byte < 4; ++byte) image.Bgra[4 * i + byte] = static_cast<std::uint8_t>(argb[i] >> (8 * byte));
    }
    return image;
}

}  // namespace

const std::vector<SpriteImage>& SpriteImages() {
    static const std::vector<SpriteImage> images = [] {
        std::vector<SpriteImage> made;
        for (std::uint8_t format : {qvatest::kFormatTiledRle4444, qvatest::kFormatTiledBlock,
                                    qvatest::kFormatRaw565Alpha}) {
            for (int side : {256, 1024}) made.push_back(MakeImage(format, side));
        }
        return made;
    }();
    return images;
}

const std::vector<SpriteImage>& FullRangeSpriteImages() {
    static const std::vector<SpriteImage> images = [] {
        std::vector<SpriteImage> made;
        for (std::uint8_t format : {qvatest::kFormatTiledRle4444, qvatest::kFormatTiledBlock,
                                    qvatest::kFormatRaw565Alpha}) {
            for (int side : {16, 64, 240, 1024}) {
                SpriteImage image = MakeImage(format, side);
                qva::ToShownColours(format, image.Bgra.data(), image.Bgra.size() / 4);
                made.push_back(std::move(image));
            }
        }
        return made;
    }();
    return images;
}

void MemorySink::Write(const void* data, std::size_t count) {
    // Used_ never exceeds the buffer's size, so the subtraction cannot wrap.
    if (count > Buffer_.size() - Used_) Buffer_.resize(Used_ + count);
    std::memcpy(Buffer_.data() + Used_, data, count);
    Used_ += count;
}

}  // namespace qvabench
