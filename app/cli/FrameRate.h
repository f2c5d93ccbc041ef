// Frame rates as editors keep them: exact fractions, so that 29.97 is 30000/1001 and frame N of
// a render falls on the same instant as frame N of footage at that rate.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velumo::cli {

struct FrameRate {
    long long numerator = 25, denominator = 1;  // frames per second = numerator / denominator
    double value() const { return static_cast<double>(numerator) / static_cast<double>(denominator); }
    // "25" or "30000/1001", as ffmpeg takes it.
    std::string text() const;
    bool operator==(const FrameRate &) const = default;
};

// "30000/1001", "24000/1001", integers, and decimals: the NTSC family's 23.976, 29.97, 59.94
// (and 23.98) are their /1001 fractions, any other decimal is taken as written. Reduced; nullopt
// for text that is no rate, or a rate outside 0.01 to 1000.
std::optional<FrameRate> parseFrameRate(std::string_view text);
// The rate a number of frames a second stands for, as parseFrameRate reads it written with six
// digits (29.97 is 30000/1001); 25 when it is none.
FrameRate frameRateOf(double fps);

// Which frame of footage at `source` rate is on screen at the instant frame `frame` of a render
// at `render` rate begins: the same frame when the rates agree, otherwise taken by time.
long long sourceFrameAt(long long frame, const FrameRate &render, const FrameRate &source);
// How many render frames footage of `frames` frames at `source` fills, the last one included
// as long as any part of it is still on screen.
long long renderFramesOf(long long frames, const FrameRate &render, const FrameRate &source);

}  // namespace velumo::cli
