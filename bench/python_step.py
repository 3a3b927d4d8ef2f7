#!/usr/bin/env python3
"""The Python module's cost against the runner's, as ratios in one run.

- Flock.step(k) against boids-headless --boids N --steps k (its moves_per_second, which
  times the steps alone), at 250 and 2,500 boids, in turn, ROUNDS times; medians.
- positions() of 25,000 boids against one step of them.

Usage: PYTHONPATH=build/release/src/python /usr/bin/python3 bench/python_step.py \\
           build/release/src/headless/boids-headless [ROUNDS]
"""

import statistics
import subprocess
import sys
import time

import quorin_boids

STEPS = {250: 4000, 2500: 150}  # about a second each


def runner_step_seconds(program, boids, steps):
    line = subprocess.run([program, "--boids", str(boids), "--steps", str(steps), "--threads", "1"],
                          capture_output=True, text=True, check=True).stdout
    fields = dict(field.split("=") for field in line.split())
    return boids / float(fields["moves_per_second"])


def module_step_seconds(boids, steps):
    flock = quorin_boids.Flock(boids=boids)
    start = time.perf_counter()
    flock.step(steps)
    return (time.perf_counter() - start) / steps


def main():
    program = sys.argv[1]
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    for boids, steps in STEPS.items():
        runner, module = [], []
        for _ in range(rounds):
            runner.append(runner_step_seconds(program, boids, steps))
            module.append(module_step_seconds(boids, steps))
        r, m = statistics.median(runner), statistics.median(module)
        print(f"{boids} boids, {steps} steps x {rounds}: runner {r * 1e6:.1f} us/step, "
              f"Flock.step {m * 1e6:.1f} us/step, ratio {m / r:.3f} (target at most 1.05)")

    flock = quorin_boids.Flock(boids=25000)
    flock.step(3)
    step_times, position_times = [], []
    for _ in range(rounds):
        start = time.perf_counter()
        flock.step()
        step_times.append(time.perf_counter() - start)
        for _ in range(5):
            start = time.perf_counter()
            flock.positions()
            position_times.append(time.perf_counter() - start)
    s, p = statistics.median(step_times), statistics.median(position_times)
    print(f"25000 boids: step {s * 1e3:.1f} ms, positions() {p * 1e3:.2f} ms, "
          f"ratio {p / s:.4f} (target below 0.1)")


if __name__ == "__main__":
    main()
