// velumo_soak_bench [theatre|tableau|drape] [frames] [sample interval]: renders one long
// sequence at 160 x 90 with the preview off and prints resident memory as it goes.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "bench/app/soak/SoakRun.h"

// Turns the optional arguments into soak settings, runs the whole sequence through runSoak() and
// prints the samples once it has returned. Exit code 2 means bad arguments, 1 an exception, failed
// frames or host faults, and 0 a run without these.
int main(int argc, char **argv) {
    using namespace velumo;
    soak::SoakSettings settings;
    if (argc > 1) {
        const auto kind = pluginKindFromName(argv[1]);
        if (!kind) {
            std::fprintf(stderr, "unknown plug-in \"%s\"\n", argv[1]);
            return 2;
        }
        settings.kind = *kind;
    }
    if (argc > 2) settings.frames = std::strtol(argv[2], nullptr, 10);
    if (argc > 3) settings.sampleEvery = std::strtol(argv[3], nullptr, 10);
    // Text that is not a number reads as 0 and is refused here. runSoak() divides by the interval,
    // so zero must not reach it.
    if (settings.frames < 1 || settings.sampleEvery < 1) {
        std::fprintf(stderr, "frames and sample interval must be positive\n");
        return 2;
    }
    try {
        const soak::SoakResult r = soak::runSoak(settings);
        std::printf("%s, %ld frames at %dx%d, preview off\n",
                    std::string(pluginKindName(settings.kind)).c_str(), settings.frames,
                    settings.width, settings.height);
        std::printf("%8s %12s %10s\n", "frame", "resident KiB", "change");
        for (const soak::SoakSample &s : r.samples) {
            // The change is measured from the sample taken before the first frame, which runSoak()
            // always stores, so front() exists.
            std::printf("%8ld %12ld %+10ld\n", s.frame, s.residentKib,
                        s.residentKib - r.samples.front().residentKib);
        }
        std::printf("failed frames %d, live handles %zu, lock balance %d, host faults %zu\n",
                    r.failedFrames, r.liveHandles, r.lockBalance, r.hostFaults);
        // Memory growth, live handles and lock balance are only printed; they do not affect the
        // exit code.
        return r.failedFrames == 0 && r.hostFaults == 0 ? 0 : 1;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
