#include "MesaRenderer.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace compare {

MesaRenderer::MesaRenderer(const CurtainMesh &mesh, const CurtainScene &scene, int width,
                           int height, int samples)
    : mesh_(mesh),
      width_(width),
      height_(height),
      samples_(samples),
      frame_(std::size_t(width) * std::size_t(height) * 4) {
    const int attributes[] = {OSMESA_FORMAT,
                              OSMESA_RGBA,
                              OSMESA_DEPTH_BITS,
                              samples > 1 ? 0 : 24,
                              OSMESA_PROFILE,
                              OSMESA_CORE_PROFILE,
                              OSMESA_CONTEXT_MAJOR_VERSION,
                              3,
                              OSMESA_CONTEXT_MINOR_VERSION,
                              3,
                              0};
    context_.reset(OSMesaCreateContextAttribs(attributes, nullptr));
    if (!context_) throw std::runtime_error("OSMesa could not make a GL 3.3 core context");
    if (!OSMesaMakeCurrent(context_.get(), frame_.data(), GL_UNSIGNED_BYTE, width, height))
        throw std::runtime_error("OSMesa could not bind the frame");
    // Rows top first, as the plug-ins' packed images are.
    OSMesaPixelStore(OSMESA_Y_UP, 0);

    program_ = buildPhongProgram();
    glUseProgram(program_);
    const auto uniform = [this](const char *name) { return glGetUniformLocation(program_, name); };
    // Vexel3D's camera for this frame; the depth range reaches far beyond the curtain's.
    glUniform2f(uniform("centre"), float(width / 2), float(height / 2));
    glUniform2f(uniform("frameSize"), float(width), float(height));
    glUniform2f(uniform("clipRange"), -16 * float(width), 16 * float(width));
    // The material and light as the library reads them.
    const SceneMaterial &m = scene.material;
    glUniform3fv(uniform("ambient"), 1, m.ambient);
    glUniform3fv(uniform("diffuse"), 1, m.diffuse);
    glUniform3fv(uniform("specular"), 1, m.specular);
    glUniform1f(uniform("exponent"), std::clamp(m.shininess * 10, 0.0f, 1000.0f));
    glUniform1f(uniform("specularLevel"), std::clamp(m.shineStrength / 10, 0.0f, 100.0f));
    glUniform1f(uniform("selfIllumination"), std::clamp(m.selfIllumination, 0.0f, 1.0f));
    const bool textured = scene.textures[VX_TEX_COLOR].present && m.maps[VX_MAP_TEXTURE].name[0];
    glUniform1f(uniform("mapAmount"), textured ? m.maps[VX_MAP_TEXTURE].amount : 0.0f);
    const SceneLight &light = scene.light;
    glUniform3f(uniform("lightPosition"), light.position[0], light.position[1], -light.position[2]);
    glUniform3f(uniform("light"), light.color[0] * light.intensity,
                light.color[1] * light.intensity, light.color[2] * light.intensity);
    glUniform1i(uniform("colourMap"), 0);

    // The texture is uploaded once and stays resident, with its mip levels made once, where
    // Vexel3D takes it (and builds its pyramid) afresh every frame as the plug-ins hand it over:
    // the comparison leaves that advantage to llvmpipe. Its first row is the top one, where v = 0
    // samples. Filtering follows the library's: the nearest texel in normal quality, trilinear
    // over a box-filtered pyramid with four samples.
    if (textured) {
        const SceneTexture &colour = scene.textures[VX_TEX_COLOR];
        glGenTextures(1, &texture_);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, texture_);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, colour.width, colour.height, 0, GL_BGRA,
                     GL_UNSIGNED_BYTE, colour.pixels);
        const bool filtered = samples > 1;
        if (filtered) glGenerateMipmap(GL_TEXTURE_2D);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                        filtered ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filtered ? GL_LINEAR : GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    }

    // The vertex records go to GL as they are: position at 0, u and v at 16, normal at 28.
    glGenVertexArrays(1, &vertexArray_);
    glBindVertexArray(vertexArray_);
    glGenBuffers(1, &vertexBuffer_);
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(mesh.vertices.size() * sizeof(MeshVertex)), nullptr,
                 GL_STREAM_DRAW);
    constexpr auto stride = GLsizei(sizeof(MeshVertex));
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void *>(offsetof(MeshVertex, x)));
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void *>(offsetof(MeshVertex, u)));
    glVertexAttribPointer(2, 3, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void *>(offsetof(MeshVertex, nx)));
    for (GLuint a = 0; a < 3; ++a) glEnableVertexAttribArray(a);
    glGenBuffers(1, &indexBuffer_);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_);
    indices_.resize(mesh.triangles.size() * 3);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices_.size() * sizeof(std::uint32_t)),
                 nullptr, GL_STREAM_DRAW);

    if (samples > 1) {
        glGenFramebuffers(1, &multisampleFramebuffer_);
        glBindFramebuffer(GL_FRAMEBUFFER, multisampleFramebuffer_);
        glGenRenderbuffers(1, &multisampleColour_);
        glBindRenderbuffer(GL_RENDERBUFFER, multisampleColour_);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, width, height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                  multisampleColour_);
        glGenRenderbuffers(1, &multisampleDepth_);
        glBindRenderbuffer(GL_RENDERBUFFER, multisampleDepth_);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH_COMPONENT24, width,
                                         height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                                  multisampleDepth_);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
            throw std::runtime_error("llvmpipe refused a 4-sample framebuffer");
    }
    glViewport(0, 0, width, height);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDisable(GL_CULL_FACE);  // the cloth is drawn from both sides
    // The library's front faces wind clockwise as the picture is seen; so they do in GL's window.
    glFrontFace(GL_CW);
    glClearColor(0, 0, 0, 0);
}

MesaRenderer::~MesaRenderer() {
    glDeleteFramebuffers(1, &multisampleFramebuffer_);
    glDeleteRenderbuffers(1, &multisampleColour_);
    glDeleteRenderbuffers(1, &multisampleDepth_);
    glDeleteBuffers(1, &indexBuffer_);
    glDeleteBuffers(1, &vertexBuffer_);
    glDeleteVertexArrays(1, &vertexArray_);
    glDeleteTextures(1, &texture_);
    glDeleteProgram(program_);
}

void MesaRenderer::draw() {
    // The mesh is new every frame, so both arrays travel to GL every frame; the texture stays.
    glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(mesh_.vertices.size() * sizeof(MeshVertex)),
                    mesh_.vertices.data());
    for (std::size_t t = 0; t < mesh_.triangles.size(); ++t) {
        const MeshTriangle &triangle = mesh_.triangles[t];
        indices_[3 * t] = std::uint32_t(triangle.a);
        indices_[3 * t + 1] = std::uint32_t(triangle.b);
        indices_[3 * t + 2] = std::uint32_t(triangle.c);
    }
    glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, GLsizeiptr(indices_.size() * sizeof(std::uint32_t)),
                    indices_.data());
    glBindFramebuffer(GL_FRAMEBUFFER, samples_ > 1 ? multisampleFramebuffer_ : 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDrawElements(GL_TRIANGLES, GLsizei(indices_.size()), GL_UNSIGNED_INT, nullptr);
    if (samples_ > 1) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, multisampleFramebuffer_);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glBlitFramebuffer(0, 0, width_, height_, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT,
                          GL_NEAREST);
    }
    // Finishing puts the frame into frame_: the pixels are then where a plug-in needs them.
    glFinish();
}

Image MesaRenderer::picture() const {
    Image image(width_, height_);
    std::memcpy(image.pixels.data(), frame_.data(), frame_.size());
    return image;
}

}  // namespace compare
