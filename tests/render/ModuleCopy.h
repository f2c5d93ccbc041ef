// A private copy of a plug-in module with its page allocator's test settings, for tests that
// need the allocator's count to start afresh at a load of their own.
#pragma once

#include <algorithm>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/render/RenderHarness.h"

namespace velumo::test {

// A private copy of a plug-in (with Vexel3D beside it): a module image of its own, whose page
// allocator reads its test settings afresh at its first allocation.
class ModuleCopy {
  public:
    ModuleCopy(PluginKind kind, const std::string &tag) {
        folder_ = processTempPath("velumo-module-" + tag);
        std::filesystem::create_directories(folder_);
#if defined(_WIN32)
        const char *vexel = "Vexel3D.dll";
#else
        const char *vexel = "libVexel3D.so";
#endif
        const auto options = std::filesystem::copy_options::overwrite_existing;
        std::filesystem::copy_file(programFolder() / vexel, folder_ / vexel, options);
        path_ = folder_ / pluginFileName(kind);
        std::filesystem::copy_file(shippedPluginPath(kind), path_, options);
        log_ = folder_ / "pages.log";
        std::filesystem::remove(log_);
    }
    ~ModuleCopy() {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    const std::filesystem::path &path() const {
        return path_;
    }

    // The live page allocations after the module's last allocator call, and how many calls were
    // logged.
    long live() const {
        return lastLine().second;
    }
    long allocations() const {
        return lastLine().first;
    }
    std::vector<std::pair<long, long>> lines() const {
        std::vector<std::pair<long, long>> out;
        std::ifstream in(log_);
        long a = 0, l = 0;
        while (in >> a >> l) out.emplace_back(a, l);
        return out;
    }
    // Settings for the copy's first allocation; cleared again by clearSettings.
    void arm(long failAt) const {
        setEnvironment("VELUMO_FAIL_PAGE_ALLOC", std::to_string(failAt));
        setEnvironment("VELUMO_PAGE_ALLOC_LOG", log_.string());
    }
    static void clearSettings() {
        setEnvironment("VELUMO_FAIL_PAGE_ALLOC", "0");
        setEnvironment("VELUMO_PAGE_ALLOC_LOG", "");
    }

  private:
    std::pair<long, long> lastLine() const {
        const auto all = lines();
        return all.empty() ? std::pair<long, long>{0, 0} : all.back();
    }
    std::filesystem::path folder_, path_, log_;
};

// Every control that takes a layer gets one, so that a frame makes all its allocations.
inline void giveEveryTextureLayer(RenderHarness &h, World &layer) {
    fillPattern(layer);
    const ParamIndices &ix = h.ix;
    const std::vector<int> indices = {ix.texture, ix.textureBump, ix.textureOpacity,
                                      ix.textureReflection};
    h.host->setLayerProvider([&layer, indices](PF_ParamIndex index, double) {
        return std::find(indices.begin(), indices.end(), index) != indices.end()
                   ? std::optional<PF_LayerDef>(layer.layer())
                   : std::nullopt;
    });
}

}  // namespace velumo::test
