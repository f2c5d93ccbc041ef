// An event record for PF_Cmd_EVENT with its context wired in, as the host builds it.
#pragma once

#include "hostapi/pf_events.h"

namespace velumo {

struct EffectEvent {
    PF_Context context{};
    PF_EventExtra extra{};

    // `port` is what the port-data callback hands back for PF_CGrafData_HDC: a real HDC on
    // Windows when the test draws, any pointer elsewhere. `paramIndex` is effect_win.index.
    explicit EffectEvent(PF_EventType type, PF_WindowType window = PF_Window_EFFECT,
                         PF_PortRef port = nullptr, A_long paramIndex = 1) {
        context.w_type = window;
        context.port = port;
        extra.contextH = &context;
        extra.e_type = type;
        extra.effect_win.index = paramIndex;
    }
    // extra points at context, so the pair never moves.
    EffectEvent(const EffectEvent &) = delete;
    EffectEvent &operator=(const EffectEvent &) = delete;
};

}  // namespace velumo
