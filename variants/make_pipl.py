#!/usr/bin/env python3
"""Writes the plug-in property resource (little-endian, Windows form) of one deliverable."""
import struct
import sys


def code(text):
    # Four-character codes are stored with their bytes reversed.
    return text.encode("ascii")[::-1]


def pascal(text):
    data = bytes([len(text)]) + text.encode("ascii")
    return data + b"\0" * (-len(data) % 4)


def prop(key, data, length=None):
    padded = data + b"\0" * (-len(data) % 4)
    return code("8BIM") + code(key) + struct.pack("<II", 0, len(padded) if length is None else length) + padded


def pipl(name, code_key):
    props = [
        prop("kind", code("eFKT")),
        prop("name", pascal(name)),
        prop("catg", pascal("Quorvex")),
        prop(code_key, b"main\0".ljust(8, b"\0")),
        prop("ePVR", struct.pack("<HH", 2, 0)),
        prop("eSVR", struct.pack("<HH", 12, 5)),
        prop("eVER", struct.pack("<I", 0x00080600)),
        prop("eINF", struct.pack("<H", 0), length=2),
        prop("eGLO", struct.pack("<I", 0x06008454)),
        prop("eMNA", pascal(name)),
        prop("aeFL", struct.pack("<I", 0)),
    ]
    return struct.pack("<HII", 1, 0, len(props)) + b"".join(props)


if __name__ == "__main__":
    # make_pipl.py NAME OUT [CODE_KEY]: the code property's key names the entry point's machine,
    # "wx86" for 32-bit Windows, "8664" for 64-bit Windows.
    with open(sys.argv[2], "wb") as out:
        out.write(pipl(sys.argv[1], sys.argv[3] if len(sys.argv) > 3 else "wx86"))
