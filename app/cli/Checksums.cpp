#include "app/cli/Checksums.h"

#include <algorithm>
#include <array>

#if defined(VELUMO_HAVE_LIBDEFLATE)
#include <libdeflate.h>
#endif

namespace velumo::cli {

#if defined(VELUMO_HAVE_LIBDEFLATE)

// The library's versions fold many bytes per step (carry-less multiplication for the CRC).
std::uint32_t crc32(std::span<const std::byte> data) {
    return libdeflate_crc32(0, data.data(), data.size());
}

std::uint32_t adler32(std::span<const std::byte> data) {
    return libdeflate_adler32(1, data.data(), data.size());
}

#else

std::uint32_t crc32(std::span<const std::byte> data) {
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::byte b : data) c = table[(c ^ static_cast<std::uint32_t>(b)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

std::uint32_t adler32(std::span<const std::byte> data) {
    // 5552 bytes is the longest run whose sums cannot overflow 32 bits before the modulo.
    constexpr size_t kRun = 5552;
    std::uint32_t a = 1, b = 0;
    for (size_t at = 0; at < data.size(); at += kRun) {
        for (std::byte d : data.subspan(at, std::min(kRun, data.size() - at))) {
            a += static_cast<std::uint32_t>(d);
            b += a;
        }
        a %= 65521u;
        b %= 65521u;
    }
    return b << 16 | a;
}

#endif

}  // namespace velumo::cli
