#!/usr/bin/env python3
"""Whole-run figures: pepchain against the floor, for an 18-residue model.

Both programs run with redirected standard input and output in a temporary
directory, the same typed names and the same model file. Reported: median wall
time over many runs, the median peak resident memory of 9 runs (single figures
vary with the page cache), and the instructions of one run as valgrind's
callgrind counts them (repeatable, whatever the machine's load). This prints
figures only; it never fails on them, and a figure it cannot take shows as
"n/a".

Usage: whole_run.py PEPCHAIN FLOOR [RUNS]  (pepchain_measure beside FLOOR)
"""
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile

MODEL = "2\r\n18\r\n3\r\n" + "".join(
    f"{i},{-57 if i % 2 else -120},{-47 if i % 2 else 130}\r\n" for i in range(1, 19))
TYPED = b"model.mod\r\nout.pdb\r\n"
MEMORY_RUNS = 9


def one_run(argv, workdir):
    stdin_path = os.path.join(workdir, "typed")
    with open(stdin_path, "wb") as f:
        f.write(TYPED)
    with open(stdin_path, "rb") as stdin, open(os.path.join(workdir, "transcript"), "wb") as out:
        done = subprocess.run([MEASURE] + argv, stdin=stdin, stdout=out, stderr=subprocess.PIPE,
                              cwd=workdir)
    if done.returncode != 0:
        raise RuntimeError(f"{argv[0]} ended with status {done.returncode}")
    micros, kilobytes = (int(v) for v in done.stderr.split()[-2:])
    return micros / 1e6, kilobytes


def instructions(argv, workdir):
    if shutil.which("valgrind") is None:
        return None
    out_file = os.path.join(workdir, "callgrind.out")
    with open(os.path.join(workdir, "typed"), "rb") as stdin:
        done = subprocess.run(["valgrind", "--tool=callgrind", f"--callgrind-out-file={out_file}"] + argv,
                              stdin=stdin, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, cwd=workdir)
    match = re.search(r"Collected : (\d+)", done.stderr.decode())
    return int(match.group(1)) if match else None


def measure(argv, runs):
    with tempfile.TemporaryDirectory() as workdir:
        with open(os.path.join(workdir, "model.mod"), "w", newline="") as f:
            f.write(MODEL)
        one_run(argv, workdir)  # warm the page cache
        times = [one_run(argv, workdir)[0] for _ in range(runs)]
        memory = [one_run(argv, workdir)[1] for _ in range(MEMORY_RUNS)]
        return statistics.median(times), statistics.median(memory), instructions(argv, workdir)


def vector_width():
    try:
        with open("/proc/cpuinfo") as f:
            flags = next((line for line in f if line.startswith("flags")), "").split()
    except OSError:
        return "unknown vector width"
    return "AVX-512" if "avx512f" in flags else "AVX2" if "avx2" in flags else "SSE2"


def main():
    global MEASURE
    pepchain, floor = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    MEASURE = os.path.join(os.path.dirname(floor), "pepchain_measure")
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 200
    mine = measure([pepchain], runs)
    base = measure([floor, "72"], runs)
    print(f"whole run of an 18-residue model, {os.cpu_count()} cores, {vector_width()}: "
          f"wall time the median of {runs} runs, peak memory the median of {MEMORY_RUNS}")
    print(f"{'':12}{'wall (median)':>16}{'peak memory':>14}{'instructions':>15}")
    for name, (wall, rss, ins) in (("pepchain", mine), ("floor", base)):
        print(f"{name:12}{wall * 1e6:13.0f} us{rss:11.0f} kB{ins if ins else 'n/a':>15}")
    ratio = lambda a, b: f"{a / b:.2f}" if a and b else "n/a"
    print(f"{'ratio':12}{ratio(mine[0], base[0]):>16}{ratio(mine[1], base[1]):>14}{ratio(mine[2], base[2]):>15}")
    return 0


if __name__ == "__main__":
    try:
        main()
    except Exception as failure:  # figures only: a failed measurement never fails the caller
        print(f"whole-run measurement incomplete: {failure}")
    sys.exit(0)
