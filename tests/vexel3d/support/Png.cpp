// Test and benchmark pictures as 8-bit RGBA PNG files, through the program's own encoder.
#include <cstdio>

#include "Scenes.h"
#include "app/cli/PngEncoder.h"

namespace vxtest {

bool writePng(const std::string &path, const Image &image) {
    const std::vector<std::byte> file = velumo::cli::encodePng(
        image.width, image.height, 8, [&](int y, std::span<std::uint8_t> row) {
            for (int x = 0; x < image.width; ++x)
                for (int c = 0; c < 4; ++c)
                    row[size_t(x) * 4 + size_t(c)] = uint8_t(image.at(x, y, c) * 255 + 0.5f);
        });
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(file.data(), 1, file.size(), f) == file.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace vxtest
