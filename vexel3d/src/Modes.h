// The process-wide mode switches: every plug-in in the process shares one copy, and each render
// sets them afresh before it draws.
#pragma once

#include <cstdint>

namespace vexel3d {

struct Modes {
    bool highQuality = false;
    uint8_t drawMode = 6;
    bool deep = false;
    bool multyRefract = false;
    bool dubleSide = true;
};

// A consistent copy of the switches, taken once at the start of a draw.
Modes currentModes();

void setHighQuality(bool on);
void setDrawMode(uint8_t mode);
void setDeep(bool on);
void setMultyRefract(bool on);
void setDubleSide(bool on);

}  // namespace vexel3d
