"""quorin_boids.sweep, summarize and aggregate: the runner's table, and its two summaries."""

import json

import numpy as np
import pytest

import quorin_boids
from conftest import assert_rows_equal, read_csv

SWEEP = {"boids": [30, 60], "steps": 40, "every": 15, "repetitions": 2, "seed": 5,
         "settings": {"TurnRate": [0.02, 0.08], "SensorRange": {"from": 20, "to": 60, "by": 40}}}


@pytest.fixture(scope="module")
def runner_table(tmp_path_factory, headless):
    folder = tmp_path_factory.mktemp("sweep")
    sweep_file, table = folder / "sweep.json", folder / "table.csv"
    sweep_file.write_text(json.dumps(SWEEP))
    headless("--sweep", sweep_file, "--out", table, "--jobs", 2)
    return sweep_file, table


@pytest.mark.parametrize("jobs", [1, 3])
def test_the_same_rows_as_the_runner(runner_table, jobs):
    sweep_file, table = runner_table
    with open(table, newline="") as file:
        rows = read_csv(file.read())
    assert len(rows) == 16 * 4  # 16 runs of steps 0, 15, 30, 40
    assert_rows_equal(quorin_boids.sweep(SWEEP, jobs=jobs, as_frame=False), rows)
    assert_rows_equal(quorin_boids.sweep(sweep_file, jobs=jobs, as_frame=False), rows)


def test_a_frame_with_the_tables_types():
    frame = quorin_boids.sweep(SWEEP, jobs=2)
    assert list(frame.columns[:5]) == ["run", "seed", "boids", "SensorRange", "TurnRate"]
    assert frame["seed"].dtype == np.uint64 and frame["run"].dtype == np.int64
    assert frame["SensorRange"].dtype == np.float64  # 20 and 60, but a setting is a real
    assert sorted(set(frame["run"])) == list(range(16))


def test_summaries_of_a_frame_and_of_the_file_agree(runner_table):
    _, table = runner_table
    frame = quorin_boids.sweep(SWEEP)
    summary = quorin_boids.summarize(frame, from_step=15)
    assert summary.equals(quorin_boids.summarize(table, from_step=15))
    assert list(summary["run"]) == list(range(16)) and set(summary["rows"]) == {3}
    late = frame[frame["step"] >= 15]
    assert np.allclose(summary["polarisation_mean"],
                       late.groupby("run")["polarisation"].mean().to_numpy(), rtol=1e-14, atol=0)
    cells = quorin_boids.aggregate(summary)
    assert len(cells) == 8 and set(cells["runs"]) == {2}
    first = summary[summary["run"] < 2]["polarisation_mean"]
    assert cells["polarisation_mean"][0] == pytest.approx(first.mean(), rel=1e-15)


@pytest.mark.parametrize("call, error, message", [
    (lambda: quorin_boids.sweep({"boids": 10}), ValueError, "steps is missing"),
    (lambda: quorin_boids.sweep({"boids": 10, "steps": 5, "colour": 1}), ValueError,
     'unknown key "colour"'),
    (lambda: quorin_boids.sweep({"boids": 10, "steps": 5}, jobs=0), ValueError,
     "jobs: expected a whole number from 1 to 4096, got 0"),
    (lambda: quorin_boids.sweep("/no/such/sweep.json"), OSError, "/no/such/sweep.json"),
    (lambda: quorin_boids.sweep(7), TypeError, "definition: expected a dict"),
    (lambda: quorin_boids.summarize(np.zeros(3)), TypeError, "expected a table"),
    (lambda: quorin_boids.summarize(quorin_boids.Flock(boids=3).series(2)), ValueError,
     "table: no column 'run'"),
])
def test_bad_input_raises_with_the_runners_message(call, error, message):
    with pytest.raises(error) as raised:
        call()
    assert message in str(raised.value)
