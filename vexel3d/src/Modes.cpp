#include "Modes.h"

namespace vexel3d {
namespace {
// One copy per thread: a host may render two effects at once on two threads, and each render's
// settings must still hold when its own draw and pixel copies read them. Trivial to build, so
// no thread pays for it before it sets a mode, and nothing is left to destroy at thread exit.
thread_local Modes modes;
}  // namespace

Modes currentModes() {
    return modes;
}

void setHighQuality(bool on) {
    modes.highQuality = on;
}
void setDrawMode(uint8_t mode) {
    modes.drawMode = mode;
}
void setDeep(bool on) {
    modes.deep = on;
}
void setMultipleRefraction(bool on) {
    modes.multipleRefraction = on;
}
void setDoubleSided(bool on) {
    modes.doubleSided = on;
}

}  // namespace vexel3d
