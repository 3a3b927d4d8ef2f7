#!/usr/bin/python3
"""Draws a phase diagram of a sweep from its cells (boids-headless --aggregate).

Four heat maps over two swept settings: the mean polarisation, the mean milling, the mean
number of groups and the dominant state (the state most of a cell's runs ended in).

    scripts/phase-diagram.py CELLS.csv OUT.png [--x SensorRange] [--y TurnRate]

Without --x and --y the two parameter columns (those before `runs`) that take more than
one value are taken, the first across, the second up. Needs Debian's python3-matplotlib.
"""

import argparse
import csv
import sys

import matplotlib

matplotlib.use("Agg")  # a file, never a screen
import matplotlib.colors  # noqa: E402
import matplotlib.patches  # noqa: E402
import matplotlib.pyplot as plt  # noqa: E402

STATES = ["polarised", "milling", "swarm", "transition"]
STATE_COLOURS = ["#1f77b4", "#d62728", "#7f7f7f", "#ffbf00"]
PANELS = [("polarisation_mean", "Polarisation"), ("milling_mean", "Milling"),
          ("groups_mean", "Groups")]


def fail(message):
    print(f"phase-diagram: {message}", file=sys.stderr)
    sys.exit(2)


def read_cells(path):
    try:
        with open(path, newline="", encoding="utf-8") as file:
            rows = list(csv.DictReader(file))
            columns = rows[0].keys() if rows else []
    except OSError as error:
        fail(f"{path}: {error.strerror}")
    if not rows:
        fail(f"{path}: no cells")
    columns = list(columns)
    if "runs" not in columns:
        fail(f"{path}: not a table of cells (no column 'runs')")
    return columns[: columns.index("runs")], rows


def number(text):
    return float(text) if text != "" else float("nan")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("cells")
    parser.add_argument("out")
    parser.add_argument("--x", help="the setting across (default: the first swept one)")
    parser.add_argument("--y", help="the setting up (default: the second swept one)")
    arguments = parser.parse_args()

    parameters, rows = read_cells(arguments.cells)
    swept = [p for p in parameters if len({row[p] for row in rows}) > 1]
    x = arguments.x or (swept[0] if swept else None)
    y = arguments.y or (swept[1] if len(swept) > 1 else None)
    if x is None or y is None:
        fail(f"{arguments.cells}: name two swept settings with --x and --y (swept: "
             f"{', '.join(swept) or 'none'})")
    for name in (x, y):
        if name not in parameters:
            fail(f"{arguments.cells}: no parameter column '{name}'")
    others = [p for p in swept if p not in (x, y)]
    if others:
        fail(f"{arguments.cells}: {', '.join(others)} also varies; draw one value of it at a time")

    xs = sorted({float(row[x]) for row in rows})
    ys = sorted({float(row[y]) for row in rows})
    grid = {(float(row[x]), float(row[y])): row for row in rows}

    figure, axes = plt.subplots(2, 2, figsize=(11, 8.5), constrained_layout=True)
    extent_args = dict(origin="lower", aspect="auto", interpolation="nearest")
    for axis, (column, title) in zip(axes.flat, PANELS):
        if column not in rows[0]:
            fail(f"{arguments.cells}: no column '{column}'")
        values = [[number(grid[(cx, cy)][column]) if (cx, cy) in grid else float("nan")
                   for cx in xs] for cy in ys]
        bounds = (0, 1) if column != "groups_mean" else (None, None)
        image = axis.imshow(values, cmap="viridis", vmin=bounds[0], vmax=bounds[1],
                            **extent_args)
        figure.colorbar(image, ax=axis)
        axis.set_title(title)

    state_axis = axes.flat[3]
    dominant = []
    for cy in ys:
        line = []
        for cx in xs:
            row = grid.get((cx, cy))
            if row is None:
                line.append(float("nan"))
                continue
            shares = [number(row[f"state_{s}"]) for s in STATES]
            line.append(float(max(range(len(STATES)), key=lambda i: (shares[i], -i))))
        dominant.append(line)
    colours = matplotlib.colors.ListedColormap(STATE_COLOURS)
    state_axis.imshow(dominant, cmap=colours, vmin=-0.5, vmax=len(STATES) - 0.5, **extent_args)
    state_axis.set_title("Dominant state")
    handles = [matplotlib.patches.Patch(color=c, label=s) for s, c in zip(STATES, STATE_COLOURS)]
    state_axis.legend(handles=handles, loc="upper right", fontsize="small")

    def tick_labels(values):
        step = max(1, len(values) // 8)
        return list(range(0, len(values), step)), [f"{v:g}" for v in values[::step]]

    for axis in axes.flat:
        positions, labels = tick_labels(xs)
        axis.set_xticks(positions, labels)
        positions, labels = tick_labels(ys)
        axis.set_yticks(positions, labels)
        axis.set_xlabel(x)
        axis.set_ylabel(y)
    runs = sorted({row["runs"] for row in rows})
    figure.suptitle(f"{len(rows)} cells, {'/'.join(runs)} runs each")
    try:
        figure.savefig(arguments.out, dpi=80)
    except OSError as error:
        fail(f"{arguments.out}: {error.strerror}")


if __name__ == "__main__":
    main()
