#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "archive/qva_file.h"
#include "layers/composite.h"
#include "layers/layer.h"
#include "layers/preview_picture.h"
#include "pack/edit_set.h"
#include "export/preview_geometry.h"

namespace qva {

// What the preview shows: a frame of an image, alone or on the image's aligned canvas (as it
// plays), or a composite row; nothing before the first frame and after the preview is cleared.
struct TPreviewSource {
    enum class TKind { Nothing, Frame, Composite };
    TKind Kind = TKind::Nothing;
    TQvaFile* Archive = nullptr;  // a frame's archive, image and frame table
    std::int32_t Image = -1;
    std::shared_ptr<const TFrameTable> Table;
    bool Aligned = false;
    std::int32_t Index = 0;  // the frame, or the composite row
};

// What the main window holds besides its controls, under the names the window's handlers use.
// The window alone changes it; everyone else reads it through TFormMain::State().
struct TFormState {
    // ---- Archives, browsing and the preview
    TQvaFile* CurrentArchive = nullptr;  // the archive selected in ListView1, one of Archives
    std::vector<std::unique_ptr<TQvaFile>> Archives;  // in the order they were opened
    std::uint32_t BGColor = 0xFFFFFF;    // fill of the preview and of every 16-bit export
    std::uint32_t TintColor = 0xFFFFFF;  // tint of archive frames in the preview and BMP exports
    // Set by the image exports: the next frame selection rebuilds the frame list first.
    bool FrameListStale = false;
    // The archive and image the frame list's rows were built for, and that image's frame table,
    // which the rows and the preview read; the frame-row commands make that image current again.
    const TQvaFile* FrameListArchive = nullptr;
    std::int32_t FrameListImage = -1;
    std::shared_ptr<const TFrameTable> FrameListTable;
    // What the preview shows. Preview.Bitmap is the preview bitmap of the Parts, what "复制"
    // copies; PreviewSource what it was drawn from, to draw it again or play on from it.
    TPreviewPicture Preview;
    TPreviewSource PreviewSource;
    // An export is writing files; nothing may close an archive or the window meanwhile.
    bool ExportRunning = false;
    // Frames replaced in open archives and not yet saved, by archive; an archive without edits
    // has no entry.
    std::map<const TQvaFile*, TEditSet> ArchiveEdits;

    // ---- Layers and composites
    TLayerList Layers;                 // ListView4's rows, first at the bottom of the stack
    TMyImage* CurrentLayer = nullptr;  // receives added entries; its entries are ListView5's rows
    std::int32_t LayerCounter = 1;     // the number in the next proposed layer name
    bool Dragging = false;             // a drag reordering of ListView4 is under way
    std::int32_t DragIndex = 0;        // the layer row the drag is anchored at
    std::int32_t MaxLayerCount = -1;   // the current layer's entry count at the last rebuild
    std::uint64_t CompositeRebuilds = 0;  // how often the composite list was rebuilt, the work a change of layers costs
    // The composite canvas of the last rebuild: the reference point at (Left, Top).
    std::int32_t CompositeLeft = TCompositeBounds::kStart;
    std::int32_t CompositeTop = TCompositeBounds::kStart;
    std::int32_t CompositeWidth = 0;
    std::int32_t CompositeHeight = 0;
    std::string RangeText;  // the add-range dialog's text, kept between uses
    std::string ProjectFileName;  // the project file saved or opened last, proposed by the next save
    // The layers changed since they were saved as a project or opened from one (or since start-up).
    bool LayersUnsaved = false;

    // ---- How the preview shows its picture
    double Zoom = 1;          // a zoom step (export/preview_geometry.h); 1 is 100 %
    bool ZoomToFit = false;   // the largest zoom at which the picture fits the pane, instead
    bool Checkerboard = false;  // the 32-bit picture over a checkerboard, not the 16-bit one
    bool ShowReference = false;  // a cross on the reference point, the canvas grown to hold it
    bool Playing = false;
    int PlaybackRate = kDefaultRate;  // frames per second

    TCompositeBounds CompositeBounds() const {
        return {CompositeLeft, CompositeTop, CompositeWidth, CompositeHeight};
    }
};

}  // namespace qva
