// The mode switches. They belong to the thread that sets them: every plug-in in the process calls
// the same library, and each render sets them afresh on its own thread before it draws.
#pragma once

#include <cstdint>

namespace vexel3d {

struct Modes {
    bool highQuality = false;
    uint8_t drawMode = 6;
    bool deep = false;
    bool multipleRefraction = false;
    bool doubleSided = true;
};

// The calling thread's switches, copied once at the start of a draw for its worker threads.
Modes currentModes();

void setHighQuality(bool on);
void setDrawMode(uint8_t mode);
void setDeep(bool on);
void setMultipleRefraction(bool on);
void setDoubleSided(bool on);

}  // namespace vexel3d
