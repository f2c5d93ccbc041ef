// The value of one parameter over time: a static value, or keyframes evaluated at any time.
#pragma once

#include <vector>

#include "hostapi/pf_params.h"

namespace velumo {

// The value part of a definition, whatever its type. Fields not used by the type stay 0.
struct ParamValue {
    A_long scalar = 0;  // slider (integer), fixed slider and angle (16.16), popup choice (1-based),
                        // check box (0 or 1)
    PF_Fixed x = 0, y = 0;  // point: layer pixels, 16.16
    PF_Pixel color{};       // colour

    friend bool operator==(const ParamValue &a, const ParamValue &b) {
        return a.scalar == b.scalar && a.x == b.x && a.y == b.y && a.color.alpha == b.color.alpha &&
               a.color.red == b.color.red && a.color.green == b.color.green &&
               a.color.blue == b.color.blue;
    }
};

struct Keyframe {
    double seconds;  // time of the key; see EffectHost::secondsOfFrame
    ParamValue value;
};

struct ParamTrack {
    ParamValue constant;         // used when there are no keyframes
    std::vector<Keyframe> keys;  // sorted by time on use; a later key at the same time wins
};

// True for the types whose value is interpolated between keys: integer and fixed sliders,
// angles, points and colours. Popups and check boxes hold the earlier key's value; layers,
// group markers and the custom control have no value.
bool interpolatesLinearly(PF_ParamType type);

// The track's value at a time: before the first key its value, after the last key the last
// value, between two keys linear interpolation rounded to the nearest representable value (each
// colour channel on its own), or the earlier key's value for held types.
ParamValue evaluateTrack(PF_ParamType type, const ParamTrack &track, double seconds);

// The value fields of a definition as the host delivers them, and their inverse.
ParamValue valueOf(const PF_ParamDef &def);
void storeValue(PF_ParamDef &def, const ParamValue &value);

}  // namespace velumo
