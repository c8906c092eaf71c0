#include "viewer/layer_history.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "archive/picture_budget.h"
#include "layers/row_moves.h"

namespace qva {
namespace {

std::int64_t MarkBytes(const std::vector<bool>& marks) { return static_cast<std::int64_t>(marks.size() / 8 + 1); }

std::int64_t EntryBytes(std::size_t entries) { return static_cast<std::int64_t>(entries * sizeof(TMyFrame)); }

std::int64_t LayerBytes(const TMyImage& layer) {
    return static_cast<std::int64_t>(sizeof(TMyImage) + layer.Name.capacity()) + EntryBytes(layer.Frames.capacity());
}

std::int64_t LayerListBytes(const TLayerList& layers) {
    std::int64_t bytes = 0;
    for (const auto& layer : layers) bytes += LayerBytes(*layer);
    return bytes;
}

TMyImage& LayerAt(TFormState& state, std::size_t layer) {
    if (layer >= state.Layers.size()) throw std::logic_error("the layer history names a layer that is not there");
    return *state.Layers[layer];
}

// Rows put into a list or taken out of it, held by the step while they are out.
template <class T>
class THeldRows {
public:
    THeldRows(std::vector<bool> rows, std::vector<T> held) : Rows_(std::move(rows)), Held_(std::move(held)) {}

    void TakeFrom(std::vector<T>& list) { Held_ = TakeMarkedRows(list, Rows_); }
    void PutInto(std::vector<T>& list) { PutBackMarkedRows(list, Rows_, Held_); }
    std::vector<T>& Held() { return Held_; }
    std::int64_t MarkBytes() const { return qva::MarkBytes(Rows_); }
    std::size_t Count() const { return static_cast<std::size_t>(std::count(Rows_.begin(), Rows_.end(), true)); }

private:
    std::vector<bool> Rows_;
    std::vector<T> Held_;
};

// Layers put in (`adds`) or taken out.
class TLayerRowsStep : public TLayerStep {
public:
    TLayerRowsStep(const char* text, TLayerStage& stage, bool adds, std::vector<bool> rows, TLayerList held,
                   TLayerView before, TLayerView after)
        : TLayerStep(text, stage, std::move(before), std::move(after)), Adds_(adds),
          Rows_(std::move(rows), std::move(held)), Bytes_(Rows_.MarkBytes() + LayerListBytes(Rows_.Held())) {}

    std::int64_t Bytes() const override { return Bytes_ + ViewBytes(); }
    void Detach(const TQvaFile* archive, const std::shared_ptr<const TMissingArchive>& kept) override {
        DetachArchive(Rows_.Held(), archive, kept);
    }

protected:
    void Undo(TFormState& state) override { Adds_ ? Rows_.TakeFrom(state.Layers) : Rows_.PutInto(state.Layers); }
    void Redo(TFormState& state) override { Adds_ ? Rows_.PutInto(state.Layers) : Rows_.TakeFrom(state.Layers); }

private:
    bool Adds_;
    THeldRows<std::unique_ptr<TMyImage>> Rows_;
    // An added layer is counted as it was added: it gains entries only through later steps,
    // which count them.
    std::int64_t Bytes_;
};

// Entries of one layer put in (`adds`) or taken out.
class TEntryRowsStep : public TLayerStep {
public:
    TEntryRowsStep(const char* text, TLayerStage& stage, bool adds, std::size_t layer, std::vector<bool> rows,
                   std::vector<TMyFrame> held, TLayerView before, TLayerView after)
        : TLayerStep(text, stage, std::move(before), std::move(after)), Adds_(adds), Layer_(layer),
          Rows_(std::move(rows), std::move(held)) {}

    std::int64_t Bytes() const override { return Rows_.MarkBytes() + EntryBytes(Rows_.Count()) + ViewBytes(); }
    void Detach(const TQvaFile* archive, const std::shared_ptr<const TMissingArchive>& kept) override {
        DetachArchive(Rows_.Held(), archive, kept);
    }

protected:
    void Undo(TFormState& state) override { Change(state, !Adds_); }
    void Redo(TFormState& state) override { Change(state, Adds_); }

private:
    void Change(TFormState& state, bool putIn) {
        std::vector<TMyFrame>& entries = LayerAt(state, Layer_).Frames;
        putIn ? Rows_.PutInto(entries) : Rows_.TakeFrom(entries);
    }

    bool Adds_;
    std::size_t Layer_;
    THeldRows<TMyFrame> Rows_;
};

class TLayersMovedStep : public TLayerStep {
public:
    static constexpr int kId = 1;

    TLayersMovedStep(const char* text, TLayerStage& stage, std::uint64_t drag, std::vector<bool> moved,
                     std::int32_t delta, TLayerView before, TLayerView after)
        : TLayerStep(text, stage, std::move(before), std::move(after)), Drag_(drag), Moved_(std::move(moved)),
          Delta_(delta) {}

    int id() const override { return kId; }
    bool mergeWith(const QUndoCommand* other) override {
        const auto* next = dynamic_cast<const TLayersMovedStep*>(other);
        if (next == nullptr || next->Drag_ != Drag_) return false;
        Delta_ += next->Delta_;
        SetAfter(next->After());
        // Dragged back to where it started: nothing to undo.
        setObsolete(Delta_ == 0);
        return true;
    }
    std::int64_t Bytes() const override { return MarkBytes(Moved_) + ViewBytes(); }

protected:
    void Undo(TFormState& state) override {
        std::vector<bool> moved(Moved_.size());
        for (std::size_t row = 0; row < Moved_.size(); ++row) {
            const std::int64_t target = static_cast<std::int64_t>(row) + Delta_;
            if (Moved_[row] && target >= 0 && target < static_cast<std::int64_t>(moved.size()))
                moved[static_cast<std::size_t>(target)] = true;
        }
        Move(state, std::move(moved), -Delta_);
    }
    void Redo(TFormState& state) override { Move(state, Moved_, Delta_); }

private:
    static void Move(TFormState& state, std::vector<bool> rows, std::int32_t delta) {
        std::int32_t focused = -1;
        if (!MoveSelectedRows(state.Layers, rows, focused, delta))
            throw std::logic_error("the layer history moves layers past the end of the list");
    }

    std::uint64_t Drag_;
    std::vector<bool> Moved_;  // the rows before the first step of the drag
    std::int32_t Delta_;
};

class TLayerRenamedStep : public TLayerStep {
public:
    TLayerRenamedStep(const char* text, TLayerStage& stage, std::size_t layer, std::string other, TLayerView before,
                      TLayerView after)
        : TLayerStep(text, stage, std::move(before), std::move(after)), Layer_(layer), Other_(std::move(other)) {}

    std::int64_t Bytes() const override { return static_cast<std::int64_t>(Other_.capacity()) + ViewBytes(); }

protected:
    // The name not on show is held: the old one while done, the new one while undone.
    void Undo(TFormState& state) override { std::swap(LayerAt(state, Layer_).Name, Other_); }
    void Redo(TFormState& state) override { std::swap(LayerAt(state, Layer_).Name, Other_); }

private:
    std::size_t Layer_;
    std::string Other_;
};

class TLayersTintedStep : public TLayerStep {
public:
    TLayersTintedStep(const char* text, TLayerStage& stage, std::vector<std::size_t> layers,
                      std::vector<std::uint32_t> before, std::uint32_t tint, TLayerView beforeView,
                      TLayerView afterView)
        : TLayerStep(text, stage, std::move(beforeView), std::move(afterView)), Layers_(std::move(layers)),
          Before_(std::move(before)), Tint_(tint) {}

    std::int64_t Bytes() const override {
        return static_cast<std::int64_t>(Layers_.size() * (sizeof(std::size_t) + sizeof(std::uint32_t))) + ViewBytes();
    }

protected:
    void Undo(TFormState& state) override {
        CheckLayers(state);
        for (std::size_t i = 0; i < Layers_.size(); ++i) state.Layers[Layers_[i]]->Tint = Before_[i];
    }
    void Redo(TFormState& state) override {
        CheckLayers(state);
        for (std::size_t layer : Layers_) state.Layers[layer]->Tint = Tint_;
    }

private:
    void CheckLayers(TFormState& state) const {
        for (std::size_t layer : Layers_) LayerAt(state, layer);
    }

    std::vector<std::size_t> Layers_;
    std::vector<std::uint32_t> Before_;
    std::uint32_t Tint_;
};

// The set not on show is held: the one replaced while done, the project's while undone.
class TLayerSetReplacedStep : public TLayerStep {
public:
    TLayerSetReplacedStep(const char* text, TLayerStage& stage, TLayerList other, std::string otherFileName,
                          TLayerView before, TLayerView after)
        : TLayerStep(text, stage, std::move(before), std::move(after)), Other_(std::move(other)),
          OtherFileName_(std::move(otherFileName)), Bytes_(LayerListBytes(Other_)) {}

    // Either set may be held; the larger is counted once both are known.
    std::int64_t Bytes() const override { return Bytes_ + ViewBytes(); }
    void Detach(const TQvaFile* archive, const std::shared_ptr<const TMissingArchive>& kept) override {
        DetachArchive(Other_, archive, kept);
    }

protected:
    void Undo(TFormState& state) override { Swap(state); }
    void Redo(TFormState& state) override { Swap(state); }

private:
    void Swap(TFormState& state) {
        std::swap(state.Layers, Other_);
        std::swap(state.ProjectFileName, OtherFileName_);
        Bytes_ = std::max(Bytes_, LayerListBytes(Other_));
    }

    TLayerList Other_;
    std::string OtherFileName_;
    std::int64_t Bytes_;
};

}  // namespace

TLayerStep::TLayerStep(const char* text, TLayerStage& stage, TLayerView before, TLayerView after)
    : Stage_(stage), Before_(std::move(before)), After_(std::move(after)) {
    setText(QString::fromUtf8(text));
}

void TLayerStep::undo() {
    Undo(Stage_.State);
    Stage_.Show(Before_);
}

void TLayerStep::redo() {
    // The first redo is the push of a change done already.
    if (!Pushed_) {
        Pushed_ = true;
        return;
    }
    Redo(Stage_.State);
    Stage_.Show(After_);
}

void TLayerStep::Detach(const TQvaFile*, const std::shared_ptr<const TMissingArchive>&) {}

std::int64_t TLayerStep::ViewBytes() const {
    return static_cast<std::int64_t>(sizeof(*this)) + MarkBytes(Before_.Selected) + MarkBytes(After_.Selected);
}

std::unique_ptr<TLayerStep> LayersAddedStep(const char* text, TLayerStage& stage, std::vector<bool> rows,
                                            TLayerView before, TLayerView after) {
    return std::make_unique<TLayerRowsStep>(text, stage, true, std::move(rows), TLayerList{}, std::move(before),
                                            std::move(after));
}

std::unique_ptr<TLayerStep> LayersRemovedStep(const char* text, TLayerStage& stage, std::vector<bool> rows,
                                              TLayerList removed, TLayerView before, TLayerView after) {
    return std::make_unique<TLayerRowsStep>(text, stage, false, std::move(rows), std::move(removed),
                                            std::move(before), std::move(after));
}

std::unique_ptr<TLayerStep> EntriesAddedStep(const char* text, TLayerStage& stage, std::size_t layer,
                                             std::vector<bool> rows, TLayerView before, TLayerView after) {
    return std::make_unique<TEntryRowsStep>(text, stage, true, layer, std::move(rows), std::vector<TMyFrame>{},
                                            std::move(before), std::move(after));
}

std::unique_ptr<TLayerStep> EntriesRemovedStep(const char* text, TLayerStage& stage, std::size_t layer,
                                               std::vector<bool> rows, std::vector<TMyFrame> removed,
                                               TLayerView before, TLayerView after) {
    return std::make_unique<TEntryRowsStep>(text, stage, false, layer, std::move(rows), std::move(removed),
                                            std::move(before), std::move(after));
}

std::unique_ptr<TLayerStep> LayersMovedStep(const char* text, TLayerStage& stage, std::uint64_t drag,
                                            std::vector<bool> moved, std::int32_t delta, TLayerView before,
                                            TLayerView after) {
    return std::make_unique<TLayersMovedStep>(text, stage, drag, std::move(moved), delta, std::move(before),
                                              std::move(after));
}

std::unique_ptr<TLayerStep> LayerRenamedStep(const char* text, TLayerStage& stage, std::size_t layer,
                                             std::string before, TLayerView beforeView, TLayerView afterView) {
    return std::make_unique<TLayerRenamedStep>(text, stage, layer, std::move(before), std::move(beforeView),
                                               std::move(afterView));
}

std::unique_ptr<TLayerStep> LayersTintedStep(const char* text, TLayerStage& stage, std::vector<std::size_t> layers,
                                             std::vector<std::uint32_t> before, std::uint32_t tint,
                                             TLayerView beforeView, TLayerView afterView) {
    return std::make_unique<TLayersTintedStep>(text, stage, std::move(layers), std::move(before), tint,
                                               std::move(beforeView), std::move(afterView));
}

std::unique_ptr<TLayerStep> LayerSetReplacedStep(const char* text, TLayerStage& stage, TLayerList replaced,
                                                 std::string fileNameBefore, TLayerView before, TLayerView after) {
    return std::make_unique<TLayerSetReplacedStep>(text, stage, std::move(replaced), std::move(fileNameBefore),
                                                   std::move(before), std::move(after));
}

TLayerHistory::TLayerHistory() = default;

void TLayerHistory::Remember(std::unique_ptr<TLayerStep> step) {
    const std::int64_t budget = MaxMemoryBytes() / 2;
    const std::int64_t bytes = step->Bytes();
    if (HeldBytes() > budget - std::min(bytes, budget)) Forget();
    if (bytes > budget) {
        Stack_.resetClean();
        return;
    }
    Stack_.push(step.release());
}

void TLayerHistory::Forget() {
    const bool clean = Stack_.isClean();
    Stack_.clear();
    if (!clean) Stack_.resetClean();
}

void TLayerHistory::Detach(const TQvaFile* archive, const std::shared_ptr<const TMissingArchive>& kept) {
    for (int i = 0; i < Stack_.count(); ++i) Step(i).Detach(archive, kept);
}

std::int64_t TLayerHistory::HeldBytes() const {
    std::int64_t bytes = 0;
    for (int i = 0; i < Stack_.count(); ++i) bytes += static_cast<const TLayerStep*>(Stack_.command(i))->Bytes();
    return bytes;
}

// The stack hands its commands out as const; they are the history's own steps.
TLayerStep& TLayerHistory::Step(int index) {
    return *const_cast<TLayerStep*>(static_cast<const TLayerStep*>(Stack_.command(index)));
}

}  // namespace qva
