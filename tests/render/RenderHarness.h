// One effect of a shipped plug-in under the host library, rendering small frames through `main`,
// with what Vexel3D received for each frame read back from its scene dump.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Vexel3DSceneDump.h"
#include "app/host/EffectHost.h"
#include "app/host/ShippedPlugins.h"
#include "host/SequenceState.h"
#include "variants/ParamSets.h"

#if defined(_WIN32)
#include <process.h>
#else
#include <unistd.h>
#endif

namespace velumo {
inline void PrintTo(PluginKind kind, std::ostream *os) {
    *os << pluginKindName(kind);
}
}  // namespace velumo

namespace velumo::test {

inline void setEnvironment(const char *name, const std::string &value) {
#if defined(_WIN32)
    _putenv_s(name, value.c_str());
#else
    setenv(name, value.c_str(), 1);
#endif
}

// A name unique to this process, for files that tests running side by side must not share.
inline std::filesystem::path processTempPath(const std::string &stem) {
#if defined(_WIN32)
    const int pid = _getpid();
#else
    const int pid = getpid();
#endif
    return std::filesystem::temp_directory_path() / (stem + "-" + std::to_string(pid));
}

inline const ParamIndices &indicesOf(PluginKind kind) {
    return kind == PluginKind::Drape ? kDrapeIndices : kTheatreIndices;
}

// A picture with something in every pixel, so that copies and coverage show.
inline void fillPattern(World &world) {
    for (int y = 0; y < world.height(); ++y) {
        for (int x = 0; x < world.width(); ++x) {
            if (world.depth() == BitDepth::Eight) {
                world.pixel8(x, y) =
                    PF_Pixel{255, static_cast<A_u_char>(4 * x), static_cast<A_u_char>(6 * y), 77};
            } else {
                world.pixel16(x, y) = PF_Pixel16{32768, static_cast<A_u_short>(500 * x),
                                                 static_cast<A_u_short>(700 * y), 9000};
            }
        }
    }
}

class RenderHarness {
  public:
    static constexpr int kColumns = 6, kRows = 5;

    // `module`: a copy of the plug-in to load instead of the shipped file.
    explicit RenderHarness(PluginKind kind, int width = 40, int height = 30,
                           BitDepth depth = BitDepth::Eight, std::filesystem::path module = {})
        : kind(kind),
          ix(indicesOf(kind)),
          input(width, height, depth),
          output(width, height, depth, 5),
          dumpPath(processTempPath("velumo-scene") += ".bin") {
        HostSettings settings;
        settings.width = width;
        settings.height = height;
        if (module.empty()) module = shippedPluginPath(kind);
        host = std::make_unique<EffectHost>(loadPluginOrThrow(module), settings);
        setEnvironment("VEXEL3D_SCENE_DUMP", dumpPath.string());
        EXPECT_EQ(host->globalSetup(), PF_Err_NONE);
        EXPECT_EQ(host->paramsSetup(), PF_Err_NONE);
        EXPECT_EQ(host->sequenceSetup(), PF_Err_NONE);
        set(ix.meshSizeX, kColumns);
        set(ix.meshSizeY, kRows);
        fillPattern(input);
    }
    ~RenderHarness() {
        if (host->sequenceHandle() != nullptr) host->sequenceSetdown();
        // As a host does before it unloads the module.
        host->globalSetdown();
        std::error_code ignored;
        std::filesystem::remove(dumpPath, ignored);
    }

    void set(int index, A_long scalar) {
        ParamValue v;
        v.scalar = scalar;
        host->setValue(index, v);
    }
    void setFixed(int index, double value) { set(index, fixed(value)); }

    // Renders through the host and returns what the rasteriser received; none when it was not
    // called.
    std::vector<SceneDump> renderDumps(A_long frame, PF_Err expected = PF_Err_NONE) {
        PF_Err result = PF_Err_NONE;
        std::vector<SceneDump> dumps = renderDumpsAnswering(frame, result);
        EXPECT_EQ(result, expected);
        return dumps;
    }
    // The same, with the render's answer handed back instead of checked.
    std::vector<SceneDump> renderDumpsAnswering(A_long frame, PF_Err &result) {
        std::error_code ignored;
        std::filesystem::remove(dumpPath, ignored);
        result = host->render(frame, output, input);
        return readSceneDumps(dumpPath);
    }
    SceneDump render(A_long frame) {
        std::vector<SceneDump> dumps = renderDumps(frame);
        if (dumps.size() != 1) {
            ADD_FAILURE() << "expected one scene for frame " << frame << ", got " << dumps.size();
            return {};
        }
        return std::move(dumps[0]);
    }

    // A render with in_data and params[] changed by the test before they reach `main`.
    template <typename Change>
    std::vector<SceneDump> renderChanged(A_long frame, Change change) {
        std::error_code ignored;
        std::filesystem::remove(dumpPath, ignored);
        PF_InData in = host->makeInData(frame);
        PF_OutData out = host->makeOutData();
        ParamList params = host->paramsAt(frame, &input.layer());
        change(in, params);
        PF_LayerDef outputCopy = output.layer();
        EXPECT_EQ(host->invoke(PF_Cmd_RENDER, in, out, params.data(), &outputCopy, nullptr),
                  PF_Err_NONE);
        return readSceneDumps(dumpPath);
    }

    const SequenceRecord &record() const {
        return *static_cast<const SequenceRecord *>(*host->sequenceHandle());
    }

    PluginKind kind;
    const ParamIndices &ix;
    std::unique_ptr<EffectHost> host;
    World input, output;
    std::filesystem::path dumpPath;
};

// The cloth a frame shows, bit for bit: positions and normals of the placed mesh.
inline bool sameCloth(const SceneDump &a, const SceneDump &b) {
    return !a.vertices.empty() && a.vertices.size() == b.vertices.size() &&
           std::memcmp(a.vertices.data(), b.vertices.data(),
                       a.vertices.size() * sizeof(MeshVertex)) == 0;
}

}  // namespace velumo::test
