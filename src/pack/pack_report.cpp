#include "pack/pack_report.h"

#include <cmath>
#include <cstdio>

namespace qva {

namespace {

std::string Count(std::int64_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string ImageLine(const TPackedImage& image) {
    std::string line = "image " + std::to_string(image.Image) + ": ";
    if (image.Outcome == TImageOutcome::Kept) {
        return line + "unchanged, " + Count(image.Replaced, "frame", "frames") + " kept as stored";
    }
    line += Count(image.FramesBefore, "frame", "frames") + " -> " + std::to_string(image.FramesAfter) + " (" +
            std::to_string(image.Replaced) + " replaced, " + std::to_string(image.Appended) + " appended, " +
            std::to_string(image.Dropped) + " dropped); " + std::to_string(image.Encoded) + " encoded";
    if (image.Moved > 0) line += ", " + std::to_string(image.Moved) + " moved";
    if (image.NewFormat != image.Format) {
        line += ", format " + FormatCodeText(image.Format) + " -> " + FormatCodeText(image.NewFormat);
    } else {
        line += ", format " + FormatCodeText(image.Format);
    }
    return line;
}

std::string Psnr(double psnr) {
    if (std::isinf(psnr)) return "exact";
    char text[32];
    std::snprintf(text, sizeof text, "PSNR %.1f dB", psnr);
    return text;
}

std::string FrameLine(const TPackedFrame& frame) {
    const TFrameReport& report = frame.Report;
    std::string line = "image " + std::to_string(frame.Image) + ", frame " + std::to_string(frame.Frame) + " (" +
                       frame.Origin + "): ";
    if (report.KeptStoredBytes) {
        return line + "kept as stored, moved to centre " + std::to_string(frame.CenterX) + ", " + std::to_string(frame.CenterY);
    }
    line += "largest channel error " + std::to_string(report.LargestChannelError) + ", " + Psnr(report.Psnr);
    if (report.KeyPixelsMoved > 0) {
        line += ", " + Count(report.KeyPixelsMoved, "pixel", "pixels") + " of the key's colour moved";
    }
    if (report.UnstorableEdgePixels > 0) {
        line += ", " + Count(report.UnstorableEdgePixels, "edge pixel", "edge pixels") + " past the last whole block not stored";
    }
    if (report.AlphaPixelsChanged > 0) {
        line += ", " + Count(report.AlphaPixelsChanged, "alpha value", "alpha values") + " changed by pairing";
    }
    return line;
}

}  // namespace

std::vector<std::string> PackReportLines(const TPackReport& report) {
    std::vector<std::string> lines;
    std::int64_t copied = 0;
    std::int64_t kept = 0;
    std::int64_t rebuilt = 0;
    for (const TPackedImage& image : report.Images) {
        switch (image.Outcome) {
            case TImageOutcome::Copied: ++copied; break;
            case TImageOutcome::Unwalkable: break;
            case TImageOutcome::Kept:
                ++kept;
                lines.push_back(ImageLine(image));
                break;
            case TImageOutcome::Rebuilt:
                ++rebuilt;
                lines.push_back(ImageLine(image));
                break;
        }
    }
    for (const std::string& line : report.Written.CopiedAsStored) lines.push_back(line);
    for (const TPackedFrame& frame : report.Frames) {
        if (!frame.Report.KeptStoredBytes || frame.Moved) lines.push_back(FrameLine(frame));
    }
    lines.push_back(Count(static_cast<std::int64_t>(report.Images.size()), "image", "images") + ": " +
                    std::to_string(copied) + " copied, " + std::to_string(kept) + " unchanged after editing, " +
                    std::to_string(rebuilt) + " rebuilt, " + std::to_string(report.Written.CopiedAsStored.size()) +
                    " copied as stored; " + Count(static_cast<std::int64_t>(report.Written.Size), "byte", "bytes"));
    return lines;
}

}  // namespace qva
