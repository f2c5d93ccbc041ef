/*
 * Reads a module's import table straight from the file, without loading it, and finds the first
 * DLL it names that is not on disk. The path runs from the DOS header through the NT headers and
 * the section table to the import descriptors. Structures are read through readAt, so a truncated
 * file ends the walk early.
 */
#include "app/host/ImportedLibraries.h"

#include <windows.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>

namespace velumo {

namespace {
// Copies the bytes because offset need not be aligned for T. Subtracting from the file size, not
// adding to offset, keeps a huge offset from wrapping past the test.
template <typename T>
std::optional<T> readAt(const std::vector<char> &file, std::size_t offset) {
    if (offset > file.size() || file.size() - offset < sizeof(T)) return std::nullopt;
    T value;
    std::memcpy(&value, file.data() + offset, sizeof value);
    return value;
}

struct Section {
    DWORD address, size, fileOffset;
};

// Import addresses are relative to the loaded image, not the file. For a section at 0x2000 whose
// data starts at file offset 0x1000, rva 0x2010 becomes 0x1010.
std::optional<std::size_t> fileOffsetOf(const std::vector<Section> &sections, DWORD rva) {
    for (const Section &s : sections) {
        if (rva >= s.address && rva - s.address < s.size) return s.fileOffset + (rva - s.address);
    }
    return std::nullopt;
}
}  // namespace

std::vector<std::string> importedLibraries(const std::filesystem::path &module) {
    std::ifstream in(module, std::ios::binary);
    const std::vector<char> file((std::istreambuf_iterator<char>(in)), {});
    const auto dos = readAt<IMAGE_DOS_HEADER>(file, 0);
    if (!dos || dos->e_magic != IMAGE_DOS_SIGNATURE) return {};
    const std::size_t nt = static_cast<std::size_t>(dos->e_lfanew);
    const auto signature = readAt<DWORD>(file, nt);
    const auto header = readAt<IMAGE_FILE_HEADER>(file, nt + 4);
    const std::size_t optional = nt + 4 + sizeof(IMAGE_FILE_HEADER);
    const auto magic = readAt<WORD>(file, optional);
    if (!signature || *signature != IMAGE_NT_SIGNATURE || !header || !magic) return {};
    // The optional header has different lengths before DataDirectory in 64-bit and 32-bit modules
    // (112 and 96 bytes), so the module's own magic decides, not this build.
    const std::size_t directories =
        optional + (*magic == IMAGE_NT_OPTIONAL_HDR64_MAGIC
                        ? offsetof(IMAGE_OPTIONAL_HEADER64, DataDirectory)
                        : offsetof(IMAGE_OPTIONAL_HEADER32, DataDirectory));
    const auto imports = readAt<IMAGE_DATA_DIRECTORY>(
        file, directories + IMAGE_DIRECTORY_ENTRY_IMPORT * sizeof(IMAGE_DATA_DIRECTORY));
    if (!imports || imports->VirtualAddress == 0) return {};

    std::vector<Section> sections;
    const std::size_t table = optional + header->SizeOfOptionalHeader;
    for (WORD i = 0; i < header->NumberOfSections; ++i) {
        const auto s = readAt<IMAGE_SECTION_HEADER>(file, table + i * sizeof(IMAGE_SECTION_HEADER));
        if (!s) return {};
        sections.push_back({s->VirtualAddress, std::max(s->Misc.VirtualSize, s->SizeOfRawData),
                            s->PointerToRawData});
    }

    std::vector<std::string> names;
    auto at = fileOffsetOf(sections, imports->VirtualAddress);
    for (; at; *at += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
        const auto descriptor = readAt<IMAGE_IMPORT_DESCRIPTOR>(file, *at);
        // A descriptor without a name ends the table. Names gathered before this or a failed read
        // are still returned.
        if (!descriptor || descriptor->Name == 0) break;
        const auto name = fileOffsetOf(sections, descriptor->Name);
        if (!name || *name >= file.size()) break;
        const char *text = file.data() + *name;
        // The length is capped at the end of the file, in case the name has no terminator.
        names.emplace_back(text, strnlen(text, file.size() - *name));
    }
    return names;
}

// Checks direct imports only, not what those DLLs import in turn. Empty when each was found, or
// when no import could be read.
std::string firstMissingImport(const std::filesystem::path &module) {
    for (const std::string &name : importedLibraries(module)) {
        std::error_code ec;
        if (std::filesystem::exists(module.parent_path() / name, ec)) continue;
        char found[MAX_PATH];
        if (SearchPathA(nullptr, name.c_str(), nullptr, MAX_PATH, found, nullptr) != 0) continue;
        return name;
    }
    return {};
}

}  // namespace velumo
