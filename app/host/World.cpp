/*
 * Keeps a frame in one heap block, a guard followed by padded rows, and describes it to plug-ins
 * through a PF_LayerDef pointing into that block. Row access goes through rowBytesSpan(), which
 * checks the row number, and the typed views then check the depth and cut off the padding. The
 * sentinel bytes written at construction are what paddingIntact() later compares.
 */
#include "app/host/World.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace velumo {

World::World(int width, int height, BitDepth depth, int paddingPixels) : depth_(depth) {
    if (width < 1 || height < 1 || paddingPixels < 0) {
        throw std::invalid_argument("a world needs at least 1 x 1 pixels and no negative padding");
    }
    // At 160 x 90, 8 bits and padding 3, a row is 163 * 4 = 652 bytes and the block 64 + 652 * 90
    // = 58744.
    const std::size_t rowBytes = (static_cast<std::size_t>(width) + paddingPixels) * pixelBytes();
    storageBytes_ = kGuardBytes + rowBytes * static_cast<std::size_t>(height);
    storage_ = std::make_unique_for_overwrite<std::byte[]>(storageBytes_);
    // The sentinel goes over the whole block first; the loop below then clears only the pixels,
    // leaving guard and padding marked.
    std::memset(storage_.get(), kSentinel, storageBytes_);

    layer_.world_flags =
        PF_WorldFlag_WRITEABLE | (depth == BitDepth::Sixteen ? PF_WorldFlag_DEEP : 0);
    layer_.data = storage_.get() + kGuardBytes;
    layer_.rowbytes = static_cast<A_long>(rowBytes);
    layer_.width = width;
    layer_.height = height;
    layer_.extent_hint = {0, 0, width, height};
    for (int y = 0; y < height; ++y) {
        std::memset(rowBytesSpan(y).data(), 0, static_cast<std::size_t>(width) * pixelBytes());
    }
}

// The heap block keeps its address, so the moved layer_.data stays valid. The source is left with
// an empty layer, whose height of 0 makes any row access throw.
World::World(World &&other) noexcept
    : depth_(other.depth_),
      storageBytes_(std::exchange(other.storageBytes_, 0)),
      storage_(std::move(other.storage_)),
      layer_(std::exchange(other.layer_, PF_LayerDef{})) {}

World &World::operator=(World &&other) noexcept {
    depth_ = other.depth_;
    storageBytes_ = std::exchange(other.storageBytes_, 0);
    storage_ = std::move(other.storage_);
    layer_ = std::exchange(other.layer_, PF_LayerDef{});
    return *this;
}

std::span<std::byte> World::rowBytesSpan(int y) const {
    if (y < 0 || y >= layer_.height) throw std::out_of_range("row outside the world");
    auto *first =
        static_cast<std::byte *>(layer_.data) + static_cast<std::size_t>(y) * layer_.rowbytes;
    return {first, static_cast<std::size_t>(layer_.rowbytes)};
}

std::span<PF_Pixel> World::row8(int y) {
    if (depth_ != BitDepth::Eight) throw std::logic_error("8-bit row of a 16-bit world");
    return {reinterpret_cast<PF_Pixel *>(rowBytesSpan(y).data()),
            static_cast<std::size_t>(width())};
}

std::span<const PF_Pixel> World::row8(int y) const {
    return const_cast<World *>(this)->row8(y);
}

std::span<PF_Pixel16> World::row16(int y) {
    if (depth_ != BitDepth::Sixteen) throw std::logic_error("16-bit row of an 8-bit world");
    return {reinterpret_cast<PF_Pixel16 *>(rowBytesSpan(y).data()),
            static_cast<std::size_t>(width())};
}

std::span<const PF_Pixel16> World::row16(int y) const {
    return const_cast<World *>(this)->row16(y);
}

namespace {
// Rounds to the nearest step: 128 becomes 16448 and 255 becomes exactly 32768.
A_u_short widen(A_u_char c) {
    return static_cast<A_u_short>((c * PF_MAX_CHAN16 + 127) / 255);
}
A_u_char narrow(A_u_short c) {
    // The clamp keeps the result within a byte; without it 40000 would give 311 and wrap to 55.
    return static_cast<A_u_char>((std::min<int>(c, PF_MAX_CHAN16) * 255 + PF_MAX_CHAN16 / 2) /
                                 PF_MAX_CHAN16);
}
}  // namespace

void World::fill(PF_Pixel pixel) {
    if (depth_ == BitDepth::Sixteen) {
        // fill() and fill16() hand over to each other on a depth mismatch; depth_ does not change,
        // so this happens at most once.
        fill16({widen(pixel.alpha), widen(pixel.red), widen(pixel.green), widen(pixel.blue)});
        return;
    }
    for (int y = 0; y < height(); ++y) std::ranges::fill(row8(y), pixel);
}

void World::fill16(PF_Pixel16 pixel) {
    if (depth_ == BitDepth::Eight) {
        fill({narrow(pixel.alpha), narrow(pixel.red), narrow(pixel.green), narrow(pixel.blue)});
        return;
    }
    for (int y = 0; y < height(); ++y) std::ranges::fill(row16(y), pixel);
}

bool World::paddingIntact() const {
    if (!storage_) return true;
    const auto isSentinel = [](std::byte b) { return b == std::byte{kSentinel}; };
    if (!std::all_of(storage_.get(), storage_.get() + kGuardBytes, isSentinel)) return false;
    // Counts bytes despite its name: 640 of a 652-byte row in the example above, leaving 12 to
    // check. With zero padding only the guard is tested.
    const std::size_t pixelsPerRow = static_cast<std::size_t>(width()) * pixelBytes();
    for (int y = 0; y < height(); ++y) {
        const auto row = rowBytesSpan(y);
        if (!std::all_of(row.begin() + pixelsPerRow, row.end(), isSentinel)) return false;
    }
    return true;
}

}  // namespace velumo
