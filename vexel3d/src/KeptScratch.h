// Working memory that one draw keeps for the next, so that a steady stream of frames allocates
// nothing. A frame of a very large mesh needs far more; what passes the bound is given back, or a
// single such frame would hold hundreds of megabytes for the rest of the host's life.
#pragma once

#include <cstddef>
#include <vector>

namespace vexel3d {

inline constexpr std::size_t kKeptScratchBytes = std::size_t(64) << 20;

template <class T>
std::size_t capacityBytes(const std::vector<T> &v) {
    return v.capacity() * sizeof(T);
}

template <class T>
void giveBack(std::vector<T> &v) {
    std::vector<T>().swap(v);
}

}  // namespace vexel3d
