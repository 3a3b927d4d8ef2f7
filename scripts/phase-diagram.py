#!/usr/bin/python3
"""Draws a phase diagram of a sweep from its cells (boids-headless --aggregate).

Four heat maps over two swept settings: the mean polarisation, the mean milling, the mean
number of groups and the dominant state (the state most of a cell's runs were in: each run's
most frequent state from the summaries' first step on, a tie to the first of polarised,
milling, swarm, transition).

    scripts/phase-diagram.py CELLS.csv OUT.png [--x SensorRange] [--y TurnRate]

Without --x and --y the two parameter columns (those before `runs`) that take more than
one value are taken, the first across, the second up. OUT.png is written whole or not at
all (a temporary file beside it, renamed over it). Needs Debian's python3-matplotlib.
"""

import argparse
import csv
import math
import os
import sys
import tempfile

import matplotlib

matplotlib.use("Agg")  # a file, never a screen
import matplotlib.colors  # noqa: E402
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


def number(text, where):
    if text == "":
        return float("nan")
    try:
        value = float(text)
    except ValueError:
        fail(f"{where}: '{text}' is not a number")
    if not math.isfinite(value):
        fail(f"{where}: '{text}' is not a finite number")
    return value


def dominant_state(row, where):
    """The index of the state with the largest share (a tie to the first); NaN without shares."""
    shares = [number(row[f"state_{s}"], where) for s in STATES]
    if all(math.isnan(share) for share in shares):
        return float("nan")
    shares = [-1.0 if math.isnan(share) else share for share in shares]
    return float(max(range(len(STATES)), key=lambda i: (shares[i], -i)))


def save_whole(figure, path):
    """Saves the figure into a temporary file beside PATH and renames it over PATH."""
    folder = os.path.dirname(path) or "."
    kind = os.path.splitext(path)[1][1:].lower() or "png"
    try:
        handle, temporary = tempfile.mkstemp(dir=folder, prefix="." + os.path.basename(path),
                                             suffix=".tmp")
    except OSError as error:
        fail(f"{path}: {error.strerror}")
    try:
        with os.fdopen(handle, "wb") as file:
            figure.savefig(file, format=kind, dpi=80)
            file.flush()
            os.fsync(file.fileno())
        os.chmod(temporary, 0o644)
        os.replace(temporary, path)
    except (OSError, ValueError) as error:
        os.unlink(temporary)
        fail(f"{path}: {getattr(error, 'strerror', None) or error}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("cells")
    parser.add_argument("out")
    parser.add_argument("--x", help="the setting across (default: the first swept one)")
    parser.add_argument("--y", help="the setting up (default: the second swept one)")
    arguments = parser.parse_args()

    parameters, rows = read_cells(arguments.cells)
    swept = [p for p in parameters if len({row[p] for row in rows}) > 1]
    x = arguments.x or next((p for p in swept if p != arguments.y), None)
    y = arguments.y or next((p for p in swept if p != x), None)
    if x is None or y is None:
        fail(f"{arguments.cells}: name two swept settings with --x and --y (swept: "
             f"{', '.join(swept) or 'none'})")
    for name in (x, y):
        if name not in parameters:
            fail(f"{arguments.cells}: no parameter column '{name}'")
    if x == y:
        fail(f"{arguments.cells}: --x and --y name the same setting")
    for column, _ in PANELS:
        if column not in rows[0]:
            fail(f"{arguments.cells}: no column '{column}'")
    others = [p for p in swept if p not in (x, y)]
    if others:
        fail(f"{arguments.cells}: {', '.join(others)} also varies; draw one value of it at a time")

    where = arguments.cells
    xs = sorted({number(row[x], f"{where}: {x}") for row in rows})
    ys = sorted({number(row[y], f"{where}: {y}") for row in rows})
    grid = {(float(row[x]), float(row[y])): row for row in rows}

    figure, axes = plt.subplots(2, 2, figsize=(11, 8.5), constrained_layout=True)
    extent_args = dict(origin="lower", aspect="auto", interpolation="nearest")
    for axis, (column, title) in zip(axes.flat, PANELS):
        values = [[number(grid[(cx, cy)][column], f"{where}: {column}") if (cx, cy) in grid
                   else float("nan")
                   for cx in xs] for cy in ys]
        if column == "groups_mean":
            # From one group to nearly one per boid: a logarithmic scale shows both ends.
            finite = [v for line in values for v in line if v == v]
            top = max(finite + [2.0])
            scale = matplotlib.colors.LogNorm(vmin=1, vmax=top)
        else:
            scale = matplotlib.colors.Normalize(vmin=0, vmax=1)
        image = axis.imshow(values, cmap="viridis", norm=scale, **extent_args)
        figure.colorbar(image, ax=axis)
        axis.set_title(title)

    state_axis = axes.flat[3]
    dominant = []
    for cy in ys:
        line = []
        for cx in xs:
            row = grid.get((cx, cy))
            line.append(float("nan") if row is None else dominant_state(row, where))
        dominant.append(line)
    colours = matplotlib.colors.ListedColormap(STATE_COLOURS)
    image = state_axis.imshow(dominant, cmap=colours, vmin=-0.5, vmax=len(STATES) - 0.5,
                              **extent_args)
    state_axis.set_title("Dominant state")
    bar = figure.colorbar(image, ax=state_axis, ticks=range(len(STATES)))
    bar.ax.set_yticklabels(STATES)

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
    save_whole(figure, arguments.out)


if __name__ == "__main__":
    main()
