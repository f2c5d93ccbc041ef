// The theatre's frames rendered in order with "Time dependent preview" off: frame 0 restarts the
// placed cloth, every later frame runs four more steps, all with the default parameter values.
#include "CurtainMesh.h"

#include <cmath>

#include "cloth/Cloth.h"
#include "platform/PageAlloc.h"

namespace compare {
namespace {

constexpr int kMeshSize = 40;
constexpr double kPi = 3.141592;

// A fixed-point parameter value as the host delivers it, converted as the driver converts it.
float fixed(double shown, double divisor = 1) {
    return float(std::lround(shown * 65536) / 65536.0 / divisor);
}

void setDefaultTheatre(ClothState &cloth, int width, int height) {
    setGridCounts(cloth, kMeshSize, kMeshSize, true);
    cloth.motionEnabled = 1;
    cloth.tieFrequency = 1;                 // "Blind frequency" Rare
    cloth.motionSpeed = fixed(2.5, 1000);   // "Motion speed "
    cloth.foldingSpeed = fixed(2.5, 1000);  // "Folding speed"
    cloth.freeWeight = fixed(10);
    cloth.gravity = float(0x9CCCD / 65536.0);  // 9.8 as the slider stores it
    cloth.windForce = fixed(0);
    cloth.accelerator = fixed(100, 100);
    const double a = (fixed(90) - 90) * kPi / 180;    // "Wind direction XY"
    const double b = (0x199A / 65536.0) * kPi / 180;  // "Wind direction XZ" 0.1
    cloth.wind[0] = float(10 * std::cos(a));
    cloth.wind[1] = float(10 * std::sin(a));
    cloth.wind[2] = float(10 * std::sin(b));
    cloth.collisionMode = 1;  // "Check self intersection" off
    cloth.renderScaleX = fixed(100) * float(width / 500.0);
    cloth.renderScaleY = fixed(100) * float(height / 500.0);
}

void fixBothSheets(const ClothState &cloth, ClothNode *buffer) {
    applyFixation(cloth, FixationTopTied, buffer);
    applyFixation(cloth, FixationTopTied, buffer + cloth.sheetNodeCount);
}

}  // namespace

CurtainMesh buildCurtainMesh(int width, int height, int frame) {
    // The repulsion is off, so the cloth needs no scratch.
    ClothState cloth = newClothState();
    setDefaultTheatre(cloth, width, height);
    const auto nodes = std::size_t(cloth.nodeCount);
    std::vector<ClothNode> forces(nodes), normals(nodes), initial(nodes), a(nodes), b(nodes);
    std::vector<ClothLink> links(std::size_t(cloth.linkCount));
    cloth.forces = forces.data();
    cloth.normals = normals.data();
    cloth.initialPositions = initial.data();
    cloth.positionsA = a.data();
    cloth.positionsB = b.data();
    cloth.links = links.data();

    placeTwoSheets(cloth, FixationTopTied);
    initial = a;
    for (int f = 0; f <= frame; ++f) {
        if (f == 0) {
            fixBothSheets(cloth, cloth.initialPositions);
            a = initial;
            b = initial;
            cloth.current = cloth.positionsA;
            cloth.previous = cloth.positionsB;
            updateAllNormals(cloth);
        } else {
            fixBothSheets(cloth, cloth.positionsA);
            fixBothSheets(cloth, cloth.positionsB);
            runSteps(cloth, 4);
        }
    }

    int32_t vertexCount = 0, triangleCount = 0;
    MeshTriangle *triangles = nullptr;
    MeshVertex *vertices = nullptr;
    buildRenderMesh(cloth, &vertexCount, &triangleCount, &triangles, &vertices, 1);
    CurtainMesh mesh;
    if (vertices && triangles) {
        mesh.vertices.assign(vertices, vertices + vertexCount);
        mesh.triangles.assign(triangles, triangles + triangleCount);
    }
    pageRelease(triangles);
    pageRelease(vertices);
    return mesh;
}

}  // namespace compare
