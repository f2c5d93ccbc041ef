/*
 * Counts page allocations and releases so that a test build can fail a chosen one and log how many
 * are live; otherwise both functions are stubs that refuse and count nothing. The page allocator
 * asks allocSeamRefuses before it obtains memory and calls allocSeamReleased for each non-null
 * release.
 */
#include "AllocSeam.h"

#include <stdio.h>
#include <stdlib.h>

#if !defined(VELUMO_TEST_SEAMS)
bool allocSeamRefuses() {
    return false;
}
void allocSeamReleased() {}
#else
namespace {
struct Seam {
    bool read = false;
    long failAt = 0;  // 0: never
    long allocations = 0;
    long live = 0;
    // A copy: the environment's own string may be freed when the variable changes later.
    char logPath[1024] = {};
};
Seam seam;

void readSettings() {
    if (seam.read) return;
    seam.read = true;
    if (const char *n = getenv("VELUMO_FAIL_PAGE_ALLOC")) seam.failAt = strtol(n, nullptr, 10);
    if (const char *path = getenv("VELUMO_PAGE_ALLOC_LOG")) {
        snprintf(seam.logPath, sizeof seam.logPath, "%s", path);
    }
}

void logLive() {
    if (seam.logPath[0] == '\0') return;
    if (FILE *f = fopen(seam.logPath, "a")) {
        fprintf(f, "%ld %ld\n", seam.allocations, seam.live);
        fclose(f);
    }
}
}  // namespace

bool allocSeamRefuses() {
    readSettings();
    ++seam.allocations;
    // With failAt 3 the third call is refused and the fourth passes again. A refused call leaves
    // live as it was, because no release will follow it.
    if (seam.failAt > 0 && seam.allocations == seam.failAt) {
        logLive();
        return true;
    }
    ++seam.live;
    logLive();
    return false;
}

void allocSeamReleased() {
    --seam.live;
    logLive();
}
#endif
