// Reading the background and writing the target: packed red, green, blue, alpha frames of 8-bit
// (0 to 255) or 16-bit (0 to 32768) channels, rows of rowLength channel values.
#pragma once

#include <cstdint>
#include <cstring>

namespace vexel3d {

struct Image {
    void *target = nullptr;
    const void *background = nullptr;  // null: transparent black
    int width = 0, height = 0;         // pixels drawn: never more than a row holds
    int rowLength = 0;
    bool deep = false;

    size_t offset(int x, int y) const { return size_t(y) * size_t(rowLength) + size_t(x) * 4; }
    float unit() const { return deep ? 1.0f / 32768.0f : 1.0f / 255.0f; }

    void readBackground(int x, int y, float out[4]) const {
        if (!background) {
            out[0] = out[1] = out[2] = out[3] = 0;
            return;
        }
        size_t o = offset(x, y);
        float u = unit();
        for (int c = 0; c < 4; ++c) {
            float v = deep ? float(static_cast<const uint16_t *>(background)[o + c])
                           : float(static_cast<const uint8_t *>(background)[o + c]);
            v *= u;
            out[c] = v < 1 ? v : 1;
        }
    }

    void write(int x, int y, const float rgba[4]) const {
        size_t o = offset(x, y);
        for (int c = 0; c < 4; ++c) {
            float v = rgba[c];
            v = v > 0 ? (v < 1 ? v : 1) : 0;
            if (deep)
                static_cast<uint16_t *>(target)[o + c] = uint16_t(v * 32768.0f + 0.5f);
            else
                static_cast<uint8_t *>(target)[o + c] = uint8_t(v * 255.0f + 0.5f);
        }
    }

    // The background as it stands, value for value, for pixels with no cloth.
    void copyBackground(int x, int y, int count) const {
        size_t bytes = size_t(count) * 4 * (deep ? 2 : 1);
        size_t o = offset(x, y) * (deep ? 2 : 1);
        uint8_t *dst = static_cast<uint8_t *>(target) + o;
        if (!background)
            std::memset(dst, 0, bytes);
        else if (background != target)
            std::memmove(dst, static_cast<const uint8_t *>(background) + o, bytes);
    }
};

}  // namespace vexel3d
