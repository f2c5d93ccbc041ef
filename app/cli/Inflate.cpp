/*
 * Turns a zlib stream back into its bytes in one pass. inflateZlib checks the two header bytes and
 * hands the rest to a Decoder, whose run loop reads block after block until one is marked last.
 * Compressed blocks first get a pair of Huffman tables, fixed or read from the stream, and then
 * share codes(), which appends to out. The bit position and out carry over between blocks, since a
 * back-reference may reach into an earlier one.
 */
#include "app/cli/Inflate.h"

#include <array>

namespace velumo::cli {

namespace {

// A canonical Huffman code: how many codes of each length, and the symbols in code order.
struct Huffman {
    // Indexed by code length, 1 to 15; build clears entry 0, which would otherwise count the
    // unused symbols.
    std::array<std::uint16_t, 16> counts{};
    std::array<std::uint16_t, 288> symbols{};
};

// Holds only a view of the input, so the caller's bytes must outlive it. Every append to out is
// checked against limit_ beforehand.
class Decoder {
  public:
    Decoder(std::span<const std::uint8_t> in, size_t limit) : in_(in), limit_(limit) {}

    bool run() {
        int last = 0;
        do {
            last = bits(1);
            const int type = bits(2);
            // Type 3 is reserved in deflate and ends the run as damaged.
            bool ok = type == 0   ? stored()
                      : type == 1 ? fixedBlock()
                      : type == 2 ? dynamicBlock()
                                  : false;
            if (!ok || failed_) return false;
        } while (!last);
        return true;
    }
    std::vector<std::uint8_t> out;
    size_t consumed() const { return at_; }

  private:
    // Deflate packs bits from the lowest of each byte up, and the first bit read becomes the
    // lowest of the value. At the end of input it returns 0 and sets failed_, so a caller must
    // test failed_ before relying on the value. A need of 0 reads nothing, which suits symbols
    // without extra bits.
    int bits(int need) {
        int value = 0;
        for (int i = 0; i < need; ++i) {
            if (at_ >= in_.size()) {
                failed_ = true;
                return 0;
            }
            value |= ((in_[at_] >> bit_) & 1) << i;
            if (++bit_ == 8) {
                bit_ = 0;
                ++at_;
            }
        }
        return value;
    }

    // A stored block starts on a byte boundary, so the rest of a partly read byte is dropped. Its
    // length is followed by the same 16 bits inverted: 5 must come with 0xFFFA.
    bool stored() {
        if (bit_ != 0) {
            bit_ = 0;
            ++at_;
        }
        if (at_ + 4 > in_.size()) return false;
        const unsigned length = in_[at_] | in_[at_ + 1] << 8;
        const unsigned check = in_[at_ + 2] | in_[at_ + 3] << 8;
        at_ += 4;
        if ((length ^ 0xFFFFu) != check || at_ + length > in_.size() ||
            out.size() + length > limit_)
            return false;
        out.insert(out.end(), in_.begin() + static_cast<long>(at_),
                   in_.begin() + static_cast<long>(at_ + length));
        at_ += length;
        return true;
    }

    static bool build(Huffman &h, const std::uint8_t *lengths, int n) {
        h.counts.fill(0);
        for (int i = 0; i < n; ++i) ++h.counts[lengths[i]];
        h.counts[0] = 0;
        // left counts the codes still free at each length. Lengths 2, 1, 3, 3 give 1, 1, 0, a full
        // code; three codes of length 1 give -1 and are refused.
        int left = 1;
        for (int len = 1; len < 16; ++len) {
            left = left * 2 - h.counts[len];
            if (left < 0) return false;  // more codes than the lengths allow
        }
        // offsets[len] is where the symbols of that length start. Filling in symbol order gives
        // the canonical order: lengths 2, 1, 3, 3 store the symbols as 1, 0, 2, 3.
        std::array<std::uint16_t, 16> offsets{};
        for (int len = 1; len < 15; ++len) offsets[len + 1] = offsets[len] + h.counts[len];
        for (int i = 0; i < n; ++i)
            if (lengths[i]) h.symbols[offsets[lengths[i]]++] = static_cast<std::uint16_t>(i);
        return true;
    }

    // Huffman codes arrive highest bit first, so the code grows one bit at a time. first is the
    // lowest code of the current length and index the position of its symbol. With lengths 2, 1,
    // 3, 3 the bits 1, 1, 0 miss at lengths 1 and 2, then reach code 6 with first 6 and index 2,
    // which is symbol 2. Returns -1 when no code matches or the input ends.
    int decode(const Huffman &h) {
        int code = 0, first = 0, index = 0;
        for (int len = 1; len < 16; ++len) {
            code |= bits(1);
            if (failed_) return -1;
            const int count = h.counts[len];
            if (code - first < count) return h.symbols[index + code - first];
            index += count;
            first = (first + count) << 1;
            code <<= 1;
        }
        return -1;
    }

    bool codes(const Huffman &lengths, const Huffman &distances) {
        static const std::uint16_t lengthBase[] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                                   15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                                   67, 83, 99, 115, 131, 163, 195, 227, 258};
        static const std::uint8_t lengthExtra[] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                   2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
        static const std::uint16_t distanceBase[] = {
            1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
            193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
        static const std::uint8_t distanceExtra[] = {0, 0, 0,  0,  1,  1,  2,  2,  3,  3,
                                                     4, 4, 5,  5,  6,  6,  7,  7,  8,  8,
                                                     9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
        for (;;) {
            int symbol = decode(lengths);
            if (symbol < 0) return false;
            if (symbol < 256) {
                if (out.size() >= limit_) return false;
                out.push_back(static_cast<std::uint8_t>(symbol));
                continue;
            }
            if (symbol == 256) return true;
            symbol -= 257;
            // Symbols 286 and 287 have codes in the fixed table but no length, so they stop here
            // before indexing the tables.
            if (symbol >= 29) return false;
            // Symbol 265 becomes entry 8: base 11 with one extra bit, so a length of 11 or 12.
            const size_t length =
                lengthBase[symbol] + static_cast<size_t>(bits(lengthExtra[symbol]));
            const int d = decode(distances);
            if (d < 0 || d >= 30) return false;
            const size_t distance = distanceBase[d] + static_cast<size_t>(bits(distanceExtra[d]));
            if (failed_ || distance > out.size() || out.size() + length > limit_) return false;
            // Copied byte by byte because source and target may overlap: distance 1 and length 5
            // repeat the last byte five times. The index follows the growing size, so the source
            // moves along too.
            for (size_t i = 0; i < length; ++i) out.push_back(out[out.size() - distance]);
        }
    }

    bool fixedBlock() {
        // Built once, on first use, and then shared by every decoder.
        static const auto tables = [] {
            std::pair<Huffman, Huffman> t;
            std::uint8_t lengths[288];
            for (int i = 0; i < 288; ++i) lengths[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
            build(t.first, lengths, 288);
            for (int i = 0; i < 30; ++i) lengths[i] = 5;
            build(t.second, lengths, 30);
            return t;
        }();
        return codes(tables.first, tables.second);
    }

    // The code lengths are themselves Huffman coded: a small code of up to 19 symbols comes first
    // and is used to read the lengths of the two real tables.
    bool dynamicBlock() {
        const int literals = bits(5) + 257, distances = bits(5) + 1, codeLengths = bits(4) + 4;
        if (failed_ || literals > 286 || distances > 30) return false;
        static const std::uint8_t order[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                               11, 4,  12, 3, 13, 2, 14, 1, 15};
        // Used twice: first for the 19 small lengths, then, once lengthCode is built, for the real
        // ones. At least 258 entries are rewritten, so none of the first set remains.
        std::uint8_t lengths[320] = {};
        for (int i = 0; i < codeLengths; ++i)
            lengths[order[i]] = static_cast<std::uint8_t>(bits(3));
        Huffman lengthCode;
        if (!build(lengthCode, lengths, 19)) return false;
        int index = 0;
        while (index < literals + distances) {
            int symbol = decode(lengthCode);
            if (symbol < 0) return false;
            if (symbol < 16) {
                lengths[index++] = static_cast<std::uint8_t>(symbol);
                continue;
            }
            std::uint8_t repeated = 0;
            int times = 0;
            if (symbol == 16) {
                if (index == 0) return false;
                repeated = lengths[index - 1];
                times = 3 + bits(2);
            } else if (symbol == 17) {
                times = 3 + bits(3);
            } else {
                times = 11 + bits(7);
            }
            // Both tables are filled as one run, so a repeat may cross from the literal lengths
            // into the distance lengths but not past the end.
            if (failed_ || index + times > literals + distances) return false;
            while (times--) lengths[index++] = repeated;
        }
        if (lengths[256] == 0) return false;  // no end-of-block code
        Huffman literalCode, distanceCode;
        if (!build(literalCode, lengths, literals) ||
            !build(distanceCode, lengths + literals, distances))
            return false;
        return codes(literalCode, distanceCode);
    }

    std::span<const std::uint8_t> in_;
    size_t limit_;
    size_t at_ = 0;
    // The next bit to read is bit bit_, 0 to 7, of in_[at_].
    int bit_ = 0;
    bool failed_ = false;
};

}  // namespace

std::optional<std::vector<std::uint8_t>> inflateZlib(std::span<const std::uint8_t> stream,
                                                     size_t expectedSize) {
    // The zlib header: deflate, a window of at most 32 kB, no preset dictionary, a valid check.
    if (stream.size() < 6 || (stream[0] & 0x0F) != 8 || (stream[0] >> 4) > 7 ||
        (stream[1] & 0x20) || ((stream[0] << 8) | stream[1]) % 31 != 0)
        return std::nullopt;
    Decoder decoder(stream.subspan(2), expectedSize);
    if (!decoder.run()) return std::nullopt;
    // The limit works only upwards: a stream that ends early but in good form gives fewer than
    // expectedSize bytes.
    return std::move(decoder.out);
}

}  // namespace velumo::cli
