#include "ShadowMap.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "KeptScratch.h"
#include "WorkerPool.h"

namespace vexel3d {
namespace {

constexpr int kSmallestMap = 256, kLargestMap = 2048;
// The widest the map looks, in tangent of its half angle: points far to the side of the light
// take no part in it.
constexpr float kWidestTangent = 3.7f;
// exp(k d) as 2 ^ (kExponent d): k = 80 keeps 2 ^ kExponent, and sums of 25 of it, within float.
constexpr float kExponent = 80.0f / 0.69314718f;
constexpr int kBlurRadius = 2;
constexpr float kShare = 1.0f / float(2 * kBlurRadius + 1);
// The look-up's lift along the normal and the slack of the compare, in texels at the point. A
// surface the light grazes changes its depth steeply from texel to texel: both grow with the
// slope, up to kSteepest.
constexpr float kLift = 1.5f, kSlack = 0.5f, kSteepest = 6.0f;
constexpr float kFar = std::numeric_limits<float>::infinity();
// Rows of a band: enough bands that a thread held up by other work on the machine leaves the
// rest to the others, yet not so few rows that the blur's reach beyond them costs much.
constexpr int kBandRows = 24;

// 2 ^ y per lane, y clamped to [-126, 126] (relative error below 1e-6).
F4 exp2Clamped(F4 y) {
    y = min(max(y, F4(-126.0f)), F4(126.0f));
    const F4 whole = floor4(y), one(1.0f);
    const F4 f = (y - whole) * F4(0.69314718f);
    const F4 p =
        one +
        f * (one + f * (F4(0.5f) + f * (F4(0.16666667f) +
                                        f * (F4(0.041666667f) +
                                             f * (F4(0.0083333333f) + f * F4(0.0013888889f))))));
    const __m128i bits =
        _mm_slli_epi32(_mm_add_epi32(_mm_cvttps_epi32(whole.v), _mm_set1_epi32(127)), 23);
    return p * F4(_mm_castsi128_ps(bits));
}

// exp(k depth) of the farthest depth, that of every texel where nothing was drawn.
float farthestLevel() {
    return _mm_cvtss_f32(exp2Clamped(F4(kExponent)).v);
}

// What the blur makes of 2 kBlurRadius + 1 texels of `level`, summed in the order the blur sums
// its taps: the blurred level of texels whose taps all lie where nothing was drawn.
float blurredEven(float level) {
    float sum = 0;
    for (int k = 0; k <= 2 * kBlurRadius; ++k) sum += level;
    return sum * kShare;
}

// A mesh of a few tens of thousands of triangles is read faster by every band whole, passing
// over the triangles of other bands, than sorted into bands.
constexpr size_t kSortFrom = 32768;

}  // namespace

void ShadowMap::build(std::span<const MeshTriangle> triangles, std::span<const ViewVertex> vertices,
                      const Box &box, Vec3 light, int frameSide, WorkerPool &pool) {
    size_ = 0;
    const Vec3 low = box.low, high = box.high;
    if (!(low.x <= high.x) || triangles.empty()) return;
    const Vec3 toMiddle = (low + high) * 0.5f - light;
    const float reach = std::sqrt(dot(toMiddle, toMiddle));
    if (!(reach > 1e-3f) || !std::isfinite(reach)) return;
    light_ = light;
    axis_ = toMiddle * (1.0f / reach);
    const Vec3 upward = std::fabs(axis_.y) < 0.9f ? Vec3{0, 1, 0} : Vec3{1, 0, 0};
    right_ = normalized(cross(upward, axis_));
    up_ = cross(axis_, right_);

    // One pass reads each vertex once: the narrowest view that holds every vertex in front of the
    // light, their depth range and their places in the view. For a mesh that will not be sorted
    // into bands it also finds each triangle's reach up the view, from its corners read afresh, so
    // that a band passes over another band's triangle at the cost of a comparison.
    const float closest = reach * 1e-3f;
    struct View {
        float tangent = 0, nearest = kFar, farthest = 0;
        void take(const View &v) {
            tangent = std::max(tangent, v.tangent);
            nearest = std::min(nearest, v.nearest), farthest = std::max(farthest, v.farthest);
        }
    };
    sorted_ = triangles.size() >= kSortFrom;
    const size_t vertexCount = vertices.size(), reachCount = sorted_ ? 0 : triangles.size();
    points_.resize(vertexCount);
    reaches_.resize(reachCount);
    auto inView = [&](const ViewVertex &vertex, Vec3 &q, float &z) {
        if (!vertex.valid) return false;
        q = vertex.p - light;
        z = dot(q, axis_);
        return z > closest;
    };
    auto placeVertex = [&](size_t i, View &w) {
        LightPoint &out = points_[i];
        out = LightPoint{};
        Vec3 q;
        float z;
        if (!inView(vertices[i], q, z)) return;
        const float sideways = dot(q, right_), upward = dot(q, up_);
        w.take({std::max(std::fabs(sideways) / z, std::fabs(upward) / z), z, z});
        out.w = 1 / z;
        out.u = sideways * out.w, out.v = upward * out.w;
    };
    auto reachOf = [&](size_t i) {
        Reach r;
        const MeshTriangle &t = triangles[i];
        for (const int32_t c : {t.a, t.b, t.c}) {
            Vec3 q;
            float z;
            if (c < 0 || size_t(c) >= vertexCount || !inView(vertices[size_t(c)], q, z)) {
                reaches_[i] = Reach{};
                return;
            }
            const float v = dot(q, up_) * (1 / z);
            r.low = std::min(r.low, v), r.high = std::max(r.high, v);
        }
        reaches_[i] = r;
    };
    // Both four at a time, each lane as the functions above have it; the rest one at a time.
    const F4 lightX(light.x), lightY(light.y), lightZ(light.z), nearest4(closest), one(1.0f);
    struct Place {
        F4 x, y, z, valid;
    };
    auto gather = [&](const uint32_t at[4]) {
        const ViewVertex &a = vertices[at[0]], &b = vertices[at[1]], &c = vertices[at[2]],
                         &d = vertices[at[3]];
        const __m128i valid =
            _mm_setr_epi32(-int(a.valid), -int(b.valid), -int(c.valid), -int(d.valid));
        return Place{F4(a.p.x, b.p.x, c.p.x, d.p.x) - lightX,
                     F4(a.p.y, b.p.y, c.p.y, d.p.y) - lightY,
                     F4(a.p.z, b.p.z, c.p.z, d.p.z) - lightZ, F4(_mm_castsi128_ps(valid))};
    };
    auto along = [](const Place &q, Vec3 d) {
        return q.x * F4(d.x) + q.y * F4(d.y) + q.z * F4(d.z);
    };
    auto placeVertices = [&](size_t begin, size_t end, View &w) {
        F4 tangent(w.tangent), nearest(w.nearest), farthest(w.farthest);
        size_t i = begin;
        for (; i + 4 <= end; i += 4) {
            const uint32_t at[4] = {uint32_t(i), uint32_t(i + 1), uint32_t(i + 2), uint32_t(i + 3)};
            const Place q = gather(at);
            const F4 z = along(q, axis_), seen = q.valid & (z > nearest4);
            const F4 sideways = along(q, right_), upward = along(q, up_);
            const F4 wide = max(absolute(upward) / z, absolute(sideways) / z);
            tangent = select(seen, max(wide, tangent), tangent);
            nearest = select(seen, min(z, nearest), nearest);
            farthest = select(seen, max(z, farthest), farthest);
            const F4 inverse = one / z;
            alignas(16) float u[4], v[4], ws[4];
            (select(seen, sideways * inverse, F4(0.0f))).store(u);
            (select(seen, upward * inverse, F4(0.0f))).store(v);
            (select(seen, inverse, F4(0.0f))).store(ws);
            for (int k = 0; k < 4; ++k) points_[i + size_t(k)] = {u[k], v[k], ws[k]};
        }
        alignas(16) float t[4], n[4], f[4];
        tangent.store(t), nearest.store(n), farthest.store(f);
        for (int k = 0; k < 4; ++k) w.take({t[k], n[k], f[k]});
        for (; i < end; ++i) placeVertex(i, w);
    };
    auto reachesOf = [&](size_t begin, size_t end) {
        size_t i = begin;
        for (; vertexCount > 0 && i + 4 <= end; i += 4) {
            F4 low(kFar), high(-kFar), all(_mm_castsi128_ps(_mm_set1_epi32(-1)));
            for (int corner = 0; corner < 3; ++corner) {
                uint32_t at[4];
                alignas(16) int32_t inside[4];
                for (int k = 0; k < 4; ++k) {
                    const MeshTriangle &t = triangles[i + size_t(k)];
                    const int32_t c = corner == 0 ? t.a : corner == 1 ? t.b : t.c;
                    inside[k] = c >= 0 && size_t(c) < vertexCount ? -1 : 0;
                    at[k] = inside[k] ? uint32_t(c) : 0;
                }
                const Place q = gather(at);
                const F4 z = along(q, axis_);
                all =
                    all & q.valid & (z > nearest4) &
                    F4(_mm_castsi128_ps(_mm_load_si128(reinterpret_cast<const __m128i *>(inside))));
                const F4 v = along(q, up_) * (one / z);
                low = min(v, low), high = max(v, high);
            }
            alignas(16) float l[4], h[4];
            select(all, low, F4(kFar)).store(l);
            select(all, high, F4(-kFar)).store(h);
            for (int k = 0; k < 4; ++k) reaches_[i + size_t(k)] = {l[k], h[k]};
        }
        for (; i < end; ++i) reachOf(i);
    };
    // A few thousand items take less time on the calling thread than waking the pool's; more go
    // in parts of a thousand, the vertices' and then the triangles': the vertices, just written
    // by the projection's threads, are read from their caches faster by many threads than one.
    constexpr size_t kOnCaller = 4096, kPart = 1024;
    const size_t items = vertexCount + reachCount;
    auto run = [&](size_t begin, size_t end, View &w) {
        if (begin < vertexCount) placeVertices(begin, std::min(end, vertexCount), w);
        if (end > vertexCount)
            reachesOf(std::max(begin, vertexCount) - vertexCount, end - vertexCount);
    };
    View view;
    if (items <= kOnCaller) {
        run(0, items, view);
    } else {
        const size_t parts = (items + kPart - 1) / kPart;
        std::vector<View> each(parts);
        pool.run(int(parts), [&](int part, int) {
            run(size_t(part) * kPart, std::min(items, size_t(part) * kPart + kPart),
                each[size_t(part)]);
        });
        for (const View &w : each) view.take(w);
    }
    float tangent = view.tangent;
    const float nearest = view.nearest, farthest = view.farthest;
    if (!(nearest <= farthest)) return;
    tangent = std::min(tangent * 1.02f + 1e-6f, kWidestTangent);
    size_ = std::clamp(frameSide * 3 / 8, kSmallestMap, kLargestMap);
    texelsPerTangent_ = float(size_) / (2 * tangent);
    middle_ = float(size_) / 2;
    // A little room on both sides, for the points the look-up lifts off the surface.
    const float margin = 0.02f * (farthest - nearest) + 1;
    nearest_ = nearest - margin;
    perDepth_ = 1 / (farthest - nearest + 2 * margin);

    map_.resize(size_t(size_) * size_t(size_));
    const int bands = (size_ + kBandRows - 1) / kBandRows;
    if (sorted_) sortIntoBands(triangles, bands, pool);
    // Each band draws its rows and the blur's reach beyond them into its thread's scratch, blurs
    // them along the rows, then down the columns into the map: no band waits for another's rows.
    // Groups of four texels may read up to three past a row's end.
    const size_t mostRows = size_t(kBandRows + 2 * kBlurRadius);
    scratch_.resize(size_t(pool.mostThreads()));
    pool.run(bands, [&](int band, int thread) {
        const int y0 = band * kBandRows, y1 = std::min(size_, y0 + kBandRows);
        const int lo = std::max(0, y0 - kBlurRadius), hi = std::min(size_, y1 + kBlurRadius);
        BandScratch &own = scratch_[size_t(thread)];
        own.drawn.resize(mostRows * size_t(size_) + 4);
        own.line.resize(size_t(size_) + 4);
        own.alongRows.resize(mostRows * size_t(size_));
        own.spans.resize(2 * mostRows);
        rasterBand(triangles, band, lo, hi, own);
        blurColumns(own, lo, y0, y1);
    });
}

bool ShadowMap::corners(const MeshTriangle &t, Corner c[3]) const {
    const int32_t idx[3] = {t.a, t.b, t.c};
    for (int k = 0; k < 3; ++k) {
        if (idx[k] < 0 || size_t(idx[k]) >= points_.size()) return false;
        const LightPoint &p = points_[size_t(idx[k])];
        if (!(p.w > 0)) return false;
        c[k] = {middle_ + p.u * texelsPerTangent_, middle_ + p.v * texelsPerTangent_, p.w};
    }
    return true;
}

// Every triangle that may cover a texel of band b goes in its list: bandTriangles_ from
// bandStart_[b], in the triangles' order. Parts of the mesh count theirs first, then write them
// at their places, so that a mesh of millions of triangles is read once per band it reaches
// rather than once per band of the map.
void ShadowMap::sortIntoBands(std::span<const MeshTriangle> triangles, int bands,
                              WorkerPool &pool) {
    constexpr size_t kPart = 4096;
    const size_t parts = (triangles.size() + kPart - 1) / kPart, b = size_t(bands);
    partCounts_.assign(parts * b, 0);
    // The first pass finds each triangle's bands, first | last << 16 (none: kNoBands), and counts
    // them; the second reads them back.
    constexpr uint32_t kNoBands = 0xFFFFFFFFu;
    triangleBands_.resize(triangles.size());
    pool.run(int(parts), [&](int part, int) {
        uint32_t *counts = partCounts_.data() + size_t(part) * b;
        const size_t end = std::min(triangles.size(), size_t(part) * kPart + kPart);
        for (size_t i = size_t(part) * kPart; i < end; ++i) {
            triangleBands_[i] = kNoBands;
            Corner c[3];
            if (!corners(triangles[i], c)) continue;
            const float minY = std::min({c[0].y, c[1].y, c[2].y});
            const float maxY = std::max({c[0].y, c[1].y, c[2].y});
            const float minX = std::min({c[0].x, c[1].x, c[2].x});
            const float maxX = std::max({c[0].x, c[1].x, c[2].x});
            if (maxY < 0 || minY >= float(size_) || maxX < 0 || minX >= float(size_)) continue;
            // Bands draw the blur's reach beyond their rows too.
            const int top = int(std::floor(std::max(minY, 0.0f)));
            const int first = std::max(0, top - kBlurRadius) / kBandRows;
            const int last =
                std::min(bands - 1, (int(std::min(maxY, float(size_))) + kBlurRadius) / kBandRows);
            triangleBands_[i] = uint32_t(first) | uint32_t(last) << 16;
            for (int band = first; band <= last; ++band) ++counts[band];
        }
    });
    // Counts to starting places, band by band and within a band part by part.
    bandStart_.assign(b + 1, 0);
    size_t at = 0;
    for (size_t band = 0; band < b; ++band) {
        bandStart_[band] = at;
        for (size_t part = 0; part < parts; ++part) {
            const uint32_t n = partCounts_[part * b + band];
            partCounts_[part * b + band] = uint32_t(at - bandStart_[band]);
            at += n;
        }
    }
    bandStart_[b] = at;
    bandTriangles_.resize(at);
    pool.run(int(parts), [&](int part, int) {
        uint32_t *next = partCounts_.data() + size_t(part) * b;
        const size_t end = std::min(triangles.size(), size_t(part) * kPart + kPart);
        for (size_t i = size_t(part) * kPart; i < end; ++i) {
            const uint32_t mine = triangleBands_[i];
            if (mine == kNoBands) continue;
            for (uint32_t band = mine & 0xFFFF; band <= mine >> 16; ++band)
                bandTriangles_[bandStart_[band] + next[band]++] = uint32_t(i);
        }
    });
}

// The nearest surface of every texel of the rows, then its exp(k depth), then the row blur.
void ShadowMap::rasterBand(std::span<const MeshTriangle> triangles, int index, int y0, int y1,
                           BandScratch &band) {
    const size_t width = size_t(size_);
    float *rows = band.drawn.data();
    std::fill(rows, rows + size_t(y1 - y0) * width, 0.0f);  // 1 / distance: 0 is nothing
    int *spans = band.spans.data();
    for (int r = 0; r < y1 - y0; ++r) spans[2 * r] = size_, spans[2 * r + 1] = -1;
    auto draw = [&](uint32_t i) {
        Corner c[3];
        if (!corners(triangles[i], c)) return;
        const float minY = std::min({c[0].y, c[1].y, c[2].y});
        const float maxY = std::max({c[0].y, c[1].y, c[2].y});
        if (maxY < float(y0) || minY >= float(y1)) return;
        const float minX = std::min({c[0].x, c[1].x, c[2].x});
        const float maxX = std::max({c[0].x, c[1].x, c[2].x});
        if (maxX < 0 || minX >= float(size_)) return;
        const float area =
            (c[1].x - c[0].x) * (c[2].y - c[0].y) - (c[1].y - c[0].y) * (c[2].x - c[0].x);
        if (!(std::fabs(area) > 1e-12f)) return;
        const float inv = 1 / area;
        // Barycentric weight of corner k at texel centre (x, y): a x + b y + d.
        float a[3], b[3], d[3];
        for (int k = 0; k < 3; ++k) {
            const Corner &p = c[(k + 1) % 3], &q = c[(k + 2) % 3];
            a[k] = (p.y - q.y) * inv;
            b[k] = (q.x - p.x) * inv;
            d[k] = (p.x * q.y - q.x * p.y) * inv;
        }
        // 1 / distance is linear over the map's plane: its plane through the corners.
        const float wa = a[0] * c[0].w + a[1] * c[1].w + a[2] * c[2].w;
        const float wb = b[0] * c[0].w + b[1] * c[1].w + b[2] * c[2].w;
        const float wd = d[0] * c[0].w + d[1] * c[1].w + d[2] * c[2].w;
        const float xs = std::max(0.0f, std::floor(minX)), xe = std::min(float(size_ - 1), maxX);
        const int ys = std::max(y0, int(std::floor(minY))), ye = std::min(y1 - 1, int(maxY));
        // Texels on an edge go to both neighbours: a map with cracks would let light through.
        constexpr float kEdge = -1e-4f;
        for (int y = ys; y <= ye; ++y) {
            const float fy = float(y) + 0.5f;
            // Where along the row every weight is at least kEdge: each bounds x on one side.
            float from = xs + 0.5f, to = xe + 0.5f;
            for (int k = 0; k < 3; ++k) {
                const float rest = b[k] * fy + d[k] - kEdge;
                if (a[k] > 0) from = std::max(from, -rest / a[k]);
                if (a[k] < 0) to = std::min(to, -rest / a[k]);
                if (a[k] == 0 && rest < 0) to = -1;
            }
            if (!(from <= to)) continue;
            float *row = rows + size_t(y - y0) * width;
            // Both lie within [0.5, size_ - 0.5], so truncation rounds down.
            const float left = from - 0.5f;
            int first = int(left);
            first = std::max(first + int(float(first) < left), 0);
            const int last = std::min(int(to - 0.5f), size_ - 1);
            if (first > last) continue;
            int *span = spans + 2 * (y - y0);
            span[0] = std::min(span[0], first), span[1] = std::max(span[1], last);
            // Four texels at a time, each the sum the one at a time takes; the larger kept as
            // std::max keeps it (a NaN never replaces what is there).
            const float across = wb * fy;
            int x = first;
            F4 centre = F4(float(x) + 0.5f) + F4(0, 1, 2, 3);
            for (; x + 4 <= last + 1; x += 4, centre = centre + F4(4.0f))
                max(F4(wa) * centre + F4(across) + F4(wd), F4::load(row + x)).store(row + x);
            for (; x <= last; ++x) row[x] = std::max(row[x], wa * (float(x) + 0.5f) + across + wd);
        }
    };
    if (sorted_) {
        const size_t end = bandStart_[size_t(index) + 1];
        for (size_t k = bandStart_[size_t(index)]; k < end; ++k) draw(bandTriangles_[k]);
    } else {
        // A texel of slack: draw() tests the corners themselves.
        const float top = float(y0) - 1, bottom = float(y1) + 1;
        for (size_t i = 0; i < reaches_.size(); ++i) {
            const Reach r = reaches_[i];
            if (middle_ + r.high * texelsPerTangent_ >= top &&
                middle_ + r.low * texelsPerTangent_ < bottom)
                draw(uint32_t(i));
        }
    }
    // Row by row, inverse distances to exp(k depth), four at a time, then the blur along the row.
    // Outside a row's span every texel is empty, the farthest depth: there the levels are those
    // of an empty map, computed once.
    const F4 zero(0.0f), one(1.0f), nearest(nearest_), perDepth(perDepth_), exponent(kExponent);
    auto level = [&](F4 w) {
        const F4 seen = w > zero;
        const F4 depth = min(max((one / select(seen, w, one) - nearest) * perDepth, zero), one);
        return exp2Clamped(select(seen, depth, one) * exponent);
    };
    const float farthest = farthestLevel(), blurred = blurredEven(farthest);
    float *line = band.line.data();
    for (int r = 0; r < y1 - y0; ++r) {
        int *span = spans + 2 * r;
        float *out = band.alongRows.data() + size_t(r) * width;
        if (span[0] > span[1]) {
            std::fill(out, out + width, blurred);
            continue;
        }
        const float *in = rows + size_t(r) * width;
        std::fill(line, line + span[0], farthest);
        int x = span[0];
        for (; x <= span[1]; x += 4) level(F4::load(in + x)).store(line + x);
        if (x < size_) std::fill(line + x, line + size_, farthest);
        const int from = std::max(0, span[0] - kBlurRadius);
        const int to = std::min(size_ - 1, span[1] + kBlurRadius);
        std::fill(out, out + from, blurred);
        std::fill(out + to + 1, out + width, blurred);
        auto one = [&](int x) {
            float sum = 0;
            for (int k = -kBlurRadius; k <= kBlurRadius; ++k)
                sum += line[std::clamp(x + k, 0, size_ - 1)];
            out[x] = sum * kShare;
        };
        // Away from the row's ends no tap needs clamping: four texels at a time, the taps summed
        // in the same order.
        x = from;
        for (; x <= to && x < kBlurRadius; ++x) one(x);
        for (; x + 4 <= to + 1 && x + 4 + kBlurRadius <= size_; x += 4) {
            F4 sum = F4::load(line + x - kBlurRadius);
            for (int k = 1 - kBlurRadius; k <= kBlurRadius; ++k) sum = sum + F4::load(line + x + k);
            (sum * F4(kShare)).store(out + x);
        }
        for (; x <= to; ++x) one(x);
        span[0] = from, span[1] = to;
    }
}

void ShadowMap::blurColumns(const BandScratch &band, int lo, int y0, int y1) {
    const size_t width = size_t(size_);
    const float farthest = blurredEven(blurredEven(farthestLevel()));
    for (int y = y0; y < y1; ++y) {
        float *out = map_.data() + size_t(y) * width;
        const float *rows[2 * kBlurRadius + 1];
        int first = size_, last = -1;
        for (int k = -kBlurRadius; k <= kBlurRadius; ++k) {
            const int r = std::clamp(y + k, 0, size_ - 1) - lo;
            rows[k + kBlurRadius] = band.alongRows.data() + size_t(r) * width;
            first = std::min(first, band.spans[2 * size_t(r)]);
            last = std::max(last, band.spans[2 * size_t(r) + 1]);
        }
        if (first > last) {
            std::fill(out, out + width, farthest);
            continue;
        }
        std::fill(out, out + first, farthest);
        std::fill(out + last + 1, out + width, farthest);
        int x = first;
        for (; x <= last && x + 4 <= size_; x += 4) {
            F4 sum = F4::load(rows[0] + x);
            for (int k = 1; k <= 2 * kBlurRadius; ++k) sum = sum + F4::load(rows[k] + x);
            (sum * F4(kShare)).store(out + x);
        }
        for (; x <= last; ++x) {
            float sum = 0;
            for (const float *r : rows) sum += r[x];
            out[x] = sum * kShare;
        }
    }
}

F4 ShadowMap::visibility(const F4 p[3], const F4 n[3]) const {
    const F4 zero(0.0f), one(1.0f);
    const F4 q0[3] = {p[0] - F4(light_.x), p[1] - F4(light_.y), p[2] - F4(light_.z)};
    auto along = [](const F4 v[3], Vec3 d) {
        return v[0] * F4(d.x) + v[1] * F4(d.y) + v[2] * F4(d.z);
    };
    const F4 z0 = along(q0, axis_);
    const F4 length2 = q0[0] * q0[0] + q0[1] * q0[1] + q0[2] * q0[2];
    const F4 facing =
        max(absolute(n[0] * q0[0] + n[1] * q0[1] + n[2] * q0[2]) * rsqrt(max(length2, F4(1e-30f))),
            F4(1e-3f));
    const F4 slope =
        min(F4(kSteepest), sqrt(max(one - facing * facing, zero)) * reciprocal(facing));
    const F4 texel = z0 * F4(1 / texelsPerTangent_);
    const F4 lift = (F4(kLift) + slope) * texel;
    const F4 q[3] = {q0[0] + n[0] * lift, q0[1] + n[1] * lift, q0[2] + n[2] * lift};
    const F4 z = along(q, axis_);
    const F4 inFront = (z0 > zero) & (z > zero);
    const F4 scale = F4(texelsPerTangent_) / select(inFront, z, one);
    const F4 half(float(size_) / 2 - 0.5f);
    const F4 mx = half + along(q, right_) * scale, my = half + along(q, up_) * scale;
    const F4 fx = floor4(mx), fy = floor4(my);
    const F4 last(float(size_ - 2));
    const F4 onMap = inFront & ~(zero > fx) & ~(fx > last) & ~(zero > fy) & ~(fy > last);
    // Texel indices in registers, the four corners of each lane gathered into vectors.
    // Exact in float: the map holds at most 2048 x 2048 texels.
    const __m128i index =
        _mm_cvttps_epi32((select(onMap, fy, zero) * F4(float(size_)) + select(onMap, fx, zero)).v);
    const float *t[4] = {map_.data() + size_t(_mm_cvtsi128_si32(index)),
                         map_.data() + size_t(_mm_cvtsi128_si32(_mm_shuffle_epi32(index, 1))),
                         map_.data() + size_t(_mm_cvtsi128_si32(_mm_shuffle_epi32(index, 2))),
                         map_.data() + size_t(_mm_cvtsi128_si32(_mm_shuffle_epi32(index, 3)))};
    const size_t row = size_t(size_);
    const F4 e00(t[0][0], t[1][0], t[2][0], t[3][0]), e01(t[0][1], t[1][1], t[2][1], t[3][1]);
    const F4 e10(t[0][row], t[1][row], t[2][row], t[3][row]);
    const F4 e11(t[0][row + 1], t[1][row + 1], t[2][row + 1], t[3][row + 1]);
    const F4 tx = mx - fx, ty = my - fy;
    const F4 top = e00 + (e01 - e00) * tx;
    const F4 bottom = e10 + (e11 - e10) * tx;
    const F4 occluders = top + (bottom - top) * ty;
    const F4 slack = (F4(kSlack + kBlurRadius + 0.5f) * slope + F4(kSlack)) * texel;
    const F4 depth = (z - slack - F4(nearest_)) * F4(perDepth_);
    const F4 reached = min(occluders * exp2Clamped(F4(0.0f) - depth * F4(kExponent)), one);
    return select(onMap, reached, one);
}

size_t ShadowMap::meshBytes() const {
    return capacityBytes(points_) + capacityBytes(reaches_) + capacityBytes(bandTriangles_) +
           capacityBytes(partCounts_) + capacityBytes(triangleBands_) + capacityBytes(bandStart_);
}

void ShadowMap::giveBackMeshArrays() {
    giveBack(points_);
    giveBack(reaches_);
    giveBack(bandTriangles_);
    giveBack(partCounts_);
    giveBack(triangleBands_);
    giveBack(bandStart_);
}

}  // namespace vexel3d
