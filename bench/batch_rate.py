#!/usr/bin/env python3
"""Models per second of pepchain-batch, for MODELS (default 1000) 18-residue
model files on one core, the median of REPEATS runs (default 3):

    one call:        taskset -c 0 pepchain-batch -d out m0000.mod m0001.mod ...
    one per model:   printf '%s\\n' m*.mod | taskset -c 0 xargs -n1 pepchain-batch -d out
    one call, sync:  taskset -c 0 pepchain-batch --sync -d out m0000.mod ...
    write+fsync:     the same output files written and fsynced one by one by a
                     plain loop (no program run, no rename): the cost of
                     putting every file on the disk on its own

The first two run on a memory file system (/dev/shm, when there is one) and
on the disk (DISK_DIR, by default a directory beside PEPCHAIN_BATCH, which
lies in the build tree; not /tmp, which may be a memory file system too); the
last two on the disk only. All of them take turns within each repetition. Every output is checked against
the first call's, so each way did the same work. Prints figures only and
never fails on them (exit status 0 unless a run itself failed).

Usage: batch_rate.py PEPCHAIN_BATCH [MODELS] [REPEATS] [DISK_DIR]
"""
import os
import shutil
import statistics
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


def write_and_fsync(directory, files):
    """The plain loop: each file created, written, fsynced and closed in turn."""
    start = time.perf_counter()
    for name, data in files.items():
        fd = os.open(os.path.join(directory, name), os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
        try:
            os.write(fd, data)
            os.fsync(fd)
        finally:
            os.close(fd)
    dirfd = os.open(directory, os.O_RDONLY)
    os.fsync(dirfd)
    os.close(dirfd)
    return time.perf_counter() - start


def prepare(workdir, count):
    names = [f"m{k:04d}.mod" for k in range(count)]
    for k, name in enumerate(names):
        with open(os.path.join(workdir, name), "w", newline="") as f:
            f.write(model(k))
    return names


def run_way(binary, way, workdir, names, reference):
    out = os.path.join(workdir, "out")
    shutil.rmtree(out, ignore_errors=True)
    os.mkdir(out)
    if way == "one call":
        elapsed = timed(pinned([binary, "-d", "out"] + names), workdir)
    elif way == "one call, sync":
        elapsed = timed(pinned([binary, "--sync", "-d", "out"] + names), workdir)
    elif way == "one per model":
        listing = ("\n".join(names) + "\n").encode()
        elapsed = timed(pinned(["xargs", "-n1", binary, "-d", "out"]), workdir, listing)
    else:  # write+fsync, with the files the first call wrote
        elapsed = write_and_fsync(out, reference)
    written = outputs(out)
    if len(written) != len(names):
        raise SystemExit(f"{way}: {len(written)} of {len(names)} outputs written")
    if reference is not None and written != reference:
        raise SystemExit(f"{way}: the outputs differ from the first run's")
    return elapsed, written


def measure(binary, count, repeats, places):
    """places: [(title, parent directory, ways)]. The places and ways take
    turns within each repetition, so that a change of the machine's load
    falls on all of them alike."""
    dirs = [tempfile.TemporaryDirectory(dir=parent, prefix="batch-rate-") for _, parent, _ in places]
    try:
        names = [prepare(d.name, count) for d in dirs]
        times = [{way: [] for way in ways} for _, _, ways in places]
        reference = None
        for _ in range(repeats):
            for p, (_, _, ways) in enumerate(places):
                for way in ways:
                    elapsed, written = run_way(binary, way, dirs[p].name, names[p], reference)
                    if reference is None:
                        reference = written
                    times[p][way].append(elapsed)
        return [{way: statistics.median(v) for way, v in t.items()} for t in times]
    finally:
        for d in dirs:
            d.cleanup()


def show(count, seconds):
    return f"{seconds:8.3f} s  {count / seconds:10.0f} models/s  {seconds / count * 1e6:8.1f} us/model"


def main():
    if len(sys.argv) < 2:
        raise SystemExit(__doc__)
    binary = os.path.abspath(sys.argv[1])
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 1000
    repeats = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    disk = sys.argv[4] if len(sys.argv) > 4 else os.path.dirname(binary)

    print(f"pepchain-batch, {count} models of 18 residues, one core, median of {repeats}:")
    places = []
    if os.path.isdir("/dev/shm") and os.access("/dev/shm", os.W_OK):
        places.append(("the memory file system (/dev/shm)", "/dev/shm", ["one call", "one per model"]))
    fs_type = subprocess.run(["stat", "-f", "-c", "%T", disk], capture_output=True, text=True)
    places.append((f"the disk ({disk}, {fs_type.stdout.strip() or 'unknown'})", disk,
                   ["one call", "one per model", "one call, sync", "write+fsync"]))
    results = measure(binary, count, repeats, places)
    for (title, _, _), result in zip(places, results):
        print(f"  in {title}:")
        for way, seconds in result.items():
            print(f"    {way:15s} {show(count, seconds)}")
    on_disk = results[-1]
    print(f"    one call is {on_disk['one per model'] / on_disk['one call']:.1f} times the rate of "
          f"one process per model (target: at least 10)")
    if len(results) > 1:
        print(f"    one call on the disk is {results[0]['one call'] / on_disk['one call']:.2f} of its "
              f"rate in /dev/shm (target: at least 0.5)")
    print(f"    --sync is {on_disk['write+fsync'] / on_disk['one call, sync']:.1f} times the rate of "
          f"writing and fsyncing the files one by one (target: at least 2)")


if __name__ == "__main__":
    main()
