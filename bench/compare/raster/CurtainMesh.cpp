// Until the simulation can be run here, the curtain is a gently waved pair of sheets in the placed
// layout: same node and triangle order, texture coordinates and scaling as the mesh builder's.
#include "CurtainMesh.h"

#include <cmath>
#include <numbers>

namespace compare {
namespace {

constexpr int kColumns = 40, kRows = 40;
constexpr float kExtent = 5.0f;

// Depth offset of the ripple in simulation units and its slope along x.
float ripple(float x, float row) {
    const float k = 2 * std::numbers::pi_v<float> * 7 / kExtent;
    return 0.06f * (0.4f + 0.6f * row) * std::sin(k * x);
}
float rippleSlope(float x, float row) {
    const float k = 2 * std::numbers::pi_v<float> * 7 / kExtent;
    return 0.06f * (0.4f + 0.6f * row) * k * std::cos(k * x);
}

}  // namespace

CurtainMesh buildCurtainMesh(int width, int height) {
    CurtainMesh mesh;
    const float scaleX = float(width) / 5, scaleY = float(height) / 5;
    const int sheetNodes = kColumns * kRows;
    mesh.vertices.resize(2 * std::size_t(sheetNodes));
    for (int sheet = 0; sheet < 2; ++sheet) {
        for (int i = 0; i < kRows; ++i) {
            for (int j = 0; j < kColumns; ++j) {
                const float across = float(j) * kExtent * 0.5f / float(kColumns - 1);
                const float x = sheet == 0 ? -kExtent / 2 + across : across;
                const float y = kExtent / 2 - float(i) * kExtent / float(kRows - 1);
                const float row = float(i) / float(kRows - 1);
                const float z = (sheet == 0 ? 1.0f : 1.5f) + ripple(x, row);
                MeshVertex &v = mesh.vertices[std::size_t(sheet * sheetNodes + i * kColumns + j)];
                v.x = x * scaleX;
                v.y = y * scaleY;
                v.z = z * scaleX;
                v.textured = 1;
                v.u = float(j) * 0.5f / float(kColumns) + (sheet == 0 ? 0.01f : 0.5f);
                v.v = float(0.99 - double(i) / kRows);
                // x and z share one scale, so the slope is the same in pixels; the normal faces
                // +z like the placed sheet's.
                const float slope = rippleSlope(x, row);
                const float length = std::sqrt(slope * slope + 1);
                v.normalCount = 1;
                v.nx = -slope / length;
                v.ny = 0;
                v.nz = 1 / length;
            }
        }
        for (int i = 0; i + 1 < kRows; ++i) {
            for (int j = 0; j + 1 < kColumns; ++j) {
                const int n = sheet * sheetNodes + i * kColumns + j;
                mesh.triangles.push_back({n, n + kColumns, n + 1, 0, 0});
                mesh.triangles.push_back({n + 1, n + kColumns, n + 1 + kColumns, 0, 0});
            }
        }
    }
    return mesh;
}

}  // namespace compare
