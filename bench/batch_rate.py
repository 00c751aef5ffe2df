#!/usr/bin/env python3
"""Models per second of pepchain-batch: one call with -d against one process
per model, for MODELS (default 1000) 18-residue model files, on one core.

    one call:       taskset -c 0 pepchain-batch -d out m0000.mod m0001.mod ...
    one per model:  printf '%s\\n' m*.mod | taskset -c 0 xargs -n1 pepchain-batch -d out

Each way runs REPEATS times (default 3) into a fresh output directory; the
best wall time counts. Both are measured on a memory file system (/dev/shm,
when there is one), where the figures are the program's own, and in the
temporary directory, usually on a disk, where every model's file is also put
on the disk before it is renamed, at the same cost both ways. Every output is checked against the first call's, so
both ways did the same work. Prints figures only; never fails on them (exit
status 0 unless a run itself failed).

Usage: batch_rate.py PEPCHAIN_BATCH [MODELS] [REPEATS]
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time


def model(k):
    # 18 residues, torsions varied per model so no two files are alike.
    lines = ["2", "18", "3"]
    for i in range(1, 19):
        phi = -57 - (k * 7 + i) % 60
        psi = -47 + (k * 13 + i * 5) % 180
        lines.append(f"{i},{phi},{psi}")
    return "\n".join(lines) + "\n"


def pinned(argv):
    return (["taskset", "-c", "0"] if shutil.which("taskset") else []) + argv


def timed(argv, workdir, stdin=None):
    start = time.perf_counter()
    done = subprocess.run(argv, cwd=workdir, input=stdin, stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE)
    elapsed = time.perf_counter() - start
    if done.returncode != 0:
        sys.stderr.write(done.stderr.decode(errors="replace"))
        raise SystemExit(f"run failed with status {done.returncode}: {' '.join(argv[:6])} ...")
    return elapsed


def outputs(directory):
    result = {}
    for name in sorted(os.listdir(directory)):
        with open(os.path.join(directory, name), "rb") as f:
            result[name] = f.read()
    return result


def measure(binary, count, repeats, parent):
    with tempfile.TemporaryDirectory(dir=parent) as workdir:
        names = [f"m{k:04d}.mod" for k in range(count)]
        for k, name in enumerate(names):
            with open(os.path.join(workdir, name), "w", newline="") as f:
                f.write(model(k))
        listing = ("\n".join(names) + "\n").encode()

        best = {"one call": float("inf"), "one per model": float("inf")}
        reference = None
        for _ in range(repeats):
            for way in best:
                out = os.path.join(workdir, "out")
                shutil.rmtree(out, ignore_errors=True)
                os.mkdir(out)
                if way == "one call":
                    elapsed = timed(pinned([binary, "-d", "out"] + names), workdir)
                else:
                    elapsed = timed(pinned(["xargs", "-n1", binary, "-d", "out"]), workdir, listing)
                written = outputs(out)
                if len(written) != count:
                    raise SystemExit(f"{way}: {len(written)} of {count} outputs written")
                if reference is None:
                    reference = written
                elif written != reference:
                    raise SystemExit(f"{way}: the outputs differ from the first run's")
                best[way] = min(best[way], elapsed)
    return best


def main():
    if len(sys.argv) < 2:
        raise SystemExit(__doc__)
    binary = os.path.abspath(sys.argv[1])
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 1000
    repeats = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    places = []
    if os.path.isdir("/dev/shm") and os.access("/dev/shm", os.W_OK):
        places.append(("memory file system (/dev/shm)", "/dev/shm"))
    places.append((f"temporary directory ({tempfile.gettempdir()})", None))

    print(f"pepchain-batch, {count} models of 18 residues, one core, best of {repeats}:")
    for title, parent in places:
        best = measure(binary, count, repeats, parent)
        print(f"  in the {title}:")
        for way, seconds in best.items():
            print(f"    {way:14s} {seconds:8.3f} s  {count / seconds:10.0f} models/s  "
                  f"{seconds / count * 1e6:8.1f} us/model")
        print(f"    one call is {best['one per model'] / best['one call']:.1f} times the rate of "
              f"one process per model")


if __name__ == "__main__":
    main()
