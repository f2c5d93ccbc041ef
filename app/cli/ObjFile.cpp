#include "app/cli/ObjFile.h"

#include <algorithm>
#include <charconv>

namespace velumo::cli {

namespace {

// Shortest text that reads back to the same float, so the file holds the mesh bit for bit.
void appendFloat(std::string &out, float value) {
    char buffer[32];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    out += ' ';
    out.append(buffer, ec == std::errc() ? end : buffer);
}

}  // namespace

std::string objText(const CapturedMesh &mesh, const std::string &title) {
    const bool textured = std::any_of(mesh.vertices.begin(), mesh.vertices.end(),
                                      [](const MeshVertex &v) { return v.textured != 0; });
    std::string out = "# " + title + "\n# frame " + std::to_string(mesh.width) + "x" +
                      std::to_string(mesh.height) + ", vertex (0, 0) at pixel (" +
                      std::to_string(mesh.centreX) + ", " + std::to_string(mesh.centreY) +
                      "); x right and y down in pixels, z away from the viewer\n";
    out.reserve(out.size() + mesh.vertices.size() * 100 + mesh.triangles.size() * 40);
    for (const MeshVertex &v : mesh.vertices) {
        out += 'v';
        appendFloat(out, v.x);
        appendFloat(out, v.y);
        appendFloat(out, v.z);
        out += '\n';
    }
    if (textured)
        for (const MeshVertex &v : mesh.vertices) {
            out += "vt";
            appendFloat(out, v.u);
            appendFloat(out, v.v);
            out += '\n';
        }
    for (const MeshVertex &v : mesh.vertices) {
        out += "vn";
        appendFloat(out, v.nx);
        appendFloat(out, v.ny);
        appendFloat(out, v.nz);
        out += '\n';
    }
    for (const MeshTriangle &t : mesh.triangles) {
        out += 'f';
        for (int32_t index : {t.a, t.b, t.c}) {
            const std::string n = std::to_string(index + 1);
            out += ' ' + n + (textured ? "/" + n + "/" : "//") + n;
        }
        out += '\n';
    }
    return out;
}

}  // namespace velumo::cli
