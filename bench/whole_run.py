#!/usr/bin/env python3
"""Whole-run figures: pepchain against the floor, for an 18-residue model.

Both programs run with redirected standard input and output in a temporary
directory, the same typed names and the same model file. Reported: median wall
time over many runs, peak resident memory, and the instructions of one run as
valgrind's callgrind counts them (repeatable, whatever the machine's load).
This prints figures only; it never fails on them.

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


def one_run(argv, workdir):
    stdin_path = os.path.join(workdir, "typed")
    with open(stdin_path, "wb") as f:
        f.write(TYPED)
    with open(stdin_path, "rb") as stdin, open(os.path.join(workdir, "transcript"), "wb") as out:
        done = subprocess.run([MEASURE] + argv, stdin=stdin, stdout=out, stderr=subprocess.PIPE,
                              cwd=workdir)
    micros, kilobytes = (int(v) for v in done.stderr.split()[-2:])
    return micros / 1e6, kilobytes, done.returncode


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
        times, memory = [], []
        for _ in range(runs):
            elapsed, rss, _ = one_run(argv, workdir)
            times.append(elapsed)
            memory.append(rss)
        return statistics.median(times), max(memory), instructions(argv, workdir)


def main():
    global MEASURE
    pepchain, floor = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    MEASURE = os.path.join(os.path.dirname(floor), "pepchain_measure")
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 200
    mine = measure([pepchain], runs)
    base = measure([floor, "72"], runs)
    print(f"whole run of an 18-residue model, {runs} runs each, {os.cpu_count()} cores")
    print(f"{'':12}{'wall (median)':>16}{'peak memory':>14}{'instructions':>15}")
    for name, (wall, rss, ins) in (("pepchain", mine), ("floor", base)):
        print(f"{name:12}{wall * 1e6:13.0f} us{rss:11d} kB{ins if ins else 'n/a':>15}")
    ratio = lambda a, b: f"{a / b:.2f}" if a and b else "n/a"
    print(f"{'ratio':12}{ratio(mine[0], base[0]):>16}{ratio(mine[1], base[1]):>14}{ratio(mine[2], base[2]):>15}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
