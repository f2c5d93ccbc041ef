// The curtain drawn by Vexel3D, called as the render driver calls it.
#pragma once

#include <vector>

#include "CurtainMesh.h"
#include "CurtainScene.h"
#include "SceneRenderer.h"

namespace compare {

class VexelRenderer final : public SceneRenderer {
  public:
    // samples 4 selects the library's high quality (antialiased) mode, 1 its normal one.
    VexelRenderer(const CurtainMesh &mesh, const CurtainScene &scene, int width, int height,
                  int samples);
    void draw() override;
    Image picture() const override;

  private:
    const CurtainMesh &mesh_;
    const CurtainScene &scene_;
    int width_, height_;
    std::vector<MeshTriangle> triangles_;  // sorted in place on every frame, as the driver's are
    std::vector<std::uint8_t> target_, background_;
};

}  // namespace compare
