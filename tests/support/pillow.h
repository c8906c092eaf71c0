#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// Pillow, a reader that did not write our files, reading them: its view of a picture file.
namespace qvatest {

inline bool PillowAvailable() { return std::system("/usr/bin/python3 -c 'import PIL' >/dev/null 2>&1") == 0; }

struct PillowPicture {
    std::string Format;  // "PNG", "WEBP", "GIF"
    int Width = 0;
    int Height = 0;
    nlohmann::json Loop;  // null when the file has no loop count
    struct Frame {
        nlohmann::json Duration;  // milliseconds, or null
        std::vector<std::uint8_t> Rgba;
        // Bytes R, G, B, A of pixel (x, y) as one 0xRRGGBBAA word.
        std::uint32_t At(int width, int x, int y) const {
            const std::size_t at = 4 * (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x));
            return std::uint32_t{Rgba[at]} << 24 | std::uint32_t{Rgba[at + 1]} << 16 | std::uint32_t{Rgba[at + 2]} << 8 | Rgba[at + 3];
        }
    };
    std::vector<Frame> Frames;
    std::uint32_t At(std::size_t frame, int x, int y) const { return Frames.at(frame).At(Width, x, y); }
};

// Throws std::runtime_error when Pillow cannot read the file.
inline PillowPicture ReadWithPillow(const std::string& path) {
    const std::string command = "/usr/bin/python3 '" QVA_PILLOW_SCRIPT "' '" + path + "'";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) throw std::runtime_error("cannot run " + command);
    std::string output;
    char buffer[65536];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0;) output.append(buffer, n);
    if (pclose(pipe.release()) != 0 || output.empty()) throw std::runtime_error("Pillow cannot read " + path);
    const nlohmann::json json = nlohmann::json::parse(output);
    PillowPicture picture{json["format"], json["width"], json["height"], json["loop"], {}};
    for (const auto& frame : json["frames"]) {
        PillowPicture::Frame read{frame["duration"], {}};
        const std::string hex = frame["rgba"];
        for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
            read.Rgba.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
        }
        picture.Frames.push_back(std::move(read));
    }
    return picture;
}

}  // namespace qvatest
