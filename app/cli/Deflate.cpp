#include "app/cli/Deflate.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>

#include <zlib.h>

namespace velumo::cli {

class BitWriter {
  public:
    explicit BitWriter(size_t expected) : out_(std::max<size_t>(expected, 64)) {}

    // Deflate packs from the lowest bit up. `n` may be up to 32: fewer than 32 bits are pending.
    void put(std::uint32_t bits, int n) {
        pending_ |= std::uint64_t{bits} << count_;
        count_ += n;
        if (count_ >= 32) {
            if (at_ + 4 > out_.size()) out_.resize(out_.size() * 2);
            for (int k = 0; k < 4; ++k) out_[at_++] = static_cast<std::uint8_t>(pending_ >> 8 * k);
            pending_ >>= 32;
            count_ -= 32;
        }
    }
    // Pads to a whole byte and returns everything written.
    std::vector<std::uint8_t> finish() {
        out_.resize(at_);
        for (; count_ > 0; count_ -= 8, pending_ >>= 8)
            out_.push_back(static_cast<std::uint8_t>(pending_ & 0xFF));
        count_ = 0;
        return std::move(out_);
    }

  private:
    std::vector<std::uint8_t> out_;
    size_t at_ = 0;
    std::uint64_t pending_ = 0;
    int count_ = 0;
};

namespace {

static_assert(std::endian::native == std::endian::little, "matches are compared 8 bytes a word");

constexpr int kLiteralLengthCodes = 286, kDistanceCodes = 30, kCodeLengthCodes = 19;
constexpr int kEndOfBlock = 256;
constexpr size_t kShortestMatch = 3, kLongestMatch = 258;
// Input per block: each block pays 50 to 100 bytes for its code, and adapts to its part of the
// picture (clear stage, cloth) with it.
constexpr size_t kBlockInput = size_t{256} << 10;

// Length symbols 257 to 285: the shortest length of each, and its extra bits.
constexpr std::array<std::uint16_t, 29> kLengthBase = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                                       15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                                       67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<std::uint8_t, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                       2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
// Distance 1 (a run of one byte) is distance code 0, without extra bits.
constexpr int kRunCode = 0;

// A match distance as the stream codes it: its code, then extra bits.
struct Distance {
    int code = 0, extraBits = 0;
    std::uint32_t extra = 0;
};

Distance distanceOf(size_t distance) {
    if (distance <= 4) return {static_cast<int>(distance) - 1, 0, 0};
    const auto v = static_cast<std::uint32_t>(distance - 1);
    const int top = std::bit_width(v) - 1;  // codes come in pairs per power of two
    return {2 * top + static_cast<int>(v >> (top - 1) & 1), top - 1,
            v & ((std::uint32_t{1} << (top - 1)) - 1)};
}

// The order in which a block header gives the lengths of the code-length code.
constexpr std::array<std::uint8_t, kCodeLengthCodes> kCodeLengthOrder = {
    16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

const std::array<std::uint8_t, kLongestMatch + 1> &lengthSymbols() {
    static const auto table = [] {
        std::array<std::uint8_t, kLongestMatch + 1> t{};
        for (size_t s = 0; s < kLengthBase.size(); ++s) {
            const size_t end = s + 1 < kLengthBase.size() ? kLengthBase[s + 1] : kLongestMatch + 1;
            for (size_t length = kLengthBase[s]; length < end; ++length)
                t[length] = static_cast<std::uint8_t>(s);
        }
        return t;
    }();
    return table;
}

// A literal byte, or a match: the top bit, 1 for the pixel distance or 0 for a run, the length.
using Token = std::uint32_t;
constexpr Token kMatch = Token{1} << 31;

// A canonical Huffman code over `N` symbols, its codes bit-reversed for the writer.
template <size_t N>
struct Code {
    std::array<std::uint8_t, N> lengths{};
    std::array<std::uint16_t, N> bits{};
};

// Code lengths of at most `limit` bits for the counts: Huffman's, then, if too long, moved down
// into `limit` and evened out so that the code stays complete (the Kraft sum exactly 1). A code
// of one used symbol gets a second one, since a decoder needs a complete code of two.
template <size_t N>
Code<N> buildCode(const std::array<std::uint32_t, N> &counts, int limit) {
    std::array<std::uint16_t, N> used{};
    int n = 0;
    for (size_t s = 0; s < N; ++s)
        if (counts[s]) used[n++] = static_cast<std::uint16_t>(s);
    if (n == 1) used[n++] = used[0] == 0 ? 1 : 0;
    auto weightOf = [&](int s) -> std::uint64_t { return std::max<std::uint32_t>(counts[s], 1); };
    std::sort(used.begin(), used.begin() + n, [&](auto a, auto b) {
        return weightOf(a) < weightOf(b) || (weightOf(a) == weightOf(b) && a < b);
    });

    // Two queues, leaves in weight order and inner nodes as made, which come in weight order.
    std::array<std::uint64_t, 2 * N> weight{};
    std::array<std::uint16_t, 2 * N> parent{};
    for (int i = 0; i < n; ++i) weight[i] = weightOf(used[i]);
    int leaf = 0, inner = n;
    auto lightest = [&](int made) {
        return leaf < n && (inner == made || weight[leaf] <= weight[inner]) ? leaf++ : inner++;
    };
    for (int made = n; made < 2 * n - 1; ++made) {
        const int a = lightest(made), b = lightest(made);
        weight[made] = weight[a] + weight[b];
        parent[a] = parent[b] = static_cast<std::uint16_t>(made);
    }
    std::array<std::uint8_t, 2 * N> depth{};
    std::array<int, 64> perLength{};
    for (int i = 2 * n - 3; i >= 0; --i) depth[i] = static_cast<std::uint8_t>(depth[parent[i]] + 1);
    for (int i = 0; i < n; ++i) ++perLength[std::min<int>(depth[i], limit + 1)];
    // Everything past the limit goes to it; each round then takes one code off the longest
    // length and splits a shorter one into two, which lowers the Kraft sum by one longest code.
    for (int length = limit + 1; length < 64; ++length) {
        perLength[limit] += perLength[length];
        perLength[length] = 0;
    }
    std::uint64_t kraft = 0;
    for (int length = 1; length <= limit; ++length)
        kraft += std::uint64_t(perLength[length]) << (limit - length);
    for (; kraft > (std::uint64_t{1} << limit); --kraft) {
        --perLength[limit];
        for (int length = limit - 1; length > 0; --length) {
            if (perLength[length]) {
                --perLength[length];
                perLength[length + 1] += 2;
                break;
            }
        }
    }

    Code<N> code;
    int next = 0;  // the rarest symbols take the longest codes
    for (int length = limit; length > 0; --length)
        for (int k = 0; k < perLength[length]; ++k)
            code.lengths[used[next++]] = static_cast<std::uint8_t>(length);
    std::array<std::uint32_t, 17> first{};
    for (int length = 1, start = 0; length <= 16; ++length) {
        start = (start + perLength[length - 1] * (length > 1)) << 1;
        first[length] = static_cast<std::uint32_t>(start);
    }
    for (size_t s = 0; s < N; ++s) {
        const int length = code.lengths[s];
        if (!length) continue;
        const std::uint32_t value = first[length]++;
        std::uint32_t reversed = 0;
        for (int k = 0; k < length; ++k) reversed |= (value >> k & 1) << (length - 1 - k);
        code.bits[s] = static_cast<std::uint16_t>(reversed);
    }
    return code;
}

template <size_t N>
void put(BitWriter &out, const Code<N> &code, size_t symbol) {
    out.put(code.bits[symbol], code.lengths[symbol]);
}

// The lengths of both codes as the header sends them: runs of zeros (17, 18) and repeats of
// the length before (16), each with its extra bits.
struct LengthItem {
    std::uint8_t symbol, extra;
};

std::vector<LengthItem> runLengths(std::span<const std::uint8_t> lengths) {
    std::vector<LengthItem> items;
    for (size_t i = 0; i < lengths.size();) {
        const std::uint8_t value = lengths[i];
        size_t run = 1;
        while (i + run < lengths.size() && lengths[i + run] == value) ++run;
        i += run;
        if (value == 0) {
            for (; run >= 11; run -= std::min<size_t>(run, 138))
                items.push_back({18, static_cast<std::uint8_t>(std::min<size_t>(run, 138) - 11)});
            if (run >= 3) {
                items.push_back({17, static_cast<std::uint8_t>(run - 3)});
                run = 0;
            }
        } else {
            items.push_back({value, 0});
            for (--run; run >= 3; run -= std::min<size_t>(run, 6))
                items.push_back({16, static_cast<std::uint8_t>(std::min<size_t>(run, 6) - 3)});
        }
        for (; run > 0; --run) items.push_back({value, 0});
    }
    return items;
}

void writeBlock(BitWriter &out, std::span<const Token> tokens, const Distance &pixel, bool last) {
    const auto &lengthSymbol = lengthSymbols();
    std::array<std::uint32_t, kLiteralLengthCodes> literalCounts{};
    // Both distance codes always have a code, so the distance code is complete.
    std::array<std::uint32_t, kDistanceCodes> distanceCounts{};
    distanceCounts[kRunCode] = distanceCounts[pixel.code] = 1;
    literalCounts[kEndOfBlock] = 1;
    for (Token t : tokens) {
        if (t & kMatch) {
            ++literalCounts[257 + lengthSymbol[t & 0xFFFF]];
            ++distanceCounts[t >> 16 & 0xFF ? pixel.code : kRunCode];
        } else {
            ++literalCounts[t];
        }
    }
    const auto literals = buildCode(literalCounts, 15);
    const auto distances = buildCode(distanceCounts, 15);
    int literalsSent = kLiteralLengthCodes, distancesSent = kDistanceCodes;
    while (literalsSent > 257 && !literals.lengths[literalsSent - 1]) --literalsSent;
    while (distancesSent > 1 && !distances.lengths[distancesSent - 1]) --distancesSent;
    std::vector<std::uint8_t> lengths(literals.lengths.begin(),
                                      literals.lengths.begin() + literalsSent);
    lengths.insert(lengths.end(), distances.lengths.begin(),
                   distances.lengths.begin() + distancesSent);
    const std::vector<LengthItem> items = runLengths(lengths);
    std::array<std::uint32_t, kCodeLengthCodes> itemCounts{};
    for (const LengthItem &item : items) ++itemCounts[item.symbol];
    const auto lengthCode = buildCode(itemCounts, 7);
    int lengthCodesSent = kCodeLengthCodes;
    while (lengthCodesSent > 4 && !lengthCode.lengths[kCodeLengthOrder[lengthCodesSent - 1]])
        --lengthCodesSent;

    out.put(last ? 1 : 0, 1);
    out.put(2, 2);  // dynamic Huffman codes
    out.put(static_cast<std::uint32_t>(literalsSent - 257), 5);
    out.put(static_cast<std::uint32_t>(distancesSent - 1), 5);
    out.put(static_cast<std::uint32_t>(lengthCodesSent - 4), 4);
    for (int i = 0; i < lengthCodesSent; ++i) out.put(lengthCode.lengths[kCodeLengthOrder[i]], 3);
    for (const LengthItem &item : items) {
        put(out, lengthCode, item.symbol);
        if (item.symbol >= 16)
            out.put(item.extra, item.symbol == 16 ? 2 : item.symbol == 17 ? 3 : 7);
    }
    for (Token t : tokens) {
        if (!(t & kMatch)) {
            put(out, literals, t);
            continue;
        }
        const std::uint32_t length = t & 0xFFFF;
        const int s = lengthSymbol[length];
        put(out, literals, static_cast<size_t>(257 + s));
        if (kLengthExtra[s]) out.put(length - kLengthBase[s], kLengthExtra[s]);
        if (t >> 16 & 0xFF) {
            put(out, distances, static_cast<size_t>(pixel.code));
            if (pixel.extraBits) out.put(pixel.extra, pixel.extraBits);
        } else {
            put(out, distances, kRunCode);
        }
    }
    put(out, literals, kEndOfBlock);
}

// How far the bytes at `p` repeat those `distance` before them, up to `most`.
size_t matchLength(const std::uint8_t *p, size_t distance, size_t most) {
    size_t n = 0;
    for (; n + 8 <= most; n += 8) {
        std::uint64_t a, b;
        std::memcpy(&a, p + n, 8);
        std::memcpy(&b, p + n - distance, 8);
        if (const std::uint64_t differ = a ^ b) return n + (std::countr_zero(differ) >> 3);
    }
    while (n < most && p[n] == p[n - distance]) ++n;
    return n;
}

}  // namespace

Deflater::Deflater(size_t pixelBytes)
    : pixel_(pixelBytes), out_(std::make_unique<BitWriter>(size_t{64} << 10)) {
    out_->put(0x78, 8);  // deflate with a 32 kB window
    out_->put(0x01, 8);  // no dictionary; the check bits make 0x7801 a multiple of 31
}

Deflater::~Deflater() = default;

void Deflater::add(std::span<const std::uint8_t> data, bool last) {
    const Distance pixel = distanceOf(pixel_);
    check_ = static_cast<std::uint32_t>(adler32_z(check_, data.data(), data.size()));
    size_t at = 0;
    do {
        const size_t piece = std::min(data.size() - at, kBlockInput);
        // The bytes before the piece, which its first matches may repeat, then the piece.
        const size_t kept = window_.size();
        window_.insert(window_.end(), data.begin() + static_cast<std::ptrdiff_t>(at),
                       data.begin() + static_cast<std::ptrdiff_t>(at + piece));
        const std::uint8_t *bytes = window_.data();
        const size_t end = window_.size();
        tokens_.clear();
        for (size_t i = kept; i < end;) {
            const std::uint8_t *p = bytes + i;
            const size_t most = std::min(kLongestMatch, end - i);
            size_t length = 0;
            Token fromPixel = 1;
            // Greedy, longest of the two: a longer search finds little more in filtered rows.
            if (i >= pixel_ && p[0] == p[-static_cast<std::ptrdiff_t>(pixel_)])
                length = matchLength(p, pixel_, most);
            if (i >= 1 && length < most && p[0] == p[-1]) {
                if (const size_t run = matchLength(p, 1, most); run > length) {
                    length = run;
                    fromPixel = 0;
                }
            }
            if (length >= kShortestMatch) {
                tokens_.push_back(kMatch | fromPixel << 16 | Token(length));
                i += length;
            } else {
                tokens_.push_back(*p);
                ++i;
            }
        }
        at += piece;
        writeBlock(*out_, tokens_, pixel, last && at == data.size());
        window_.erase(window_.begin(),
                      window_.begin() + static_cast<std::ptrdiff_t>(end - std::min(end, pixel_)));
    } while (at < data.size());
}

std::vector<std::uint8_t> Deflater::finish() {
    std::vector<std::uint8_t> stream = out_->finish();
    for (int shift = 24; shift >= 0; shift -= 8)
        stream.push_back(static_cast<std::uint8_t>(check_ >> shift & 0xFF));
    return stream;
}

std::vector<std::uint8_t> deflateZlib(std::span<const std::uint8_t> data, size_t pixelBytes) {
    Deflater deflater(pixelBytes);
    deflater.add(data, true);
    return deflater.finish();
}

}  // namespace velumo::cli
