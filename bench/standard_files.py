#!/usr/bin/env python3
"""Whole runs of pepchain-batch's standard files, on one core (the first the
process may run on, as taskset -c would pin it).

1. An 8191-residue chain with random torsions (a table), built and written as
   mmCIF to a file in /dev/shm: the median wall time of RUNS runs (default
   20), beside the classic path (--classic, an 8191-residue classic model to
   .cif) measured the same way.
2. 18-residue models per second, MODELS of them (default 1000), best of 3:
   the classic path (--classic -d), standard files with -d, every model into
   one file with -o (from the model files, and from one table that holds them
   all). Every way reads the same torsions.

Prints figures only; exit status 0 unless a run itself failed.

Usage: standard_files.py PEPCHAIN_BATCH [MODELS] [RUNS]
"""
import os
import random
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def pinned(argv):
    # One core: this process is pinned to the first processor it may run on
    # (main), and its children inherit that.
    return argv


CPU_TIMES = []  # the processor time of each timed run, user and system


def timed(argv, workdir):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    done = subprocess.run(pinned(argv), cwd=workdir, stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE)
    elapsed = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    CPU_TIMES.append(after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime)
    if done.returncode != 0:
        sys.stderr.write(done.stderr.decode(errors="replace"))
        raise SystemExit(f"run failed with status {done.returncode}: {' '.join(argv[:6])} ...")
    return elapsed


def torsions(k, count):
    rng = random.Random(k)
    return [(round(rng.uniform(-180, 180), 3), round(rng.uniform(-180, 180), 3))
            for _ in range(count)]


def classic_model(rows):
    lines = ["2", str(len(rows)), "3"] + [f"{i},{phi},{psi}" for i, (phi, psi) in
                                         enumerate(rows, 1)]
    return "\n".join(lines) + "\n"


def main():
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    binary = os.path.abspath(sys.argv[1])
    os.sched_setaffinity(0, {min(os.sched_getaffinity(0))})
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 1000
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 20
    parent = "/dev/shm" if os.path.isdir("/dev/shm") else None
    with tempfile.TemporaryDirectory(dir=parent) as workdir:
        long_rows = torsions(8191, 8191)
        with open(os.path.join(workdir, "long.tsv"), "w") as f:
            f.write("phi\tpsi\n" + "".join(f"{phi}\t{psi}\n" for phi, psi in long_rows))
        with open(os.path.join(workdir, "long.mod"), "w") as f:
            f.write(classic_model(long_rows))
        figures = {}
        for label, argv in (("standard", [binary, "long.tsv", "long.cif"]),
                            ("classic", [binary, "--classic", "long.mod", "long.cif"])):
            del CPU_TIMES[:]
            wall = [timed(argv, workdir) for _ in range(runs)]
            figures[label] = (statistics.median(wall), statistics.median(CPU_TIMES))
        print(f"8191 random residues to .cif, median of {runs} on one core (wall / processor time): " +
              ", ".join(f"{label} {wall * 1e3:.1f} / {cpu * 1e3:.1f} ms"
                        for label, (wall, cpu) in figures.items()))

        names = []
        table = ["model\tphi\tpsi"]
        for k in range(count):
            rows = torsions(k, 18)
            name = f"m{k:05d}.mod"
            names.append(name)
            with open(os.path.join(workdir, name), "w") as f:
                f.write(classic_model(rows))
            table += [f"{k}\t{phi}\t{psi}" for phi, psi in rows]
        with open(os.path.join(workdir, "all.tsv"), "w") as f:
            f.write("\n".join(table) + "\n")
        ways = {
            "classic, --classic -d": [binary, "--classic", "-d", "out", *names],
            "standard, -d": [binary, "-d", "out", *names],
            "standard, -o one .pdb from the model files": [binary, "-o", "all.pdb", *names],
            "standard, -o one .pdb from one table": [binary, "-o", "all.pdb", "all.tsv"],
            "standard, -o one .cif from one table": [binary, "-o", "all.cif", "all.tsv"],
        }
        print(f"{count} models of 18 residues on one core, best of 3 (memory file system: "
              f"{parent is not None}):")
        for label, argv in ways.items():
            best = None
            for _ in range(3):
                shutil.rmtree(os.path.join(workdir, "out"), ignore_errors=True)
                os.mkdir(os.path.join(workdir, "out"))
                elapsed = timed(argv, workdir)
                best = elapsed if best is None else min(best, elapsed)
            print(f"  {label}: {count / best:,.0f} models per second")
    return 0


if __name__ == "__main__":
    sys.exit(main())
