// Working memory that one draw keeps for the next, so that a steady stream of frames allocates
// nothing. A frame of a very large mesh needs far more; what passes the bound is given back, or a
// single such frame would hold hundreds of megabytes for the rest of the host's life.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <type_traits>
#include <vector>

#include "SystemPages.h"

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

// An array whose elements a draw writes before it reads them: growing it neither copies nor
// clears, so that the first touch of its pages happens on the threads that fill it, in parallel,
// rather than in one pass on the caller's. A large one takes its pages from the system, and gives
// them back when it is given back.
template <class T>
class ScratchArray {
    static_assert(std::is_trivially_destructible_v<T> && std::is_trivially_copyable_v<T>);

  public:
    ScratchArray() = default;
    ScratchArray(ScratchArray &&other) noexcept { swap(other); }
    ScratchArray &operator=(ScratchArray &&other) noexcept {
        swap(other);
        return *this;
    }
    ~ScratchArray() { release(); }

    // `count` elements of unset value; what the array held before is lost.
    void resize(std::size_t count) {
        if (count > capacity_) {
            release();
            const std::size_t bytes = count * sizeof(T);
            data_ = bytes >= kSystemPagesFrom ? static_cast<T *>(systemPages(bytes))
                                              : std::allocator<T>().allocate(count);
            capacity_ = count;
        }
        size_ = count;
    }
    void swap(ScratchArray &other) noexcept {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        std::swap(capacity_, other.capacity_);
    }

    T *data() { return data_; }
    const T *data() const { return data_; }
    std::size_t size() const { return size_; }
    T &operator[](std::size_t i) { return data_[i]; }
    const T &operator[](std::size_t i) const { return data_[i]; }
    operator std::span<T>() { return {data_, size_}; }
    operator std::span<const T>() const { return {data_, size_}; }
    std::size_t bytes() const { return capacity_ * sizeof(T); }

  private:
    void release() {
        if (data_ && capacity_ * sizeof(T) >= kSystemPagesFrom)
            releaseSystemPages(data_, capacity_ * sizeof(T));
        else if (data_)
            std::allocator<T>().deallocate(data_, capacity_);
        data_ = nullptr, size_ = capacity_ = 0;
    }

    T *data_ = nullptr;
    std::size_t size_ = 0, capacity_ = 0;
};

template <class T>
std::size_t capacityBytes(const ScratchArray<T> &a) {
    return a.bytes();
}

template <class T>
void giveBack(ScratchArray<T> &a) {
    ScratchArray<T>().swap(a);
}

}  // namespace vexel3d
