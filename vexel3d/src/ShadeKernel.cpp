/*
 * Prepares the lighting constants for four-lane use and supplies the power function behind the
 * highlights. The power is taken as 2 ^ (e log2 x), with short series for the logarithm and the
 * exponential and the exponent bits handled directly.
 */
#include "ShadeKernel.h"

#include <cmath>

namespace vexel3d {
namespace {

__m128i asInt(F4 a) {
    return _mm_castps_si128(a.v);
}
F4 asFloat(__m128i a) {
    return F4(_mm_castsi128_ps(a));
}

}  // namespace

Lighting4 broadcast(const Lighting &l) {
    Lighting4 b;
    b.lightPosition[0] = F4(l.lightPosition.x), b.lightPosition[1] = F4(l.lightPosition.y),
    b.lightPosition[2] = F4(l.lightPosition.z);
    const Rgb *colours[4] = {&l.light, &l.ambient, &l.diffuse, &l.specular};
    F4 *cinto[4] = {b.light, b.ambient, b.diffuse, b.specular};
    for (int i = 0; i < 4; ++i) {
        cinto[i][0] = F4(colours[i]->r), cinto[i][1] = F4(colours[i]->g),
        cinto[i][2] = F4(colours[i]->b);
    }
    b.specularLevel = F4(l.specularLevel);
    b.exponent = F4(l.exponent);
    b.selfIllumination = F4(l.selfIllumination);
    // Solves c ^ exponent = 2^-16 for c: exponent 16 gives 0.5. With exponent 0 the power is 1 for
    // all positive x, so the cutoff stays at 0.
    b.specularCutoff = F4(l.exponent > 0 ? std::exp2(-16.0f / l.exponent) : 0.0f);
    b.highlights = l.specularLevel > 0;
    return b;
}

F4 pow01(F4 x, F4 e) {
    const F4 zero(0.0f), one(1.0f);
    F4 positive = x > zero, below1 = one > x, active = e > zero;
    // Split x into exponent and a mantissa in [sqrt(1/2), sqrt(2)).
    __m128i bits = asInt(max(x, F4(1e-30f)));
    __m128i exponent = _mm_sub_epi32(_mm_srli_epi32(bits, 23), _mm_set1_epi32(127));
    F4 m = asFloat(
        _mm_or_si128(_mm_and_si128(bits, _mm_set1_epi32(0x007FFFFF)), _mm_set1_epi32(0x3F800000)));
    // Halving a large mantissa and raising the exponent keeps t small, where the series is
    // accurate: 0.75 = 1.5 x 2^-1 becomes 0.75 x 2^0.
    F4 big = m > F4(1.41421356f);
    m = select(big, m * F4(0.5f), m);
    F4 ex = F4(_mm_cvtepi32_ps(exponent)) + (big & one);
    // ln m = 2 atanh(t), and 2.8853901 is 2 / ln 2, which makes the result a base 2 logarithm.
    F4 t = (m - one) / (m + one), t2 = t * t;
    F4 series = one + t2 * (F4(0.33333333f) + t2 * (F4(0.2f) + t2 * F4(0.14285714f)));
    F4 y = (ex + F4(2.8853901f) * t * series) * e;
    // Noted before the clamp hides it: below -126 the scale built from exponent bits would no
    // longer be a normal float.
    F4 underflow = F4(-126.0f) > y;
    y = max(y, F4(-126.0f));
    // For y = -2.5, fi is -3 and f is 0.5 ln 2: the polynomial gives e ^ f, and the scale 2^-3.
    F4 fi = floor4(y);
    F4 f = (y - fi) * F4(0.69314718f);
    F4 p = one +
           f * (one + f * (F4(0.5f) + f * (F4(0.16666667f) +
                                           f * (F4(0.041666667f) +
                                                f * (F4(0.0083333333f) + f * F4(0.0013888889f))))));
    __m128i scale = _mm_slli_epi32(_mm_add_epi32(_mm_cvttps_epi32(fi.v), _mm_set1_epi32(127)), 23);
    F4 r = p * asFloat(scale);
    // Later selects override earlier ones: x of 1 or more gives 1, then e = 0 gives 1, and last x
    // = 0 gives 0, or 1 if e is 0 too.
    r = select(underflow, zero, r);
    r = select(below1, r, one);
    r = select(active, r, one);
    return select(positive, r, select(active, zero, one));
}

}  // namespace vexel3d
