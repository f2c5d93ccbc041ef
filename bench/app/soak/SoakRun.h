// One sequence of many frames of a shipped plug-in, rendered the way a host renders a long
// shot: sequence setup once, every frame in order with "Time dependent preview" off, setdown at
// the end. Resident memory is sampled at a fixed frame interval.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/host/EffectHost.h"
#include "app/host/ShippedPlugins.h"
#include "bench/app/soak/ResidentMemory.h"

namespace velumo::soak {

struct SoakSample {
    long frame;  // frames rendered so far
    long residentKib;
};

struct SoakResult {
    std::vector<SoakSample> samples;  // the first before any frame
    std::size_t liveHandles = 0;      // after the last frame, before setdown: the sequence's
    int lockBalance = 0;
    std::size_t hostFaults = 0;
    int failedFrames = 0;  // renders that returned an error
};

struct SoakSettings {
    PluginKind kind = PluginKind::Theatre;
    long frames = 10000;
    long sampleEvery = 500;
    int width = 160, height = 90;
    std::filesystem::path module;  // a copy of the plug-in to load; empty: the shipped file
};

inline SoakResult runSoak(const SoakSettings &s) {
    HostSettings host;
    host.width = s.width;
    host.height = s.height;
    host.frameCount = s.frames;
    host.keepCheckLogs = false;
    EffectHost effect(loadPluginOrThrow(s.module.empty() ? shippedPluginPath(s.kind) : s.module),
                      host);
    if (effect.globalSetup() != PF_Err_NONE || effect.paramsSetup() != PF_Err_NONE ||
        effect.sequenceSetup() != PF_Err_NONE) {
        throw std::runtime_error("the plug-in refused to set up");
    }
    World input(s.width, s.height, BitDepth::Eight), output(s.width, s.height, BitDepth::Eight);
    input.fill(PF_Pixel{255, 40, 60, 80});

    SoakResult result;
    result.samples.push_back({0, residentKib()});
    for (long frame = 0; frame < s.frames; ++frame) {
        if (effect.render(static_cast<A_long>(frame), output, input) != PF_Err_NONE) {
            ++result.failedFrames;
        }
        if ((frame + 1) % s.sampleEvery == 0) result.samples.push_back({frame + 1, residentKib()});
    }
    result.liveHandles = effect.handles().liveCount();
    result.lockBalance = effect.handles().lockBalance();
    result.hostFaults = effect.handles().faults().size() + effect.callbackFaults().size();
    effect.sequenceSetdown();
    effect.globalSetdown();
    return result;
}

}  // namespace velumo::soak
