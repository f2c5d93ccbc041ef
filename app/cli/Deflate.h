// Deflate compression (a zlib stream of RFC 1951 blocks) for the PNG writer, made for filtered
// frames: the only repeats it looks for are runs of one byte and of one pixel, which
// is nearly all that a frame filtered against its row above repeats (clear stage, even shading).
// That search costs a few comparisons per byte and none of a general matcher's hashing, so a
// frame deflates several times faster than at zlib's or libdeflate's fastest levels, to files of
// about their size. Each block has a Huffman code of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace velumo::cli {

class BitWriter;

// One zlib stream given in parts, so that its input never has to be whole in memory: a PNG
// writer gives it a few dozen rows at a time, which stay in the cache. `pixelBytes` (1 to
// 32768) is the distance of the one repeat besides runs: 4 or 8 for RGBA.
class Deflater {
  public:
    explicit Deflater(size_t pixelBytes);
    Deflater(const Deflater &) = delete;
    Deflater &operator=(const Deflater &) = delete;
    ~Deflater();

    // The bytes that follow those given before; `last` for the final part. A part is a block or
    // more of the stream, each with a code of its own.
    void add(std::span<const std::uint8_t> data, bool last);
    // The whole stream, once the last part was added.
    std::vector<std::uint8_t> finish();

  private:
    size_t pixel_;
    std::unique_ptr<BitWriter> out_;
    std::vector<std::uint8_t> window_;  // the part being coded after the bytes before it
    std::vector<std::uint32_t> tokens_;
    std::uint32_t check_ = 1;  // Adler-32 so far
};

std::vector<std::uint8_t> deflateZlib(std::span<const std::uint8_t> data, size_t pixelBytes);

}  // namespace velumo::cli
