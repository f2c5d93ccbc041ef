// How far the cloth is advanced for one frame: a pre-roll from the placed cloth, a restart, or
// four more steps on the stored cloth.
#pragma once

#include <stdint.h>

#include "host/SequenceState.h"
#include "hostapi/pf_effect.h"
#include "render/ParamConversion.h"

// current_time / local_time_step truncated toward zero; 0 when the step is 0.
int32_t frameIndexOf(const PF_InData *in_data);

// Runs, on the cloth bound to `record`'s buffers, the one branch the schedule switch, the frame
// index and `fresh` (buffers placed by this render) select, and leaves the saved views of `record`
// at the cloth this frame shows.
void advanceSimulation(PF_InData *in_data, SequenceRecord &record, ClothState &cloth,
                       const FrameSettings &settings, const ParamIndices &index, VariantKind kind,
                       int32_t frameIndex, bool fresh);
