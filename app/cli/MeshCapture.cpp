/*
 * Collects the meshes that the loaded Vexel3D reports while frames render. The constructor
 * registers a callback with this object as its context, the callback stores a copy of each mesh,
 * and take() hands over the latest one.
 */
#include "app/cli/MeshCapture.h"

#include <utility>

#include "app/cli/CliError.h"
#include "app/cli/LoadedRasteriser.h"

namespace velumo::cli {

MeshCapture::MeshCapture() {
    setObserver_ = reinterpret_cast<SetObserver>(loadedRasteriserSymbol("__SetMeshObserver"));
    if (!setObserver_)
        throw CliError(ExitStatus::Host,
                       "the loaded Vexel3D cannot report its meshes, so nothing can be exported");
    setObserver_(&MeshCapture::observe, this);
}

MeshCapture::~MeshCapture() {
    // The rasteriser holds a raw pointer to this object, so it is withdrawn before the members go.
    setObserver_(nullptr, nullptr);
}

std::optional<CapturedMesh> MeshCapture::take() {
    std::lock_guard lock(mutex_);
    // Leaves nothing behind: a second call without a new mesh in between returns nullopt.
    return std::exchange(last_, std::nullopt);
}

void VX_CALL MeshCapture::observe(void *context, int32_t width, int32_t height, int32_t centreX,
                                  int32_t centreY, int32_t vertexCount, const MeshVertex *vertices,
                                  int32_t triangleCount, const MeshTriangle *triangles) {
    auto *self = static_cast<MeshCapture *>(context);
    CapturedMesh mesh;
    mesh.width = width;
    mesh.height = height;
    mesh.centreX = centreX;
    mesh.centreY = centreY;
    if (vertices && vertexCount > 0) mesh.vertices.assign(vertices, vertices + vertexCount);
    if (triangles && triangleCount > 0) mesh.triangles.assign(triangles, triangles + triangleCount);
    // The arrays are copied before locking, so take() waits only for the move. An untaken mesh is
    // replaced.
    std::lock_guard lock(self->mutex_);
    self->last_ = std::move(mesh);
}

}  // namespace velumo::cli
