// One frei0r filter instance: one sequence of the effect, driven through our host library exactly
// as `velumo render` drives it. Construction sends global, parameter and sequence setup; each
// update sends one render command (two when the cloth has to catch up); destruction sends
// sequence and global setdown.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/cli/LayerSource.h"
#include "app/host/EffectHost.h"
#include "app/host/ShippedPlugins.h"
#include "app/host/World.h"
#include "frei0r/Frei0rParams.h"

namespace velumo::frei0r {

// What every instance of one module shares: the plug-in's file and its frei0r parameters.
struct FilterModule {
    PluginKind kind;
    std::filesystem::path pluginPath;
    std::vector<Frei0rParam> params;
    std::string fileName;  // "velumo_theatre", the name hosts load the filter by
};

// Loads the plug-in, reads its parameter set once and makes the frei0r list; nullopt (with the
// reason on standard error) when the plug-in cannot be loaded or set up.
std::optional<FilterModule> openFilterModule(PluginKind kind, std::filesystem::path pluginPath,
                                             std::string fileName);

class FilterInstance {
  public:
    // Throws std::runtime_error when the plug-in refuses a setup command.
    FilterInstance(const FilterModule &module, int width, int height);
    FilterInstance(const FilterInstance &) = delete;
    FilterInstance &operator=(const FilterInstance &) = delete;
    ~FilterInstance();

    void set(int index, const Frei0rValue &value);
    Frei0rValue get(int index) const;
    // `seconds` is the host's time of the frame; pixels are R, G, B, A bytes, rows packed.
    void update(double seconds, const std::uint32_t *in, std::uint32_t *out);

    // The frame the last update drew (tests).
    long long lastFrame() const { return lastFrame_.value_or(-1); }

  private:
    struct Texture {
        std::string path;
        std::unique_ptr<cli::LayerSource> source;
        std::optional<World> world;
        std::optional<long long> frame;
        bool reported = false;  // the path's trouble has been said once
    };
    std::optional<PF_LayerDef> textureLayer(PF_ParamIndex index);
    void renderFrame(long long frame, bool catchUp);

    const FilterModule &module_;
    mutable std::mutex mutex_;  // a host may call one instance from several threads
    std::unique_ptr<EffectHost> host_;
    World input_, output_;
    std::vector<Frei0rValue> values_;  // as the host set them, in frei0r form
    double fps_ = kDefaultFps;
    PF_ParamIndex previewControl_ = 0;
    std::map<PF_ParamIndex, Texture> textures_;
    long long drawing_ = 0;               // the frame being rendered, for texture sequences
    std::optional<long long> lastFrame_;  // where the sequence's cloth stands
    bool sequenceOpen_ = false;
};

}  // namespace velumo::frei0r
