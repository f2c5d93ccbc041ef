/*
 * Chooses the state a frame's cloth starts from and how many steps it takes. With the schedule
 * switch on, the cloth is computed anew with four steps per frame index, whatever was rendered
 * before. With it off, a restart shows the snapshot and any other frame adds four steps to the
 * stored cloth, so the result depends on which renders came earlier. The saved views in the record
 * tell the next render which buffer is current.
 */
#include "render/SimulationSchedule.h"

#include <string.h>

#include "cloth/Cloth.h"

namespace {
void fixSheets(const ClothState &cloth, uint8_t mode, ClothNode *buffer) {
    applyFixation(cloth, mode, buffer);
    // The second sheet's nodes start sheetNodeCount after the first's in the same buffer.
    if (cloth.twoSheets) applyFixation(cloth, mode, buffer + cloth.sheetNodeCount);
}

void resetToSnapshot(ClothState &cloth) {
    const size_t bytes = 16 * static_cast<size_t>(cloth.nodeCount);
    // Both buffers get the same positions, so current and previous agree before the first step.
    memcpy(cloth.positionsA, cloth.initialPositions, bytes);
    memcpy(cloth.positionsB, cloth.initialPositions, bytes);
    cloth.current = cloth.positionsA;
    cloth.previous = cloth.positionsB;
}

void saveViews(SequenceRecord &record, const ClothState &cloth) {
    record.savedPrevious = cloth.previous;
    record.savedCurrent = cloth.current;
}

// The speed at frame k; a refused check-out keeps the value the simulation has.
void readSpeedAt(PF_InData *in_data, int paramIndex, int32_t k, float *speed) {
    PF_ParamDef def;
    memset(&def, 0, sizeof def);
    // With 100 time units per frame, frame 3 is read at time 300.
    const A_long time = static_cast<A_long>(static_cast<int64_t>(k) * in_data->local_time_step);
    if (in_data->inter.checkout_param(in_data->effect_ref, paramIndex, time,
                                      in_data->local_time_step, in_data->time_scale,
                                      &def) == PF_Err_NONE) {
        *speed = speedOfFixed(def.u.fd.value);
    }
    // Runs after a refused check-out too; the zero fill above keeps uninitialised memory from
    // reaching the host.
    in_data->inter.checkin_param(in_data->effect_ref, &def);
}

int32_t prerollSteps(int32_t frameIndex) {
    // Frame 10 gives 40 steps. The product is taken in 64 bits because a large frame index times
    // four can pass INT32_MAX, and a negative index gives no steps.
    const int64_t steps = 4 * static_cast<int64_t>(frameIndex);
    if (steps < 0) return 0;
    return steps > INT32_MAX ? INT32_MAX : static_cast<int32_t>(steps);
}

// Theatre and tableau follow the keyframes of the two speeds: steps 4k to 4k + 3 use frame k.
void prerollDriven(PF_InData *in_data, ClothState &cloth, const ParamIndices &index,
                   int32_t steps) {
    resetToSnapshot(cloth);
    // At frame 0 the loop below does not run, so the normals of that frame come from this call.
    updateAllNormals(cloth);
    for (int32_t i = 0; i < steps; ++i) {
        // The last frame read is the one before the current: the 8 steps for frame 2 use the
        // speeds of frames 0 and 1.
        const int32_t k = i / 4;
        readSpeedAt(in_data, index.motionSpeed, k, &cloth.motionSpeed);
        readSpeedAt(in_data, index.foldingSpeed, k, &cloth.foldingSpeed);
        simulationStep(cloth);
    }
}
}  // namespace

int32_t frameIndexOf(const PF_InData *in_data) {
    if (in_data->local_time_step == 0) return 0;
    const int64_t frame = static_cast<int64_t>(in_data->current_time) /
                          static_cast<int64_t>(in_data->local_time_step);
    // A time of -2147483648 with a step of -1 gives 2147483648, one past INT32_MAX.
    return frame > INT32_MAX ? INT32_MAX : static_cast<int32_t>(frame);
}

void advanceSimulation(PF_InData *in_data, SequenceRecord &record, ClothState &cloth,
                       const FrameSettings &settings, const ParamIndices &index, VariantKind kind,
                       int32_t frameIndex, bool fresh) {
    const uint8_t mode = settings.fixationMode;
    if (settings.schedule != 0) {
        // The fixation goes into the snapshot first, because the reset copies positions from
        // there.
        fixSheets(cloth, mode, cloth.initialPositions);
        if (kind == VariantDrape) {
            resetAndPreroll(cloth, prerollSteps(frameIndex));
        } else {
            prerollDriven(in_data, cloth, index, prerollSteps(frameIndex));
        }
        // Lets a later frame with the switch off continue from this cloth.
        saveViews(record, cloth);
    } else if (fresh || frameIndex == 0) {
        fixSheets(cloth, mode, cloth.initialPositions);
        resetToSnapshot(cloth);
        saveViews(record, cloth);
        updateAllNormals(cloth);
    } else {
        // The cloth is new in each render, so its views come back from the record. Either buffer
        // may be the current one, and both get the fixation before the steps.
        cloth.previous = record.savedPrevious;
        cloth.current = record.savedCurrent;
        fixSheets(cloth, mode, cloth.positionsA);
        fixSheets(cloth, mode, cloth.positionsB);
        runSteps(cloth, 4);
    }
}
