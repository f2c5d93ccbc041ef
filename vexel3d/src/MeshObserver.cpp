#include "MeshObserver.h"

#include <mutex>

namespace {

struct Observer {
    VxMeshObserver function;
    void *context;
};
// Set by the host's thread, read by whichever thread draws; a frame's lock costs nothing to see.
std::mutex observerLock;
Observer observer{nullptr, nullptr};

}  // namespace

namespace vexel3d {

void reportMesh(int32_t width, int32_t height, int32_t centreX, int32_t centreY,
                int32_t vertexCount, const MeshVertex *vertices, int32_t triangleCount,
                const MeshTriangle *triangles) {
    Observer current;
    {
        std::lock_guard lock(observerLock);
        current = observer;
    }
    if (current.function)
        current.function(current.context, width, height, centreX, centreY, vertexCount, vertices,
                         triangleCount, triangles);
}

}  // namespace vexel3d

extern "C" void VX_CALL __SetMeshObserver(VxMeshObserver function, void *context) {
    std::lock_guard lock(observerLock);
    observer = Observer{function, context};
}
