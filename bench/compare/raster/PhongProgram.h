// The GLSL program that shades the curtain the way Vexel3D's Phong mode does.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

namespace compare {

// Vertex attributes: 0 position (output pixels from the centre), 1 texture coordinates,
// 2 normal. Throws std::runtime_error with the compiler's log on failure.
GLuint buildPhongProgram();

}  // namespace compare
