/*
 * Switches one control on for a single render and off again, with index_ as the record of what to
 * undo.
 */
#include "app/cli/PreviewCatchUp.h"

#include <string_view>

#include "app/cli/Text.h"

namespace velumo::cli {

PreviewCatchUp::PreviewCatchUp(EffectHost &host, long long firstFrame) : host_(host) {
    if (firstFrame <= 0) return;
    const auto &defs = host.definitions();
    for (size_t i = 1; i < defs.size(); ++i) {
        if (trim(defs[i].name) != "Time dependent preview") continue;
        const PF_ParamIndex index = static_cast<PF_ParamIndex>(i);
        const ParamTrack &track = host.track(index);
        if (!track.keys.empty() || track.constant.scalar != 0) return;
        // Copying the whole constant changes only its scalar.
        ParamValue on = track.constant;
        on.scalar = 1;
        host.setValue(index, on);
        index_ = index;
        return;
    }
}

void PreviewCatchUp::frameDrawn() {
    // The render loop calls this after every frame and the destructor once more; after the first
    // call it does nothing.
    if (index_ == 0) return;
    ParamValue off = host_.track(index_).constant;
    off.scalar = 0;
    host_.setValue(index_, off);
    index_ = 0;
}

}  // namespace velumo::cli
