// Gathers a run's control values (preset, then --set, then --key) and hands them to the host as
// the values and keyframes it answers the plug-in with.
#pragma once

#include "app/cli/ControlSettings.h"
#include "app/cli/EffectSession.h"
#include "app/cli/RenderOptions.h"

namespace velumo::cli {

ControlSettings gatherControls(const RenderOptions &options, EffectSession &session,
                               LayerSize layer);
// Keyframe frames become host seconds, so a key at frame k is the value checked out at k.
void applyControls(const ControlSettings &settings, EffectHost &host);

}  // namespace velumo::cli
