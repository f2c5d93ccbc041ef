// Small vector arithmetic for the shading and setup code, all in plain single precision.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

namespace vexel3d {

struct Vec3 {
    float x = 0, y = 0, z = 0;
};

inline Vec3 operator+(Vec3 a, Vec3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline Vec3 operator-(Vec3 a, Vec3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline Vec3 operator*(Vec3 a, float s) {
    return {a.x * s, a.y * s, a.z * s};
}
inline float dot(Vec3 a, Vec3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline Vec3 cross(Vec3 a, Vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline bool isFinite(Vec3 a) {
    return std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.z);
}

// Unit vector, or zero when the length is zero or not finite.
inline Vec3 normalized(Vec3 a) {
    float len2 = dot(a, a);
    if (!(len2 > 1e-30f) || !std::isfinite(len2)) return {};
    return a * (1.0f / std::sqrt(len2));
}

struct Rgb {
    float r = 0, g = 0, b = 0;
};

inline Rgb operator+(Rgb a, Rgb b) {
    return {a.r + b.r, a.g + b.g, a.b + b.b};
}
inline Rgb operator*(Rgb a, Rgb b) {
    return {a.r * b.r, a.g * b.g, a.b * b.b};
}
inline Rgb operator*(Rgb a, float s) {
    return {a.r * s, a.g * s, a.b * s};
}
inline Rgb lerp(Rgb a, Rgb b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

inline float clamp01(float x) {
    return x > 0 ? (x < 1 ? x : 1) : 0;
}  // NaN becomes 0
inline Rgb clamp01(Rgb c) {
    return {clamp01(c.r), clamp01(c.g), clamp01(c.b)};
}

// A finite copy of a float read from outside: NaN and infinities become `fallback`.
inline float sane(float x, float fallback = 0) {
    return std::isfinite(x) ? x : fallback;
}

// x ^ e for x in [0, 1] and e >= 0, from bit-level log2 and exp2 series (relative error below 1e-5
// for exponents up to a few hundred): the same on every target, where the C library's pow is not.
inline float fastPow01(float x, float e) {
    if (!(x > 0)) return 0;
    if (x >= 1 || !(e > 0)) return 1;
    uint32_t bits;
    std::memcpy(&bits, &x, 4);
    int exponent = int(bits >> 23) - 127;
    uint32_t mbits = (bits & 0x007FFFFFu) | 0x3F800000u;
    float m;
    std::memcpy(&m, &mbits, 4);
    if (m > 1.41421356f) {
        m *= 0.5f;
        exponent += 1;
    }
    // log2 m = 2 / ln 2 (t + t^3 / 3 + t^5 / 5 + t^7 / 7), t = (m - 1) / (m + 1), |t| < 0.172.
    float t = (m - 1.0f) / (m + 1.0f);
    float t2 = t * t;
    float l = float(exponent) +
              2.8853901f * t * (1.0f + t2 * (0.33333333f + t2 * (0.2f + t2 * 0.14285714f)));
    float y = l * e;
    if (y < -126.0f) return 0;
    float fi = std::floor(y);
    float f = (y - fi) * 0.69314718f;
    // e^f for f in [0, ln 2), Taylor to the sixth power.
    float p =
        1.0f +
        f * (1.0f + f * (0.5f + f * (0.16666667f + f * (0.041666667f +
                                                        f * (0.0083333333f + f * 0.0013888889f)))));
    uint32_t ebits = uint32_t(int(fi) + 127) << 23;
    float scale;
    std::memcpy(&scale, &ebits, 4);
    return p * scale;
}

}  // namespace vexel3d
