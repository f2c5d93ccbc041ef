// Keeps the sequence record's simulation buffers in step with the grid of the render.
#pragma once

#include <stdint.h>

#include "cloth/ClothState.h"
#include "host/SequenceState.h"

// Reuses the record's buffers when they were built for the grid of `cloth` (setGridCounts),
// otherwise releases them, allocates all six anew and places the cloth (`fixationMode`) with the
// snapshot taken; binds the buffers and the record's scratch as the views of `cloth` either way.
// Sets *fresh when it (re)allocated. False when the pages were refused: the record is then left
// empty, so the next render tries again.
bool prepareSimulationBuffers(SequenceRecord &record, ClothState &cloth, uint8_t fixationMode,
                              bool *fresh);
