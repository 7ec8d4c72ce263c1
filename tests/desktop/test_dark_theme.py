#!/usr/bin/env python3
"""The status window under a dark desktop theme, as a user sees it.

With qt6ct's "darker" colour scheme and the Fusion style, the status
window's labels (the caption of the maximum box, the unit word and the
report, black and red) must stand out from the window by at least 4.5:1, as
the Web Content Accessibility Guidelines ask of text: measured on the
pixels the X server shows.

Usage: test_dark_theme.py PROGRAM
"""

import glob
import os
import subprocess

import desktop
from desktop import Failed, Skip, TWIPS_PER_PIXEL, wait_for

SCHEME = "/usr/share/qt6ct/colors/darker.conf"
PLUGINS = "/usr/lib/*/qt6/plugins/platformthemes/libqt6ct.so"

# The labels in twips (left, top, width, height), as the window lays them;
# Label1 up to the maximum box's frame, which it overlaps.
LABELS = {
    "Label1": (60, 105, 1245, 165),
    "lblPrint": (1950, 90, 645, 165),
    "lblStatus": (60, 390, 2550, 1560),
}
TXT_MAX = (1305, 30, 645, 270)


def luminance(pixel):
    def linear(channel):
        c = channel / 255
        return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4

    r, g, b = pixel
    return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b)


def contrast(a, b):
    la, lb = sorted((luminance(a), luminance(b)))
    return (lb + 0.05) / (la + 0.05)


class Picture:
    """A window's pixels, as the X server has them."""

    def __init__(self, d, window):
        result = subprocess.run(["import", "-window", window, "-depth", "8", "ppm:-"], env=d.env,
                                capture_output=True, timeout=30)
        if result.returncode != 0:
            raise Failed(f"import failed: {result.stderr.decode(errors='replace').strip()}")
        data = result.stdout
        # P6, width, height, maximum, then the pixels.
        fields = []
        position = 0
        while len(fields) < 4:
            while data[position:position + 1].isspace():
                position += 1
            end = position
            while not data[end:end + 1].isspace():
                end += 1
            fields.append(data[position:end])
            position = end
        if fields[0] != b"P6" or fields[3] != b"255":
            raise Failed(f"import gave no 8-bit PPM: {fields}")
        self.width, self.height = int(fields[1]), int(fields[2])
        self.pixels = data[position + 1:]

    def pixel(self, x, y):
        i = 3 * (y * self.width + x)
        return tuple(self.pixels[i:i + 3])

    def background(self):
        counts = {}
        for y in range(self.height):
            for x in range(self.width):
                p = self.pixel(x, y)
                counts[p] = counts.get(p, 0) + 1
        return max(counts, key=counts.get)

    def most_contrasting(self, rect, against):
        left, top, width, height = (round(v / TWIPS_PER_PIXEL) for v in rect)
        best = against
        for y in range(top, min(top + height, self.height)):
            for x in range(left, min(left + width, self.width)):
                p = self.pixel(x, y)
                if contrast(p, against) > contrast(best, against):
                    best = p
        return best


def report_colour(d, status):
    """The report's most standing-out pixel, and the window's colour."""
    picture = Picture(d, status)
    window = picture.background()
    return picture.most_contrasting(LABELS["lblStatus"], window), window


def check_labels(d, checks, status, when, red):
    picture = Picture(d, status)
    window = picture.background()
    if contrast((0, 0, 0), window) >= 4.5:
        raise Failed(f"the theme did not apply: the window is {window}")
    for name, rect in LABELS.items():
        drawn = picture.most_contrasting(rect, window)
        ratio = contrast(drawn, window)
        checks.check(ratio >= 4.5, f"{name} {when} stands out {ratio:.2f}:1 ({drawn} on {window})")
    if red:
        r, g, b = picture.most_contrasting(LABELS["lblStatus"], window)
        checks.check(r > g + 40 and r > b + 40, f"the report {when} is red: {(r, g, b)}")


def body(d, checks):
    if not os.path.exists(SCHEME) or not glob.glob(PLUGINS):
        raise Skip("qt6ct is not installed (scripts/test installs it)")
    config = os.path.join(d.env["XDG_CONFIG_HOME"], "qt6ct")
    os.makedirs(config, exist_ok=True)
    with open(os.path.join(config, "qt6ct.conf"), "w") as f:
        f.write(f"[Appearance]\ncolor_scheme_path={SCHEME}\ncustom_palette=true\nstyle=Fusion\n")
    d.start_x()
    d.start_program(ini="[Moji]\r\nMax=256\r\nByte=0\r\n",
                    env={"QT_QPA_PLATFORMTHEME": "qt6ct"})
    main = d.x_window("ぱるきね")
    status = d.x_window("ステータス")
    d.xdotool("windowactivate", "--sync", main)
    d.xdotool("type", "--window", main, "ab")
    # The report appears at the first recount.
    if not wait_for(lambda: (lambda drawn, window: drawn != window)(*report_colour(d, status)),
                    15):
        raise Failed("no report appeared after typing")
    check_labels(d, checks, status, "within the maximum", red=False)

    # A maximum of 1: the report turns red at the next recount.
    d.click_twips(status, *TXT_MAX)
    d.xdotool("key", "--window", status, "ctrl+a", "1")
    d.xdotool("windowactivate", "--sync", main)
    d.xdotool("type", "--window", main, "c")
    wait_for(lambda: (lambda r, g, b: r > g + 40)(*report_colour(d, status)[0]), 15)
    check_labels(d, checks, status, "over the maximum", red=True)


if __name__ == "__main__":
    desktop.main(body, commands=("Xvfb", "openbox", "xdotool", "import"))
