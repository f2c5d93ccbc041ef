#!/usr/bin/env python3
"""The 32-bit and the 64-bit Windows builds, and the Linux one, must simulate the same cloth and
draw the same frames. Each build's velumo loads its own plug-ins (the Windows ones under 32-bit
and 64-bit Wine) and renders every variant with textures at 8 and 16 bits; the frames of the two
Windows builds must agree within one 8-bit step per channel, since the rasteriser's floating-point
work may be ordered differently on the two machines. The cloth meshes that velumo exports (shortest
round-trip decimals) must agree byte for byte between all three builds.

compare_builds.py NATIVE_BIN WIN32_BIN WIN64_BIN WORK_DIR
"""
import concurrent.futures
import pathlib
import shutil
import subprocess
import sys

VARIANTS = ("theatre", "tableau", "drape")
DEPTHS = (8, 16)
LAST_FRAME = 10  # frame 0 places the cloth, each further frame takes four steps: 40 in all
# Smaller than the frame, so edges and background are drawn too.
SETTINGS = ["--set", "Scale X=80", "--set", "Scale Y=70", "--set", "Rotate UV=30"]


def write_pam(path, width, height, pixel):
    data = bytearray()
    for y in range(height):
        for x in range(width):
            data += bytes(pixel(x, y))
    header = "P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n" % (width, height)
    path.write_bytes(header.encode() + bytes(data))


def read_pam(path):
    raw = path.read_bytes()
    end = raw.index(b"ENDHDR\n") + len(b"ENDHDR\n")
    fields = dict(line.split(" ", 1) for line in raw[:end].decode().splitlines()[1:-1])
    width, height, depth, maxval = (int(fields[k]) for k in ("WIDTH", "HEIGHT", "DEPTH", "MAXVAL"))
    body = raw[end:]
    if maxval > 255:
        values = [body[i] << 8 | body[i + 1] for i in range(0, len(body), 2)]
    else:
        values = list(body)
    if len(values) != width * height * depth:
        raise ValueError("%s: %d values for %dx%dx%d" % (path, len(values), width, height, depth))
    return width, height, depth, maxval, values


class Build:
    def __init__(self, name, program, wine):
        self.name, self.program, self.wine = name, program, wine

    def run(self, args):
        command = (["wine"] if self.wine else []) + [str(self.program)] + args
        done = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                              timeout=300)
        if done.returncode != 0:
            raise RuntimeError("%s %s: exit %d\n%s" % (self.name, " ".join(args), done.returncode,
                                                       done.stderr[-2000:]))


def render_args(variant, depth, textures, out):
    return ["render", variant, "--size", "240x136", "--frames", "0-%d" % LAST_FRAME,
            "--depth", str(depth), "--quiet", "--texture", str(textures / "colour.pam"),
            "--bump", str(textures / "bump.pam")] + SETTINGS + ["-o", str(out)]


def export_args(variant, textures, out):
    return ["export", variant, "--frames", "0-%d" % LAST_FRAME, "--texture",
            str(textures / "colour.pam")] + ["-o", str(out)]


def compare_frames(first, second, label):
    """Problems found between two frames of one render; empty when they agree."""
    w1, h1, d1, m1, a = read_pam(first)
    w2, h2, d2, m2, b = read_pam(second)
    if (w1, h1, d1, m1) != (w2, h2, d2, m2):
        return ["%s: shapes differ: %s and %s" % (label, (w1, h1, d1, m1), (w2, h2, d2, m2))]
    problems = []
    step = -(-m1 // 255)  # one 8-bit step in this file's range
    worst = max(range(len(a)), key=lambda i: abs(a[i] - b[i]))
    if abs(a[worst] - b[worst]) > step:
        pixel = worst // d1
        problems.append("%s: pixel (%d, %d) channel %d: %d against %d, more than %d apart"
                        % (label, pixel % w1, pixel // w1, worst % d1, a[worst], b[worst], step))
    # A frame without cloth, or without its texture, would agree without showing anything.
    covered = sum(1 for p in range(w1 * h1) if a[p * d1 + 3] > 0)
    colours = len({tuple(a[p * d1:p * d1 + 3]) for p in range(w1 * h1)})
    if not 0.2 * w1 * h1 < covered < w1 * h1:
        problems.append("%s: the cloth covers %d of %d pixels" % (label, covered, w1 * h1))
    if colours < 200:
        problems.append("%s: only %d colours: the texture is not drawn" % (label, colours))
    return problems


def main():
    native_bin, win32_bin, win64_bin, work = (pathlib.Path(p) for p in sys.argv[1:5])
    builds = [Build("native", native_bin / "velumo", False),
              Build("win32", win32_bin / "velumo.exe", True),
              Build("win64", win64_bin / "velumo.exe", True)]
    missing = [str(b.program) for b in builds if not b.program.exists()]
    if missing:
        print("missing, build every preset first: " + ", ".join(missing))
        return 1
    shutil.rmtree(work, ignore_errors=True)  # nothing of an earlier run may stand in for this one's
    work.mkdir(parents=True)
    write_pam(work / "colour.pam", 64, 48,
              lambda x, y: ((x * 4) & 255, (y * 5) & 255, ((x ^ y) * 8) & 255, 255))
    write_pam(work / "bump.pam", 32, 32,
              lambda x, y: (((x // 4 + y // 4) % 2) * 255,) * 3 + (255,))

    jobs = []
    for variant in VARIANTS:
        for build in builds:
            jobs.append((build, export_args(variant, work, work / (
                "%s-%s.####.obj" % (variant, build.name)))))
            if build.wine:
                for depth in DEPTHS:
                    jobs.append((build, render_args(variant, depth, work, work / (
                        "%s-%d-%s.####.pam" % (variant, depth, build.name)))))
    with concurrent.futures.ThreadPoolExecutor(4) as pool:
        for future in [pool.submit(build.run, args) for build, args in jobs]:
            future.result()

    problems = []
    last = "%04d" % LAST_FRAME
    for variant in VARIANTS:
        for frame in range(LAST_FRAME + 1):
            meshes = {b.name: (work / ("%s-%s.%04d.obj" % (variant, b.name, frame))).read_bytes()
                      for b in builds}
            for name in ("win32", "win64"):
                if meshes[name] != meshes["native"]:
                    problems.append("%s frame %d: the %s cloth differs from the native one"
                                    % (variant, frame, name))
        for depth in DEPTHS:
            pair = [work / ("%s-%d-%s.%s.pam" % (variant, depth, name, last))
                    for name in ("win32", "win64")]
            problems += compare_frames(pair[0], pair[1], "%s %d-bit" % (variant, depth))
    for p in problems:
        print(p)
    print("%d renders and exports compared, %d problems" % (len(jobs), len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
