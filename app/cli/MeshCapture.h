// The meshes Vexel3D draws, as it receives them: velumo registers itself as the rasteriser's mesh
// observer, so an export holds exactly what the same render drew, after placement and sorting.
#pragma once

#include <mutex>
#include <optional>
#include <vector>

#include "Vexel3D.h"

namespace velumo::cli {

struct CapturedMesh {
    int width = 0, height = 0;     // the frame
    int centreX = 0, centreY = 0;  // the pixel that vertex (0, 0) falls on
    std::vector<MeshVertex> vertices;
    std::vector<MeshTriangle> triangles;
};

class MeshCapture {
  public:
    // Call after a plug-in module is loaded, since that loads Vexel3D. Throws a host error when
    // the loaded Vexel3D has no observer to offer.
    MeshCapture();
    MeshCapture(const MeshCapture &) = delete;
    MeshCapture &operator=(const MeshCapture &) = delete;
    ~MeshCapture();

    // The last mesh drawn since the previous call, if any.
    std::optional<CapturedMesh> take();

  private:
    static void VX_CALL observe(void *context, int32_t width, int32_t height, int32_t centreX,
                                int32_t centreY, int32_t vertexCount, const MeshVertex *vertices,
                                int32_t triangleCount, const MeshTriangle *triangles);

    using SetObserver = void(VX_CALL *)(VxMeshObserver, void *);
    SetObserver setObserver_ = nullptr;
    std::mutex mutex_;
    std::optional<CapturedMesh> last_;
};

}  // namespace velumo::cli
