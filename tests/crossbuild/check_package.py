#!/usr/bin/env python3
"""Makes the Windows package from both Windows builds and opens it as a new user would: the zip
must unpack into the folders Win32 and x64 and nothing else, each with the three plug-ins and the
Vexel3D.dll built for its kind of host, and the documentation page in each must say which folder
goes into which host.

check_package.py CMAKE PACKAGE_SCRIPT WIN32_BUILD WIN64_BUILD WORK_DIR
"""
import html.parser
import pathlib
import shutil
import struct
import subprocess
import sys
import zipfile

FILES = ("VelumoTheatre.AEX", "VelumoTableau.AEX", "VelumoDrape.AEX", "Vexel3D.dll",
         "VelumoDoc/velumodoc.htm")
MACHINES = {"Win32": (0x14C, 0x10B), "x64": (0x8664, 0x20B)}


def machine(data):
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        return None
    return struct.unpack_from("<H", data, pe + 4)[0], struct.unpack_from("<H", data, pe + 24)[0]


class FolderTable(html.parser.HTMLParser):
    """The rows of the table with the id "folders": the folder named in each row's first cell and
    the text of the row."""

    def __init__(self):
        super().__init__()
        self.inside, self.rows = False, []

    def handle_starttag(self, tag, attrs):
        if tag == "table" and dict(attrs).get("id") == "folders":
            self.inside = True
        elif tag == "tr" and self.inside:
            self.rows.append("")

    def handle_endtag(self, tag):
        if tag == "table":
            self.inside = False

    def handle_data(self, data):
        if self.inside and self.rows:
            self.rows[-1] += data + " "


def main():
    cmake, script, win32, win64, work = sys.argv[1:6]
    work = pathlib.Path(work)
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir(parents=True)
    package = work / "Velumo-windows.zip"
    subprocess.run([cmake, "-DWIN32_BUILD=" + win32, "-DWIN64_BUILD=" + win64,
                    "-DOUT=" + str(package), "-P", script], check=True)
    problems = []
    with zipfile.ZipFile(package) as z:
        names = [n for n in z.namelist() if not n.endswith("/")]
        stray = [n for n in names if n.split("/")[0] not in MACHINES]
        if stray:
            problems.append("outside the two folders: " + ", ".join(stray))
        z.extractall(work / "unpacked")
    unpacked = work / "unpacked"
    for folder, expected in MACHINES.items():
        for name in FILES:
            path = unpacked / folder / name
            if not path.is_file():
                problems.append("%s/%s is missing" % (folder, name))
            elif name.endswith((".AEX", ".dll")) and machine(path.read_bytes()) != expected:
                problems.append("%s/%s is built for machine %s" % (folder, name,
                                                                  machine(path.read_bytes())))
        page = unpacked / folder / "VelumoDoc" / "velumodoc.htm"
        if page.is_file():
            table = FolderTable()
            table.feed(page.read_text(encoding="utf-8"))
            said = {row.split()[0]: row for row in table.rows[1:] if row.split()}
            if set(said) != set(MACHINES):
                problems.append("%s: the page's folder table names %s" % (folder, sorted(said)))
            elif "64-bit" not in said["x64"] or "32-bit" not in said["Win32"]:
                problems.append("%s: the page does not say which host takes which folder" % folder)
    for p in problems:
        print(p)
    print("%s: %d problems" % (package.name, len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
