"""Shared pieces of the module's tests: the runner to compare with, and its CSV read back."""

import csv
import io
import math
import os
import subprocess

import numpy as np
import pytest


@pytest.fixture(scope="session")
def headless():
    """Runs boids-headless (BOIDS_HEADLESS, set by the test command) and returns its stdout."""
    program = os.environ.get("BOIDS_HEADLESS")
    if not program:
        pytest.fail("BOIDS_HEADLESS must name the boids-headless program to compare with")

    def run(*arguments):
        done = subprocess.run([program, *map(str, arguments)], capture_output=True, text=True)
        assert done.returncode == 0, done.stderr
        return done.stdout

    return run


def read_csv(text):
    """A CSV table as the runner writes it, as a list of dicts of its field texts."""
    return list(csv.DictReader(io.StringIO(text, newline="")))


def assert_rows_equal(table, rows):
    """The rows of a structured array are the runner's CSV rows, field by field, bit for bit:
    whole numbers equal, reals the same double (NaN for an empty field), texts equal."""
    assert len(table) == len(rows)
    assert list(table.dtype.names) == list(rows[0].keys())
    for got, want in zip(table, rows):
        for name, text in want.items():
            value = got[name]
            if isinstance(value, str):
                assert value == text, name
            elif text == "":
                assert math.isnan(value), name
            elif np.issubdtype(type(value), np.integer):
                assert value == int(text), name
            else:
                assert value == float(text), (name, value, text)
