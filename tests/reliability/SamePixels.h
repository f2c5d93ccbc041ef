// Whether two frames of one size and depth hold the same pixels, row padding aside.
#pragma once

#include <cstring>

#include "app/host/World.h"

namespace velumo::test {

inline bool samePixels(const World &a, const World &b) {
    for (int y = 0; y < a.height(); ++y) {
        const bool same =
            a.depth() == BitDepth::Eight
                ? std::memcmp(a.row8(y).data(), b.row8(y).data(), a.row8(y).size_bytes()) == 0
                : std::memcmp(a.row16(y).data(), b.row16(y).data(), a.row16(y).size_bytes()) == 0;
        if (!same) return false;
    }
    return true;
}

}  // namespace velumo::test
