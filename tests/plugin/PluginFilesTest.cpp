// Reads each built .AEX as a file, walking its headers without the loader, and checks what the
// host reads out of it before loading: the machine, the property resource byte for byte, no
// version resource, and an export table holding nothing but `main` at ordinal 1. The 32-bit
// program checks the 32-bit files (PE32, i386, code property "wx86"), the 64-bit program the
// 64-bit ones (PE32+, AMD64, "8664").
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {
using Bytes = std::vector<uint8_t>;

// The resource as the property tables describe it, assembled independently of the build.
Bytes expectedPipl(const std::string &name) {
    Bytes out;
    auto u16 = [&](uint16_t v) { out.push_back(v & 0xFF), out.push_back(v >> 8); };
    auto u32 = [&](uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
    auto raw = [&](const char *s, size_t n) { out.insert(out.end(), s, s + n); };
    auto pad = [&] { while (out.size() % 2 != 0 || (out.size() - 10) % 4 != 0) out.push_back(0); };
    auto header = [&](const char *reversedKey, uint32_t length) {
        raw("MIB8", 4), raw(reversedKey, 4), u32(0), u32(length);
    };
    auto pascalProperty = [&](const char *key, const std::string &s) {
        const uint32_t padded = (1 + s.size() + 3) / 4 * 4;
        header(key, padded);
        out.push_back(static_cast<uint8_t>(s.size()));
        raw(s.data(), s.size());
        pad();
    };
    u16(1), u32(0), u32(11);
    header("dnik", 4), raw("TKFe", 4);
    pascalProperty("eman", name);
    pascalProperty("gtac", "Quorvex");
    header(sizeof(void *) == 8 ? "4668" : "68xw", 8), raw("main\0\0\0\0", 8);
    header("RVPe", 4), u16(2), u16(0);
    header("RVSe", 4), u16(12), u16(5);
    header("REVe", 4), u32(0x00080600);
    header("FNIe", 2), u16(0), u16(0);
    header("OLGe", 4), u32(0x06008454);
    pascalProperty("ANMe", name);
    header("LFea", 4), u32(0);
    return out;
}

Bytes readFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The headers of a PE file as read from its bytes. Reads past the end throw, which the tests
// report as a failure of the file's shape.
struct PeFile {
    Bytes bytes;
    size_t optional = 0, sections = 0, sectionTable = 0;

    explicit PeFile(Bytes b) : bytes(std::move(b)) {
        const size_t pe = u32(0x3C);
        if (u32(pe) != 0x4550u) return;
        sections = u16(pe + 6);
        optional = pe + 24;
        sectionTable = optional + u16(pe + 20);
    }
    uint32_t u16(size_t at) const { return uint32_t(bytes.at(at) | bytes.at(at + 1) << 8); }
    uint32_t u32(size_t at) const { return u16(at) | u16(at + 2) << 16; }
    uint32_t machine() const { return u16(optional - 20); }
    uint32_t magic() const { return u16(optional); }
    // The data directories follow the fields whose width is the pointer's.
    uint32_t directoryRva(int index) const {
        return u32(optional + (magic() == 0x20Bu ? 112 : 96) + 8 * index);
    }
    size_t offsetOf(uint32_t rva) const {
        for (size_t s = 0; s < sections; ++s) {
            const size_t h = sectionTable + 40 * s;
            const uint32_t va = u32(h + 12), rawSize = u32(h + 16), rawAt = u32(h + 20);
            if (rva >= va && rva < va + rawSize) return rawAt + (rva - va);
        }
        return 0;
    }
    // One level of the resource tree: the entry named `name` (a 16-bit string) or numbered `id`,
    // as the offset (from the tree's root) it points at; 0 when absent.
    uint32_t resourceEntry(size_t root, uint32_t table, const char *name, uint32_t id) const {
        const size_t at = root + table;
        const uint32_t named = u16(at + 12), numbered = u16(at + 14);
        for (uint32_t e = 0; e < named + numbered; ++e) {
            const size_t entry = at + 16 + 8 * e;
            const uint32_t key = u32(entry), target = u32(entry + 4);
            bool match = false;
            if ((key & 0x80000000u) != 0 && name != nullptr) {
                const size_t text = root + (key & 0x7FFFFFFFu);
                match = u16(text) == strlen(name);
                for (size_t c = 0; match && c < strlen(name); ++c)
                    match = u16(text + 2 + 2 * c) == uint32_t(uint8_t(name[c]));
            } else if ((key & 0x80000000u) == 0 && name == nullptr) {
                match = key == id;
            }
            if (match) return target;
        }
        return 0;
    }
    // The data of the first language of resource (type, id); empty when absent.
    Bytes resource(const char *typeName, uint32_t typeId, uint32_t id) const {
        const size_t root = offsetOf(directoryRva(2));
        if (root == 0) return {};
        const uint32_t type = resourceEntry(root, 0, typeName, typeId);
        if ((type & 0x80000000u) == 0) return {};
        const uint32_t item = resourceEntry(root, type & 0x7FFFFFFFu, nullptr, id);
        if ((item & 0x80000000u) == 0) return {};
        const size_t languages = root + (item & 0x7FFFFFFFu);
        if (u16(languages + 12) + u16(languages + 14) == 0) return {};
        const size_t data = root + u32(languages + 16 + 4);
        const size_t at = offsetOf(u32(data));
        return Bytes(bytes.begin() + at, bytes.begin() + at + u32(data + 4));
    }
};

struct Plugin {
    const char *file;
    const char *name;
};
// The build the tests load and the one that ships (without test seams) must both be what the
// host expects.
const Plugin kPlugins[] = {{"VelumoTheatre.AEX", "Velumo Theatre"},
                           {"VelumoTableau.AEX", "Velumo Tableau"},
                           {"VelumoDrape.AEX", "Velumo Drape"},
                           {"../ship/VelumoTheatre.AEX", "Velumo Theatre"},
                           {"../ship/VelumoTableau.AEX", "Velumo Tableau"},
                           {"../ship/VelumoDrape.AEX", "Velumo Drape"}};

class PluginFiles : public ::testing::TestWithParam<Plugin> {};

TEST_P(PluginFiles, IsBuiltForTheMachineOfItsHost) {
    const PeFile file(readFile(GetParam().file));
    ASSERT_NE(file.optional, 0u) << GetParam().file;
    if (sizeof(void *) == 8) {
        EXPECT_EQ(file.machine(), 0x8664u) << "AMD64 machine";
        EXPECT_EQ(file.magic(), 0x20Bu) << "PE32+ optional header";
    } else {
        EXPECT_EQ(file.machine(), 0x14Cu) << "i386 machine";
        EXPECT_EQ(file.magic(), 0x10Bu) << "32-bit optional header";
    }
    EXPECT_NE(file.u16(file.optional - 2) & 0x2000u, 0u) << "a DLL";
}

TEST_P(PluginFiles, CarriesThePropertyResourceByteForByte) {
    const PeFile file(readFile(GetParam().file));
    ASSERT_NE(file.optional, 0u) << GetParam().file;
    EXPECT_EQ(file.resource("PIPL", 0, 16000), expectedPipl(GetParam().name));
    EXPECT_TRUE(file.resource(nullptr, 16, 1).empty()) << "no version resource";
    EXPECT_FALSE(file.resource(nullptr, 5, 7771).empty()) << "dialog 7771";
}

TEST_P(PluginFiles, ExportsOnlyMainAtOrdinalOne) {
    const PeFile file(readFile(GetParam().file));
    ASSERT_NE(file.optional, 0u) << GetParam().file;
    const uint32_t exportRva = file.directoryRva(0);
    ASSERT_NE(exportRva, 0u);
    const size_t dir = file.offsetOf(exportRva);
    ASSERT_NE(dir, 0u);
    EXPECT_EQ(file.u32(dir + 16), 1u) << "ordinal base";
    EXPECT_EQ(file.u32(dir + 20), 1u) << "one address";
    ASSERT_EQ(file.u32(dir + 24), 1u) << "one name";
    const size_t nameAt = file.offsetOf(file.u32(file.offsetOf(file.u32(dir + 32))));
    EXPECT_STREQ(reinterpret_cast<const char *>(&file.bytes.at(nameAt)), "main");
    EXPECT_EQ(file.u16(file.offsetOf(file.u32(dir + 36))), 0u) << "the name maps to the first ordinal";
}

INSTANTIATE_TEST_SUITE_P(EachDeliverable, PluginFiles, ::testing::ValuesIn(kPlugins),
                         [](const auto &info) {
                             std::string n = info.param.file;
                             const bool shipped = n.rfind("../ship/", 0) == 0;
                             if (shipped) n = n.substr(8);
                             return (shipped ? "Shipped" : "") + n.substr(0, n.find('.'));
                         });
}  // namespace
