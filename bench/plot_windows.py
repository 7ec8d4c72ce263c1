#!/usr/bin/env python3
"""Plots the window benchmark: time per event against the length of the text,
log-log, for the program (ours), Qt alone (floor) and the literal approach
(baseline), in both counting units, from the CSV files bench_windows writes.
Also prints the figures at the largest length as Markdown tables, with what
the marks cost (ours against ours with the marks off).

    plot_windows.py OUT.png RESULTS.csv [RESULTS.csv ...]
"""

import csv
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

EVENTS = ["mouse move", "typed character", "select all", "Cut All", "Paste"]
UNITS = ["characters", "bytes"]
STYLES = {
    "ours": dict(color="tab:blue", linestyle="-", marker="o", label="ours"),
    "floor": dict(color="tab:green", linestyle="--", marker="s", label="Qt alone (floor)"),
    "baseline": dict(color="tab:red", linestyle=":", marker="^", label="literal approach (baseline)"),
}
PLATFORM_NAMES = {"offscreen": "offscreen", "xcb": "X11 (Xvfb)"}


def load(paths):
    rows = []
    for path in paths:
        with open(path, newline="") as file:
            rows.extend(csv.DictReader(file))
    for row in rows:
        row.setdefault("text", "manuscript")
    return rows


def manuscript(rows):
    """The runs on the plain manuscript, which the plot and the main table show."""
    return [r for r in rows if r["text"] == "manuscript"]


def series(rows, platform, subject, unit, event):
    points = sorted(
        (int(r["size"]), float(r["processor_us"]) / 1000.0)
        for r in rows
        if r["platform"] == platform
        and r["subject"] == subject
        and r["event"] == event
        and (r["unit"] == unit or (subject == "floor" and r["unit"] == "-"))
    )
    return [p[0] for p in points], [p[1] for p in points]


def plot(rows, out):
    platforms = [p for p in PLATFORM_NAMES if any(r["platform"] == p for r in rows)]
    columns = [(p, u) for p in platforms for u in UNITS]
    fig, axes = plt.subplots(
        len(EVENTS), len(columns), figsize=(3.2 * len(columns), 2.5 * len(EVENTS)),
        squeeze=False, sharex=True)
    for row, event in enumerate(EVENTS):
        for column, (platform, unit) in enumerate(columns):
            ax = axes[row][column]
            for subject, style in STYLES.items():
                x, y = series(rows, platform, subject, unit, event)
                if x:
                    ax.plot(x, y, markersize=4, linewidth=1.2, **style)
            ax.set_xscale("log")
            ax.set_yscale("log")
            ax.grid(True, which="major", linewidth=0.4, alpha=0.6)
            if row == 0:
                ax.set_title(f"{PLATFORM_NAMES[platform]}, {unit}", fontsize=9)
            if column == 0:
                ax.set_ylabel(f"{event}\nms per event", fontsize=9)
            if row == len(EVENTS) - 1:
                ax.set_xlabel("text length (UTF-16 units)", fontsize=9)
            ax.tick_params(labelsize=7)
    handles, labels = axes[0][0].get_legend_handles_labels()
    fig.legend(handles, labels, loc="lower center", ncol=3, fontsize=9, frameon=False)
    fig.suptitle("Processor time per event against the length of the text, median (log-log)",
                 fontsize=10)
    fig.tight_layout(rect=(0, 0.025, 1, 0.985))
    fig.savefig(out, dpi=80)


def table(rows):
    largest = max(int(r["size"]) for r in rows)
    print(f"\nAt {largest:,} units, median processor time per event:\n")
    print("| platform | unit | event | ours | Qt alone | literal | ours / Qt alone | literal / ours |")
    print("|---|---|---|---:|---:|---:|---:|---:|")
    for platform in PLATFORM_NAMES:
        for unit in UNITS:
            for event in EVENTS:
                def at(subject):
                    x, y = series(rows, platform, subject, unit, event)
                    return dict(zip(x, y)).get(largest)
                ours, floor, baseline = at("ours"), at("floor"), at("baseline")
                if ours is None:
                    continue

                def ms(value):
                    if value is None:
                        return "–"
                    return f"{value:.3f} ms" if value < 1 else f"{value:.1f} ms"

                def ratio(a, b):
                    return "–" if a is None or b is None else f"{a / b:.2f}×"
                print(f"| {PLATFORM_NAMES[platform]} | {unit} | {event} | {ms(ours)} | {ms(floor)} "
                      f"| {ms(baseline)} | {ratio(ours, floor)} | {ratio(baseline, ours)} |")


def paste_in_turns(rows):
    paired = [r for r in rows if r["subject"] == "ours"
              and float(r.get("floor_in_turns_processor_us") or -1) > 0]
    if not paired:
        return
    print("\nThe paste, ours and Qt alone timed in turns, median processor time:\n")
    print("| platform | unit | units | ours | Qt alone | ours / Qt alone |")
    print("|---|---|---:|---:|---:|---:|")
    for r in paired:
        ours = float(r["processor_us"]) / 1000.0
        floor = float(r["floor_in_turns_processor_us"]) / 1000.0
        print(f"| {PLATFORM_NAMES[r['platform']]} | {r['unit']} | {int(r['size']):,} "
              f"| {ours:.1f} ms | {floor:.1f} ms | {ours / floor:.2f}× |")


def marks(rows):
    """The program with the marks on and off, timed in turns, at the largest
    length."""
    largest = max(int(r["size"]) for r in rows)
    at = {(r["platform"], r["text"], r["subject"], r["unit"], r["event"]): r
          for r in rows if int(r["size"]) == largest}
    if not any(key[2] == "unmarked" for key in at):
        return
    print(f"\nWhat the marks cost at {largest:,} units, median processor time per event:\n")
    print("| platform | text | unit | event | marks on | marks off | on / off |")
    print("|---|---|---|---|---:|---:|---:|")
    for (platform, text, subject, unit, event), on in sorted(at.items()):
        off = at.get((platform, text, "unmarked", unit, event))
        if subject != "marked" or off is None:
            continue
        on_ms = float(on["processor_us"]) / 1000.0
        off_ms = float(off["processor_us"]) / 1000.0
        ratio = on_ms / off_ms
        print(f"| {PLATFORM_NAMES[platform]} | {text} | {unit} | {event} | {on_ms:.3f} ms "
              f"| {off_ms:.3f} ms | {ratio:.2f}× |")


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    rows = load(sys.argv[2:])
    plot(manuscript(rows), sys.argv[1])
    table(manuscript(rows))
    paste_in_turns(manuscript(rows))
    marks(rows)
    return 0


if __name__ == "__main__":
    sys.exit(main())
