#include "Renderer.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

#include "Curved.h"
#include "Frame.h"
#include "KeptScratch.h"
#include "Modes.h"
#include "WorkerPool.h"

namespace vexel3d {
namespace {

// The most triangles set up at once for the whole frame (a few hundred bytes each, some 80 MB in
// all); a larger mesh is set up tile by tile.
constexpr size_t kBandTriangles = size_t(1) << 18;
std::atomic<size_t> bandTriangles{kBandTriangles};
std::atomic<bool> shadowsEnabled{true};

// A triangle's pixels, as PixelBounds in half the bytes: frames are at most kMaxFrameSide wide and
// high.
struct TileBounds {
    uint16_t x0, y0, x1, y1;
};

// Memory of one draw, kept for the next so that a steady stream of frames allocates nothing.
struct Scratch {
    std::mutex mutex;  // hosts may draw from more than one thread; draws take turns
    ScratchArray<ViewVertex> vertices;
    ScratchArray<ScreenVertex> screen;  // for meshes set up tile by tile
    ScratchArray<TileBounds> bounds;    // their triangles' pixels, while they are binned
    std::vector<Triangle> triangles;
    std::vector<Segment> segments;
    Bins bins;
    std::vector<TileScratch> threads;
    Texture textures[VX_TEX_SLOTS];
    std::vector<MeshVertex> curvedVertices;
    std::vector<MeshTriangle> curvedTriangles;
    ShadowMap shadow;
    std::vector<ShadowMap::Box> partBoxes;  // of the projection's parts, for the shadow map
    ShadowShares shadowShares;
};

Scratch &scratch() {
    static Scratch s;
    return s;
}

void keepWithinBound(Scratch &s) {
    std::size_t kept = capacityBytes(s.vertices) + capacityBytes(s.screen) +
                       capacityBytes(s.bounds) + capacityBytes(s.triangles) +
                       capacityBytes(s.segments) + capacityBytes(s.partBoxes) + s.bins.bytes() +
                       s.shadowShares.bytes() + s.shadow.meshBytes();
    for (const TileScratch &t : s.threads)
        kept += capacityBytes(t.triangles) + capacityBytes(t.order) + capacityBytes(t.visible) +
                t.shadowShares.bytes();
    if (kept <= kKeptScratchBytes) return;
    giveBack(s.vertices);
    giveBack(s.screen);
    giveBack(s.bounds);
    giveBack(s.triangles);
    giveBack(s.segments);
    giveBack(s.partBoxes);
    s.bins = Bins();
    s.shadowShares = ShadowShares();
    s.shadow.giveBackMeshArrays();
    for (TileScratch &t : s.threads) {
        giveBack(t.triangles);
        giveBack(t.order);
        giveBack(t.visible);
        t.shadowShares = ShadowShares();
    }
}

struct Look {
    Pass pass;
    Surface surface;
    bool antialias;
    bool gridOnly;
    bool cullBackFaces = false;
};

Look lookFor(const Modes &m, const Lighting &lighting, const Maps &maps) {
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
    if (look.pass == Pass::Depth && (lighting.opacity < 1 || maps.seeThrough()))
        look.pass = Pass::Blend;
    return look;
}

// `solid`: the flat matte of rasterSolid, which ignores modes other than quality and maps.
void draw(const SceneInput &in, Lighting lighting, const Modes &modes, bool solid) {
    Image image;
    image.target = in.target;
    image.background = in.background;
    image.width = std::min(in.width, in.rowLength / 4);
    image.height = in.height;
    image.rowLength = in.rowLength;
    image.deep = modes.deep;
    if (!in.target || image.width <= 0 || image.height <= 0) return;

    Scratch &s = scratch();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Also when an allocation fails part way: what was allocated until then stays bounded too.
    struct KeptWithinBound {
        Scratch &s;
        ~KeptWithinBound() { keepWithinBound(s); }
    } bounded{s};
    Maps maps;
    if (!solid) {
        for (int k = 0; k < VX_TEX_SLOTS; ++k)
            s.textures[k].reset(in.textures ? &in.textures[k] : nullptr, modes.highQuality);
        maps = readMaps(in.material, s.textures, in.glass, image.width);
    }
    Look look = solid ? Look{Pass::Depth, Surface::Faceted, modes.highQuality, false}
                      : lookFor(modes, lighting, maps);
    if (solid && lighting.opacity < 1) look.pass = Pass::Blend;
    look.cullBackFaces = !solid && !modes.doubleSided;
    // Lines are thin: keep the unlit side of a wire visible against a dark background.
    if (look.pass == Pass::Lines)
        lighting.selfIllumination = std::max(lighting.selfIllumination, 0.5f);

    FrameSize size{image.width, image.height};
    bool lines = look.pass == Pass::Lines;
    std::span<const MeshVertex> meshVertices = in.vertices;
    std::span<const MeshTriangle> meshTriangles = in.triangles;
    WorkerPool &pool = drawPool();
    bool curved =
        !solid && !lines && (modes.drawMode == VX_MODE_PATCHES || modes.drawMode == VX_MODE_BEZIER);
    if (curved) {
        tessellate(in.vertices, in.triangles,
                   modes.drawMode == VX_MODE_BEZIER ? Curve::PnTriangle : Curve::PhongPatch, pool,
                   s.curvedVertices, s.curvedTriangles);
        meshVertices = s.curvedVertices;
        meshTriangles = s.curvedTriangles;
    }
    const Camera camera = makeCamera(in.centreX, in.centreY, meshVertices);
    // Vertices and triangles in parts of this many, spread over the pool: small enough that a
    // mesh of a few thousand triangles keeps every thread busy.
    constexpr size_t kPart = 256;
    auto parts = [](size_t n) { return int((n + kPart - 1) / kPart); };
    const size_t bound = bandTriangles.load(std::memory_order_relaxed);
    const bool tileByTile = !lines && meshTriangles.size() > bound;
    s.vertices.resize(meshVertices.size());
    s.screen.resize(tileByTile ? meshVertices.size() : 0);
    const bool lit = lines || look.surface == Surface::Gouraud;
    // High quality casts the cloth's shadow on itself where it is lit per pixel; the drafts and
    // "Flat" keep their own look. Each part of the projection also boxes its vertices for the
    // shadow map's view, while they are at hand.
    const bool shadowed = !solid && modes.highQuality && look.pass != Pass::Lines &&
                          look.surface == Surface::PerPixel &&
                          shadowsEnabled.load(std::memory_order_relaxed);
    s.partBoxes.assign(shadowed ? size_t(parts(meshVertices.size())) : 0, ShadowMap::Box{});
    pool.run(parts(meshVertices.size()), [&](int part, int) {
        const size_t begin = size_t(part) * kPart;
        const size_t end = std::min(begin + kPart, meshVertices.size());
        projectVertices(meshVertices, camera, lighting, lit, s.vertices, s.screen, begin, end);
        if (shadowed) s.partBoxes[size_t(part)].take(s.vertices, begin, end);
    });

    Frame frame;
    frame.image = image;
    frame.grid = makeTileGrid(image.width, image.height);
    frame.pass = look.pass;
    frame.surface = look.surface;
    frame.antialias = look.antialias;
    frame.multipleRefraction = modes.multipleRefraction;
    frame.lighting = lighting;
    frame.lighting4 = broadcast(lighting);
    frame.maps = maps;
    if (shadowed) {
        ShadowMap::Box box;
        for (const ShadowMap::Box &b : s.partBoxes) box.take(b.low, b.high);
        s.shadow.build(meshTriangles, s.vertices, box, lighting.lightPosition,
                       std::max(image.width, image.height), pool);
        if (!s.shadow.empty()) frame.shadow = &s.shadow;
    }
    if (lines) {
        buildSegments(in.triangles, s.vertices, look.gridOnly, frame.lineHalfWidth + 1, size,
                      s.segments);
        s.bins.fill(frame.grid, std::span<const Segment>(s.segments));
    }
    frame.vertices = s.vertices;
    frame.segments = s.segments;
    frame.bins = &s.bins;
    if (s.threads.size() < size_t(pool.mostThreads())) s.threads.resize(size_t(pool.mostThreads()));
    auto renderTiles = [&] {
        pool.run(frame.grid.count(),
                 [&](int tile, int thread) { renderTile(frame, tile, s.threads[size_t(thread)]); });
    };
    if (lines) {
        renderTiles();
        return;
    }

    const TriangleSetup setup{s.vertices, s.screen,           &lighting,
                              size,       look.cullBackFaces, look.surface == Surface::Faceted};
    auto runParts = [&](int parts, auto &&body) {
        pool.run(parts, [&](int part, int) { body(part); });
    };
    if (!tileByTile) {
        s.triangles.resize(meshTriangles.size());
        // Each part's shares of the light past the shadow as soon as its triangles are set up,
        // while they are at hand, in the same trip through the pool.
        static_assert(kPart == ShadowShares::kPart);
        if (frame.shadow) s.shadowShares.start(meshTriangles.size());
        pool.run(parts(meshTriangles.size()), [&](int part, int) {
            size_t begin = size_t(part) * kPart;
            setupTriangles(meshTriangles, begin, std::min(begin + kPart, meshTriangles.size()),
                           setup, s.triangles);
            if (frame.shadow)
                s.shadowShares.buildPart(*frame.shadow, s.triangles, s.vertices, part);
        });
        s.bins.fillInParts(frame.grid, std::span<const Triangle>(s.triangles), kPart, runParts);
        frame.triangles = s.triangles;
        if (frame.shadow) frame.shadowShares = &s.shadowShares;
        renderTiles();
        return;
    }
    // A larger mesh is binned by its triangles' bounds alone, and each tile sets up its own: the
    // set-up triangles of the whole mesh are never held at once. A tile sees the same triangles
    // in the same order as in one pass, so the picture is the same. Parts of the binning are
    // few and large: each holds a count per tile.
    const size_t binPart =
        std::max(kPart, meshTriangles.size() / (4 * size_t(pool.mostThreads())) + 1);
    // The first pass over the triangles, in the order of the sort, reaches their corners all over
    // the mesh: it fetches them ahead, and keeps the bounds for the second.
    s.bounds.resize(meshTriangles.size());
    auto countRect = [&](size_t i) {
        constexpr size_t kAhead = 16;
        if (i + kAhead < meshTriangles.size()) prefetchCorners(meshTriangles[i + kAhead], s.screen);
        PixelBounds b;
        if (!triangleBounds(meshTriangles[i], s.screen, size, &b)) b = {0, 0, 0, 0};
        s.bounds[i] = {uint16_t(b.x0), uint16_t(b.y0), uint16_t(b.x1), uint16_t(b.y1)};
        return b;
    };
    s.bins.fillFromRects(
        frame.grid, meshTriangles.size(), binPart, countRect,
        [&](size_t i) -> const TileBounds & { return s.bounds[i]; }, runParts);
    pool.run(frame.grid.count(), [&](int tile, int thread) {
        renderTileSettingUp(frame, tile, meshTriangles, setup, s.threads[size_t(thread)]);
    });
}

}  // namespace

// The tiles' threads: one per processor, at most 64, or VEXEL3D_THREADS. They sleep between calls:
// a host has other work for the processors between frames. The library stays loaded for the life
// of the process, and so do the pool's workers.
WorkerPool &drawPool() {
    static WorkerPool pool("VEXEL3D_THREADS", WorkerPool::kMostThreads);
    return pool;
}

void rasterScene(const SceneInput &in) {
    draw(in, makeLighting(in.material, in.light), currentModes(), false);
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
    SceneInput over = in;
    over.background = in.target;
    draw(over, lighting, modes, true);
}

void setBandTriangleLimit(size_t triangles) {
    bandTriangles.store(triangles > 0 ? triangles : kBandTriangles, std::memory_order_relaxed);
}

void setShadowsEnabled(bool on) {
    shadowsEnabled.store(on, std::memory_order_relaxed);
}

void setThreadLimit(int threads) {
    WorkerPool &pool = drawPool();
    pool.setLimit(threads > 0 ? threads : pool.defaultThreads());
}

}  // namespace vexel3d
