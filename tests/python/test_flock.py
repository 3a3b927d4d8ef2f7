"""quorin_boids.Flock: the same bits as boids-headless, and what Python users expect of it."""

import json
import math
import os
import signal
import threading
import time

import numpy as np
import pytest
from PIL import Image

import quorin_boids
from conftest import assert_rows_equal, read_csv

PINNED_POLARISATION = 0.92754339752255621  # boids-headless --boids 2500 --steps 200


def test_the_pinned_flock():
    flock = quorin_boids.Flock(boids=2500)
    flock.step(200)
    assert flock.steps == 200
    assert flock.measures()["polarisation"] == PINNED_POLARISATION


def png_pixels(path):
    return np.asarray(Image.open(path).convert("RGB"))


def test_seed_settings_and_area_as_the_runner(headless, tmp_path):
    png = tmp_path / "frame.png"
    line = headless("--boids", 300, "--steps", 60, "--seed", 7, "--set", "MaxSpeed=4",
                    "--set", "TurnRate=0.08", "--width", 300, "--height", 200, "--png", png)
    polarisation = float(line.split()[2].removeprefix("polarisation="))
    flock = quorin_boids.Flock(boids=300, seed=7, settings={"MaxSpeed": 4, "TurnRate": 0.08},
                               width=300, height=200)
    flock.step(60)
    assert flock.measures()["polarisation"] == polarisation
    frame = flock.frame()
    assert frame.shape == (200, 300, 3) and frame.dtype == np.uint8
    assert np.array_equal(frame, png_pixels(png))


@pytest.mark.parametrize("arguments, series", [
    (["--boids", 120, "--steps", 40, "--every", 7], dict(steps=40, every=7)),
    (["--boids", 80, "--steps", 30, "--every", 10, "--link-distance", 12.5, "--seed", 3],
     dict(steps=30, every=10, link_distance=12.5)),
    (["--boids", 1, "--steps", 3], dict(steps=3)),  # no nearest neighbour
    (["--boids", 0, "--steps", 2], dict(steps=2)),  # every measure empty
])
def test_series_as_the_runner(headless, arguments, series):
    rows = read_csv(headless(*arguments, "--series", "-"))
    seed = arguments[arguments.index("--seed") + 1] if "--seed" in arguments else None
    flock = quorin_boids.Flock(boids=arguments[1], seed=seed)
    assert_rows_equal(flock.series(**series), rows)


def test_series_as_frame_continues_the_flock():
    flock = quorin_boids.Flock(boids=50)
    flock.step(5)
    frame = flock.series(4, every=2, as_frame=True)
    assert list(frame["step"]) == [5, 7, 9]
    assert frame["state"].dtype == object and flock.steps == 9
    assert frame.iloc[-1]["polarisation"] == flock.measures()["polarisation"]


SCENARIO = {
    "width": 200, "height": 150, "blanking": False,
    "settings": {"MaxSpeed": 5.5, "SensorRange": 40, "TooCloseInner": 15},
    "boids": [{"X": 10 + 7 * i, "Y": 20 + 3 * i, "Heading": 0.1 * i} for i in range(20)]
             + [{"Speed": 0.9}, {}],
    "obstacles": [{"X": 100, "Y": 80, "Radius": 15}, {"X": 30, "Y": 30, "Visible": False}],
}


def test_scenario_as_the_runner(headless, tmp_path):
    scenario = tmp_path / "scenario.json"
    scenario.write_text(json.dumps(SCENARIO))
    out, png = tmp_path / "out.json", tmp_path / "out.png"
    headless("--scenario", scenario, "--steps", 25, "--seed", 11, "--out", out, "--png", png)
    boids = json.loads(out.read_text())["boids"]
    for given in (SCENARIO, scenario, str(scenario)):
        flock = quorin_boids.Flock(scenario=given, seed=11)
        flock.step(25)
        positions = flock.positions()
        for key in ("X", "Y", "Heading", "Speed", "Color"):
            assert list(positions[key]) == [boid[key] for boid in boids], key
        assert np.array_equal(flock.frame(), png_pixels(png))  # blanking off: every step drawn


def positions_after(flock, steps):
    flock.step(steps)
    return flock.positions()


def assert_same_positions(a, b):
    for key in a:
        assert np.array_equal(a[key], b[key]), key


def test_two_flocks_alternately_and_at_once_as_each_alone():
    alone = [positions_after(quorin_boids.Flock(boids=300, seed=seed), 40) for seed in (1, 2)]
    flocks = [quorin_boids.Flock(boids=300, seed=seed) for seed in (1, 2)]
    for _ in range(40):
        for flock in flocks:
            flock.step()
    for flock, positions in zip(flocks, alone):
        assert_same_positions(flock.positions(), positions)

    flocks = [quorin_boids.Flock(boids=300, seed=seed) for seed in (1, 2)]
    threads = [threading.Thread(target=flock.step, args=(40,)) for flock in flocks]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    for flock, positions in zip(flocks, alone):
        assert_same_positions(flock.positions(), positions)


def test_threads_change_nothing_but_speed():
    one = positions_after(quorin_boids.Flock(boids=2500, threads=1), 30)
    four = quorin_boids.Flock(boids=2500, threads=4)
    assert four.threads == 4
    assert_same_positions(positions_after(four, 30), one)


def test_a_setting_reaches_every_boid():
    # Only the boids' copies of TurnRate steer: the flock matches one made with the setting
    # only if assigning it copied it into every boid.
    made = positions_after(quorin_boids.Flock(boids=200, settings={"TurnRate": 0.2}), 30)
    flock = quorin_boids.Flock(boids=200)
    flock.settings["TurnRate"] = 0.2
    assert flock.settings["TurnRate"] == 0.2 and dict(flock.settings)["TurnRate"] == 0.2
    assert_same_positions(positions_after(flock, 30), made)
    assert positions_after(quorin_boids.Flock(boids=200), 30)["X"].tolist() != made["X"].tolist()


def test_an_obstacle_as_a_scenario_places_it():
    base = {"boids": [{"X": 40 + i, "Y": 50, "Heading": 0} for i in range(10)]}
    placed = quorin_boids.Flock(scenario=base)
    placed.add_obstacle(70, 52, radius=12)
    placed.add_obstacle(10, 10, visible=False)
    given = quorin_boids.Flock(scenario=dict(base, obstacles=[
        {"X": 70, "Y": 52, "Radius": 12}, {"X": 10, "Y": 10, "Visible": False}]))
    placed_series, given_series = placed.series(15), given.series(15)
    assert placed_series.tobytes() == given_series.tobytes()
    assert placed_series["avoiding"].max() > 0
    assert quorin_boids.Flock(scenario=base).series(15)["avoiding"].max() == 0
    assert_same_positions(placed.positions(), given.positions())


def test_ids_follow_the_boids_through_resize():
    flock = quorin_boids.Flock(boids=30)
    flock.step(3)
    before = flock.positions()
    assert sorted(before["id"]) == list(range(30))
    flock.step()
    after = flock.positions()
    by_id = {i: (x, y) for i, x, y in zip(before["id"], before["X"], before["Y"])}
    for i, x, y in zip(after["id"], after["X"], after["Y"]):
        dx = min(abs(x - by_id[i][0]), 528 - abs(x - by_id[i][0]))
        dy = min(abs(y - by_id[i][1]), 387 - abs(y - by_id[i][1]))
        assert math.hypot(dx, dy) <= 6 + 1e-9  # one step at MaxSpeed 6 at most
    flock.resize(20)  # the last 10 of the list go
    assert list(flock.positions()["id"]) == list(after["id"][:20])
    flock.resize(24)
    assert list(flock.positions()["id"][20:]) == [30, 31, 32, 33] and flock.boids == 24


def test_positions_are_the_trajectory_of_the_runner(headless, tmp_path):
    path = tmp_path / "t.csv"
    headless("--boids", 60, "--seed", 5, "--steps", 12, "--every", 12, "--trajectory", path)
    last = [row for row in read_csv(path.read_text()) if row["step"] == "12"]
    flock = quorin_boids.Flock(boids=60, seed=5)
    flock.step(12)
    got = flock.positions()
    order = np.argsort(got["id"])
    assert [int(row["id"]) for row in last] == list(got["id"][order])
    for name in ("X", "Y", "Heading", "Speed"):
        assert [float(row[name]) for row in last] == list(got[name][order])
    assert [int(row["Color"]) for row in last] == list(got["Color"][order])


def test_measures_are_the_series_columns():
    measures = quorin_boids.Flock(boids=0).measures()
    assert list(measures) == list(quorin_boids.Flock(boids=3).series(0).dtype.names)
    assert measures["boids"] == 0 and measures["polarisation"] is None
    assert measures["state"] is None and measures["groups"] is None
    measures = quorin_boids.Flock(boids=25).measures(link_distance=0)
    assert measures["groups"] == 25 and measures["state"] in {"polarised", "milling", "swarm",
                                                              "transition"}


def flock():
    return quorin_boids.Flock(boids=5)


@pytest.mark.parametrize("call, error, message", [
    (lambda: quorin_boids.Flock(boids=-1), ValueError,
     "boids: expected a whole number from 0 to 1000000, got -1"),
    (lambda: quorin_boids.Flock(boids=2.5), TypeError, "boids: expected a whole number"),
    (lambda: quorin_boids.Flock(boids=3, scenario={}), ValueError, "not both"),
    (lambda: quorin_boids.Flock(seed=-1), ValueError,
     "seed: expected a whole number from 0 to 18446744073709551615, got '-1'"),
    (lambda: quorin_boids.Flock(seed=2**64), ValueError, "seed: expected a whole number"),
    (lambda: quorin_boids.Flock(threads=0), ValueError, "threads: expected a whole number from 1"),
    (lambda: quorin_boids.Flock(width=16385), ValueError, "width: expected a whole number"),
    (lambda: quorin_boids.Flock(settings={"maxspeed": 3}), ValueError,
     'settings: unknown key "maxspeed"'),
    (lambda: quorin_boids.Flock(settings={"MaxSpeed": "fast"}), TypeError, "expected a number"),
    (lambda: quorin_boids.Flock(settings={"MaxSpeed": math.nan}), ValueError, "not a finite"),
    (lambda: quorin_boids.Flock(settings={"MaxSpeed": 1e13}), ValueError, "1e12"),
    (lambda: quorin_boids.Flock(settings=[1]), TypeError, "settings: expected a dict"),
    (lambda: quorin_boids.Flock(scenario={"boids": [{"X": "a"}]}), ValueError,
     "boids[0].X: expected a number, got a string"),
    (lambda: quorin_boids.Flock(scenario={"width": 10}, width=10), ValueError, "own settings"),
    (lambda: quorin_boids.Flock(scenario="/no/such/scenario.json"), OSError,
     "/no/such/scenario.json"),
    (lambda: quorin_boids.Flock(scenario=3), TypeError, "scenario: expected a dict"),
    (lambda: quorin_boids.Flock(scenario={"predator": {"path": [{"step": 0, "x": 1, "y": 2}]}}),
     ValueError, '"predator" is for boids-headless'),
    (lambda: flock().step(-1), ValueError, "k: expected a whole number from 0 to 2147483647"),
    (lambda: flock().step("2"), TypeError, "k: expected a whole number, got str"),
    (lambda: flock().series(5, every=0), ValueError, "every: expected a whole number from 1"),
    (lambda: flock().measures(link_distance=-1), ValueError, "link_distance: expected a number "
                                                             "of at least 0"),
    (lambda: flock().add_obstacle(2**31, 0), ValueError, "x: expected a whole number"),
    (lambda: flock().resize(-1), ValueError, "n: expected a whole number from 0"),
    (lambda: flock().settings.__setitem__("Bogus", 1), KeyError, "unknown setting 'Bogus'"),
    (lambda: flock().settings.__setitem__("MaxSpeed", None), TypeError, "expected a number"),
    (lambda: flock().settings.__delitem__("MaxSpeed"), TypeError, "cannot be removed"),
])
def test_bad_input_raises_with_the_runners_message(call, error, message):
    with pytest.raises(error) as raised:
        call()
    assert message in str(raised.value)


def interrupt_soon(seconds):
    timer = threading.Timer(seconds, os.kill, (os.getpid(), signal.SIGINT))
    timer.start()
    return timer


@pytest.mark.parametrize("run", [lambda f: f.step(10**6), lambda f: f.series(10**6, every=10)])
def test_ctrl_c_interrupts_between_steps(run):
    flock = quorin_boids.Flock(boids=500)
    previous = signal.signal(signal.SIGINT, signal.default_int_handler)
    try:
        timer = interrupt_soon(0.3)
        start = time.monotonic()
        with pytest.raises(KeyboardInterrupt):
            run(flock)
        elapsed = time.monotonic() - start
        timer.join()
    finally:
        signal.signal(signal.SIGINT, previous)
    assert 0 < flock.steps < 10**6 and elapsed < 5
    flock.step()  # still usable
    assert flock.measures()["step"] == flock.steps


def test_a_step_releases_the_gil_and_guards_its_flock():
    flock = quorin_boids.Flock(boids=2500)
    stepping = threading.Thread(target=flock.step, args=(60,))
    gaps, refused = [], 0
    stepping.start()
    last = time.monotonic()
    while stepping.is_alive():
        try:
            flock.positions()
        except RuntimeError as error:
            assert "stepping in another thread" in str(error)
            refused += 1
        now = time.monotonic()
        gaps.append(now - last)
        last = now
    stepping.join()
    assert flock.steps == 60 and refused > 0
    # Held for the whole step, the GIL would stop this thread for the whole 60 steps.
    assert max(gaps) < 0.25 and sum(gaps) > 0.3
