// Writing one row of a tile: runs of pixels with no cloth as the background itself, value for
// value, and the rest as cloth over the background.
#pragma once

#include "Pixels.h"
#include "ShadeKernel.h"

namespace vexel3d {

class RowWriter {
  public:
    RowWriter(const Image &image, int y) : image_(image), y_(y) {}
    void background(int x) {
        if (runStart_ < 0) runStart_ = x;
        runEnd_ = x + 1;
    }
    // `cloth` is red, green, blue premultiplied by the coverage, and the coverage.
    void cloth(int x, F4 cloth) {
        flush();
        float coverage = _mm_cvtss_f32(_mm_shuffle_ps(cloth.v, cloth.v, _MM_SHUFFLE(3, 3, 3, 3)));
        image_.store(x, y_, cloth + image_.loadBackground(x, y_) * F4(1 - coverage));
    }
    // A pixel wholly covered by opaque cloth: the background does not matter.
    void opaque(int x, F4 rgba) {
        flush();
        image_.store(x, y_, rgba);
    }
    // Four neighbouring pixels wholly covered by opaque cloth.
    void opaque4(int x, const Colour4 &c) {
        flush();
        image_.store4(x, y_, c.r, c.g, c.b);
    }
    void cloth(int x, Rgb premultiplied, float coverage) {
        cloth(x, F4(premultiplied.r, premultiplied.g, premultiplied.b, coverage));
    }
    void flush() {
        if (runStart_ >= 0) image_.copyBackground(runStart_, y_, runEnd_ - runStart_);
        runStart_ = -1;
    }
    ~RowWriter() { flush(); }

  private:
    const Image &image_;
    int y_;
    int runStart_ = -1, runEnd_ = -1;
};

}  // namespace vexel3d
