/*
 * Works out a parameter's value at a given time and moves values in and out of the fields of a
 * definition that match its type. evaluateTrack picks the keys around the time and blends whole
 * ParamValues; storeValue then writes only the part the type uses, so blending the unused parts
 * has no effect.
 */
#include "app/host/ParamTrack.h"

#include <algorithm>
#include <cmath>

namespace velumo {

namespace {
// The difference is taken in double because that of two A_longs may not fit one. Halves round away
// from zero: from 10 to 13 at t = 0.5 is 11.5, giving 12.
A_long mix(A_long a, A_long b, double t) {
    return static_cast<A_long>(std::lround(a + (static_cast<double>(b) - a) * t));
}

A_u_char mixChannel(A_u_char a, A_u_char b, double t) {
    // With t in 0..1 the result is already in range; the clamp keeps the narrowing cast from
    // wrapping for any other t.
    return static_cast<A_u_char>(std::clamp(mix(a, b, t), A_long{0}, A_long{255}));
}

ParamValue interpolate(const ParamValue &a, const ParamValue &b, double t) {
    ParamValue v;
    v.scalar = mix(a.scalar, b.scalar, t);
    v.x = mix(a.x, b.x, t);
    v.y = mix(a.y, b.y, t);
    v.color = {mixChannel(a.color.alpha, b.color.alpha, t), mixChannel(a.color.red, b.color.red, t),
               mixChannel(a.color.green, b.color.green, t),
               mixChannel(a.color.blue, b.color.blue, t)};
    return v;
}
}  // namespace

bool interpolatesLinearly(PF_ParamType type) {
    switch (type) {
        case PF_Param_SLIDER:
        case PF_Param_FIX_SLIDER:
        case PF_Param_ANGLE:
        case PF_Param_POINT:
        case PF_Param_COLOR:
            return true;
        default:
            return false;
    }
}

ParamValue evaluateTrack(PF_ParamType type, const ParamTrack &track, double seconds) {
    if (track.keys.empty()) return track.constant;
    const auto earlier = [](const Keyframe &a, const Keyframe &b) { return a.seconds < b.seconds; };
    std::vector<Keyframe> sorted;
    // The track is const, so unsorted keys are sorted in a copy. The sort must be stable, or keys
    // at the same time could swap and the wrong one would win. An empty copy means the original
    // order was fine.
    if (!std::is_sorted(track.keys.begin(), track.keys.end(), earlier)) {
        sorted = track.keys;
        std::stable_sort(sorted.begin(), sorted.end(), earlier);
    }
    const std::vector<Keyframe> &keys = sorted.empty() ? track.keys : sorted;
    // The last key at or before the time; keys at one time resolve to the one given last.
    auto after = std::upper_bound(keys.begin(), keys.end(), seconds,
                                  [](double t, const Keyframe &k) { return t < k.seconds; });
    if (after == keys.begin()) return keys.front().value;
    const Keyframe &before = *(after - 1);
    // The end test must come first, since after is dereferenced below.
    if (after == keys.end() || !interpolatesLinearly(type)) return before.value;
    // before is at or before the time and after is later, so the divisor is above zero and t stays
    // below 1. Keys of 10 at 1 s and 20 at 3 s give t = 0.25 at 1.5 s, so 12.5, rounded to 13.
    const double t = (seconds - before.seconds) / (after->seconds - before.seconds);
    return interpolate(before.value, after->value, t);
}

ParamValue valueOf(const PF_ParamDef &def) {
    ParamValue v;
    switch (def.param_type) {
        case PF_Param_SLIDER:
            v.scalar = def.u.sd.value;
            break;
        case PF_Param_FIX_SLIDER:
            v.scalar = def.u.fd.value;
            break;
        case PF_Param_ANGLE:
            v.scalar = def.u.ad.value;
            break;
        case PF_Param_CHECKBOX:
            v.scalar = def.u.bd.value;
            break;
        case PF_Param_POPUP:
            v.scalar = def.u.pd.value;
            break;
        case PF_Param_POINT:
            v.x = def.u.td.x_value;
            v.y = def.u.td.y_value;
            break;
        case PF_Param_COLOR:
            v.color = def.u.cd.value;
            break;
        // Types without a value come back as all zeros.
        default:
            break;
    }
    return v;
}

// For a layer, group marker or other type without a value def is left unchanged. param_type must
// be set beforehand, as it selects the field.
void storeValue(PF_ParamDef &def, const ParamValue &value) {
    switch (def.param_type) {
        case PF_Param_SLIDER:
            def.u.sd.value = value.scalar;
            break;
        case PF_Param_FIX_SLIDER:
            def.u.fd.value = value.scalar;
            break;
        case PF_Param_ANGLE:
            def.u.ad.value = value.scalar;
            break;
        case PF_Param_CHECKBOX:
            def.u.bd.value = value.scalar;
            break;
        case PF_Param_POPUP:
            def.u.pd.value = value.scalar;
            break;
        case PF_Param_POINT:
            def.u.td.x_value = value.x;
            def.u.td.y_value = value.y;
            break;
        case PF_Param_COLOR:
            def.u.cd.value = value.color;
            break;
        default:
            break;
    }
}

}  // namespace velumo
