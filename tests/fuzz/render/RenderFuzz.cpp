// Renders through `main` with values the bytes choose: the plug-in, the bit depth, the sizes and
// row paddings of the worlds, every parameter inside its valid range (mesh sizes kept small so
// that a run stays fast), up to four texture layers, and a few frames with flattening between
// them. Every render must answer without error, leave every row's padding alone and hand back
// every check-out; every sequence must give back its handles.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>

#include "app/host/EffectHost.h"
#include "app/host/ShippedPlugins.h"

namespace {
using namespace velumo;

// Spends the input bytes on one run of a plug-in: Bytes deals them out as numbers, valueFor turns
// them into control values, and the entry point builds the worlds, sets the controls and renders
// one to four frames. hostFor keeps its hosts from run to run, so a run sets its values afresh and
// takes down its sequence and layer provider at the end. A failed check aborts, which the fuzzer
// records as a crash. Moving or adding a read changes what saved inputs mean.
class Bytes {
  public:
    Bytes(const uint8_t *data, size_t size) : data_(data), size_(size) {}
    // Gives 0 once the input is used up, so a short input still makes a complete run.
    uint8_t u8() { return at_ < size_ ? data_[at_++] : 0; }
    uint32_t u32() { return u8() | u8() << 8 | u8() << 16 | static_cast<uint32_t>(u8()) << 24; }
    // A value in [low, high].
    A_long in(A_long low, A_long high) {
        // An empty or reversed range gives low and uses no bytes.
        if (high <= low) return low;
        // Counted in 64 bits because the full 32-bit range has 2^32 values, which would wrap to 0
        // and make the remainder below a division by zero. For in(1, 3) the span is 3, and a raw 7
        // gives 1 + 7 % 3 = 2.
        const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(high) - low) + 1;
        return static_cast<A_long>(low + static_cast<int64_t>(u32() % span));
    }

  private:
    const uint8_t *data_;
    size_t size_;
    size_t at_ = 0;
};

constexpr A_long kLargestFuzzedMesh = 6;

// Loads and sets up a plug-in on first use and keeps it until the process ends, so later runs skip
// the cost.
EffectHost &hostFor(PluginKind kind) {
    static std::array<std::unique_ptr<EffectHost>, 3> hosts;
    auto &host = hosts[static_cast<size_t>(kind)];
    if (!host) {
        HostSettings settings;
        settings.width = 32;
        settings.height = 24;
        host = std::make_unique<EffectHost>(
            loadPluginOrThrow(std::filesystem::path(RENDER_FUZZ_PLUGINS) / pluginFileName(kind)),
            settings);
        if (host->globalSetup() != PF_Err_NONE || host->paramsSetup() != PF_Err_NONE) std::abort();
    }
    return *host;
}

ParamValue valueFor(const PF_ParamDef &def, Bytes &in) {
    ParamValue v;
    switch (def.param_type) {
        case PF_Param_SLIDER:
            // Caps every whole-number slider at 6. Where valid_min is above the cap, in() returns
            // valid_min, so the value stays valid.
            v.scalar = in.in(def.u.sd.valid_min, std::min(def.u.sd.valid_max, kLargestFuzzedMesh));
            break;
        case PF_Param_FIX_SLIDER:
            v.scalar = in.in(def.u.fd.valid_min, def.u.fd.valid_max);
            break;
        case PF_Param_ANGLE:
            // Angles are 16.16 fixed point, so this is two full turns either way.
            v.scalar = in.in(-720 * 65536, 720 * 65536);
            break;
        case PF_Param_CHECKBOX:
            v.scalar = in.u8() & 1;
            break;
        case PF_Param_POPUP:
            v.scalar = in.in(1, def.u.pd.num_choices);
            break;
        case PF_Param_COLOR:
            v.color = {in.u8(), in.u8(), in.u8(), in.u8()};
            break;
        case PF_Param_POINT:
            v.x = in.in(-200 * 65536, 200 * 65536);
            v.y = in.in(-200 * 65536, 200 * 65536);
            break;
        default:
            break;
    }
    return v;
}

void check(bool condition) {
    if (!condition) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Bytes in(data, size);
    const PluginKind kind = kAllPluginKinds[in.u8() % 3];
    const BitDepth depth = in.u8() & 1 ? BitDepth::Sixteen : BitDepth::Eight;
    const int width = 1 + in.u8() % 40, height = 1 + in.u8() % 30;
    World output(width, height, depth, in.u8() % 6), input(width, height, depth, in.u8() % 6);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (depth == BitDepth::Eight) {
                input.pixel8(x, y) = {in.u8(), 200, static_cast<A_u_char>(x), 40};
            } else {
                input.pixel16(x, y) = {32768, static_cast<A_u_short>(100 * y), 7, 20000};
            }

    EffectHost &host = hostFor(kind);
    const auto &defs = host.definitions();
    std::array<std::optional<World>, 4> layers;
    std::vector<PF_ParamIndex> layerIndices;
    for (size_t i = 1; i < defs.size(); ++i) {
        if (defs[i].param_type == PF_Param_LAYER) {
            const size_t slot = layerIndices.size();
            layerIndices.push_back(static_cast<PF_ParamIndex>(i));
            // Past the fourth layer control the test stops at `slot` and takes no byte; such
            // layers stay empty.
            if (slot < layers.size() && in.u8() % 2) {
                layers[slot].emplace(1 + in.u8() % 8, 1 + in.u8() % 8, depth, in.u8() % 3);
            }
            continue;
        }
        host.setValue(static_cast<PF_ParamIndex>(i), valueFor(defs[i], in));
    }
    // The lambda refers to local variables of this run while the host outlives it, so the provider
    // must be reset before returning.
    host.setLayerProvider([&](PF_ParamIndex index, double) -> std::optional<PF_LayerDef> {
        for (size_t slot = 0; slot < layerIndices.size() && slot < layers.size(); ++slot)
            if (layerIndices[slot] == index && layers[slot]) return layers[slot]->layer();
        return std::nullopt;
    });

    check(host.sequenceSetup() == PF_Err_NONE);
    const int frames = 1 + in.u8() % 4;
    for (int f = 0; f < frames; ++f) {
        // Gives -3 to 8 in any order, so negative times, repeats and jumps back occur.
        const A_long frame = static_cast<A_long>(in.u8() % 12) - 3;
        if (in.u8() % 5 == 0) {
            // Flattening is followed by a resetup before the next render, which needs the sequence
            // data in its working form.
            check(host.sequenceFlatten() == PF_Err_NONE);
            check(host.sequenceResetup() == PF_Err_NONE);
        }
        check(host.render(frame, output, input) == PF_Err_NONE);
        check(output.paddingIntact() && input.paddingIntact());
        check(host.outstandingCheckouts() == 0);
    }
    check(host.sequenceSetdown() == PF_Err_NONE);
    // Checked after setdown, since the sequence may hold handles until then.
    check(host.handles().liveCount() == 0 && host.handles().lockBalance() == 0);
    host.setLayerProvider(nullptr);
    host.clearCheckLogs();
    return 0;
}
