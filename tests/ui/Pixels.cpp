#include "tests/ui/Pixels.h"

#include <stdio.h>
#include <stdlib.h>

namespace {
BITMAPINFO topDown32(int w, int h) {
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

uint32_t crc32(const unsigned char *p, size_t n, uint32_t crc = 0) {
    crc = ~crc;
    for (size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

void put32(std::vector<unsigned char> &out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<unsigned char>(v >> s));
}

void chunk(std::vector<unsigned char> &out, const char *type,
           const std::vector<unsigned char> &data) {
    put32(out, static_cast<uint32_t>(data.size()));
    std::vector<unsigned char> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    put32(out, crc32(body.data(), body.size()));
}

// A PNG whose image data is stored, not compressed: the artefacts stay small enough, and the
// writer stays a few lines.
std::vector<unsigned char> encodePng(const Image &image) {
    std::vector<unsigned char> raw;
    for (int y = 0; y < image.height; ++y) {
        raw.push_back(0);
        for (int x = 0; x < image.width; ++x) {
            const uint32_t c = image.at(x, y);
            raw.push_back(red(c)), raw.push_back(green(c)), raw.push_back(blue(c));
        }
    }
    std::vector<unsigned char> z = {0x78, 0x01};
    uint32_t a = 1, b = 0;
    for (unsigned char byte : raw) a = (a + byte) % 65521, b = (b + a) % 65521;
    for (size_t pos = 0; pos < raw.size() || pos == 0;) {
        const size_t n = raw.size() - pos < 65535 ? raw.size() - pos : 65535;
        z.push_back(pos + n == raw.size() ? 1 : 0);
        z.push_back(n & 255), z.push_back(n >> 8), z.push_back(~n & 255),
            z.push_back((~n >> 8) & 255);
        z.insert(z.end(), raw.begin() + pos, raw.begin() + pos + n);
        pos += n;
        if (n == 0) break;
    }
    put32(z, (b << 16) | a);
    std::vector<unsigned char> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<unsigned char> header;
    put32(header, image.width), put32(header, image.height);
    header.insert(header.end(), {8, 2, 0, 0, 0});
    chunk(out, "IHDR", header);
    chunk(out, "IDAT", z);
    chunk(out, "IEND", {});
    return out;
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
    for (uint32_t &p : out.pixels) p &= 0xFFFFFF;
    return out;
}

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

std::string saveArtefact(const Image &image, const std::string &name) {
    const char *dir = getenv("VELUMO_ARTEFACT_DIR");
    const std::string path = std::string(dir != nullptr ? dir : ".") + "/" + name;
    const std::vector<unsigned char> png = encodePng(image);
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
