// Keeps the sequence record's simulation buffers in step with the grid of the render.
#pragma once

#include <stdint.h>

#include "host/SequenceState.h"

// Writes `columns`, `rows`, the counts and, for two sheets, the sheet counts and `twoSheets`.
void setGridCounts(int32_t columns, int32_t rows, bool twoSheets);

// Reuses the record's buffers when they were built for this grid, otherwise releases them,
// allocates all six anew and places the cloth (`fixationMode`) with the snapshot taken; binds
// the buffers as the views of `cloth` either way. Sets *fresh when it (re)allocated. False when
// the pages were refused: the record is then left empty, so the next render tries again.
bool prepareSimulationBuffers(SequenceRecord &record, uint8_t fixationMode, bool *fresh);
