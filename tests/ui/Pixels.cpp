/*
 * Copies what GDI has drawn into plain arrays of 0x00RRGGBB pixels, so tests can compare pictures
 * exactly. Windows and bitmap resources are both copied through a temporary MemoryCanvas, whose
 * buffer GDI draws into and the code reads directly. GDI may batch its drawing, so the canvas
 * flushes it before its bulk reads and writes of that buffer. Finished images can be written out
 * as PNG files.
 */
#include "tests/ui/Pixels.h"

#include <algorithm>
#include <cstddef>
#include <span>

#include "app/cli/PngEncoder.h"

#include <stdio.h>
#include <stdlib.h>

namespace {
BITMAPINFO topDown32(int w, int h) {
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = w;
    // A negative height puts the top row first in memory, which makes y * width + x the right
    // index.
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

// Artefacts through the program's own PNG encoder: small files, and one PNG writer to trust.
std::vector<std::byte> encodePng(const Image &image) {
    return velumo::cli::encodePng(
        image.width, image.height, 8, [&](int y, std::span<std::uint8_t> row) {
            // Each pixel becomes four bytes in the order red, green, blue, alpha. Alpha is fixed
            // at 255, so the file is opaque.
            for (int x = 0; x < image.width; ++x) {
                const uint32_t c = image.at(x, y);
                const unsigned char rgba[4] = {static_cast<unsigned char>(red(c)),
                                               static_cast<unsigned char>(green(c)),
                                               static_cast<unsigned char>(blue(c)), 255};
                std::copy(rgba, rgba + 4, row.begin() + 4 * x);
            }
        });
}

Image fromDc(HDC source, int x, int y, int w, int h) {
    MemoryCanvas canvas(w, h);
    BitBlt(canvas.dc, 0, 0, w, h, source, x, y, SRCCOPY);
    return canvas.image();
}
}  // namespace

MemoryCanvas::MemoryCanvas(int w, int h) : width(w), height(h) {
    dc = CreateCompatibleDC(nullptr);
    BITMAPINFO info = topDown32(w, h);
    void *p = nullptr;
    bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &p, nullptr, 0);
    bits = static_cast<uint32_t *>(p);
    // The previous bitmap is kept because it must be selected back before ours can be deleted.
    old = SelectObject(dc, bitmap);
}

MemoryCanvas::~MemoryCanvas() {
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
}

void MemoryCanvas::fill(uint32_t rgb) {
    GdiFlush();
    for (int i = 0; i < width * height; ++i) bits[i] = rgb;
}

Image MemoryCanvas::image() const {
    GdiFlush();
    Image out;
    out.width = width, out.height = height;
    out.pixels.assign(bits, bits + size_t(width) * height);
    // GDI does not keep the top byte meaningful in this format. Clearing it lets whole pixel
    // vectors be compared.
    for (uint32_t &p : out.pixels) p &= 0xFFFFFF;
    return out;
}

// Neither side is bounds-checked: the rectangle must lie inside the canvas, and the picture must
// be at least w by h. A larger picture is compared by its top-left part only.
bool MemoryCanvas::shows(const Image &picture, int x, int y, int w, int h) const {
    GdiFlush();
    for (int j = 0; j < h; ++j) {
        for (int i = 0; i < w; ++i) {
            if (at(x + i, y + j) != picture.at(i, j)) return false;
        }
    }
    return true;
}

bool MemoryCanvas::uniform(int x, int y, int w, int h, uint32_t rgb) const {
    GdiFlush();
    for (int j = 0; j < h; ++j) {
        for (int i = 0; i < w; ++i) {
            if (at(x + i, y + j) != rgb) return false;
        }
    }
    return true;
}

Image captureWindow(HWND window, bool withFrame) {
    // Only the size is taken from the rectangle. GetWindowRect answers in screen coordinates,
    // while both device contexts start at (0, 0) in the area they cover.
    RECT r;
    if (withFrame) {
        GetWindowRect(window, &r);
    } else {
        GetClientRect(window, &r);
    }
    HDC dc = withFrame ? GetWindowDC(window) : GetDC(window);
    Image image = fromDc(dc, 0, 0, r.right - r.left, r.bottom - r.top);
    ReleaseDC(window, dc);
    return image;
}

Image loadBitmapImage(HMODULE module, int id) {
    Image out;
    HBITMAP bitmap = LoadBitmapA(module, MAKEINTRESOURCEA(id));
    // A missing resource gives an empty image, which callers recognise by its zero size.
    if (bitmap == nullptr) return out;
    BITMAP info;
    GetObjectA(bitmap, sizeof info, &info);
    HDC source = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(source, bitmap);
    out = fromDc(source, 0, 0, info.bmWidth, info.bmHeight);
    SelectObject(source, old);
    DeleteDC(source);
    DeleteObject(bitmap);
    return out;
}

// Without the environment variable the file goes to the current directory. The path is returned
// even if the file could not be opened.
std::string saveArtefact(const Image &image, const std::string &name) {
    const char *dir = getenv("VELUMO_ARTEFACT_DIR");
    const std::string path = std::string(dir != nullptr ? dir : ".") + "/" + name;
    const std::vector<std::byte> png = encodePng(image);
    if (FILE *f = fopen(path.c_str(), "wb")) {
        fwrite(png.data(), 1, png.size(), f);
        fclose(f);
    }
    return path;
}

bool closeTo(uint32_t c, int r, int g, int b, int tolerance) {
    return abs(red(c) - r) <= tolerance && abs(green(c) - g) <= tolerance &&
           abs(blue(c) - b) <= tolerance;
}
