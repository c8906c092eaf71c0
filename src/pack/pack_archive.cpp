#include "pack/pack_archive.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>

#include "archive/errors.h"
#include "archive/formats.h"
#include "archive/picture_budget.h"
#include "decode/full_range.h"
#include "encode/frame_encode.h"
#include "encode/stored_frame.h"
#include "export/export_frame.h"
#include "export/picture_run.h"
#include "imagefile/sink.h"
#include "pack/frame_placement.h"

namespace qva {

namespace {

// One frame of an image written anew, in the new order: the base's stored frame, or a picture
// to encode (a job).
struct TFrameStep {
    std::int32_t BaseFrame = -1;       // the base's frame it replaces or keeps; -1 for an appended one
    const TFrameEdit* Edit = nullptr;  // its new picture; without one a job re-encodes the base's frame
    bool HasJob = false;
};

struct TImagePlan {
    const TBaseImage* Base = nullptr;
    std::int32_t Image = 0;  // the image-table entry it is edited through, or its first
    std::shared_ptr<const TFrameTable> Table;
    const TImageEdit* Edit = nullptr;  // nullptr: copied as stored
    std::uint8_t Format = 0;
    TAlignedCanvas Canvas;  // the base's aligned canvas of the image, for pictures drawn on it
    std::vector<TFrameStep> Frames;
};

struct TJob {
    std::size_t Plan = 0;
    std::size_t Step = 0;
};

struct TPackPlan {
    std::vector<TImagePlan> Images;
    std::vector<TJob> Jobs;
};

// What a job made beside its payload.
struct TJobResult {
    TQvaFrameHeader Header;
    TFrameReport Report;
};

[[noreturn]] void Refuse(std::int32_t image, const std::string& text) {
    throw Error("Image " + std::to_string(image) + ": " + text + ".");
}

// Every image the edits name must be one of the base's, with bytes of its own.
void CheckEditedImagesExist(const TQvaFile& base, const TEditSet& edits) {
    for (const auto& [image, edit] : edits.Images) {
        if (edit.IsEmpty()) continue;
        if (image < 0 || image >= base.GetImageCount()) Refuse(image, "the archive has no such image");
        if (base.GetImageOffset(image) == 0) Refuse(image, "it is an empty slot, which has no frames to edit");
    }
}

// The edits of an image the base holds once, whichever of its table entries they name.
const TImageEdit* EditOf(const TEditSet& edits, const TBaseImage& image, std::int32_t& editedIndex) {
    const TImageEdit* found = nullptr;
    for (const std::int32_t index : image.Indices) {
        const auto edit = edits.Images.find(index);
        if (edit == edits.Images.end() || edit->second.IsEmpty()) continue;
        if (found != nullptr) {
            Refuse(index, "it shares its bytes with image " + std::to_string(editedIndex) +
                              ", and both are edited; edit them through one of the two");
        }
        found = &edit->second;
        editedIndex = index;
    }
    return found;
}

void PlanFrames(TImagePlan& plan) {
    const TImageEdit& edit = *plan.Edit;
    const std::int32_t count = plan.Table->FrameCount();
    for (const auto& [frame, unused] : edit.Replaced) {
        if (frame < 0 || frame >= count) Refuse(plan.Image, "it has no frame " + std::to_string(frame));
    }
    for (const std::int32_t frame : edit.Dropped) {
        if (frame < 0 || frame >= count) Refuse(plan.Image, "it has no frame " + std::to_string(frame));
    }
    const bool recode = plan.Format != plan.Table->Format();
    for (std::int32_t frame = 0; frame < count; ++frame) {
        if (edit.Dropped.count(frame) != 0) continue;
        const auto replaced = edit.Replaced.find(frame);
        if (replaced != edit.Replaced.end()) {
            plan.Frames.push_back({frame, &replaced->second, true});
        } else {
            plan.Frames.push_back({frame, nullptr, recode});
        }
    }
    for (const TFrameEdit& appended : edit.Appended) plan.Frames.push_back({-1, &appended, true});
    if (plan.Frames.size() > kMaxImageFrames) {
        Refuse(plan.Image, "it would have " + std::to_string(plan.Frames.size()) + " frames, and an image holds at most 65535");
    }
}

TImagePlan PlanImage(const TQvaFile& base, const TBaseImage& image, const TEditSet& edits) {
    TImagePlan plan;
    plan.Base = &image;
    plan.Image = image.Indices.empty() ? 0 : image.Indices.front();
    plan.Edit = EditOf(edits, image, plan.Image);
    plan.Table = base.FrameTable(plan.Image);
    if (plan.Edit == nullptr) return plan;
    if (!image.Walkable) Refuse(plan.Image, "its frames cannot be stepped over, so it cannot be edited");
    plan.Format = plan.Edit->Format.value_or(plan.Table->Format());
    if (plan.Format != plan.Table->Format()) {
        if (!CanEncodeFormat(plan.Format)) Refuse(plan.Image, FormatCodeText(plan.Format) + " is not a format of drawn frames");
        if (!CanEncodeFormat(plan.Table->Format())) {
            Refuse(plan.Image, "its format " + FormatCodeText(plan.Table->Format()) + " is not drawn, so it cannot be re-encoded");
        }
    }
    if (!CanEncodeFormat(plan.Format) && !plan.Edit->Appended.empty()) {
        Refuse(plan.Image, "frames cannot be added to an image of format " + FormatCodeText(plan.Format) + ", which is not drawn");
    }
    plan.Canvas = AlignFrames(*plan.Table);
    PlanFrames(plan);
    return plan;
}

std::string JobName(const TImagePlan& image, const TFrameStep& step) {
    return step.Edit != nullptr ? step.Edit->Origin : DescribeFrame(image.Image, step.BaseFrame);
}

// The size of the picture a job reads: the edit's, or the base frame's.
TFrameSize JobPictureSize(const TImagePlan& image, const TFrameStep& step) {
    if (step.Edit != nullptr) return {step.Edit->Picture->Width(), step.Edit->Picture->Height()};
    const TQvaFrameHeader& header = *image.Table->FrameHeader(step.BaseFrame);
    return {std::max<std::int32_t>(header.Width, 0), std::max<std::int32_t>(header.Height, 0)};
}

// What a job holds at most while it makes its frame: the picture it reads, on a canvas the frame
// cut from it (no larger), the replaced frame's payload as stored, and what the encoder takes for
// a frame of the picture's size. The base frame decoded for its invisible pixels' colour is freed
// before the encoder starts, and is no larger than what the encoder decodes.
std::int64_t JobWorkingBytes(const TImagePlan& image, const TFrameStep& step) {
    const TFrameSize size = JobPictureSize(image, step);
    const std::int64_t picture = 4 * std::int64_t{size.Width} * size.Height;
    const bool cut = step.Edit != nullptr && step.Edit->Kind == TPictureKind::Canvas;
    const std::int64_t replaced =
        step.BaseFrame >= 0 ? std::max<std::int64_t>(StoredPayloadBytes(*image.Table, step.BaseFrame).value_or(0), 0) : 0;
    return (cut ? 2 : 1) * picture + replaced + EncodeWorkingBytes(image.Format, size.Width, size.Height);
}

TPackPlan PlanPack(const TQvaFile& base, const std::vector<TBaseImage>& images, const TEditSet& edits) {
    CheckEditedImagesExist(base, edits);
    TPackPlan plan;
    for (const TBaseImage& image : images) plan.Images.push_back(PlanImage(base, image, edits));
    for (std::size_t i = 0; i < plan.Images.size(); ++i) {
        const TImagePlan& image = plan.Images[i];
        for (std::size_t step = 0; step < image.Frames.size(); ++step) {
            if (!image.Frames[step].HasJob) continue;
            const TFrameSize size = JobPictureSize(image, image.Frames[step]);
            CheckPictureSize(JobName(image, image.Frames[step]), size.Width, size.Height);
            plan.Jobs.push_back({i, step});
        }
    }
    return plan;
}

// A pixel that no one sees (alpha 0) has a colour all the same, which a trimmed sheet, and many
// an editor's save, leaves out or makes black. Where the replaced frame, of the picture's size,
// is invisible too, the picture takes the colour the frame stores, so that a frame whose
// visible pixels are unchanged keeps its stored bytes.
void TakeStoredColourOfInvisiblePixels(std::uint8_t format, const TStoredFrame& replaced, TColourRange range,
                                       TPicture32& frame) {
    if (frame.Width != replaced.Header.Width || frame.Height != replaced.Header.Height || frame.Pixels.empty()) return;
    const std::vector<std::uint8_t> stored = DecodeFrame(format, replaced.Header, replaced.Payload, range);
    if (stored.size() != frame.Pixels.size()) return;
    for (std::size_t at = 0; at < stored.size(); at += 4) {
        if (frame.Pixels[at + 3] == 0 && stored[at + 3] == 0) std::copy_n(&stored[at], 3, &frame.Pixels[at]);
    }
}

// Encodes the jobs' frames; one per thread.
class TFrameCoder final : public TPictureDrawer {
public:
    TFrameCoder(const TQvaFile& base, const TPackPlan& plan, std::vector<TJobResult>& results)
        : Reader_(base.NewReader()), Plan_(plan), Results_(results) {}

    void Draw(std::size_t index, std::vector<std::uint8_t>& payload) override {
        const TJob& job = Plan_.Jobs[index];
        const TImagePlan& image = Plan_.Images[job.Plan];
        const TFrameStep& step = image.Frames[job.Step];
        try {
            Code(image, step, Results_[index], payload);
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception& error) {
            throw Error(JobName(image, step) + ": " + error.what());
        }
    }

private:
    void Code(const TImagePlan& image, const TFrameStep& step, TJobResult& result, std::vector<std::uint8_t>& payload) {
        const std::string name = JobName(image, step);
        std::optional<TStoredFrame> replaced;
        if (step.BaseFrame >= 0) replaced = ReadStoredFrame(*Reader_, *image.Table, step.BaseFrame, name);
        TPicture32 picture;
        TFramePlacement placement;
        TEncodeStyle style;
        if (step.Edit != nullptr) {
            step.Edit->Picture->Load(picture);
            placement = PlaceFrame(*step.Edit, picture, replaced ? &replaced->Header : nullptr, image.Canvas);
            style = step.Edit->Style;
        } else {
            // The base's frame as the game shows it, so that what its new format cannot hold
            // as the old one did (the colour key) keeps its looks.
            const TFrameSize size = DrawFrame32(*Reader_, *image.Table, step.BaseFrame, picture.Pixels, name);
            ToShownColours(image.Table->Format(), picture.Pixels.data(), picture.Pixels.size() / 4);
            picture.Width = size.Width;
            picture.Height = size.Height;
            placement = {0, 0, size.Width, size.Height, replaced->Header.CenterX, replaced->Header.CenterY};
            style = {TColourRange::Full, false};
        }
        const bool whole = placement.X == 0 && placement.Y == 0 && placement.Width == picture.Width &&
                           placement.Height == picture.Height;
        TPicture32 cut;
        if (!whole) CutFrame(picture, placement, cut);
        TPicture32& frame = whole ? picture : cut;
        const bool mayKeep = replaced && image.Format == image.Table->Format();
        if (mayKeep) TakeStoredColourOfInvisiblePixels(image.Format, *replaced, style.Range, frame);
        const TPictureView view{frame.Width, frame.Height, frame.Pixels};
        const TFrameCentre centre{placement.CenterX, placement.CenterY};
        TEncodedFrame encoded = mayKeep ? FrameToWrite(image.Format, *replaced, view, centre, style, name)
                                        : EncodeFrame(image.Format, view, centre, style, {}, name);
        result.Header = encoded.Header;
        result.Report = encoded.Report;
        payload = std::move(encoded.Payload);
    }

    std::unique_ptr<TReadStream> Reader_;
    const TPackPlan& Plan_;
    std::vector<TJobResult>& Results_;
};

// Hands the images and frames to the archive writer in the base file's order, the jobs' frames
// as they come.
class TPackWriter {
public:
    TPackWriter(const TPackPlan& plan, TReadStream& reader, TArchiveWriter& writer)
        : Plan_(plan), Reader_(reader), Writer_(writer) {}

    void WriteJob(std::size_t index, const TJobResult& result, std::span<const std::uint8_t> payload) {
        const TJob& job = Plan_.Jobs[index];
        WriteUpTo(job.Plan, job.Step);
        Writer_.WriteFrame(result.Header, payload);
        ++NextStep_;
    }

    void WriteRest() { WriteUpTo(Plan_.Images.size(), 0); }

private:
    // Writes everything that comes before step `step` of image `plan`, and begins that image.
    void WriteUpTo(std::size_t plan, std::size_t step) {
        while (NextPlan_ < plan || (NextPlan_ == plan && NextStep_ < step)) {
            const TImagePlan& image = Plan_.Images[NextPlan_];
            if (image.Edit == nullptr) {
                Writer_.CopyImage();
                ++NextPlan_;
                continue;
            }
            BeginIfDue(image);
            if (NextStep_ == image.Frames.size()) {
                ++NextPlan_;
                NextStep_ = 0;
                Begun_ = false;
                continue;
            }
            WriteStored(image, image.Frames[NextStep_].BaseFrame);
            ++NextStep_;
        }
        if (NextPlan_ < Plan_.Images.size() && Plan_.Images[NextPlan_].Edit != nullptr) {
            BeginIfDue(Plan_.Images[NextPlan_]);
        }
    }

    void BeginIfDue(const TImagePlan& image) {
        if (Begun_) return;
        const TQvaImageHeader& header = image.Table->ImageHeader();
        Writer_.BeginImage({header.Unknown1, image.Format, header.Unknown2, image.Frames.size()});
        Begun_ = true;
    }

    // A frame as the base stores it: its header and its payload's bytes.
    void WriteStored(const TImagePlan& image, std::int32_t frame) {
        const TStoredFrame stored = ReadStoredFrame(Reader_, *image.Table, frame, DescribeFrame(image.Image, frame));
        Writer_.WriteFrame(stored.Header, stored.Payload);
    }

    const TPackPlan& Plan_;
    TReadStream& Reader_;
    TArchiveWriter& Writer_;
    std::size_t NextPlan_ = 0;
    std::size_t NextStep_ = 0;
    bool Begun_ = false;
};

TPictureSet JobSet(const TQvaFile& base, const TPackPlan& plan, std::vector<TJobResult>& results) {
    TPictureSet set;
    std::vector<std::int64_t> working;
    for (const TJob& job : plan.Jobs) {
        const TImagePlan& image = plan.Images[job.Plan];
        const TFrameStep& step = image.Frames[job.Step];
        set.Pictures.push_back({JobName(image, step), 0, 0, {}, 0});
        working.push_back(JobWorkingBytes(image, step));
    }
    set.GroupNames.push_back("frames");
    set.Bytes = [](std::size_t) -> std::size_t { return 0; };
    set.Working = [working = std::move(working)](std::size_t index) { return working[index]; };
    set.NewDrawer = [&base, &plan, &results]() -> std::unique_ptr<TPictureDrawer> {
        return std::make_unique<TFrameCoder>(base, plan, results);
    };
    return set;
}

void Report(const TPackPlan& plan, const std::vector<TJobResult>& results, TPackReport& report) {
    report.Images.clear();
    report.Frames.clear();
    for (const TImagePlan& image : plan.Images) {
        TPackedImage packed;
        packed.Image = image.Image;
        packed.Format = image.Base->Format;
        packed.NewFormat = image.Edit != nullptr ? image.Format : image.Base->Format;
        if (image.Edit == nullptr) {
            packed.Outcome = image.Base->Walkable ? TImageOutcome::Copied : TImageOutcome::Unwalkable;
            packed.FramesBefore = packed.FramesAfter = image.Table->FrameCount();
        } else {
            packed.FramesBefore = image.Table->FrameCount();
            packed.FramesAfter = static_cast<std::int32_t>(image.Frames.size());
            packed.Replaced = static_cast<std::int32_t>(image.Edit->Replaced.size());
            packed.Appended = static_cast<std::int32_t>(image.Edit->Appended.size());
            packed.Dropped = packed.FramesBefore + packed.Appended - packed.FramesAfter;
        }
        report.Images.push_back(packed);
    }
    for (std::size_t index = 0; index < plan.Jobs.size(); ++index) {
        const TJob& job = plan.Jobs[index];
        const TImagePlan& image = plan.Images[job.Plan];
        const TFrameStep& step = image.Frames[job.Step];
        TPackedImage& packed = report.Images[job.Plan];
        const TJobResult& result = results[index];
        const TQvaFrameHeader* before = step.BaseFrame >= 0 ? image.Table->FrameHeader(step.BaseFrame) : nullptr;
        const bool moved = before != nullptr && (result.Header.CenterX != before->CenterX || result.Header.CenterY != before->CenterY);
        if (!result.Report.KeptStoredBytes) ++packed.Encoded;
        if (result.Report.KeptStoredBytes && moved) ++packed.Moved;
        report.Frames.push_back({image.Image, static_cast<std::int32_t>(job.Step),
                                 step.Edit != nullptr ? step.Edit->Origin : "format change", result.Report,
                                 result.Header.CenterX, result.Header.CenterY, moved});
    }
    for (std::size_t i = 0; i < plan.Images.size(); ++i) {
        TPackedImage& packed = report.Images[i];
        if (plan.Images[i].Edit == nullptr) continue;
        const bool unchanged = packed.Encoded == 0 && packed.Moved == 0 && packed.Appended == 0 && packed.Dropped == 0 &&
                               packed.NewFormat == packed.Format;
        packed.Outcome = unchanged ? TImageOutcome::Kept : TImageOutcome::Rebuilt;
    }
}

}  // namespace

bool PackArchive(const TQvaFile& base, const TEditSet& edits, TArchiveSink& sink, const TExportCallbacks& callbacks,
                 unsigned workers, TPackReport& report) {
    const std::unique_ptr<TReadStream> reader = base.NewReader();
    TArchiveWriter writer(base, *reader, sink);
    const TPackPlan plan = PlanPack(base, writer.Images(), edits);
    std::vector<TJobResult> results(plan.Jobs.size());
    TPackWriter packer(plan, *reader, writer);
    const TPictureSet set = JobSet(base, plan, results);
    CheckTakerFitsMemoryBudget("Packing beside the sheets it takes its pictures from", set, edits.HeldPictureBytes);
    const bool finished = DrawPicturesInOrder(
        set, workers,
        [&](std::size_t index, std::vector<std::uint8_t>& payload) { packer.WriteJob(index, results[index], payload); },
        callbacks, edits.HeldPictureBytes);
    if (!finished) return false;
    packer.WriteRest();
    report.Written = writer.Finish();
    Report(plan, results, report);
    return true;
}

bool PackArchiveToFile(const TQvaFile& base, const TEditSet& edits, const std::string& path,
                       const TExportCallbacks& callbacks, unsigned workers, TPackReport& report) {
    AtomicFileSink file(path);
    if (!PackArchive(base, edits, file, callbacks, workers, report)) return false;
    file.Commit();
    return true;
}

}  // namespace qva
