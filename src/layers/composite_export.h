#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "layers/layer.h"

namespace qva {

// What a per-layer composite export tells its caller as it goes.
struct TCompositeProgress {
    // Before each file is drawn and written (the window's status text).
    std::function<void(const std::string& fileName)> Writing;
    // After each file is written (progress, event processing); false stops the export there.
    std::function<bool(const std::string& fileName)> Written;
};

// One file per entry of `layer`, "<stem>_<row>.bmp", each entry's frame drawn with the
// layer's tint on the layer's own canvas over `background`; a placeholder gives a
// background-only file, an entry without an archive no file. Nothing is written when no
// entry contributes a frame. False when Written stopped it; failures throw.
bool SaveCompositeBmp(const std::string& stem, const TMyImage& layer, std::uint32_t background,
                      const TCompositeProgress& progress);

// The same as 32-bit TGA files, "<stem>_<row>.tga", untinted on a transparent canvas, each
// carrying the canvas's left, top, width and height in its ID text.
bool SaveCompositeTga(const std::string& stem, const TMyImage& layer, const TCompositeProgress& progress);

// The layers stacked, first at the bottom: one BMP "<stem>_<row>.bmp" for every row below
// the largest entry count, each layer's entry for the row drawn with its tint on the common
// canvas over `background`. False (and no file) when no entry contributes a frame.
bool SaveStackedComposite(const std::string& stem, std::span<TMyImage* const> layers, std::uint32_t background);

}  // namespace qva
