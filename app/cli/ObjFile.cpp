#include "app/cli/ObjFile.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace velumo::cli {

namespace {

// Shortest text that reads back to the same float, so the file holds the mesh bit for bit.
void appendFloat(std::string &out, float value) {
    value += 0.0f;  // -0 as 0
    char buffer[32];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    out += ' ';
    out.append(buffer, ec == std::errc() ? end : buffer);
}

}  // namespace

std::string objText(const CapturedMesh &mesh, const std::string &title,
                    const std::vector<std::string> &sheetNames, double scale) {
    const double unit = mesh.height > 0 ? scale / mesh.height : scale;
    // Vertex (0, 0) is drawn at pixel (centreX, centreY), which is half a pixel off the frame's
    // centre in a frame of odd size.
    const double shiftX = mesh.centreX - mesh.width / 2.0, shiftY = mesh.centreY - mesh.height / 2.0;
    char units[64];
    std::snprintf(units, sizeof units, "%g", scale);
    std::string out = "# " + title + "\n# the frame, " + std::to_string(mesh.width) + "x" +
                      std::to_string(mesh.height) + " pixels, is " + units +
                      " high and centred at the origin; x right, y up, z towards the viewer\n";
    out.reserve(out.size() + mesh.vertices.size() * 100 + mesh.triangles.size() * 40);

    const size_t sheets = sheetNames.empty() ? 1 : sheetNames.size();
    const size_t perSheet = mesh.vertices.size() / sheets;
    auto sheetOf = [&](int32_t vertex) {
        return perSheet ? std::min(size_t(vertex) / perSheet, sheets - 1) : 0;
    };
    for (size_t sheet = 0; sheet < sheets; ++sheet) {
        out += "o " + (sheetNames.empty() ? std::string("cloth") : sheetNames[sheet]) + '\n';
        const size_t first = sheet * perSheet;
        const size_t end = sheet + 1 == sheets ? mesh.vertices.size() : first + perSheet;
        // Turned half round the x axis, so y comes up and the mesh is not mirrored.
        for (size_t k = first; k < end; ++k) {
            const MeshVertex &v = mesh.vertices[k];
            out += 'v';
            appendFloat(out, float((v.x + shiftX) * unit));
            appendFloat(out, float(-(v.y + shiftY) * unit));
            appendFloat(out, float(-v.z * unit));
            out += '\n';
        }
        for (size_t k = first; k < end; ++k) {
            out += "vt";
            appendFloat(out, mesh.vertices[k].u);
            appendFloat(out, mesh.vertices[k].v);
            out += '\n';
        }
        for (size_t k = first; k < end; ++k) {
            const MeshVertex &v = mesh.vertices[k];
            out += "vn";
            appendFloat(out, v.nx);
            appendFloat(out, -v.ny);
            appendFloat(out, -v.nz);
            out += '\n';
        }
        // Drawn back to front, the sheets' triangles may come interleaved.
        for (const MeshTriangle &t : mesh.triangles) {
            if (sheetOf(t.a) != sheet) continue;
            out += 'f';
            for (int32_t index : {t.a, t.b, t.c}) {
                const std::string n = std::to_string(index + 1);
                out += ' ' + n + '/' + n + '/' + n;
            }
            out += '\n';
        }
    }
    return out;
}

}  // namespace velumo::cli
