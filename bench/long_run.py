#!/usr/bin/env python3
"""Whole-run wall time of pepchain for the longest chain: an 8191-residue
-57/-47 helix written as .cif, the names typed on standard input, in a
temporary directory. Prints the median of RUNS runs (default 10) with all the
processors the process may use and with one (taskset -c 0), and, given a
second binary (a build with -DPEPCHAIN_PLAIN_BUILDER=ON), the same for it and
the ratios; both must write the same file. Prints figures only.

Usage: long_run.py PEPCHAIN [PLAIN_PEPCHAIN] [RUNS]
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

RESIDUES = 8191
MODEL = "2\r\n%d\r\n3\r\n" % RESIDUES + "".join(f"{i},-57,-47\r\n" for i in range(1, RESIDUES + 1))
TYPED = b"long.mod\r\nlong.cif\r\n"


def median_wall(argv, workdir, runs):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        subprocess.run(argv, input=TYPED, stdout=subprocess.DEVNULL, cwd=workdir, check=True)
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def measure(binary, workdir, runs):
    everything = median_wall([binary], workdir, runs)
    one = median_wall(["taskset", "-c", "0", binary], workdir, runs) if shutil.which("taskset") else None
    with open(os.path.join(workdir, "long.cif"), "rb") as f:
        written = f.read()
    return everything, one, written


def main(argv):
    if not argv:
        print(__doc__, file=sys.stderr)
        return 2
    binaries = [os.path.abspath(a) for a in argv if not a.isdigit()]
    runs = int(next((a for a in argv if a.isdigit()), "10"))
    with tempfile.TemporaryDirectory() as workdir:
        with open(os.path.join(workdir, "long.mod"), "w", newline="") as f:
            f.write(MODEL)
        results = [measure(b, workdir, runs) for b in binaries]
    print(f"whole run, {RESIDUES}-residue helix to .cif, median of {runs} runs, "
          f"{len(os.sched_getaffinity(0))} processors usable:")
    for binary, (everything, one, _) in zip(binaries, results):
        one_text = f"{one * 1e3:.1f} ms" if one is not None else "n/a"
        print(f"  {os.path.basename(os.path.dirname(binary))}/{os.path.basename(binary)}: "
              f"{everything * 1e3:.1f} ms with all processors, {one_text} on one")
    if len(results) == 2:
        (fast_all, fast_one, fast_file), (plain_all, plain_one, plain_file) = results
        print(f"  ratio to the plain build: {fast_all / plain_all:.3f} with all processors"
              + (f", {fast_one / plain_one:.3f} on one" if fast_one and plain_one else ""))
        print("  the files are " + ("identical" if fast_file == plain_file else "DIFFERENT"))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
