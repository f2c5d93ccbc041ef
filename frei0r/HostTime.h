// The time a frei0r host passes to f0r_update, in seconds. MLT and GStreamer pass seconds, as
// the frei0r interface says; FFmpeg's frei0r filter (libavfilter) passes milliseconds.
#pragma once

namespace velumo::frei0r {

// `caller` is the return address of f0r_update: the code of the host that called it.
double hostSeconds(double time, const void *caller);

// True when the file name is that of FFmpeg's filter library ("libavfilter.so.8", ...).
bool isAvfilterLibrary(const char *path);

}  // namespace velumo::frei0r
