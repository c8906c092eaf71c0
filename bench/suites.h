#pragma once

// The benchmark suites, registered explicitly so that they run in a fixed order.
namespace qvabench {

void RegisterRenderBenchmarks();
void RegisterPrimitiveBenchmarks();
void RegisterImageFileBenchmarks();
// Full-range widening, PNG, WebP and GIF animations and packed sheets, each beside WriteTga.
void RegisterPictureBenchmarks();
// The frame encoders per format, beside decoding the same frames.
void RegisterEncodeBenchmarks();
// Qt's image writer as the peer of the BMP and PNG savers; built only where Qt is found.
void RegisterQtWriterBenchmarks();

}  // namespace qvabench
