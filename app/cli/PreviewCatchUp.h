#pragma once

#include "app/host/EffectHost.h"

namespace velumo::cli {

// A render that starts past frame 0 must show its first frame as a render of the whole shot
// would, not a cloth just placed. With "Time dependent preview" off the plug-ins draw an
// out-of-order frame from the placed cloth, so for the first frame only the control is turned on:
// the plug-in then simulates every step up to it, which gives the same cloth, bit for bit, as
// rendering the frames before it in order. Keyframed or already-on controls are left as they are.
class PreviewCatchUp {
  public:
    PreviewCatchUp(EffectHost &host, long long firstFrame);
    PreviewCatchUp(const PreviewCatchUp &) = delete;
    PreviewCatchUp &operator=(const PreviewCatchUp &) = delete;
    ~PreviewCatchUp() { frameDrawn(); }

    // After the first frame: the control goes back to off; the later frames follow in order.
    void frameDrawn();

  private:
    EffectHost &host_;
    PF_ParamIndex index_ = 0;  // 0 while nothing is to be put back
};

}  // namespace velumo::cli
