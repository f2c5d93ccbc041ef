#include "VexelRenderer.h"

#include <algorithm>

namespace compare {

VexelRenderer::VexelRenderer(const CurtainMesh &mesh, const CurtainScene &scene, int width,
                             int height, int samples)
    : mesh_(mesh),
      scene_(scene),
      width_(width),
      height_(height),
      triangles_(mesh.triangles),
      // Not cleared between frames: the library writes every pixel of the target, the
      // background's own where no cloth is. A pattern no frame draws makes a pixel it left out
      // show in the comparison of the pictures.
      target_(std::size_t(width) * std::size_t(height) * 4, std::uint8_t(0xA5)),
      background_(target_.size()) {
    __SetQuality(samples > 1 ? 1 : 0);
    __SetDrawMode(VX_MODE_PHONG);
    __SetDeep(0);
}

void VexelRenderer::draw() {
    // A frame starts from the mesh as built, like every render of the theatre.
    std::copy(mesh_.triangles.begin(), mesh_.triangles.end(), triangles_.begin());
    __SetUseMultyRefract(0);
    __SetDubleSide(1);
    const auto triangleCount = std::int32_t(triangles_.size());
    if (__GetDrawMode() != 0) __Sort(triangleCount, triangles_.data(), mesh_.vertices.data());
    __RasterScene(target_.data(), background_.data(), width_, height_, 4 * width_,
                  std::int32_t(mesh_.vertices.size()), triangleCount, triangles_.data(),
                  mesh_.vertices.data(), width_ / 2, height_ / 2, 1, &scene_.material,
                  scene_.textures, 1, &scene_.light, &scene_.glass);
}

Image VexelRenderer::picture() const {
    Image image(width_, height_);
    std::copy(target_.begin(), target_.end(), image.pixels.begin());
    return image;
}

}  // namespace compare
