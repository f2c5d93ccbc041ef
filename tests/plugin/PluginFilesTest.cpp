// Reads each built .AEX as a file and checks what the host reads out of it before loading: the
// property resource, byte for byte, and an export table holding nothing but `main` at ordinal 1.
#include <windows.h>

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
    header("68xw", 8), raw("main\0\0\0\0", 8);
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

struct Plugin {
    const char *file;
    const char *name;
};
const Plugin kPlugins[] = {{"VelumoTheatre.AEX", "Velumo Theatre"},
                           {"VelumoTableau.AEX", "Velumo Tableau"},
                           {"VelumoDrape.AEX", "Velumo Drape"}};

class PluginFiles : public ::testing::TestWithParam<Plugin> {};

TEST_P(PluginFiles, CarriesThePropertyResourceByteForByte) {
    HMODULE module = LoadLibraryExA(GetParam().file, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr) << GetParam().file;
    HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(16000), "PIPL");
    ASSERT_NE(found, nullptr);
    const DWORD size = SizeofResource(module, found);
    const auto *data = static_cast<const uint8_t *>(LockResource(LoadResource(module, found)));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(Bytes(data, data + size), expectedPipl(GetParam().name));
    EXPECT_EQ(FindResourceA(module, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(16)), nullptr)
        << "no version resource";
    FreeLibrary(module);
}

// Walks the PE headers of the file itself, so the check does not depend on the loader.
TEST_P(PluginFiles, ExportsOnlyMainAtOrdinalOne) {
    const Bytes file = readFile(GetParam().file);
    ASSERT_GT(file.size(), 0x200u);
    auto u16 = [&](size_t at) { return uint32_t(file.at(at) | file.at(at + 1) << 8); };
    auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    const size_t pe = u32(0x3C);
    ASSERT_EQ(u32(pe), 0x4550u);
    EXPECT_EQ(u16(pe + 4), 0x14Cu) << "i386 machine";
    const size_t sections = u16(pe + 6), optional = pe + 24, optionalSize = u16(pe + 20);
    EXPECT_EQ(u16(optional), 0x10Bu) << "32-bit optional header";
    const uint32_t exportRva = u32(optional + 96);
    ASSERT_NE(exportRva, 0u);
    auto offsetOf = [&](uint32_t rva) -> size_t {
        for (size_t s = 0; s < sections; ++s) {
            const size_t h = optional + optionalSize + 40 * s;
            const uint32_t va = u32(h + 12), rawSize = u32(h + 16), rawAt = u32(h + 20);
            if (rva >= va && rva < va + rawSize) return rawAt + (rva - va);
        }
        return 0;
    };
    const size_t dir = offsetOf(exportRva);
    ASSERT_NE(dir, 0u);
    EXPECT_EQ(u32(dir + 16), 1u) << "ordinal base";
    EXPECT_EQ(u32(dir + 20), 1u) << "one address";
    ASSERT_EQ(u32(dir + 24), 1u) << "one name";
    const size_t nameAt = offsetOf(u32(offsetOf(u32(dir + 32))));
    EXPECT_STREQ(reinterpret_cast<const char *>(&file.at(nameAt)), "main");
    EXPECT_EQ(u16(offsetOf(u32(dir + 36))), 0u) << "the name maps to the first ordinal";
}

INSTANTIATE_TEST_SUITE_P(EachDeliverable, PluginFiles, ::testing::ValuesIn(kPlugins),
                         [](const auto &info) {
                             std::string n = info.param.file;
                             return n.substr(0, n.find('.'));
                         });
}  // namespace
