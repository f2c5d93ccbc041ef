// This process's resident memory, as the system counts it.
#pragma once

#include <cstddef>

#if defined(_WIN32)
#include <windows.h>
// windows.h first: psapi.h needs its types.
#include <psapi.h>
#else
#include <fstream>
#include <string>
#endif

namespace velumo::soak {

// Under AddressSanitizer freed memory waits in quarantine and every block carries red zones, so
// resident sizes say nothing about the program's own use.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kResidentSizeIsMeaningful = false;
#else
inline constexpr bool kResidentSizeIsMeaningful = true;
#endif

#if defined(_WIN32)
inline PROCESS_MEMORY_COUNTERS memoryCounters() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    return counters;
}
inline long residentKib() {
    return static_cast<long>(memoryCounters().WorkingSetSize / 1024);
}
inline long peakResidentKib() {
    return static_cast<long>(memoryCounters().PeakWorkingSetSize / 1024);
}
#else
namespace detail {
inline long statusKib(const char *field) {
    std::ifstream status("/proc/self/status");
    const std::string key = std::string(field) + ":";
    std::string word;
    while (status >> word) {
        if (word == key) {
            long value = -1;
            status >> value;
            return value;
        }
        status.ignore(1 << 12, '\n');
    }
    return -1;
}
}  // namespace detail
inline long residentKib() {
    return detail::statusKib("VmRSS");
}
inline long peakResidentKib() {
    return detail::statusKib("VmHWM");
}
#endif

// Starts the peak over from the current resident size where the system allows it (Linux).
inline void resetPeakResident() {
#if !defined(_WIN32)
    std::ofstream("/proc/self/clear_refs") << "5";
#endif
}

}  // namespace velumo::soak
