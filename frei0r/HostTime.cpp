#include "frei0r/HostTime.h"

#include <dlfcn.h>

#include <cstring>

namespace velumo::frei0r {

bool isAvfilterLibrary(const char *path) {
    if (path == nullptr) return false;
    const char *slash = std::strrchr(path, '/');
    const char *name = slash ? slash + 1 : path;
    return std::strncmp(name, "libavfilter.so", 14) == 0 ||
           std::strncmp(name, "libavfilter-", 12) == 0;
}

double hostSeconds(double time, const void *caller) {
    // Asked of the caller's own module, not of the process: MLT and GStreamer may have FFmpeg's
    // libraries loaded for other work while calling us themselves.
    Dl_info info{};
    if (caller != nullptr && dladdr(caller, &info) != 0 && isAvfilterLibrary(info.dli_fname))
        return time / 1000.0;
    return time;
}

}  // namespace velumo::frei0r
