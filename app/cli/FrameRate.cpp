/*
 * Turns text or a floating-point rate into a reduced fraction, and converts frame numbers between
 * two such rates in whole-number arithmetic. parseFrameRate tries a fraction, then an integer,
 * then a decimal; whichever fits goes through reduced, which enforces the range.
 */
#include "app/cli/FrameRate.h"

#include <cmath>
#include <cstdio>
#include <numeric>

#include "app/cli/Text.h"

namespace velumo::cli {

namespace {

std::optional<FrameRate> reduced(long long numerator, long long denominator) {
    if (numerator <= 0 || denominator <= 0) return std::nullopt;
    const long long common = std::gcd(numerator, denominator);
    FrameRate rate{numerator / common, denominator / common};
    if (rate.value() < 0.01 || rate.value() > 1000) return std::nullopt;
    return rate;
}

}  // namespace

std::string FrameRate::text() const {
    return denominator == 1 ? std::to_string(numerator)
                            : std::to_string(numerator) + "/" + std::to_string(denominator);
}

std::optional<FrameRate> parseFrameRate(std::string_view text) {
    text = trim(text);
    if (const size_t slash = text.find('/'); slash != std::string_view::npos) {
        auto numerator = parseInteger(trim(text.substr(0, slash)));
        auto denominator = parseInteger(trim(text.substr(slash + 1)));
        // Zero and negative parts pass this test and are turned down by reduced.
        if (!numerator || !denominator || *numerator > 10'000'000 || *denominator > 10'000'000)
            return std::nullopt;
        return reduced(*numerator, *denominator);
    }
    if (auto whole = parseInteger(text)) return whole > 1000 ? std::nullopt : reduced(*whole, 1);
    auto number = parseNumber(text);
    if (!number || !(*number > 0) || *number > 1000) return std::nullopt;
    // 29.97 and its kin stand for a whole rate slowed by 1000/1001.
    const double slowed = *number * 1.001;
    // 23.976 and 23.98 give about 23.99998 and 24.004, both close enough to 24, while a plain 24.0
    // gives 24.024 and stays 24/1.
    for (long long whole : {24, 30, 48, 60, 120, 240})
        if (std::abs(slowed - static_cast<double>(whole)) < 0.005)
            return reduced(whole * 1000, 1001);
    const size_t point = text.find('.');
    const size_t decimals = point == std::string_view::npos ? 0 : text.size() - point - 1;
    if (decimals > 6) return std::nullopt;
    long long scale = 1;
    for (size_t i = 0; i < decimals; ++i) scale *= 10;
    // 12.5 has one decimal, so it becomes 125/10 and reduces to 25/2.
    return reduced(std::llround(*number * static_cast<double>(scale)), scale);
}

FrameRate frameRateOf(double fps) {
    char text[32];
    // Six digits drop the tail of a computed rate: 29.97002997 prints as "29.97" and so becomes
    // 30000/1001.
    std::snprintf(text, sizeof text, "%.6g", fps);
    return parseFrameRate(text).value_or(FrameRate{});
}

long long sourceFrameAt(long long frame, const FrameRate &render, const FrameRate &source) {
    // frame / render seconds, times the source rate, rounded down, in whole numbers; a frame
    // number of ten million at 1000/1001 stays far inside 64 bits.
    const long long a = render.denominator * source.numerator;
    const long long b = render.numerator * source.denominator;
    // At frame 4 of a 30 fps render, 24 fps footage is at 4 * 24 / 30 = 3.2, so its frame 3 shows.
    return frame * a / b;
}

// Ten frames at 24 fps last 12.5 frames at 30 fps, which rounds up to 13; render frame 12 still
// shows source frame 9.
long long renderFramesOf(long long frames, const FrameRate &render, const FrameRate &source) {
    const long long a = render.denominator * source.numerator;
    const long long b = render.numerator * source.denominator;
    // The largest N with N * a / b < frames, plus one.
    return (frames * b + a - 1) / a;
}

}  // namespace velumo::cli
