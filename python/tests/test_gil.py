"""Builds release the GIL: another Python thread keeps running meanwhile."""
import threading
import time

import numpy as np
import pytest

import pepchain


def longest_stall_during(call):
    """Runs call() while another thread ticks every millisecond; returns the
    call's duration and the longest time between two ticks within it."""
    ticks = []
    stop = threading.Event()

    def tick():
        while not stop.is_set():
            ticks.append(time.perf_counter())
            time.sleep(0.001)

    ticker = threading.Thread(target=tick)
    ticker.start()
    time.sleep(0.02)
    start = time.perf_counter()
    call()
    end = time.perf_counter()
    stop.set()
    ticker.join()
    inside = [start] + [t for t in ticks if start < t < end] + [end]
    return end - start, max(b - a for a, b in zip(inside, inside[1:]))


@pytest.mark.parametrize("arithmetic, residues", [("standard", 18), ("classic", 2000)])
def test_a_long_build_lets_other_threads_run(arithmetic, residues):
    rng = np.random.default_rng(5)
    models = 20000 if arithmetic == "standard" else 20
    while True:
        phi = rng.uniform(-180, 180, (models, residues))
        psi = rng.uniform(-180, 180, (models, residues))
        duration, stall = longest_stall_during(
            lambda: pepchain.build(phi, psi, arithmetic=arithmetic, threads=1))
        # Long enough that holding the GIL throughout would show plainly.
        if duration > 0.1 or models >= 320000:
            break
        models *= 2
    assert duration > 0.05, f"the build took {duration:.3f} s, too short to tell"
    assert stall < duration / 3, (
        f"no other thread ran for {stall:.3f} s of a {duration:.3f} s build")
