// qva_stb_export ARCHIVE PREFIX: the peer of `qvatool export --format tga --jobs 1 ARCHIVE PREFIX`
// in the end-to-end benchmark: the same frames, drawn by our renderer into the same pixels and
// named as qvatool names them, each written by stb_image_write's run-length TGA writer. stb
// writes other bytes for the same pixels (its own packets, no ID text, rows bottom-up), through
// stdio straight into the file's name: no temporary file and nothing atomic.

#include <stb/stb_image_write.h>

#include <cstdint>
#include <exception>
#include <iostream>
#include <utility>
#include <vector>

#include "archive/qva_file.h"
#include "export/export_frame.h"
#include "export/export_jobs.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: qva_stb_export ARCHIVE PREFIX\n";
        return 2;
    }
    try {
        qva::TQvaFile archive;
        if (!archive.Open(argv[1])) throw std::runtime_error("not an archive");
        qva::TExportJobList jobs = qva::TExportJobList::SelectedImages(archive, qva::TImageFileType::Tga, argv[2],
                                                                       [](std::int32_t) { return true; });
        const std::unique_ptr<qva::TReadStream> reader = archive.NewReader();
        std::vector<std::uint8_t> pixels;
        stbi_write_tga_with_rle = 1;
        qva::TExportJob job;
        while (jobs.Next(job)) {
            const qva::TFrameSize size = qva::DrawFrame32(*reader, *job.Table, job.Frame, pixels);
            // stb takes the bytes R, G, B, A.
            for (std::size_t i = 0; i < pixels.size(); i += 4) std::swap(pixels[i], pixels[i + 2]);
            if (size.Width > 0 &&
                stbi_write_tga(jobs.FileName(job).c_str(), size.Width, size.Height, 4, pixels.data()) == 0) {
                throw std::runtime_error("cannot write " + jobs.FileName(job));
            }
        }
    } catch (const std::exception& error) {
        std::cerr << "qva_stb_export: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
