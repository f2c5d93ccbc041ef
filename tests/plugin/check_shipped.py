#!/usr/bin/env python3
"""Reads the files of the shipping folder as bytes: no plug-in and no Vexel3D library may carry
the name of a test seam, and every plug-in imports each of Vexel3D's ten functions. A 32-bit
Windows velumo, when given, must be large-address-aware.

usage: check_shipped.py FOLDER OBJDUMP [VELUMO]
"""
import pathlib
import subprocess
import sys

SEAMS = [b"VELUMO_FAIL_PAGE_ALLOC", b"VELUMO_PAGE_ALLOC_LOG", b"VELUMO_SHELL_LOG",
         b"VEXEL3D_SCENE_DUMP"]
INTERFACE = ["__SetQuality", "__SetDrawMode", "__GetDrawMode", "__SetDeep", "__GetDeep",
             "__SetUseMultyRefract", "__SetDubleSide", "__Sort", "__RasterScene", "__RasterSolid"]
PLUGINS = ["VelumoTheatre", "VelumoTableau", "VelumoDrape"]


def imports(objdump, path, windows):
    """The names a module imports from Vexel3D."""
    text = subprocess.run([objdump, "-p" if windows else "-T", str(path)], check=True,
                          capture_output=True, text=True).stdout
    if not windows:
        # Dynamic symbols: undefined ones show the section *UND*.
        return {line.split()[-1] for line in text.splitlines() if "*UND*" in line}
    names, inVexel = set(), False
    for line in text.splitlines():
        if "DLL Name:" in line:
            inVexel = line.split("DLL Name:")[1].strip().lower() == "vexel3d.dll"
        elif inVexel and line.strip():
            names.add(line.split()[-1])
    return names


def main():
    folder, objdump = pathlib.Path(sys.argv[1]), sys.argv[2]
    windows = (folder / "Vexel3D.dll").exists()
    suffix = ".AEX" if windows else ".so"
    files = [folder / (p + suffix) for p in PLUGINS]
    files.append(folder / ("Vexel3D.dll" if windows else "libVexel3D.so"))
    faults = []
    for path in files:
        if not path.exists():
            faults.append(f"{path} is missing")
            continue
        data = path.read_bytes()
        faults += [f"{path.name} carries {seam.decode()}" for seam in SEAMS if seam in data]
    for path in files[:3]:
        if path.exists():
            missing = [name for name in INTERFACE if name not in imports(objdump, path, windows)]
            if missing:
                faults.append(f"{path.name} does not import {', '.join(missing)}")
    if len(sys.argv) > 3 and windows:
        program = pathlib.Path(sys.argv[3]).read_bytes()
        header = int.from_bytes(program[0x3C:0x40], "little")
        machine = int.from_bytes(program[header + 4:header + 6], "little")
        characteristics = int.from_bytes(program[header + 22:header + 24], "little")
        # IMAGE_FILE_MACHINE_I386 and IMAGE_FILE_LARGE_ADDRESS_AWARE
        if machine == 0x14C and not characteristics & 0x20:
            faults.append("velumo.exe is not large-address-aware")
    for fault in faults:
        print(fault)
    print(f"{len(files)} shipped files read, {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
