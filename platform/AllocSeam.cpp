#include "AllocSeam.h"

#include <stdio.h>
#include <stdlib.h>

namespace {
struct Seam {
    bool read = false;
    long failAt = 0;  // 0: never
    long allocations = 0;
    long live = 0;
    const char *logPath = nullptr;
};
Seam seam;

void readSettings() {
    if (seam.read) return;
    seam.read = true;
    if (const char *n = getenv("VELUMO_FAIL_PAGE_ALLOC")) seam.failAt = strtol(n, nullptr, 10);
    seam.logPath = getenv("VELUMO_PAGE_ALLOC_LOG");
}

void logLive() {
    if (seam.logPath == nullptr) return;
    if (FILE *f = fopen(seam.logPath, "a")) {
        fprintf(f, "%ld %ld\n", seam.allocations, seam.live);
        fclose(f);
    }
}
}  // namespace

bool allocSeamRefuses() {
    readSettings();
    ++seam.allocations;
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
