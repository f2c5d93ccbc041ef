#include "Modes.h"

#include <atomic>

namespace vexel3d {
namespace {
// Atomics because a host may ask for the modes on one thread while another sets them.
std::atomic<bool> highQuality{false};
std::atomic<uint8_t> drawMode{6};
std::atomic<bool> deep{false};
std::atomic<bool> multyRefract{false};
std::atomic<bool> dubleSide{true};
}  // namespace

Modes currentModes() {
    Modes m;
    m.highQuality = highQuality.load();
    m.drawMode = drawMode.load();
    m.deep = deep.load();
    m.multyRefract = multyRefract.load();
    m.dubleSide = dubleSide.load();
    return m;
}

void setHighQuality(bool on) {
    highQuality = on;
}
void setDrawMode(uint8_t mode) {
    drawMode = mode;
}
void setDeep(bool on) {
    deep = on;
}
void setMultyRefract(bool on) {
    multyRefract = on;
}
void setDubleSide(bool on) {
    dubleSide = on;
}

}  // namespace vexel3d
