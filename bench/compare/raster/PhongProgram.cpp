#include "PhongProgram.h"

#include <stdexcept>
#include <string>

namespace compare {
namespace {

constexpr const char *kVertexShader = R"(#version 330 core
layout(location = 0) in vec3 position;
layout(location = 1) in vec2 texCoordIn;
layout(location = 2) in vec3 normalIn;
uniform vec2 centre;     // the pixel that position (0, 0) falls on
uniform vec2 frameSize;  // width, height in pixels
uniform vec2 depthRange; // nearest and farthest z of the scene
out vec3 surfacePoint;
out vec3 surfaceNormal;
out vec2 texCoord;
void main() {
    surfacePoint = position;
    surfaceNormal = normalIn;
    texCoord = texCoordIn;
    vec2 pixel = position.xy + centre;
    // Orthographic: x to the right, y downward in the frame, larger z farther away.
    float depth = (position.z - depthRange.x) / (depthRange.y - depthRange.x);
    gl_Position = vec4(pixel.x * 2.0 / frameSize.x - 1.0, 1.0 - pixel.y * 2.0 / frameSize.y,
                       depth * 2.0 - 1.0, 1.0);
}
)";

constexpr const char *kFragmentShader = R"(#version 330 core
in vec3 surfacePoint;
in vec3 surfaceNormal;
in vec2 texCoord;
uniform sampler2D colourMap;
uniform float mapAmount;
uniform vec3 diffuse;
uniform vec3 specular;
uniform float shininess;
uniform float shineStrength;
uniform float selfIllumination;
uniform vec3 lightPosition;
uniform vec3 lightColour;
out vec4 colour;
void main() {
    vec3 n = normalize(surfaceNormal);
    vec3 toViewer = vec3(0.0, 0.0, -1.0);
    // Two-sided: the side facing the viewer is lit.
    if (dot(n, toViewer) < 0.0) n = -n;
    vec3 toLight = normalize(lightPosition - surfacePoint);
    float lambert = max(dot(n, toLight), 0.0);
    vec3 base = mix(diffuse, texture(colourMap, texCoord).rgb, mapAmount);
    vec3 lit = base * (selfIllumination + (1.0 - selfIllumination) * lambert * lightColour);
    vec3 mirrored = reflect(-toLight, n);
    float highlight = pow(max(dot(mirrored, toViewer), 0.0), max(shininess * 10.0, 1.0));
    lit += specular * lightColour * shineStrength * highlight;
    colour = vec4(clamp(lit, 0.0, 1.0), 1.0);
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
