// qva_ceiling cpu | files FOLDER COUNT [BYTES] | memcpy | png ARCHIVE: the limits that the end-to-end
// benchmark holds its speed-ups against, measured by the same runs as the exports.
//   cpu     a fixed amount of arithmetic in one thread; scripts/bench.sh runs one and eight at
//           once, and the time of eight over that of one is what eight processes can gain
//   files   COUNT files of BYTES each (default 1 KiB) written into FOLDER as the exports write
//           their files: made without a name (O_TMPFILE), written 64 KiB at a time, linked under
//           their name and closed; run once and eight at once into one folder, the file
//           system's own gain from parallel writers
//   memcpy  prints memcpy's speed in MB/s between buffers of 64 MiB, the limit of any code that
//           writes every output byte
//   png ARCHIVE  prints the seconds that the PNG writer alone takes, at --png-level fast, over
//           every frame of ARCHIVE drawn as qvatool export draws them (untimed), best of three
//           passes, and the megabytes of RGBA it compressed: the least time of any PNG export
//           of the archive on one core, whatever the rest of it costs

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "archive/errors.h"
#include "archive/qva_file.h"
#include "export/export_frame.h"
#include "export/export_jobs.h"

namespace {

int Cpu() {
    // A chain of dependent multiplications: the core's own speed, no memory.
    std::uint64_t state = 88172645463325252ull;
    for (std::uint64_t i = 0; i < 1'500'000'000ull; ++i) state = state * 6364136223846793005ull + 1442695040888963407ull;
    std::printf("%llu\n", static_cast<unsigned long long>(state >> 60));
    return 0;
}

// Writes all of `bytes` to `fd` in pieces of at most 64 KiB, as the exports' file sink does.
bool WriteInPieces(int fd, const std::vector<char>& bytes) {
    constexpr std::size_t kPiece = 64 * 1024;
    for (std::size_t done = 0; done < bytes.size();) {
        const std::size_t piece = std::min(kPiece, bytes.size() - done);
        if (write(fd, bytes.data() + done, piece) != static_cast<ssize_t>(piece)) return false;
        done += piece;
    }
    return true;
}

int Files(const std::string& folder, long count, long size) {
    const std::string prefix = folder + "/c" + std::to_string(getpid()) + "_";
    const std::vector<char> bytes(static_cast<std::size_t>(std::max(size, 1L)), 'q');
    for (long i = 0; i < count; ++i) {
        const std::string name = prefix + std::to_string(i);
        int fd = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        bool linked = false;
        if (fd >= 0) {
            if (!WriteInPieces(fd, bytes)) return 1;
            const std::string self = "/proc/self/fd/" + std::to_string(fd);
            linked = linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
        } else {
            // No unnamed files here: a named temporary file renamed, as the saves do then.
            const std::string temporary = name + ".tmp";
            fd = open(temporary.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
            if (fd < 0 || !WriteInPieces(fd, bytes)) return 1;
            linked = rename(temporary.c_str(), name.c_str()) == 0;
        }
        if (close(fd) != 0 || !linked) return 1;
    }
    return 0;
}

int Memcpy() {
    constexpr std::size_t kBytes = std::size_t{64} << 20;
    std::vector<char> source(kBytes, 'q');
    std::vector<char> destination(kBytes, 0);
    double best = 1e9;
    for (int run = 0; run < 20; ++run) {
        const auto start = std::chrono::steady_clock::now();
        std::memcpy(destination.data(), source.data(), kBytes);
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        source[static_cast<std::size_t>(run)] = destination[kBytes - 1 - static_cast<std::size_t>(run)];
    }
    std::printf("%.0f\n", static_cast<double>(kBytes) / best / 1e6);
    return 0;
}

// Keeps only the count of the bytes written.
class TCountingSink : public qva::OutputSink {
public:
    void Write(const void*, std::size_t count) override { Bytes_ += count; }

private:
    std::size_t Bytes_ = 0;
};

int PngWriter(const char* path) {
    qva::TQvaFile archive;
    if (!archive.Open(path)) {
        std::cerr << "qva_ceiling: " << path << " is not an archive\n";
        return 1;
    }
    const std::unique_ptr<qva::TReadStream> reader = archive.NewReader();
    double best = 1e9;
    double pixelBytes = 0;
    for (int pass = 0; pass < 3; ++pass) {
        qva::TExportJobList jobs = qva::TExportJobList::SelectedImages(archive, qva::TImageFileType::Png, "f",
                                                                       [](std::int32_t) { return true; });
        qva::TFrameExporter exporter(qva::TImageFileType::Png);
        std::chrono::steady_clock::duration writing{};
        pixelBytes = 0;
        qva::TExportJob job;
        while (jobs.Next(job)) {
            try {
                exporter.Draw(*reader, archive.FileName(), job, {});
            } catch (const qva::EmptyPictureError&) {
                continue;  // no file, as the export writes none
            }
            pixelBytes += static_cast<double>(exporter.PictureBytesFor(job));
            TCountingSink sink;
            const auto start = std::chrono::steady_clock::now();
            exporter.Write(sink);
            writing += std::chrono::steady_clock::now() - start;
        }
        best = std::min(best, std::chrono::duration<double>(writing).count());
    }
    std::printf("%.3f %.1f\n", best, pixelBytes / 1e6);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "cpu" && argc == 2) return Cpu();
    if (mode == "files" && (argc == 4 || argc == 5)) {
        return Files(argv[2], std::atol(argv[3]), argc == 5 ? std::atol(argv[4]) : 1024);
    }
    if (mode == "memcpy" && argc == 2) return Memcpy();
    if (mode == "png" && argc == 3) return PngWriter(argv[2]);
    std::cerr << "usage: qva_ceiling cpu | files FOLDER COUNT [BYTES] | memcpy | png ARCHIVE\n";
    return 2;
}
