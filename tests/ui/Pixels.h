// Pixels read back from windows, device contexts and the plug-in's bitmaps, and PNG copies of
// them for people to look at.
#pragma once

#include <stdint.h>
#include <windows.h>

#include <string>
#include <vector>

struct Image {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;  // 0x00RRGGBB, top row first
    uint32_t at(int x, int y) const { return pixels[size_t(y) * width + x]; }
};

// What a window shows: its client area, or the whole window with its frame.
Image captureWindow(HWND window, bool withFrame = false);
// A bitmap resource of a module, as the plug-in would copy it.
Image loadBitmapImage(HMODULE module, int id);

// A device context over a 32-bit top-down pixel buffer that the test can read directly.
struct MemoryCanvas {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
    uint32_t *bits = nullptr;
    int width = 0, height = 0;
    MemoryCanvas(int w, int h);
    ~MemoryCanvas();
    void fill(uint32_t rgb);
    uint32_t at(int x, int y) const { return bits[size_t(y) * width + x] & 0xFFFFFF; }
    Image image() const;
    // True when the rectangle at (x, y) equals `picture`'s top-left corner of the same size.
    bool shows(const Image &picture, int x, int y, int w, int h) const;
    // True when every pixel of the rectangle has colour rgb.
    bool uniform(int x, int y, int w, int h, uint32_t rgb) const;
};

// Writes an image as PNG into the build's artefact folder; returns the path.
std::string saveArtefact(const Image &image, const std::string &name);

inline int red(uint32_t c) {
    return (c >> 16) & 255;
}
inline int green(uint32_t c) {
    return (c >> 8) & 255;
}
inline int blue(uint32_t c) {
    return c & 255;
}
// Every channel within tolerance of r, g, b.
bool closeTo(uint32_t c, int r, int g, int b, int tolerance = 6);
