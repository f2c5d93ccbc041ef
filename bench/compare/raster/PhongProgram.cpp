#include "PhongProgram.h"

#include <stdexcept>
#include <string>

namespace compare {
namespace {

// Vexel3D's camera: a parallel view along +z, a point drawn at the centre pixel plus its x and y
// whatever its depth.
constexpr const char *kVertexShader = R"(#version 330 core
layout(location = 0) in vec3 position;
layout(location = 1) in vec2 texCoordIn;
layout(location = 2) in vec3 normalIn;
uniform vec2 centre;     // the pixel that position (0, 0) falls on
uniform vec2 frameSize;  // width, height in pixels
uniform vec2 clipRange;  // nearest and farthest depth that is drawn
out vec3 surfacePoint;
out vec3 surfaceNormal;
out vec2 texCoord;
void main() {
    surfacePoint = position;
    surfaceNormal = normalize(normalIn);
    texCoord = texCoordIn;
    vec2 screen = centre + position.xy;
    float n = clipRange.x, f = clipRange.y;
    // Screen y grows downward, GL's window y upward.
    gl_Position = vec4(screen.x * 2.0 / frameSize.x - 1.0, 1.0 - screen.y * 2.0 / frameSize.y,
                       (2.0 * position.z - f - n) / (f - n), 1.0);
}
)";

// Vexel3D's Phong mode. The light's z counts toward the viewer, so it arrives negated in
// lightPosition. A front face (clockwise on screen; the renderer sets glFrontFace to match) has
// its normals pointing into the picture and is shaded with them turned round.
constexpr const char *kFragmentShader = R"(#version 330 core
in vec3 surfacePoint;
in vec3 surfaceNormal;
in vec2 texCoord;
uniform sampler2D colourMap;
uniform float mapAmount;  // 0: no colour texture
uniform vec3 ambient;
uniform vec3 diffuse;
uniform vec3 specular;
uniform float exponent;
uniform float specularLevel;
uniform float selfIllumination;
uniform vec3 lightPosition;
uniform vec3 light;  // colour times intensity
out vec4 colour;
void main() {
    vec3 n = normalize(surfaceNormal * (gl_FrontFacing ? -1.0 : 1.0));
    vec3 toLight = normalize(lightPosition - surfacePoint);
    float nl = dot(n, toLight);
    float s = selfIllumination;
    vec3 base = mapAmount > 0.0 ? mix(diffuse, texture(colourMap, texCoord).rgb, mapAmount)
                                : diffuse;
    vec3 c = ambient + base * (vec3(s) + light * ((1.0 - s) * max(nl, 0.0)));
    if (nl > 0.0 && specularLevel > 0.0) {
        vec3 toEye = vec3(0.0, 0.0, -1.0);
        float rv = dot(n * (2.0 * nl) - toLight, toEye);
        if (rv > 0.0) c += specular * light * (specularLevel * pow(rv, exponent));
    }
    colour = vec4(clamp(c, 0.0, 1.0), 1.0);
}
)";

// Throws with the info log when the status query of `object` says it failed.
template <typename Query, typename Log, typename Delete>
void checkStatus(GLuint object, GLenum status, Query query, Log log, Delete remove,
                 const char *what) {
    GLint ok = 0;
    query(object, status, &ok);
    if (ok) return;
    std::string text(4096, '\0');
    log(object, GLsizei(text.size()), nullptr, text.data());
    remove(object);
    throw std::runtime_error(std::string(what) + " failed: " + text);
}

GLuint compile(GLenum stage, const char *source) {
    const GLuint shader = glCreateShader(stage);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    checkStatus(shader, GL_COMPILE_STATUS, glGetShaderiv, glGetShaderInfoLog, glDeleteShader,
                "GLSL compile");
    return shader;
}

}  // namespace

GLuint buildPhongProgram() {
    const GLuint vertex = compile(GL_VERTEX_SHADER, kVertexShader);
    const GLuint fragment = compile(GL_FRAGMENT_SHADER, kFragmentShader);
    const GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    checkStatus(program, GL_LINK_STATUS, glGetProgramiv, glGetProgramInfoLog, glDeleteProgram,
                "GLSL link");
    return program;
}

}  // namespace compare
