#include "Renderer.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "Frame.h"
#include "KeptScratch.h"
#include "Modes.h"
#include "ThreadPool.h"

namespace vexel3d {
namespace {

// Memory of one draw, kept for the next so that a steady stream of frames allocates nothing.
struct Scratch {
    std::mutex mutex;  // hosts may draw from more than one thread; draws take turns
    std::vector<ViewVertex> vertices;
    std::vector<Triangle> triangles;
    std::vector<Segment> segments;
    Bins bins;
    std::vector<TileScratch> threads;
};

Scratch &scratch() {
    static Scratch s;
    return s;
}

void keepWithinBound(Scratch &s) {
    const std::size_t kept = capacityBytes(s.vertices) + capacityBytes(s.triangles) +
                             capacityBytes(s.segments) + s.bins.bytes();
    if (kept <= kKeptScratchBytes) return;
    giveBack(s.vertices);
    giveBack(s.triangles);
    giveBack(s.segments);
    s.bins = Bins();
}

struct Look {
    Pass pass;
    Surface surface;
    bool antialias;
    bool gridOnly;
    bool cullBackFaces = false;
};

Look lookFor(const Modes &m, const Lighting &lighting) {
    Look look{Pass::Depth, Surface::PerPixel, m.highQuality, false};
    switch (m.drawMode) {
        case VX_MODE_ROUGH:
            look = {Pass::Depth, Surface::Gouraud, false, false};
            break;
        case VX_MODE_LINE:
            look.pass = Pass::Lines, look.gridOnly = true;
            break;
        case VX_MODE_WIRE:
            look.pass = Pass::Lines;
            break;
        case VX_MODE_FLAT:
            look.surface = Surface::Faceted;
            break;
        default:
            break;  // "Phong", the curved modes and anything unknown
    }
    if (look.pass == Pass::Depth && lighting.opacity < 1) look.pass = Pass::Blend;
    return look;
}

void draw(const SceneInput &in, const Lighting &lighting, Look look, bool deep) {
    Image image;
    image.target = in.target;
    image.background = in.background;
    image.width = std::min(in.width, in.rowLength / 4);
    image.height = in.height;
    image.rowLength = in.rowLength;
    image.deep = deep;
    if (!in.target || image.width <= 0 || image.height <= 0) return;

    Scratch &s = scratch();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Also when an allocation fails part way: what was allocated until then stays bounded too.
    struct KeptWithinBound {
        Scratch &s;
        ~KeptWithinBound() { keepWithinBound(s); }
    } bounded{s};
    Camera camera = makeCamera(in.width, in.centreX, in.centreY);
    FrameSize size{image.width, image.height};
    bool lines = look.pass == Pass::Lines;
    projectVertices(in.vertices, camera, lighting, lines || look.surface == Surface::Gouraud,
                    s.vertices);

    Frame frame;
    frame.image = image;
    frame.grid = makeTileGrid(image.width, image.height);
    frame.pass = look.pass;
    frame.surface = look.surface;
    frame.antialias = look.antialias;
    frame.lighting = lighting;
    if (lines) {
        buildSegments(in.triangles, s.vertices, look.gridOnly, frame.lineHalfWidth + 1, size,
                      s.segments);
        s.bins.fill(frame.grid, std::span<const Segment>(s.segments));
    } else {
        setupTriangles(in.triangles, s.vertices, camera, lighting, size, look.cullBackFaces,
                       s.triangles);
        s.bins.fill(frame.grid, std::span<const Triangle>(s.triangles));
    }
    frame.vertices = s.vertices;
    frame.triangles = s.triangles;
    frame.segments = s.segments;
    frame.bins = &s.bins;

    ThreadPool &pool = ThreadPool::shared();
    if (s.threads.size() < size_t(pool.maxThreads())) s.threads.resize(size_t(pool.maxThreads()));
    pool.run(frame.grid.count(),
             [&](int tile, int thread) { renderTile(frame, tile, s.threads[size_t(thread)]); });
}

}  // namespace

void rasterScene(const SceneInput &in) {
    Modes modes = currentModes();
    Camera camera = makeCamera(in.width, in.centreX, in.centreY);
    Lighting lighting = makeLighting(in.material, in.light, camera);
    Look look = lookFor(modes, lighting);
    // Lines are thin: keep the unlit side of a wire visible against a dark background.
    if (look.pass == Pass::Lines)
        lighting.selfIllumination = std::max(lighting.selfIllumination, 0.5f);
    look.cullBackFaces = !modes.dubleSide;
    draw(in, lighting, look, modes.deep);
}

void rasterSolid(const SceneInput &in, const uint16_t colour[4]) {
    Modes modes = currentModes();
    float unit = modes.deep ? 1.0f / 32768.0f : 1.0f / 255.0f;
    Lighting lighting;
    // A faceted surface lit by nothing but full self illumination is the flat colour.
    lighting.diffuse = clamp01(Rgb{colour[0] * unit, colour[1] * unit, colour[2] * unit});
    lighting.selfIllumination = 1;
    lighting.light = {0, 0, 0};
    lighting.opacity = clamp01(colour[3] * unit);
    Look look{lighting.opacity < 1 ? Pass::Blend : Pass::Depth, Surface::Faceted, modes.highQuality,
              false};
    SceneInput over = in;
    over.background = in.target;
    draw(over, lighting, look, modes.deep);
}

void setThreadLimit(int threads) {
    ThreadPool &pool = ThreadPool::shared();
    pool.setLimit(threads > 0 ? threads : pool.maxThreads());
}

}  // namespace vexel3d
