#include <cmath>

#include "Frame.h"

namespace vexel3d {
namespace {

constexpr float kPi = 3.14159265f;

float lane(F4 v, int k) {
    float a[4];
    v.store(a);
    return a[k];
}

float luminance(F4 rgba) {
    float c[4];
    rgba.store(c);
    return 0.2126f * c[0] + 0.7152f * c[1] + 0.0722f * c[2];
}

struct Uv {
    F4 u4, v4;
    float u[4], v[4];  // the same, lane by lane
};

float lodOf(const MapSlot &m, const Triangle &t) {
    return m.level(t.uvDensity);
}

F4 lookUp(const MapSlot &m, const Triangle &t, const Uv &uv, int k, bool filtered) {
    return m.texture->sample(uv.u[k] * m.uScale + m.uOffset, uv.v[k] * m.vScale + m.vOffset,
                             lodOf(m, t), filtered);
}

F4 texturedLanes(const Triangle *const t[4]) {
    return F4(_mm_castsi128_ps(_mm_setr_epi32(-int(t[0]->textured), -int(t[1]->textured),
                                              -int(t[2]->textured), -int(t[3]->textured))));
}

// The map at the four lanes' points; the level of detail is one per triangle.
Texels4 lookUp4(const MapSlot &m, const Triangle *const t[4], bool same, const Uv &uv,
                bool filtered) {
    F4 lod(0.0f);
    if (filtered)
        lod = same ? F4(lodOf(m, *t[0]))
                   : F4(lodOf(m, *t[0]), lodOf(m, *t[1]), lodOf(m, *t[2]), lodOf(m, *t[3]));
    return m.texture->sample4(uv.u4 * F4(m.uScale) + F4(m.uOffset),
                              uv.v4 * F4(m.vScale) + F4(m.vOffset), lod, filtered);
}

// Turns the normal by the slope of the bump map's luminance along the surface's u and v.
void bump(const Frame &f, const Triangle &t, const Uv &uv, int k, float n[3]) {
    const MapSlot &m = f.maps.bump;
    if (!t.textured || dot(t.tangentU, t.tangentU) == 0) return;
    float du = 1.0f / (float(m.texture->width()) * std::fabs(m.uScale));
    float dv = 1.0f / (float(m.texture->height()) * std::fabs(m.vScale));
    float u = uv.u[k] * m.uScale + m.uOffset, v = uv.v[k] * m.vScale + m.vOffset;
    float lod = lodOf(m, t);
    bool hq = f.antialias;
    float su = luminance(m.texture->sample(u + du, v, lod, hq)) -
               luminance(m.texture->sample(u - du, v, lod, hq));
    float sv = luminance(m.texture->sample(u, v + dv, lod, hq)) -
               luminance(m.texture->sample(u, v - dv, lod, hq));
    float k100 = m.amount * 50;  // half of 100: the differences span two texels
    Vec3 turned = Vec3{n[0], n[1], n[2]} - t.tangentU * (su * k100) - t.tangentV * (sv * k100);
    turned = normalized(turned);
    if (dot(turned, turned) > 0) n[0] = turned.x, n[1] = turned.y, n[2] = turned.z;
}

// Latitude-longitude look-up of the reflected view direction.
// The view is parallel, but a mirror seen along parallel rays shows one point of its surroundings
// wherever it is flat. The reflection map is looked up as from an eye four frame widths in front
// of the cloth instead, so that a flat chrome sheet shows the sky above the horizon and the
// ground below it.
F4 reflection(const Frame &f, const float p[3], const float n[3]) {
    const float width = float(f.image.width);
    const Vec3 eye{0, 0, width / 5 - 4 * width};
    Vec3 d = normalized(Vec3{p[0], p[1], p[2]} - eye);
    Vec3 nn{n[0], n[1], n[2]};
    Vec3 r = d - nn * (2 * dot(d, nn));
    float u = 0.5f + std::atan2(r.x, r.z) / (2 * kPi);
    float v = std::acos(std::fmax(-1.0f, std::fmin(1.0f, -r.y))) / kPi;
    // Always filtered: a nearest texel would jump as a fold turns, even in a draft.
    return f.maps.reflect.texture->sample(u, v, 0, true);
}

}  // namespace

Shaded4 surfaceColours(const Frame &frame, const Triangle *const t[4], F4 x, F4 y) {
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
    const Maps &maps = frame.maps;
    Uv uv;
    if (maps.usesUv()) {
        uv.u4 = plane(kU), uv.v4 = plane(kV);
        uv.u4.store(uv.u), uv.v4.store(uv.v);
    }
    const bool filtered = frame.antialias;
    Shaded4 out;
    out.opacity = F4(frame.lighting.opacity);
    F4 p[3], n[3];
    // The drafts need the point and the normal only for what the maps do with them.
    if (frame.surface == Surface::PerPixel || maps.reflect.texture || maps.glass) {
        p[0] = plane(kPx), p[1] = plane(kPy), p[2] = plane(kPz);
        n[0] = plane(kNx), n[1] = plane(kNy), n[2] = plane(kNz);
        F4 len2 = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
        F4 unit = (len2 > F4(1e-30f)) & rsqrt(len2);
        for (F4 &c : n) c = c * unit;
        towardViewer(n);
        if (maps.glass) {
            // Glass shows more of its own surface where it turns away, as glass reflects more at
            // grazing angles (Schlick's curve): the refracted layer fills the rest.
            const F4 one(1.0f), away = one - min(F4(0.0f) - n[2], one), away2 = away * away;
            out.opacity = out.opacity * (F4(kGlassFacingShare) +
                                         F4(1 - kGlassFacingShare) * away2 * away2 * away);
        }
    } else {
        p[0] = p[1] = p[2] = n[0] = n[1] = n[2] = F4(0.0f);
    }

    if (frame.surface != Surface::PerPixel) {
        out.colour = {plane(kRed), plane(kGreen), plane(kBlue)};
        const F4 textured = texturedLanes(t);
        if (maps.colour.texture && moveMask(textured)) {
            const Texels4 texel = lookUp4(maps.colour, t, same, uv, filtered);
            const F4 one(1.0f), amount(maps.colour.amount);
            auto tint = [&](F4 c, F4 x) {
                return select(textured, c * (one + (x - one) * amount), c);
            };
            out.colour = {tint(out.colour.r, texel.r), tint(out.colour.g, texel.g),
                          tint(out.colour.b, texel.b)};
        }
    } else {
        F4 base[3] = {frame.lighting4.diffuse[0], frame.lighting4.diffuse[1],
                      frame.lighting4.diffuse[2]};
        const F4 textured = texturedLanes(t);
        if (maps.colour.texture && moveMask(textured)) {
            const Texels4 texel = lookUp4(maps.colour, t, same, uv, filtered);
            const F4 amount(maps.colour.amount);
            const F4 x[3] = {texel.r, texel.g, texel.b};
            for (int ch = 0; ch < 3; ++ch)
                base[ch] = select(textured, base[ch] + (x[ch] - base[ch]) * amount, base[ch]);
        }
        if (maps.bump.texture) {
            float nn[3][4];
            for (int ch = 0; ch < 3; ++ch) n[ch].store(nn[ch]);
            for (int k = 0; k < 4; ++k) {
                if (!t[k]->textured) continue;
                float one[3] = {nn[0][k], nn[1][k], nn[2][k]};
                bump(frame, *t[k], uv, k, one);
                for (int ch = 0; ch < 3; ++ch) nn[ch][k] = one[ch];
            }
            for (int ch = 0; ch < 3; ++ch) n[ch] = F4::load(nn[ch]);
            towardViewer(n);
        }
        F4 reach(1.0f);
        if (frame.shadowShares)
            reach = frame.shadowShares->at4(*frame.shadow, frame.triangles, t, x, y, p, n);
        else if (frame.shadow)
            reach = frame.shadow->visibility(p, n);
        out.colour = shade4(frame.lighting4, p, n, base, reach);
    }
    if (maps.reflect.texture || maps.opacity.texture) {
        float c[3][4], pp[3][4], nn[3][4], o[4];
        out.colour.r.store(c[0]), out.colour.g.store(c[1]), out.colour.b.store(c[2]);
        out.opacity.store(o);
        for (int ch = 0; ch < 3; ++ch) p[ch].store(pp[ch]), n[ch].store(nn[ch]);
        for (int k = 0; k < 4; ++k) {
            if (maps.reflect.texture) {
                float pk[3] = {pp[0][k], pp[1][k], pp[2][k]},
                      nk[3] = {nn[0][k], nn[1][k], nn[2][k]};
                float e[4];
                reflection(frame, pk, nk).store(e);
                for (int ch = 0; ch < 3; ++ch) c[ch][k] += (e[ch] - c[ch][k]) * maps.reflect.amount;
            }
            if (maps.opacity.texture && t[k]->textured)
                o[k] *= 1 + (luminance(lookUp(maps.opacity, *t[k], uv, k, filtered)) - 1) *
                                maps.opacity.amount;
        }
        out.colour = {F4::load(c[0]), F4::load(c[1]), F4::load(c[2])};
        out.opacity = F4::load(o);
    }
    const F4 zero(0.0f), one(1.0f);
    out.colour = {min(max(out.colour.r, zero), one), min(max(out.colour.g, zero), one),
                  min(max(out.colour.b, zero), one)};
    out.opacity = min(max(out.opacity, zero), one);
    out.nx = n[0];
    out.ny = n[1];
    return out;
}

Shaded surfaceColour(const Frame &frame, const Triangle &t, float x, float y) {
    const Triangle *four[4] = {&t, &t, &t, &t};
    Shaded4 s = surfaceColours(frame, four, F4(x), F4(y));
    return {{lane(s.colour.r, 0), lane(s.colour.g, 0), lane(s.colour.b, 0)},
            lane(s.opacity, 0),
            lane(s.nx, 0),
            lane(s.ny, 0)};
}

}  // namespace vexel3d
