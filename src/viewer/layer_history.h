#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QUndoCommand>
#include <QUndoStack>

#include "layers/layer.h"
#include "viewer/form_state.h"

namespace qva {

// The layer list as the user saw it at a step: its selected rows, the focused row and the layer
// whose entries the composite list showed (-1: none).
struct TLayerView {
    std::vector<bool> Selected;
    std::int32_t Focused = -1;
    std::int32_t Current = -1;
};

// What the steps of the layer history change, and how the window shows it after an undo or a
// redo (Show never throws).
struct TLayerStage {
    TFormState& State;
    std::function<void(const TLayerView&)> Show;
};

// One change of the layers that can be undone. A step is made once its change is done: pushing
// it changes nothing, undo and redo then change the layers and show the view of that time. A
// step keeps only what its change needs: the rows it took out or put in and their places, or the
// old and new values; opening a project keeps the set it replaced, moved, not copied.
class TLayerStep : public QUndoCommand {
public:
    TLayerStep(const char* text, TLayerStage& stage, TLayerView before, TLayerView after);

    void undo() final;
    void redo() final;
    // The bytes it holds besides the layers on show, on whichever side it stands: what the
    // history's budget counts.
    virtual std::int64_t Bytes() const = 0;
    // Its entries that refer to `archive` keep only the file (DetachArchive).
    virtual void Detach(const TQvaFile* archive, const std::shared_ptr<const TMissingArchive>& kept);

protected:
    // Each either changes the layers in full or throws before it changes anything.
    virtual void Undo(TFormState& state) = 0;
    virtual void Redo(TFormState& state) = 0;
    const TLayerView& After() const { return After_; }
    void SetAfter(TLayerView after) { After_ = std::move(after); }
    std::int64_t ViewBytes() const;

private:
    TLayerStage& Stage_;
    TLayerView Before_;
    TLayerView After_;
    bool Pushed_ = false;
};

// Layers put in or taken out at the marked rows (of the list with them): added, deleted, deleted all.
std::unique_ptr<TLayerStep> LayersAddedStep(const char* text, TLayerStage& stage, std::vector<bool> rows,
                                            TLayerView before, TLayerView after);
std::unique_ptr<TLayerStep> LayersRemovedStep(const char* text, TLayerStage& stage, std::vector<bool> rows,
                                              TLayerList removed, TLayerView before, TLayerView after);
// Entries of layer `layer` put in or taken out at the marked rows (of the layer with them).
std::unique_ptr<TLayerStep> EntriesAddedStep(const char* text, TLayerStage& stage, std::size_t layer,
                                             std::vector<bool> rows, TLayerView before, TLayerView after);
std::unique_ptr<TLayerStep> EntriesRemovedStep(const char* text, TLayerStage& stage, std::size_t layer,
                                               std::vector<bool> rows, std::vector<TMyFrame> removed,
                                               TLayerView before, TLayerView after);
// The marked layers moved by `delta` rows (MoveSelectedRows). The steps of one drag, numbered
// `drag`, merge into one.
std::unique_ptr<TLayerStep> LayersMovedStep(const char* text, TLayerStage& stage, std::uint64_t drag,
                                            std::vector<bool> moved, std::int32_t delta, TLayerView before,
                                            TLayerView after);
std::unique_ptr<TLayerStep> LayerRenamedStep(const char* text, TLayerStage& stage, std::size_t layer,
                                             std::string before, TLayerView beforeView, TLayerView afterView);
// The layers at `layers` tinted `tint`; `before` holds their tints before, in the same order.
std::unique_ptr<TLayerStep> LayersTintedStep(const char* text, TLayerStage& stage, std::vector<std::size_t> layers,
                                             std::vector<std::uint32_t> before, std::uint32_t tint,
                                             TLayerView beforeView, TLayerView afterView);
// The whole set replaced by a project's, and the project file name with it.
std::unique_ptr<TLayerStep> LayerSetReplacedStep(const char* text, TLayerStage& stage, TLayerList replaced,
                                                 std::string fileNameBefore, TLayerView before, TLayerView after);

// The undo stack of the layers. What its steps hold is counted against half the memory budget,
// the share one layer's entries may take: a step that would pass it forgets the history before
// it, and a step that passes it alone is not kept (its change stays, it cannot be undone).
class TLayerHistory {
public:
    TLayerHistory();

    QUndoStack& Stack() { return Stack_; }
    // Keeps `step`, whose change is done.
    void Remember(std::unique_ptr<TLayerStep> step);
    // The layers on show are those saved (or opened).
    void MarkSaved() { Stack_.setClean(); }
    // The layers differ from those saved, as far as the history knows.
    bool Unsaved() const { return !Stack_.isClean(); }
    // The steps' entries that refer to `archive` keep only the file, as the layers' own do.
    void Detach(const TQvaFile* archive, const std::shared_ptr<const TMissingArchive>& kept);
    // Forgets every step, keeping whether the layers are unsaved.
    void Forget();

private:
    std::int64_t HeldBytes() const;
    TLayerStep& Step(int index);

    QUndoStack Stack_;
};

}  // namespace qva
