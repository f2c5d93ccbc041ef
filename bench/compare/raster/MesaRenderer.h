// The curtain drawn by Mesa's llvmpipe through OSMesa, with a GLSL program that shades as
// Vexel3D does. LP_NUM_THREADS in the environment sets llvmpipe's thread count.
#pragma once

#include <GL/osmesa.h>

#include <memory>
#include <vector>

#include "CurtainMesh.h"
#include "CurtainScene.h"
#include "PhongProgram.h"
#include "SceneRenderer.h"

namespace compare {

class MesaRenderer final : public SceneRenderer {
  public:
    // samples 4 draws into a 4-sample framebuffer object resolved into the frame; 1 draws into
    // the frame directly. Throws std::runtime_error when the context cannot be made.
    MesaRenderer(const CurtainMesh &mesh, const CurtainScene &scene, int width, int height,
                 int samples);
    ~MesaRenderer() override;
    MesaRenderer(const MesaRenderer &) = delete;
    MesaRenderer &operator=(const MesaRenderer &) = delete;

    void draw() override;
    Image picture() const override;

  private:
    struct ContextDeleter {
        void operator()(osmesa_context *context) const { OSMesaDestroyContext(context); }
    };

    const CurtainMesh &mesh_;
    int width_, height_, samples_;
    std::vector<std::uint8_t> frame_;  // the context's colour buffer, top row first
    std::unique_ptr<osmesa_context, ContextDeleter> context_;
    std::vector<std::uint32_t> indices_;
    GLuint program_ = 0, vertexArray_ = 0, vertexBuffer_ = 0, indexBuffer_ = 0, texture_ = 0;
    GLuint multisampleFramebuffer_ = 0, multisampleColour_ = 0, multisampleDepth_ = 0;
};

}  // namespace compare
