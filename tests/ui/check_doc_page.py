#!/usr/bin/env python3
"""Checks the documentation page as a browser shows it.

    check_doc_page.py PAGE SCREENSHOT

Static checks on the file (every image and style sheet is a local file that exists, every link
inside the page has its target, nothing is loaded from the network, no script), then headless
Chromium: the page renders to a screenshot that is not blank, and in the browser every image
has loaded. Exits non-zero with the reasons when a check fails.
"""
import html.parser
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib


class Page(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.ids, self.anchors, self.resources, self.scripts, self.images = set(), [], [], 0, 0
        # Cells of every table row, counting spans, with the first cell's text to name the row.
        self.rows, self.tables = [], 0

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag == "table":
            self.tables += 1
        if tag == "tr":
            self.rows.append([self.tables, 0, ""])
        if tag in ("td", "th") and self.rows:
            self.rows[-1][1] += int(a.get("colspan", "1"))
        if "id" in a:
            self.ids.add(a["id"])
        if tag == "script":
            self.scripts += 1
        if tag == "a" and "href" in a:
            self.anchors.append(a["href"])
        if tag == "img":
            self.images += 1
            self.resources.append(a.get("src", ""))
        if tag == "link" and "href" in a:
            self.resources.append(a["href"])
        for name, value in attrs:
            if name.startswith("on"):
                self.scripts += 1  # an inline handler is a script too

    def handle_data(self, data):
        if self.rows and not self.rows[-1][2]:
            self.rows[-1][2] = data.strip()


def static_faults(path):
    page = Page()
    page.feed(open(path, encoding="utf-8").read())
    faults = []
    folder = os.path.dirname(os.path.abspath(path))
    if page.scripts:
        faults.append("the page carries script")
    for src in page.resources:
        if "://" in src or src.startswith("//"):
            faults.append("remote resource: " + src)
        elif not os.path.isfile(os.path.join(folder, src)):
            faults.append("missing file: " + src)
    for href in page.anchors:
        if href.startswith("#") and href[1:] not in page.ids:
            faults.append("link without target: " + href)
        elif "://" not in href and not href.startswith("#") and not href.startswith("mailto:"):
            if not os.path.exists(os.path.join(folder, href.split("#")[0])):
                faults.append("link to a missing file: " + href)
    if page.images == 0:
        faults.append("no image found")
    widths = {}  # a table's width is its first row's, the header
    for table, cells, name in page.rows:
        width = widths.setdefault(table, cells)
        if cells != width:
            faults.append(f"table {table}: row {name!r} has {cells} cells, the header {width}")
    return faults, page.images


def chromium(args, profile):
    cmd = ["chromium", "--headless", "--disable-gpu", "--no-first-run",
           "--disable-background-networking", "--disable-component-update", "--disable-sync",
           "--user-data-dir=" + profile]
    if os.geteuid() == 0:
        cmd.append("--no-sandbox")  # the sandbox refuses to start as root
    return subprocess.run(cmd + args, capture_output=True, text=True, timeout=120)


def png_colours(path):
    """How many distinct colours a PNG screenshot shows, sampled on a coarse grid."""
    data = open(path, "rb").read()
    width, height, depth, kind = struct.unpack(">IIBB", data[16:26])
    pos, idat = 8, b""
    while pos < len(data):
        length, = struct.unpack(">I", data[pos:pos + 4])
        if data[pos + 4:pos + 8] == b"IDAT":
            idat += data[pos + 8:pos + 8 + length]
        pos += 12 + length
    raw = zlib.decompress(idat)
    channels = {2: 3, 6: 4}[kind]
    stride = width * channels
    rows, prev = [], bytearray(stride)
    for y in range(height):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b, c = prev[i], prev[i - channels] if i >= channels else 0
            if f == 1:
                line[i] = (line[i] + a) & 255
            elif f == 2:
                line[i] = (line[i] + b) & 255
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        prev = line
    colours = set()
    for y in range(0, height, 7):
        for x in range(0, width, 7):
            colours.add(rows[y][x * channels:x * channels + 3])
    return width, height, len(colours)


def main():
    page, screenshot = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    faults, images = static_faults(page)
    profile = tempfile.mkdtemp(prefix="velumo-chromium-")
    try:
        if os.path.exists(screenshot):
            os.remove(screenshot)
        chromium(["--hide-scrollbars", "--window-size=1100,2400",
                  "--screenshot=" + screenshot, "file://" + page], profile)
        if not os.path.isfile(screenshot):
            faults.append("no screenshot was made")
        else:
            w, h, colours = png_colours(screenshot)
            if colours < 20:
                faults.append("the screenshot is nearly blank (%d colours)" % colours)

        # A checker page of its own looks into the documentation page inside a frame and
        # counts the images that loaded; the documentation itself stays free of script.
        checker = os.path.join(profile, "check.htm")
        with open(checker, "w") as f:
            f.write("""<!DOCTYPE html><html><body><pre id="result">pending</pre>
<iframe id="doc" src="file://%s" width="1100" height="800"></iframe>
<script>
document.getElementById('doc').onload = function () {
  var d = this.contentDocument, imgs = d.images, ok = 0;
  for (var i = 0; i < imgs.length; i++) if (imgs[i].complete && imgs[i].naturalWidth > 0) ok++;
  var sheets = d.styleSheets.length;
  document.getElementById('result').textContent = 'images ' + ok + '/' + imgs.length +
      ' sheets ' + sheets;
};
</script></body></html>""" % page)
        dom = chromium(["--allow-file-access-from-files", "--virtual-time-budget=5000",
                        "--dump-dom", "file://" + checker], profile).stdout
        expected = "images %d/%d sheets 1" % (images, images)
        if expected not in dom:
            start = dom.find('id="result">')
            faults.append("in the browser: expected '%s', saw '%s'" %
                          (expected, dom[start + 12:start + 60] if start >= 0 else "no result"))
    finally:
        shutil.rmtree(profile, ignore_errors=True)
    for fault in faults:
        print("FAULT:", fault)
    if not faults:
        print("the page renders; %d image(s) load; every internal link resolves" % images)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
