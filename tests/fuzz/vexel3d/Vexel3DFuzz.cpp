// __RasterScene on arbitrary meshes and records: the input bytes become the modes, the frame size,
// the material, light, glass and texture records, the vertices and the triangles (indices taken
// as they come, in range or not). Guard bytes around the target catch a write outside it.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "vexel3d/include/Vexel3D.h"

namespace {

class Reader {
  public:
    Reader(const uint8_t *data, size_t size) : data_(data), size_(size) {}
    template <class T>
    T take() {
        T v{};
        size_t n = std::min(sizeof(T), size_ - at_);
        std::memcpy(&v, data_ + at_, n);
        at_ += n;
        return v;
    }
    void fill(void *into, size_t bytes) {
        size_t n = std::min(bytes, size_ - at_);
        if (n == 0) return;  // `into` may be the null data of an empty array
        std::memcpy(into, data_ + at_, n);
        at_ += n;
    }
    size_t left() const { return size_ - at_; }

  private:
    const uint8_t *data_;
    size_t size_, at_ = 0;
};

constexpr size_t kGuard = 64;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Reader in(data, size);
    uint8_t flags = in.take<uint8_t>();
    bool deep = flags & 1;
    __SetQuality(flags >> 1 & 1);
    __SetDubleSide(flags >> 2 & 1);
    __SetUseMultyRefract(flags >> 3 & 1);
    __SetDeep(deep);
    __SetDrawMode(in.take<uint8_t>() % 11);
    int width = in.take<uint8_t>() % 97, height = in.take<uint8_t>() % 65;
    int rowLength = 4 * width - (in.take<uint8_t>() % 3) * 4;  // rows may claim more than they hold
    int centreX = in.take<int16_t>(), centreY = in.take<int16_t>();

    SceneMaterial material;
    in.fill(&material, sizeof material);
    SceneLight light;
    in.fill(&light, sizeof light);
    GlassSettings glass;
    in.fill(&glass, sizeof glass);

    // Small textures with their own sizes, from the input too.
    SceneTexture textures[4];
    std::memset(textures, 0, sizeof textures);
    std::vector<uint16_t> texels[4];
    for (int t = 0; t < 4; ++t) {
        uint8_t shape = in.take<uint8_t>();
        if (!(shape & 1)) continue;
        int tw = 1 + (shape >> 1) % 9, th = 1 + (shape >> 4) % 9;
        texels[t].resize(size_t(tw) * size_t(th) * 4);
        in.fill(texels[t].data(), texels[t].size() * 2);
        textures[t].present = 1;
        textures[t].width = tw;
        textures[t].height = th;
        textures[t].pixels = texels[t].data();
        textures[t].deep = deep;
    }

    int vertexCount = in.take<uint8_t>() % 33;
    std::vector<MeshVertex> vertices(static_cast<size_t>(vertexCount));
    in.fill(vertices.data(), vertices.size() * sizeof(MeshVertex));
    std::vector<MeshTriangle> triangles(in.left() / sizeof(MeshTriangle));
    in.fill(triangles.data(), triangles.size() * sizeof(MeshTriangle));

    size_t unit = deep ? 2 : 1;
    size_t bytes = size_t(std::max(rowLength, 0)) * size_t(height) * unit;
    std::vector<uint8_t> target(bytes + 2 * kGuard, 0xA5), background(bytes + 1, 0x3C);
    // __Sort is given no vertex count: it trusts the indices, so it only sees sound ones here.
    bool sound = true;
    for (const MeshTriangle &t : triangles)
        for (int32_t i : {t.a, t.b, t.c}) sound = sound && i >= 0 && i < vertexCount;
    if (sound) __Sort(int32_t(triangles.size()), triangles.data(), vertices.data());
    __RasterScene(target.data() + kGuard, background.data(), width, height, rowLength, vertexCount,
                  int32_t(triangles.size()), triangles.data(), vertices.data(), centreX, centreY,
                  flags >> 4 & 1, &material, textures, flags >> 5 & 1, &light, &glass);
    uint16_t colour[4] = {1000, 2000, 3000, uint16_t(flags * 100)};
    __RasterSolid(target.data() + kGuard, width, height, rowLength, vertexCount,
                  int32_t(triangles.size()), triangles.data(), vertices.data(), centreX, centreY,
                  colour);
    for (size_t i = 0; i < kGuard; ++i)
        if (target[i] != 0xA5 || target[target.size() - 1 - i] != 0xA5) std::abort();
    return 0;
}
