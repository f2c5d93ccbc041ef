#include "Frame.h"

namespace vexel3d {

Colour4 surfaceColours(const Frame &frame, const Triangle *const t[4], F4 x, F4 y) {
    const bool same = t[0] == t[1] && t[0] == t[2] && t[0] == t[3];
    auto lanes = [&](const float Triangle::*field) {
        return same ? F4(t[0]->*field) : F4(t[0]->*field, t[1]->*field, t[2]->*field, t[3]->*field);
    };
    auto coefficient = [&](int p, int k) {
        return same
                   ? F4(t[0]->plane[p][k])
                   : F4(t[0]->plane[p][k], t[1]->plane[p][k], t[2]->plane[p][k], t[3]->plane[p][k]);
    };
    F4 dx = x - lanes(&Triangle::ox), dy = y - lanes(&Triangle::oy);
    auto plane = [&](int p) {
        return coefficient(p, 0) * dx + coefficient(p, 1) * dy + coefficient(p, 2);
    };
    F4 inv = F4(1.0f) / max(plane(kDepth), F4(1e-30f));
    if (frame.surface != Surface::PerPixel)
        return {plane(kRed) * inv, plane(kGreen) * inv, plane(kBlue) * inv};
    F4 p[3] = {plane(kPx) * inv, plane(kPy) * inv, plane(kPz) * inv};
    F4 n[3] = {plane(kNx), plane(kNy), plane(kNz)};  // the common 1 / depth cancels out
    F4 len2 = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
    F4 unit = select(len2 > F4(1e-30f), F4(1.0f) / sqrt(len2), F4(0.0f));
    for (F4 &c : n) c = c * unit;
    return shade4(frame.lighting4, p, n, frame.lighting4.diffuse);
}

Rgb surfaceColour(const Frame &frame, const Triangle &t, float x, float y) {
    const Triangle *four[4] = {&t, &t, &t, &t};
    Colour4 c = surfaceColours(frame, four, F4(x), F4(y));
    return {_mm_cvtss_f32(c.r.v), _mm_cvtss_f32(c.g.v), _mm_cvtss_f32(c.b.v)};
}

}  // namespace vexel3d
