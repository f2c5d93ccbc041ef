// The lighting formula, four pixels at a time.
#pragma once

#include "Shading.h"
#include "Simd.h"

namespace vexel3d {

struct Colour4 {
    F4 r, g, b;
};

// The lighting constants broadcast into four lanes, made once per draw.
struct Lighting4 {
    F4 lightPosition[3], light[3];
    F4 ambient[3], diffuse[3], specular[3];
    F4 specularLevel, exponent, selfIllumination;
    F4 specularCutoff;  // below it R.V ^ exponent is under 2^-16: the power is not worth taking
    bool highlights =
        false;  // a specular level above 0: without one the eye direction is not needed
};

Lighting4 broadcast(const Lighting &lighting);

// x ^ e for x in [0, 1], e >= 0, per lane (relative error below 1e-5).
F4 pow01(F4 x, F4 e);

inline void normalize3(F4 v[3]) {
    F4 len2 = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    F4 inv = (len2 > F4(1e-30f)) & rsqrt(len2);
    for (int k = 0; k < 3; ++k) v[k] = v[k] * inv;
}

// Mirrors interpolated normals that lean away from the viewer onto the viewer's side. Where a fold
// is sharp, the smoothed normals of a visible triangle can point away from the viewer; mirroring
// them in the plane across the view leaves every normal on the viewer's side as it is and changes
// nothing where a normal lies in that plane, so the shading stays continuous.
inline void towardViewer(F4 n[3]) {
    n[2] = n[2] | F4(-0.0f);  // the viewer is along -z (kToViewer)
}

// The formula of the public header at points p with unit normals n turned toward the viewer, with
// `reach` the share of the light that gets there past the cloth's shadow (1: all of it).
// Inline: the row shader runs it for every four pixels.
[[gnu::always_inline]] inline Colour4 shade4(const Lighting4 &l, const F4 p[3], const F4 n[3],
                                             const F4 base[3], F4 reach = F4(1.0f)) {
    const F4 zero(0.0f), one(1.0f);
    F4 toLight[3] = {l.lightPosition[0] - p[0], l.lightPosition[1] - p[1],
                     l.lightPosition[2] - p[2]};
    normalize3(toLight);
    F4 nl = n[0] * toLight[0] + n[1] * toLight[1] + n[2] * toLight[2];
    F4 lit = max(nl, zero);
    F4 s = l.selfIllumination;
    F4 keep = (one - s) * lit * reach;
    F4 shine = zero;
    if (l.highlights && moveMask(nl > zero)) {
        // The viewer is straight along -z from every point (kToViewer).
        F4 twice = nl + nl;
        F4 rv = toLight[2] - n[2] * twice;
        F4 highlight = (nl > zero) & (rv > l.specularCutoff);
        if (moveMask(highlight))
            shine =
                select(highlight, pow01(max(rv, zero), l.exponent), zero) * l.specularLevel * reach;
    }
    F4 out[3];
#pragma GCC unroll 3
    for (int c = 0; c < 3; ++c) {
        F4 v = l.ambient[c] + base[c] * (s + l.light[c] * keep);
        // Without a highlight the term is +0, which leaves the sum as it is.
        if (l.highlights) v = v + l.specular[c] * l.light[c] * shine;
        out[c] = min(max(v, zero), one);
    }
    return {out[0], out[1], out[2]};
}

}  // namespace vexel3d
