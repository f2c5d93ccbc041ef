// Link relaxation: each link in table order is restored to its rest length, the correction
// shared between its ends in proportion to their mobility weights.
//
// The table is read as runs (LinkRuns.h) whose links go four or eight at a time with the very
// same single-precision operations (RelaxLanes.h), giving the same bits as one by one. A call's
// passes read the table once: its runs are kept in a plan for all of them.
#include <math.h>

#include <algorithm>

#include "cloth/Check.h"
#include "cloth/Cloth.h"
#include "cloth/LinkRuns.h"
#include "cloth/RelaxLanes.h"
#include "cloth/StepThreads.h"

void relaxLink(float *p, const ClothLink &link) {
    float *a = p + link.first;
    float *b = p + link.second;
    const float wa = a[3];
    const float wb = b[3];
    // Two pinned ends move nowhere, and would divide by zero.
    if (wa == 0.0f && wb == 0.0f) return;
    const float dx = a[0] - b[0];
    const float dy = a[1] - b[1];
    const float dz = a[2] - b[2];
    const float len = sqrtf(dx * dx + dy * dy + dz * dz);
    // Coinciding ends give no direction to correct along; the link waits for the next pass.
    if (len == 0.0f) return;
    const float k = (len - link.restLength) / ((wa + wb) * len);
    if (wa != 0.0f) {
        const float t = wa * k;
        a[0] = a[0] - dx * t, a[1] = a[1] - dy * t, a[2] = a[2] - dz * t;
    }
    if (wb != 0.0f) {
        const float t = wb * k;
        b[0] = b[0] + dx * t, b[1] = b[1] + dy * t, b[2] = b[2] + dz * t;
    }
}

namespace {
inline bool hasLanes(const LinkRun &run) {
    return run.kind == LinkRunChains || run.kind == LinkRunDiagonals;
}

// The lanes [from, to) of a chains or diagonals run that `set` relaxes lane by lane, or the whole
// run otherwise.
void relaxRunPart(RelaxSet set, float *p, const ClothLink *links, const LinkRun &run, int32_t from,
                  int32_t to) {
#if defined(VELUMO_RELAX_AVX)
    if (set >= RelaxAvx && hasLanes(run)) {
        if (set >= RelaxAvx512) return relaxLanesAvx512(p, links, run, from, to);
        return relaxLanesAvx(p, links, run, from, to);
    }
#endif
    if (set >= RelaxSse2 && run.kind != LinkRunSingle) {
        relaxRunSse(p, links, run, from, to);
        return;
    }
    const ClothLink *l = links + run.first;
    const int32_t size = linkRunSize(run);
    for (int32_t k = 0; k < size; ++k) relaxLink(p, l[k]);
}

void relaxRun(RelaxSet set, float *p, const ClothLink *links, const LinkRun &run) {
    relaxRunPart(set, p, links, run, 0, run.count);
}

// The runs of a table from its start, as many as fit; a larger table relaxes the links beyond
// them by finding their runs again on every pass. Each call keeps its own plan on its stack, so
// that tables sharing no node can be relaxed on several threads at once; a sheet's table takes
// three runs.
constexpr int32_t planCapacity = 64;

struct Plan {
    LinkRun runs[planCapacity];
    int32_t runCount;
    int32_t links;  // links covered by the runs
};

void makePlan(Plan &plan, const ClothLink *links, int32_t count) {
    plan.runCount = 0;
    plan.links = 0;
    while (plan.links < count && plan.runCount < planCapacity) {
        plan.runs[plan.runCount] = linkRunAt(links, plan.links, count);
        plan.links += linkRunSize(plan.runs[plan.runCount++]);
    }
}
}  // namespace

RelaxSet bestRelaxSet() {
#if defined(VELUMO_RELAX_AVX)
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl")) return RelaxAvx512;
    if (__builtin_cpu_supports("avx")) return RelaxAvx;
#endif
#if defined(__SSE2__)
    return RelaxSse2;
#else
    return RelaxLinkByLink;
#endif
}

void relaxTablePassesWith(RelaxSet set, float *positions, const ClothLink *links, int32_t count,
                          int32_t passes) {
    Plan plan;
    makePlan(plan, links, count);
    for (int32_t pass = 0; pass < passes; ++pass) {
        for (int32_t r = 0; r < plan.runCount; ++r) relaxRun(set, positions, links, plan.runs[r]);
        for (int32_t l = plan.links; l < count;) {
            const LinkRun run = linkRunAt(links, l, count);
            relaxRun(set, positions, links, run);
            l += linkRunSize(run);
        }
    }
}

void relaxTablePasses(float *positions, const ClothLink *links, int32_t count, int32_t passes) {
    relaxTablePassesWith(bestRelaxSet(), positions, links, count, passes);
}

namespace {
// Parts of a run smaller than this many lanes cost more in hand-overs than they gain.
constexpr int32_t lanesPerPartAtLeast = 64;
// Parts start at multiples of this many lanes, so that every part but the last fills whole groups
// of every instruction set.
constexpr int32_t partAlignment = 48;

// The runs of one index in every table's plan, handed to the step threads: table t's run in
// tasks [firstTask[t], firstTask[t + 1]), one part of its lanes each.
struct SpreadRuns {
    RelaxSet set;
    float *positions;
    const LinkTable *tables;
    Plan *plans;
    int32_t run;
    int32_t firstTask[maxSpreadTables + 1];
};

void relaxSpreadPart(void *context, int32_t task) {
    const SpreadRuns &job = *static_cast<const SpreadRuns *>(context);
    int32_t t = 0;
    while (task >= job.firstTask[t + 1]) ++t;
    const LinkRun &run = job.plans[t].runs[job.run];
    const int32_t part = task - job.firstTask[t], parts = job.firstTask[t + 1] - job.firstTask[t];
    const int32_t blocks = (run.count + partAlignment - 1) / partAlignment;
    const auto bound = [&](int32_t k) {
        return std::min(run.count, partAlignment * static_cast<int32_t>(
                                                       static_cast<int64_t>(blocks) * k / parts));
    };
    relaxRunPart(job.set, job.positions, job.tables[t].links, run, bound(part), bound(part + 1));
}

void planTable(void *context, int32_t task) {
    const SpreadRuns &job = *static_cast<const SpreadRuns *>(context);
    makePlan(job.plans[task], job.tables[task].links, job.tables[task].count);
}

// The links of table `task` past its plan, one pass, found run by run as relaxTablePassesWith
// does.
void relaxSpreadRest(void *context, int32_t task) {
    const SpreadRuns &job = *static_cast<const SpreadRuns *>(context);
    const LinkTable &table = job.tables[task];
    for (int32_t l = job.plans[task].links; l < table.count;) {
        const LinkRun run = linkRunAt(table.links, l, table.count);
        relaxRun(job.set, job.positions, table.links, run);
        l += linkRunSize(run);
    }
}
}  // namespace

void relaxTablesSpread(float *positions, const LinkTable *tables, int32_t count, int32_t passes) {
    VELUMO_CHECK(count >= 1 && count <= maxSpreadTables);
    Plan plans[maxSpreadTables];
    SpreadRuns job{bestRelaxSet(), positions, tables, plans, 0, {}};
    // Each plan reads its whole table.
    runStepTasks(count, planTable, &job);
    int32_t runs = 0;
    bool rest = false;
    for (int32_t t = 0; t < count; ++t) {
        runs = std::max(runs, plans[t].runCount);
        rest = rest || plans[t].links < tables[t].count;
    }
    const int32_t threadsPerTable = std::max(1, stepThreadCount() / count);
    for (int32_t pass = 0; pass < passes; ++pass) {
        for (job.run = 0; job.run < runs; ++job.run) {
            job.firstTask[0] = 0;
            for (int32_t t = 0; t < count; ++t) {
                int32_t parts = 0;
                if (job.run < plans[t].runCount) {
                    const LinkRun &run = plans[t].runs[job.run];
                    const bool split = job.set >= RelaxSse2 && hasLanes(run);
                    parts =
                        split ? std::clamp(run.count / lanesPerPartAtLeast, 1, threadsPerTable) : 1;
                }
                job.firstTask[t + 1] = job.firstTask[t] + parts;
            }
            runStepTasks(job.firstTask[count], relaxSpreadPart, &job);
        }
        if (rest) runStepTasks(count, relaxSpreadRest, &job);
    }
}

void relaxLinks(ClothState &cloth) {
    relaxLinkPasses(cloth, 1);
}

void relaxLinkPasses(ClothState &cloth, int32_t passes) {
    relaxTablePasses(&cloth.current->x, cloth.links, cloth.linkCount, passes);
}
