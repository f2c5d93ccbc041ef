// A frame buffer the host owns and hands to a plug-in as a PF_LayerDef: 8 or 16 bits per
// channel, pixels alpha, red, green, blue, with row padding of its own so that every plug-in's
// stride handling is exercised. Padding and a guard area before the first row are filled with
// a sentinel that paddingIntact() checks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "hostapi/pf_types.h"

namespace velumo {

enum class BitDepth { Eight = 8, Sixteen = 16 };

class World {
  public:
    static constexpr std::uint8_t kSentinel = 0xA5;  // every padding and guard byte
    static constexpr int kDefaultPaddingPixels = 3;  // rowbytes = (width + 3) pixels
    static constexpr std::size_t kGuardBytes = 64;   // before the first row

    // Pixels start transparent black. Throws std::invalid_argument for a size below 1 x 1 or a
    // negative padding.
    World(int width, int height, BitDepth depth, int paddingPixels = kDefaultPaddingPixels);
    World(const World &) = delete;
    World &operator=(const World &) = delete;
    World(World &&other) noexcept;
    World &operator=(World &&other) noexcept;

    // What a plug-in receives. world_flags carries PF_WorldFlag_DEEP for 16 bits and
    // PF_WorldFlag_WRITEABLE; extent_hint is the whole frame; rowbytes counts bytes.
    PF_LayerDef &layer() { return layer_; }
    const PF_LayerDef &layer() const { return layer_; }

    int width() const { return layer_.width; }
    int height() const { return layer_.height; }
    int rowBytes() const { return layer_.rowbytes; }
    BitDepth depth() const { return depth_; }
    std::size_t pixelBytes() const { return depth_ == BitDepth::Sixteen ? 8 : 4; }

    // One row's pixels, without its padding. Throws std::logic_error for the other depth.
    std::span<PF_Pixel> row8(int y);
    std::span<const PF_Pixel> row8(int y) const;
    std::span<PF_Pixel16> row16(int y);
    std::span<const PF_Pixel16> row16(int y) const;
    PF_Pixel &pixel8(int x, int y) { return row8(y)[static_cast<std::size_t>(x)]; }
    PF_Pixel16 &pixel16(int x, int y) { return row16(y)[static_cast<std::size_t>(x)]; }
    const PF_Pixel &pixel8(int x, int y) const { return row8(y)[static_cast<std::size_t>(x)]; }
    const PF_Pixel16 &pixel16(int x, int y) const { return row16(y)[static_cast<std::size_t>(x)]; }

    // Every pixel set to one value (the other depth's fill converts 0..255 to 0..32768).
    void fill(PF_Pixel pixel);
    void fill16(PF_Pixel16 pixel);

    // True while no padding or guard byte has been written.
    bool paddingIntact() const;

  private:
    std::span<std::byte> rowBytesSpan(int y) const;

    BitDepth depth_;
    std::size_t storageBytes_ = 0;
    std::unique_ptr<std::byte[]> storage_;  // guard, then height rows of rowbytes
    PF_LayerDef layer_{};
};

}  // namespace velumo
