// The row shader's common case, eight pixels (two blocks) a step. Compiled with AVX2 and FMA and
// without contraction: a product and a sum fuse only where an fma is written. The map coordinates
// and the texel positions take the SSE2 path's operations in its order, so that both fetch the same
// texels; the surface point, the normal and the light fuse freely, which moves the colours by far
// less than a step. Nothing here has external linkage but shadeWide: an inline function shared
// with the SSE2 sources could be replaced there by its copy from here.
#include "RowShaderWide.h"

#include <immintrin.h>

namespace vexel3d {
namespace {

using V = __m256;
using I = __m256i;

V splat(float x) {
    return _mm256_set1_ps(x);
}
I splat(int x) {
    return _mm256_set1_epi32(x);
}
V fma(V a, V b, V c) {
    return _mm256_fmadd_ps(a, b, c);
}
V greater(V a, V b) {
    return _mm256_cmp_ps(a, b, _CMP_GT_OQ);
}
V both(V a, V b) {
    return _mm256_and_ps(a, b);
}
// mask ? a : b, with mask lanes all ones or all zeros.
V select(V mask, V a, V b) {
    return _mm256_blendv_ps(b, a, mask);
}
bool any(V mask) {
    return _mm256_movemask_ps(mask) != 0;
}
V clamp01(V x) {
    return _mm256_min_ps(_mm256_max_ps(x, _mm256_setzero_ps()), splat(1.0f));
}

V dot(const V a[3], const V b[3]) {
    return fma(a[0], b[0], fma(a[1], b[1], a[2] * b[2]));
}

// 1 / sqrt(x), or 0 where x is 0 or nearly: the estimate and one Newton step.
V inverseRoot(V x) {
    const V y = _mm256_rsqrt_ps(x);
    return both(greater(x, splat(1e-30f)), y * (splat(1.5f) - splat(0.5f) * x * y * y));
}

// x ^ e for x in [0, 1], e >= 0 (relative error below 1e-5): log2 from the mantissa's series,
// exp2 from a polynomial and the exponent's bits.
V pow01(V x, V e) {
    const V zero = _mm256_setzero_ps(), one = splat(1.0f);
    const V positive = greater(x, zero), below1 = greater(one, x), active = greater(e, zero);
    const I bits = _mm256_castps_si256(_mm256_max_ps(x, splat(1e-30f)));
    const I exponent = _mm256_sub_epi32(_mm256_srli_epi32(bits, 23), splat(127));
    V m = _mm256_castsi256_ps(
        _mm256_or_si256(_mm256_and_si256(bits, splat(0x007FFFFF)), splat(0x3F800000)));
    const V big = greater(m, splat(1.41421356f));
    m = select(big, m * splat(0.5f), m);
    const V ex = _mm256_cvtepi32_ps(exponent) + both(big, one);
    const V t = (m - one) / (m + one), t2 = t * t;
    const V series =
        fma(t2, fma(t2, fma(t2, splat(0.14285714f), splat(0.2f)), splat(0.33333333f)), one);
    V y = fma(splat(2.8853901f) * t, series, ex) * e;
    const V underflow = greater(splat(-126.0f), y);
    y = _mm256_max_ps(y, splat(-126.0f));
    const V fi = _mm256_floor_ps(y);
    const V f = (y - fi) * splat(0.69314718f);
    constexpr float kTerms[] = {0.0083333333f, 0.041666667f, 0.16666667f, 0.5f, 1.0f, 1.0f};
    V p = splat(0.0013888889f);
    for (float c : kTerms) p = fma(p, f, splat(c));
    const I scale = _mm256_slli_epi32(_mm256_add_epi32(_mm256_cvttps_epi32(fi), splat(127)), 23);
    V r = p * _mm256_castsi256_ps(scale);
    r = select(underflow, zero, r);
    r = select(below1, r, one);
    r = select(active, r, one);
    return select(positive, r, select(active, zero, one));
}

V lanes(const float (&x)[8]) {
    return _mm256_load_ps(x);
}
I lanes(const int32_t (&x)[8]) {
    return _mm256_load_si256(reinterpret_cast<const I *>(x));
}

// The formula of the public header at points p with normals n, of any length, turned toward the
// viewer. Without highlights neither the normal nor the light's direction is needed at unit length,
// only their cosine: one inverse root of both lengths' product gives it, a short chain of
// dependent operations where the runs are too short for the processor to overlap many of them.
// `reach` is the share of the light past the cloth's shadow.
[[gnu::always_inline]] inline void light(const WideShading &l, const V p[3], const V n[3],
                                         const V base[3], V reach, bool shadowed, V out[3]) {
    const V toLight[3] = {lanes(l.lightPosition[0]) - p[0], lanes(l.lightPosition[1]) - p[1],
                          lanes(l.lightPosition[2]) - p[2]};
    const V normal2 = dot(n, n), light2 = dot(toLight, toLight), along = dot(n, toLight);
    const V zero = _mm256_setzero_ps();
    V nl, shine = zero;
    if (!l.highlights) {
        nl = along * inverseRoot(normal2 * light2);
    } else {
        const V toNormal = inverseRoot(normal2), toUnit = inverseRoot(light2);
        nl = along * toNormal * toUnit;
        const V facing = greater(nl, zero);
        if (any(facing)) {
            // The viewer is straight along -z from every point.
            const V rv = toLight[2] * toUnit - n[2] * toNormal * (nl + nl);
            const V highlight = both(facing, greater(rv, lanes(l.specularCutoff)));
            if (any(highlight))
                shine = both(highlight, pow01(_mm256_max_ps(rv, zero), lanes(l.exponent))) *
                        lanes(l.specularLevel);
        }
    }
    V lit = _mm256_max_ps(nl, zero);
    if (shadowed) lit = lit * reach, shine = shine * reach;
    for (int c = 0; c < 3; ++c) {
        V v = fma(base[c], fma(lanes(l.lightKept[c]), lit, lanes(l.selfIllumination)),
                  lanes(l.ambient[c]));
        if (l.highlights) v = fma(lanes(l.specularLight[c]), shine, v);
        out[c] = clamp01(v);
    }
}

// Wrapped map coordinates in [0, 1), or 0 where either is not finite.
[[gnu::always_inline]] inline void fold(V &u, V &v) {
    const V zero = _mm256_setzero_ps(), one = splat(1.0f);
    const V inside = _mm256_andnot_ps(_mm256_or_ps(greater(zero, u), greater(zero, v)),
                                      both(greater(one, u), greater(one, v)));
    if (_mm256_movemask_ps(inside) == 0xFF) return;
    auto finite = [](V x) { return _mm256_cmp_ps(x - x, _mm256_setzero_ps(), _CMP_EQ_OQ); };
    // Past 2^23 every float is whole: the fraction is 0 there.
    auto fraction = [](V x) {
        const V magnitude = _mm256_andnot_ps(splat(-0.0f), x);
        return both(greater(splat(8388608.0f), magnitude), x - _mm256_floor_ps(x));
    };
    const V keep = both(finite(u), finite(v));
    u = both(keep, fraction(u));
    v = both(keep, fraction(v));
}

// Indices at most one period outside [0, n), as folded coordinates give them.
I wrapNear(I i, I n) {
    i = _mm256_add_epi32(i, _mm256_and_si256(_mm256_cmpgt_epi32(_mm256_setzero_si256(), i), n));
    return _mm256_sub_epi32(i, _mm256_andnot_si256(_mm256_cmpgt_epi32(n, i), n));
}

// Channel `shift` of packed pixels, in texel steps (0 to 255).
V channel(I pixels, int shift) {
    return _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(pixels, shift), splat(0xFF)));
}

// The pixels at columns x and rows y, each within [0, width) and [0, height). A gather: on Zen 3
// eight loads and inserts were no faster.
[[gnu::always_inline]] inline I texels(const WideShading &m, I x, I y) {
    return _mm256_i32gather_epi32(reinterpret_cast<const int *>(m.bytes),
                                  _mm256_add_epi32(x, _mm256_mullo_epi32(y, lanes(m.width))), 4);
}

// Red, green and blue of the map at u, v in [0, 1), in texel steps.
[[gnu::always_inline]] inline void nearest(const WideShading &m, V u, V v, V texel[3]) {
    const I x = wrapNear(_mm256_cvttps_epi32(u * lanes(m.widthF)), lanes(m.width));
    const I y = wrapNear(_mm256_cvttps_epi32(v * lanes(m.heightF)), lanes(m.height));
    const I pixels = texels(m, x, y);
    texel[0] = channel(pixels, 16), texel[1] = channel(pixels, 8), texel[2] = channel(pixels, 0);
}

[[gnu::always_inline]] inline void bilinear(const WideShading &m, V u, V v, V texel[3]) {
    const V x = u * lanes(m.widthF) - splat(0.5f), y = v * lanes(m.heightF) - splat(0.5f);
    const V fx = _mm256_floor_ps(x), fy = _mm256_floor_ps(y);
    const I ix = _mm256_cvttps_epi32(fx), iy = _mm256_cvttps_epi32(fy), one = splat(1);
    const I width = lanes(m.width), height = lanes(m.height);
    const I x0 = wrapNear(ix, width), x1 = wrapNear(_mm256_add_epi32(ix, one), width);
    const I y0 = wrapNear(iy, height), y1 = wrapNear(_mm256_add_epi32(iy, one), height);
    const I a = texels(m, x0, y0), b = texels(m, x1, y0), c = texels(m, x0, y1),
            d = texels(m, x1, y1);
    const V tx = x - fx, ty = y - fy, sx = splat(1.0f) - tx, sy = splat(1.0f) - ty;
    for (int k = 0; k < 3; ++k) {
        const int shift = 16 - 8 * k;
        const V top = fma(channel(a, shift), sx, channel(b, shift) * tx);
        const V bottom = fma(channel(c, shift), sx, channel(d, shift) * tx);
        texel[k] = fma(top, sy, bottom * ty);
    }
}

// One plane of the triangle along the row: a dx + b dy + c.
struct Plane {
    V a, bdy, c;
    Plane(const float *plane, float dy)
        : a(splat(plane[0])), bdy(splat(plane[1]) * splat(dy)), c(splat(plane[2])) {}
    // In the SSE2 path's order, for the map coordinates.
    V exact(V dx) const { return a * dx + bdy + c; }
    V fused(V dx) const { return fma(a, dx, bdy + c); }
};

// Where the share of the light past the shadow comes from.
enum class Shadow { None, Plane, Reach };

template <WideFetch kFetch, Shadow kShadow>
void shadeRun(const WideShading &s, const WideRun &run, float *out) {
    const float *pl = run.planes;
    const Plane px(pl, run.dy), py(pl + 3, run.dy), pz(pl + 6, run.dy);
    const Plane nx(pl + 9, run.dy), ny(pl + 12, run.dy), nz(pl + 15, run.dy);
    const Plane u(pl + 18, run.dy), v(pl + 21, run.dy);
    const Plane share(kShadow == Shadow::Plane ? run.sharePlane : pl, run.dy);
    const V ox = splat(run.ox);
    // Pixel centres step by eight exactly: they are small multiples of 1/2.
    V centres = splat(run.x) + _mm256_setr_ps(0.5f, 1.5f, 2.5f, 3.5f, 4.5f, 5.5f, 6.5f, 7.5f);
    float spare[12];  // the second block of the last step when the run has an odd count
    for (int g = 0; g < run.groups; g += 2, centres = centres + splat(8.0f)) {
        const V dx = centres - ox;
        const V p[3] = {px.fused(dx), py.fused(dx), pz.fused(dx)};
        // Toward the viewer, along -z.
        const V n[3] = {nx.fused(dx), ny.fused(dx), _mm256_or_ps(nz.fused(dx), splat(-0.0f))};
        V base[3];
        if constexpr (kFetch == WideFetch::None) {
            for (int c = 0; c < 3; ++c) base[c] = lanes(s.diffuse[c]);
        } else {
            V mu = u.exact(dx) * lanes(s.uScale) + lanes(s.uOffset);
            V mv = v.exact(dx) * lanes(s.vScale) + lanes(s.vOffset);
            fold(mu, mv);
            V texel[3];
            if constexpr (kFetch == WideFetch::Nearest)
                nearest(s, mu, mv, texel);
            else
                bilinear(s, mu, mv, texel);
            for (int c = 0; c < 3; ++c)
                base[c] = fma(texel[c], lanes(s.textureShare), lanes(s.unmapped[c]));
        }
        V colour[3];
        V reach{};
        if constexpr (kShadow == Shadow::Plane) reach = clamp01(share.fused(dx));
        if constexpr (kShadow == Shadow::Reach) reach = _mm256_loadu_ps(run.reach + 4 * g);
        light(s, p, n, base, reach, kShadow != Shadow::None, colour);
        float *first = out + 12 * g, *second = g + 1 < run.groups ? first + 12 : spare;
        for (int c = 0; c < 3; ++c) {
            _mm_storeu_ps(first + 4 * c, _mm256_castps256_ps128(colour[c]));
            _mm_storeu_ps(second + 4 * c, _mm256_extractf128_ps(colour[c], 1));
        }
    }
}

template <WideFetch kFetch>
void shadeRun(const WideShading &s, const WideRun &run, float *out) {
    if (run.sharePlane)
        shadeRun<kFetch, Shadow::Plane>(s, run, out);
    else if (run.reach)
        shadeRun<kFetch, Shadow::Reach>(s, run, out);
    else
        shadeRun<kFetch, Shadow::None>(s, run, out);
}

}  // namespace

void shadeWide(const WideShading &shading, WideFetch fetch, const WideRun &run, float *out) {
    switch (fetch) {
        case WideFetch::None:
            return shadeRun<WideFetch::None>(shading, run, out);
        case WideFetch::Nearest:
            return shadeRun<WideFetch::Nearest>(shading, run, out);
        case WideFetch::Bilinear:
            return shadeRun<WideFetch::Bilinear>(shading, run, out);
    }
}

}  // namespace vexel3d
