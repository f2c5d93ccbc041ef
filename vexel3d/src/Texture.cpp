#include "Texture.h"

#include <algorithm>
#include <cmath>

namespace vexel3d {
namespace {

// Largest side the renderer takes a texture at: beyond it a packed image could not be addressed.
constexpr int kMaxSide = 1 << 15;

int wrap(int i, int n) {
    int r = i % n;
    return r < 0 ? r + n : r;
}

}  // namespace

void Texture::reset(const SceneTexture *t, bool pyramid) {
    source_ = nullptr;
    sizes_.clear();
    if (!t || !t->present || !t->pixels || t->width <= 0 || t->height <= 0 || t->width > kMaxSide ||
        t->height > kMaxSide)
        return;
    source_ = t->pixels;
    deep_ = t->deep != 0;
    width_ = t->width;
    height_ = t->height;
    if (!pyramid) return;
    size_t total = 0;
    for (int w = width_, h = height_; w > 1 || h > 1;) {
        w = std::max(1, w / 2), h = std::max(1, h / 2);
        sizes_.push_back({w, h, total});
        total += size_t(w) * size_t(h) * 4;
    }
    pyramid_.resize(total);
    for (size_t l = 0; l < sizes_.size(); ++l) {
        const Size &s = sizes_[l];
        uint16_t *out = pyramid_.data() + s.offset;
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x) {
                // A box over the two by two texels of the level above (one where it has one).
                F4 sum = texel(int(l), 2 * x, 2 * y) + texel(int(l), 2 * x + 1, 2 * y) +
                         texel(int(l), 2 * x, 2 * y + 1) + texel(int(l), 2 * x + 1, 2 * y + 1);
                float v[4];
                (sum * F4(0.25f * 65535.0f) + F4(0.5f)).store(v);
                for (int c = 0; c < 4; ++c) out[(size_t(y) * s.width + x) * 4 + c] = uint16_t(v[c]);
            }
    }
}

F4 Texture::texel(int level, int x, int y) const {
    if (level == 0) {
        size_t o = (size_t(wrap(y, height_)) * size_t(width_) + size_t(wrap(x, width_))) * 4;
        if (deep_) {
            const uint16_t *p = static_cast<const uint16_t *>(source_) + o;
            return min(F4(p[2], p[1], p[0], p[3]) * F4(1.0f / 32768.0f), F4(1.0f));
        }
        const uint8_t *p = static_cast<const uint8_t *>(source_) + o;
        return F4(p[2], p[1], p[0], p[3]) * F4(1.0f / 255.0f);
    }
    const Size &s = sizes_[size_t(level - 1)];
    const uint16_t *p =
        pyramid_.data() + s.offset +
        (size_t(wrap(y, s.height)) * size_t(s.width) + size_t(wrap(x, s.width))) * 4;
    return F4(p[0], p[1], p[2], p[3]) * F4(1.0f / 65535.0f);
}

F4 Texture::bilinear(int level, float u, float v) const {
    int w = level == 0 ? width_ : sizes_[size_t(level - 1)].width;
    int h = level == 0 ? height_ : sizes_[size_t(level - 1)].height;
    float x = u * float(w) - 0.5f, y = v * float(h) - 0.5f;
    float fx = std::floor(x), fy = std::floor(y);
    int ix = int(fx), iy = int(fy);
    F4 tx(x - fx), ty(y - fy), one(1.0f);
    F4 top = texel(level, ix, iy) * (one - tx) + texel(level, ix + 1, iy) * tx;
    F4 bottom = texel(level, ix, iy + 1) * (one - tx) + texel(level, ix + 1, iy + 1) * tx;
    return top * (one - ty) + bottom * ty;
}

F4 Texture::sample(float u, float v, float lod, bool filtered) const {
    if (!source_) return F4(1.0f);
    // Far outside [0, 1] the fraction loses its precision: fold back first.
    u = u - std::floor(u);
    v = v - std::floor(v);
    if (!std::isfinite(u) || !std::isfinite(v)) u = v = 0;
    if (!filtered) return texel(0, int(u * float(width_)), int(v * float(height_)));
    lod = std::clamp(std::isfinite(lod) ? lod : 0.0f, 0.0f, float(levels()));
    int l0 = int(lod);
    float t = lod - float(l0);
    F4 a = bilinear(l0, u, v);
    if (t <= 0 || l0 >= levels()) return a;
    return a + (bilinear(l0 + 1, u, v) - a) * F4(t);
}

}  // namespace vexel3d
