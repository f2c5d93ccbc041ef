#include "app/cli/DemoPictures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace velumo::cli {

namespace {

struct Rgb {
    float r, g, b;
};

Rgb mix(Rgb a, Rgb b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}
Rgb scale(Rgb a, float s) {
    return {a.r * s, a.g * s, a.b * s};
}
Rgb add(Rgb a, Rgb b) {
    return {a.r + b.r, a.g + b.g, a.b + b.b};
}

float smoothstep(float edge0, float edge1, float x) {
    float t = std::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

float hash(int x, int y, int seed) {
    std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u +
                      static_cast<std::uint32_t>(y) * 668265263u +
                      static_cast<std::uint32_t>(seed) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return static_cast<float>(h & 0xFFFFFF) / 16777215.0f;
}

// Smooth value noise, periodic in x with `period` cells so the velvet tiles across the sheet.
float valueNoise(float x, float y, int seed, int period = 1 << 20) {
    const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    const float tx = x - x0, ty = y - y0;
    const float sx = tx * tx * (3 - 2 * tx), sy = ty * ty * (3 - 2 * ty);
    auto cell = [&](int cx, int cy) { return hash(((cx % period) + period) % period, cy, seed); };
    const float top = cell(x0, y0) + (cell(x0 + 1, y0) - cell(x0, y0)) * sx;
    const float bottom = cell(x0, y0 + 1) + (cell(x0 + 1, y0 + 1) - cell(x0, y0 + 1)) * sx;
    return top + (bottom - top) * sy;
}

float fbm(float x, float y, int seed, int octaves, int period = 1 << 20) {
    float sum = 0, amplitude = 0.5f, norm = 0;
    for (int i = 0; i < octaves; ++i) {
        sum += amplitude * valueNoise(x, y, seed + i, period);
        norm += amplitude;
        x *= 2;
        y *= 2;
        period *= 2;
        amplitude *= 0.5f;
    }
    return sum / norm;
}

void store(Image &image, int x, int y, Rgb c) {
    auto p = image.pixel(x, y);
    auto channel = [](float v) {
        // A gentle gamma keeps the dark reds rich rather than muddy.
        v = std::pow(std::clamp(v, 0.0f, 1.0f), 1.0f / 1.1f);
        return static_cast<std::uint16_t>(std::lround(v * 65535.0f));
    };
    p[0] = channel(c.r);
    p[1] = channel(c.g);
    p[2] = channel(c.b);
    p[3] = 65535;
}

Rgb backdropSky(float u, float v, float aspect) {
    const Rgb zenith{0.05f, 0.06f, 0.20f}, middle{0.32f, 0.18f, 0.42f},
        horizon{0.98f, 0.58f, 0.30f};
    const float t = v / 0.62f;
    Rgb sky = t < 0.6f ? mix(zenith, middle, smoothstep(0.0f, 0.6f, t))
                       : mix(middle, horizon, smoothstep(0.6f, 1.0f, t));
    // The moon, with a soft halo.
    const float mx = (u - 0.72f) * aspect, my = v - 0.22f;
    const float d = std::sqrt(mx * mx + my * my);
    sky = add(sky, scale(Rgb{1.0f, 0.85f, 0.65f}, 0.25f * std::exp(-d * 9.0f)));
    if (d < 0.055f) {
        const float crater = 0.9f + 0.1f * fbm(mx * 60, my * 60, 7, 3);
        sky = mix(sky, scale(Rgb{1.0f, 0.95f, 0.82f}, crater), smoothstep(0.055f, 0.050f, d));
    }
    // A few stars, fading toward the warm horizon.
    const float gx = u * 160 * aspect, gy = v * 160;
    const int cx = static_cast<int>(gx), cy = static_cast<int>(gy);
    if (hash(cx, cy, 3) > 0.985f) {
        const float sx = gx - cx - hash(cx, cy, 4), sy = gy - cy - hash(cx, cy, 5);
        const float glow = std::exp(-(sx * sx + sy * sy) * 90.0f) * (1.0f - t);
        sky = add(sky, scale(Rgb{0.9f, 0.9f, 1.0f}, glow));
    }
    // Two ranges of hills in front of the glow.
    const float far = 0.50f + 0.05f * fbm(u * 4, 0.5f, 11, 4);
    const float nearHill = 0.56f + 0.04f * fbm(u * 6 + 3, 1.5f, 13, 4);
    if (v > far) sky = mix(sky, Rgb{0.20f, 0.12f, 0.28f}, smoothstep(far, far + 0.003f, v));
    if (v > nearHill)
        sky = mix(sky, Rgb{0.08f, 0.05f, 0.12f}, smoothstep(nearHill, nearHill + 0.003f, v));
    return sky;
}

Rgb stageFloor(float u, float v, float aspect) {
    // Planks run toward the back of the stage; their seams converge on a vanishing point.
    const float depth = (v - 0.62f) / 0.38f;  // 0 at the back edge, 1 at the front
    const float perspective = 0.35f + 0.65f * depth;
    const float across = (u - 0.5f) / perspective;
    const float plank = across * 14.0f;
    const int index = static_cast<int>(std::floor(plank));
    const float seam =
        smoothstep(0.0f, 0.04f, plank - index) * smoothstep(1.0f, 0.96f, plank - index);
    const float grain = fbm(plank * 3.0f, depth * 40.0f + index * 7.0f, 17, 4);
    Rgb wood = mix(Rgb{0.28f, 0.14f, 0.06f}, Rgb{0.46f, 0.26f, 0.12f}, grain);
    wood = scale(wood, 0.75f + 0.25f * hash(index, 0, 19));
    wood = scale(wood, 0.55f + 0.45f * seam);
    // The spotlight: a warm ellipse on the boards, centre stage.
    const float lx = (u - 0.5f) * aspect / 0.55f, ly = (depth - 0.55f) / 0.45f;
    const float pool = std::exp(-(lx * lx + ly * ly) * 1.6f);
    return scale(mix(wood, Rgb{1.0f, 0.85f, 0.6f}, 0.15f * pool), 0.35f + 1.1f * pool);
}

}  // namespace

Image stageBackdrop(int width, int height) {
    Image image(width, height);
    const float aspect = static_cast<float>(width) / height;
    for (int y = 0; y < height; ++y) {
        const float v = (y + 0.5f) / height;
        for (int x = 0; x < width; ++x) {
            const float u = (x + 0.5f) / width;
            Rgb c = v < 0.62f ? backdropSky(u, v, aspect) : stageFloor(u, v, aspect);
            // A dark line where the backdrop meets the floor, and a vignette like a stage's edges.
            c = scale(c, 1.0f - 0.6f * std::exp(-std::fabs(v - 0.62f) * 300.0f));
            const float ex = (u - 0.5f) * 1.6f, ey = (v - 0.5f) * 1.4f;
            c = scale(c, 1.0f - 0.45f * smoothstep(0.3f, 1.0f, ex * ex + ey * ey));
            store(image, x, y, c);
        }
    }
    return image;
}

Image velvetTexture(int width, int height) {
    Image image(width, height);
    const Rgb deep{0.30f, 0.01f, 0.03f}, lit{0.62f, 0.05f, 0.08f};
    const Rgb goldDark{0.45f, 0.30f, 0.06f}, goldLit{0.95f, 0.75f, 0.30f};
    for (int y = 0; y < height; ++y) {
        const float v = (y + 0.5f) / height;
        for (int x = 0; x < width; ++x) {
            const float u = (x + 0.5f) / width;
            // Pile: fine fibres stretched along the fall of the cloth, repeating across its width.
            const float fibre = fbm(u * 256.0f, v * 24.0f, 23, 3, 256);
            // Sheen: broad, slow patches where the pile catches the light.
            const float sheen = smoothstep(0.35f, 0.8f, fbm(u * 6.0f, v * 3.0f, 29, 4, 6));
            Rgb c = mix(deep, lit, 0.35f * fibre + 0.45f * sheen);
            c = add(c, scale(Rgb{0.35f, 0.10f, 0.12f}, 0.25f * sheen * fibre));
            // The gold braid: a twisted cord along the bottom hem.
            const float hem = smoothstep(0.90f, 0.905f, v) * smoothstep(0.97f, 0.965f, v);
            if (hem > 0) {
                const float twist = 0.5f + 0.5f * std::sin((u * 180.0f + v * 400.0f) * 3.141592f);
                const Rgb gold =
                    mix(goldDark, goldLit, 0.3f + 0.7f * twist * (0.8f + 0.2f * fibre));
                c = mix(c, gold, hem);
            }
            store(image, x, y, c);
        }
    }
    return image;
}

}  // namespace velumo::cli
