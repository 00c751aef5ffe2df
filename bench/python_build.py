#!/usr/bin/env python3
"""pepchain.build from Python against PeptideBuilder, in one run.

Builds 18-residue polyglycine chains with random torsions from arrays (no
files): pepchain.build on (10,000, 18) and (100,000, 18) arrays on one core,
on four allowed cores and on every allowed core (the process's affinity is
narrowed for each; threads=None takes every core it may run on), and
PeptideBuilder (Debian's python3-peptidebuilder) building 100 of the same
chains. Then one 8191-residue chain (its new coordinate array included) and
the memory the (100,000, 18) result keeps, against its coordinate array.

Usage: python3 bench/python_build.py   (with pepchain importable)
Figures only; it never fails on a rate.
"""
import os
import statistics
import time
import tracemalloc

import numpy as np

import pepchain

RESIDUES = 18


def best_seconds(call, repeats):
    times = []
    for _ in range(repeats):
        start = time.perf_counter()
        call()
        times.append(time.perf_counter() - start)
    return min(times), statistics.median(times)


def on_cores(cores, call):
    allowed = sorted(os.sched_getaffinity(0))
    os.sched_setaffinity(0, set(allowed[:cores]))
    try:
        return call()
    finally:
        os.sched_setaffinity(0, set(allowed))


def peptidebuilder_rate(phi, psi):
    try:
        import PeptideBuilder
    except ImportError:
        return None
    chains = phi.shape[0]
    start = time.perf_counter()
    for m in range(chains):
        # PeptideBuilder's phi and psi_im1 lists name the torsions of
        # residues 2..n: phi(i) and psi(i-1).
        PeptideBuilder.make_structure("G" * RESIDUES, list(phi[m, 1:]), list(psi[m, :-1]))
    return chains / (time.perf_counter() - start)


def main():
    rng = np.random.default_rng(2026)
    allowed = len(os.sched_getaffinity(0))
    print(f"pepchain {pepchain.__version__}; {allowed} cores allowed")

    small = [rng.uniform(-180, 180, (10000, RESIDUES)) for _ in range(2)]
    large = [rng.uniform(-180, 180, (100000, RESIDUES)) for _ in range(2)]
    pepchain.build(*small)  # threads and pages warmed up

    rates = {}
    for cores in sorted({1, min(4, allowed), allowed}):
        for name, (phi, psi) in (("10,000", small), ("100,000", large)):
            seconds, median = on_cores(cores, lambda: best_seconds(
                lambda: pepchain.build(phi, psi), 5 if phi.shape[0] > 10000 else 20))
            rates[(cores, name)] = phi.shape[0] / seconds
            print(f"pepchain.build ({name}, 18), {cores:2d} core(s): "
                  f"{phi.shape[0] / seconds:12,.0f} chains/s (best of runs; "
                  f"median {phi.shape[0] / median:,.0f})")

    pb = peptidebuilder_rate(small[0][:100], small[1][:100])
    if pb is None:
        print("PeptideBuilder: not installed (python3-peptidebuilder)")
    else:
        print(f"PeptideBuilder, 100 of the same chains:  {pb:12,.1f} chains/s")
        print(f"pepchain.build (10,000, 18) on one core / PeptideBuilder: "
              f"{rates[(1, '10,000')] / pb:,.0f} times")

    phi = rng.uniform(-180, 180, 8191)
    psi = rng.uniform(-180, 180, 8191)
    fastest, median = best_seconds(lambda: pepchain.build(phi, psi), 200)
    print(f"pepchain.build of one 8191-residue chain (new array included): "
          f"best {fastest * 1e3:.3f} ms, median {median * 1e3:.3f} ms")

    phi, psi = large
    tracemalloc.start()
    before = tracemalloc.get_traced_memory()[0]
    result = pepchain.build(phi, psi)
    kept = tracemalloc.get_traced_memory()[0] - before
    tracemalloc.stop()
    array = result.coordinates.nbytes
    print(f"memory kept by the (100,000, 18) result: {kept / 1e6:.1f} MB, its coordinate "
          f"array {array / 1e6:.1f} MB ({kept / array - 1:+.2%})")


if __name__ == "__main__":
    main()
